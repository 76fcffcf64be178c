/*
 * Binds a pass's input textures for the lifetime of a ScopedPassTextures and puts back what each
 * unit held when it is destroyed. Bind records the active unit. Then, for each input, it records
 * the unit's previous 2D binding, binds the texture and points the sampler uniform at the unit.
 * The destructor undoes this in reverse.
 */
#include "fx/PassDraw.h"

namespace fx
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
	// Inputs beyond kMaxInputs (16) are ignored.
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
	// Walking backwards means a unit listed twice ends with the binding it had before this scope.
	// The active unit is restored last.
	for( size_t i = count_; i-- > 0; )
	{
		glActiveTexture( GL_TEXTURE0 + units_[ i ] );
		glBindTexture( GL_TEXTURE_2D, static_cast< GLuint >( previous_[ i ] ) );
	}
	glActiveTexture( static_cast< GLenum >( previousActive_ ) );
}
} // namespace fx
