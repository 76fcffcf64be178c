#include "host/TextureMemory.h"

#include "host/GLObjectCensus.h"

#include <algorithm>

namespace host
{
namespace
{
// Levels a texture of this context can have: the largest side halves down to 1.
GLint MaxLevels()
{
	GLint largest = 1;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &largest );
	GLint levels = 1;
	while( largest > 1 )
	{
		largest /= 2;
		++levels;
	}
	return levels;
}

int LevelParameter( GLint level, GLenum parameter )
{
	GLint value = 0;
	glGetTexLevelParameteriv( GL_TEXTURE_2D, level, parameter, &value );
	return value;
}

// Bits of one texel of `level` as the driver stores it; 0 for a compressed level, whose
// size the driver reports whole.
int LevelBits( GLint level )
{
	const GLenum channels[] = { GL_TEXTURE_RED_SIZE,   GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,  GL_TEXTURE_ALPHA_SIZE,
		                        GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE, GL_TEXTURE_SHARED_SIZE };
	int bits = 0;
	for( GLenum channel : channels )
		bits += LevelParameter( level, channel );
	return bits;
}
} // namespace

TextureSize MeasureTexture( GLuint name )
{
	TextureSize size;
	if( name == 0 || glIsTexture( name ) != GL_TRUE )
		return size;
	// Errors another caller left pending are not this measure's.
	while( glGetError() != GL_NO_ERROR )
	{
	}
	GLint previous = 0;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous );
	glBindTexture( GL_TEXTURE_2D, name );
	if( glGetError() != GL_NO_ERROR )
		return size; // not a 2D texture: the binding never changed
	const GLint levels = MaxLevels();
	for( GLint level = 0; level < levels; ++level )
	{
		const int width = LevelParameter( level, GL_TEXTURE_WIDTH );
		const int height = LevelParameter( level, GL_TEXTURE_HEIGHT );
		if( width <= 0 || height <= 0 )
		{
			if( level == 0 )
				break;
			continue;
		}
		long long bytes = 0;
		if( LevelParameter( level, GL_TEXTURE_COMPRESSED ) == GL_TRUE )
			bytes = LevelParameter( level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE );
		else
			bytes = static_cast< long long >( width ) * height * LevelBits( level ) / 8;
		if( level == 0 )
		{
			size.width = width;
			size.height = height;
			size.bitsPerTexel = LevelBits( 0 );
		}
		++size.levels;
		size.bytes += bytes;
	}
	glBindTexture( GL_TEXTURE_2D, static_cast< GLuint >( previous ) );
	size.known = size.levels > 0;
	return size;
}

std::vector< GLuint > LiveTextures()
{
	std::vector< GLuint > names;
	for( GLuint name = 1; name <= GLObjectCensus::kHighestProbedName; ++name )
	{
		if( glIsTexture( name ) == GL_TRUE )
			names.push_back( name );
	}
	return names;
}

std::vector< GLuint > NewTextures( const std::vector< GLuint >& before, const std::vector< GLuint >& after )
{
	std::vector< GLuint > added;
	for( GLuint name : after )
	{
		if( !std::binary_search( before.begin(), before.end(), name ) )
			added.push_back( name );
	}
	return added;
}
} // namespace host
