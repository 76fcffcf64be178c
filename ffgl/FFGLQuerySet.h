// A fixed set of GPU query names owned by one object, for timing the frame's work (elapsed
// time or timestamps). Creation is all or nothing; the names are released explicitly where a
// context is current (Clean, DeInitGL), never by the destructor, and deleted only in the
// context that made them.
#pragma once

#include "ffgl/FFGLNameContext.h"

#include <GL/glew.h>

namespace ffglex
{
class QuerySet
{
public:
	static const int kMaxQueries = 16;

	QuerySet() = default;
	~QuerySet();
	QuerySet( const QuerySet& ) = delete;
	QuerySet& operator=( const QuerySet& ) = delete;

	// `count` query names (1 to kMaxQueries). Fails (and holds nothing) when the set already
	// holds names, the count is out of range or the driver lacks the query entry points.
	bool Create( int count );
	void Release();

	bool IsValid() const { return count_ > 0; }
	int Count() const { return count_; }
	GLuint Name( int i ) const { return i >= 0 && i < count_ ? names_[ i ] : 0u; }

private:
	GLuint names_[ kMaxQueries ] = {};
	int count_ = 0;
	NameContext context_;
};
} // namespace ffglex
