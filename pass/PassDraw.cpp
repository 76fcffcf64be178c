/*
 * ScopedPassTextures binds a pass's textures on their units and sets each sampler to its unit. It
 * records each unit's earlier 2D binding and the active unit, and its destructor puts them back.
 * CheckPassErrors reports pending GL errors with the pass name, in debug builds only.
 */
#include "pass/PassDraw.h"

#include "platform/Platform.h"

#include <cstdio>

namespace pass
{
ScopedPassTextures::ScopedPassTextures( ffglex::FFGLShader& program, std::initializer_list< PassTexture > inputs )
{
	Bind( program, inputs.begin(), inputs.size() );
}

ScopedPassTextures::ScopedPassTextures( ffglex::FFGLShader& program, const PassTexture* inputs, size_t count )
{
	Bind( program, inputs, count );
}

void ScopedPassTextures::Bind( ffglex::FFGLShader& program, const PassTexture* inputs, size_t count )
{
	glGetIntegerv( GL_ACTIVE_TEXTURE, &previousActive_ );
	// Inputs past kMaxInputs are dropped without notice.
	for( size_t i = 0; i < count && count_ < kMaxInputs; ++i )
	{
		const PassTexture& input = inputs[ i ];
		glActiveTexture( GL_TEXTURE0 + input.unit );
		units_[ count_ ] = input.unit;
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous_[ count_ ] );
		++count_;
		glBindTexture( GL_TEXTURE_2D, input.texture );
		program.Set( input.sampler, static_cast< int >( input.unit ) );
	}
}

ScopedPassTextures::~ScopedPassTextures()
{
	// Restores in reverse order, so a unit listed twice ends with the binding it held before the
	// first entry.
	for( size_t i = count_; i-- > 0; )
	{
		glActiveTexture( GL_TEXTURE0 + units_[ i ] );
		glBindTexture( GL_TEXTURE_2D, static_cast< GLuint >( previous_[ i ] ) );
	}
	// The loop left another unit active, so the caller's active unit is restored last.
	glActiveTexture( static_cast< GLenum >( previousActive_ ) );
}

void CheckPassErrors( const char* passName )
{
#ifndef NDEBUG
	// A lost context may keep answering an error: look at a few only.
	for( int i = 0; i < 8; ++i )
	{
		const GLenum error = glGetError();
		if( error == GL_NO_ERROR )
			break;
		char message[ 128 ];
		std::snprintf( message, sizeof( message ), "pass \"%s\": GL error 0x%04X", passName ? passName : "?", error );
		platform::DebugMessage( message );
	}
#else
	( void )passName;
#endif
}
} // namespace pass
