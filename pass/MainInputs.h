// The main pass's inputs: every subsystem appends the textures (and the few uniforms) it
// gives the effect's program, each texture on the unit the stage declares for it (the
// units of all stages are distinct: a test reads them back from the main program). Fixed
// capacity, no allocation.
#pragma once

#include "pass/PassDraw.h"

#include <GL/glew.h>

#include <cassert>
#include <cstddef>

namespace pass
{
class MainInputs
{
public:
	static const size_t kMaxTextures = 16;
	static const size_t kMaxUniforms = 16;

	// A float, vec2 or vec4 uniform, or an int one (`integer`, its value in values[ 0 ]).
	struct Uniform
	{
		const char* name;
		int components;
		bool integer;
		float values[ 4 ];
	};

	void AddTexture( const char* sampler, GLuint texture, GLuint unit )
	{
		assert( textureCount_ < kMaxTextures );
		if( textureCount_ < kMaxTextures )
			textures_[ textureCount_++ ] = PassTexture{ sampler, texture, unit };
	}

	void AddUniform( const char* name, float x ) { Add( name, 1, false, x, 0.0f, 0.0f, 0.0f ); }
	void AddUniform( const char* name, float x, float y ) { Add( name, 2, false, x, y, 0.0f, 0.0f ); }
	void AddUniform( const char* name, float x, float y, float z, float w ) { Add( name, 4, false, x, y, z, w ); }
	// Counts small enough to travel exactly as a float.
	void AddIntUniform( const char* name, int value ) { Add( name, 1, true, static_cast< float >( value ), 0.0f, 0.0f, 0.0f ); }

	const PassTexture* Textures() const { return textures_; }
	size_t TextureCount() const { return textureCount_; }
	const Uniform* Uniforms() const { return uniforms_; }
	size_t UniformCount() const { return uniformCount_; }

private:
	void Add( const char* name, int components, bool integer, float x, float y, float z, float w )
	{
		assert( uniformCount_ < kMaxUniforms );
		if( uniformCount_ < kMaxUniforms )
			uniforms_[ uniformCount_++ ] = Uniform{ name, components, integer, { x, y, z, w } };
	}

	PassTexture textures_[ kMaxTextures ] = {};
	size_t textureCount_ = 0;
	Uniform uniforms_[ kMaxUniforms ] = {};
	size_t uniformCount_ = 0;
};
} // namespace pass
