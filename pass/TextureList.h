// The textures a stage holds at the moment, each with the name of what it is for: what the
// memory figures of an instance are counted from. Fixed capacity, no allocation; a texture
// name 0 (a target not created) is left out.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "ffgl/FFGLTexture.h"

#include <GL/glew.h>

namespace pass
{
class TextureList
{
public:
	static const int kCapacity = 64;

	struct Entry
	{
		GLuint texture;
		const char* label;
	};

	void Add( GLuint texture, const char* label )
	{
		if( texture != 0 && count_ < kCapacity )
			entries_[ count_++ ] = Entry{ texture, label };
		else if( texture != 0 )
			overflow_ = true;
	}
	void Add( const ffglex::Texture2D& texture, const char* label ) { Add( texture.GetGLID(), label ); }
	void Add( const ffglex::RenderTarget& target, const char* label ) { Add( target.GetTextureHandle(), label ); }
	// Both targets of a double-buffered pair (TargetPair of render targets), the newest first.
	template< typename Pair >
	void AddPair( const Pair& pair, const char* label )
	{
		Add( pair.Newest(), label );
		Add( pair.Older(), label );
	}

	int Count() const { return count_; }
	const Entry& At( int i ) const { return entries_[ i ]; }
	// More textures were added than the list holds.
	bool Overflowed() const { return overflow_; }
	void Clear()
	{
		count_ = 0;
		overflow_ = false;
	}

private:
	Entry entries_[ kCapacity ] = {};
	int count_ = 0;
	bool overflow_ = false;
};
} // namespace pass
