// The plumbing of one framework pass, written once: bind the target's framebuffer, set the
// viewport to the target, use the program, bind the inputs on their units (each sampler
// uniform set to its unit), set the other uniforms, draw the full-target quad, then put back
// every binding in reverse order. The viewport is left at the target's size: the frame
// driver restores the host's viewport once after its passes.
#pragma once

#include "ffgl/FFGLFBO.h"
#include "ffgl/FFGLScoped.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"

#include <GL/glew.h>

#include <initializer_list>
#include <utility>

namespace fx
{
struct PassTexture
{
	const char* sampler;
	GLuint texture;
	GLuint unit;
};

// Binds textures on units and restores what each unit held, and the active unit.
class ScopedPassTextures
{
public:
	ScopedPassTextures( ffglex::FFGLShader& program, std::initializer_list< PassTexture > inputs );
	ScopedPassTextures( ffglex::FFGLShader& program, const PassTexture* inputs, size_t count );
	~ScopedPassTextures();
	ScopedPassTextures( const ScopedPassTextures& ) = delete;
	ScopedPassTextures& operator=( const ScopedPassTextures& ) = delete;

private:
	void Bind( ffglex::FFGLShader& program, const PassTexture* inputs, size_t count );

	static const size_t kMaxInputs = 16;
	GLuint units_[ kMaxInputs ] = {};
	GLint previous_[ kMaxInputs ] = {};
	size_t count_ = 0;
	GLint previousActive_ = GL_TEXTURE0;
};

// Draws one pass into a framebuffer of the given size. `setUniforms( program )` runs with the
// program in use.
template< typename SetUniforms >
void DrawPass( GLuint framebuffer, int width, int height, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
               std::initializer_list< PassTexture > inputs, SetUniforms&& setUniforms )
{
	if( !framebuffer || !program.IsReady() )
		return;
	ffglex::ScopedFBOBinding framebufferBinding( framebuffer );
	glViewport( 0, 0, width, height );
	ffglex::ScopedShaderBinding programBinding( program.GetGLID() );
	{
		ScopedPassTextures textures( program, inputs );
		setUniforms( program );
		quad.Draw();
	}
	programBinding.EndScope();
	framebufferBinding.EndScope();
}

// Draws one pass into `target`.
template< typename SetUniforms >
void DrawPass( ffglex::FFGLFBO& target, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
               std::initializer_list< PassTexture > inputs, SetUniforms&& setUniforms )
{
	if( !target.IsValid() )
		return;
	DrawPass( target.GetGLID(), target.GetWidth(), target.GetHeight(), program, quad, inputs, std::forward< SetUniforms >( setUniforms ) );
}

inline void DrawPass( ffglex::FFGLFBO& target, ffglex::FFGLShader& program, const ffglex::FFGLScreenQuad& quad,
                      std::initializer_list< PassTexture > inputs )
{
	DrawPass( target, program, quad, inputs, []( ffglex::FFGLShader& ) {} );
}
} // namespace fx
