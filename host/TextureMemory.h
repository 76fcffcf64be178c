// What textures take of the GPU's memory, as a host can see it from outside a plugin: every
// level of each texture, its size and the bits of each of its channels as the driver reports
// them (glGetTexLevelParameteriv), not as anyone asked for them.
#pragma once

#include <GL/glew.h>

#include <vector>

namespace host
{
struct TextureSize
{
	// A live 2D texture of the current context whose levels were read.
	bool known = false;
	int width = 0; // level 0
	int height = 0;
	int levels = 0;
	int bitsPerTexel = 0; // of level 0
	long long bytes = 0;  // every level
};

// The 2D texture named `name`, measured level by level. The active unit's 2D binding is
// given back; `known` is false for a name that is no 2D texture.
TextureSize MeasureTexture( GLuint name );

// Every texture name live in the current context, found by probing names as the object
// census does.
std::vector< GLuint > LiveTextures();

// The names in `after` that are not in `before` (both as LiveTextures lists them).
std::vector< GLuint > NewTextures( const std::vector< GLuint >& before, const std::vector< GLuint >& after );

// Bytes as MiB (2^20).
inline double MiB( long long bytes )
{
	return static_cast< double >( bytes ) / ( 1024.0 * 1024.0 );
}
} // namespace host
