#include "ffgl/FFGLQuerySet.h"

#include <cassert>

namespace ffglex
{
QuerySet::~QuerySet()
{
	// A live name here would leak in the host's context: every owner releases explicitly.
	assert( count_ == 0 );
}

bool QuerySet::Create( int count )
{
	if( count_ > 0 || count < 1 || count > kMaxQueries )
		return false;
	if( !glGenQueries || !glDeleteQueries || !glBeginQuery || !glEndQuery || !glQueryCounter || !glGetQueryObjectiv ||
	    !glGetQueryObjectui64v )
		return false;
	glGenQueries( count, names_ );
	count_ = count;
	context_.Remember();
	return true;
}

void QuerySet::Release()
{
	if( count_ > 0 && context_.IsCurrent() )
		glDeleteQueries( count_, names_ );
	for( GLuint& name : names_ )
		name = 0;
	count_ = 0;
	context_.Forget();
}
} // namespace ffglex
