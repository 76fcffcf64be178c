// The plumbing of one pass, written once: bind the target's framebuffer, set the viewport to
// the target's, use the pass's program, bind the inputs on their units (each sampler uniform
// set to its unit), set the other uniforms, draw the full-target quad, then put back every
// binding and the viewport in reverse order. A debug build checks for GL errors after each
// pass and names the pass.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLScoped.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "pass/ProgramSlot.h"

#include <GL/glew.h>

#include <cstddef>
#include <initializer_list>
#include <utility>

namespace pass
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

// In a debug build: logs every pending GL error with the pass's name. Nothing otherwise.
void CheckPassErrors( const char* passName );

// Draws one pass of `program` into `target` (our own framebuffer or a wrapped one) within
// `viewport`. `setUniforms( program )` runs with the program in use, then `draw()` with
// everything bound. Nothing is drawn when the target or the program is missing. The inputs
// come as an array that a pass may assemble frame by frame (a fixed array, some inputs only
// on some frames).
template< typename SetUniforms, typename Draw >
void DrawProgramInViewport( const ffglex::Framebuffer& target, const GLint viewport[ 4 ], ffglex::FFGLShader& program,
                            const char* passName, const PassTexture* inputs, size_t inputCount, SetUniforms&& setUniforms,
                            Draw&& draw )
{
	if( !target.IsValid() || !program.IsReady() )
		return;
	{
		ffglex::ScopedFBOBinding framebufferBinding( target.GetGLID() );
		ffglex::ScopedViewport viewportScope( viewport[ 0 ], viewport[ 1 ], viewport[ 2 ], viewport[ 3 ] );
		ffglex::ScopedShaderBinding programBinding( program.GetGLID() );
		ScopedPassTextures textures( program, inputs, inputCount );
		setUniforms( program );
		draw();
	}
	CheckPassErrors( passName );
}

// The same with `slot`'s program, drawing the full-target quad.
template< typename SetUniforms >
void DrawPassInViewport( const ffglex::Framebuffer& target, const GLint viewport[ 4 ], ProgramSlot& slot,
                         const ffglex::FFGLScreenQuad& quad, const PassTexture* inputs, size_t inputCount,
                         SetUniforms&& setUniforms )
{
	DrawProgramInViewport( target, viewport, slot.Program(), slot.Name(), inputs, inputCount,
	                       std::forward< SetUniforms >( setUniforms ), [&quad]() { quad.Draw(); } );
}

template< typename SetUniforms >
void DrawPassInViewport( const ffglex::Framebuffer& target, const GLint viewport[ 4 ], ProgramSlot& slot,
                         const ffglex::FFGLScreenQuad& quad, std::initializer_list< PassTexture > inputs,
                         SetUniforms&& setUniforms )
{
	DrawPassInViewport( target, viewport, slot, quad, inputs.begin(), inputs.size(), std::forward< SetUniforms >( setUniforms ) );
}

// The same at the target's own viewport (the whole of our targets).
template< typename SetUniforms >
void DrawPass( const ffglex::Framebuffer& target, ProgramSlot& slot, const ffglex::FFGLScreenQuad& quad,
               const PassTexture* inputs, size_t inputCount, SetUniforms&& setUniforms )
{
	DrawPassInViewport( target, target.GetViewport(), slot, quad, inputs, inputCount, std::forward< SetUniforms >( setUniforms ) );
}

template< typename SetUniforms >
void DrawPass( const ffglex::Framebuffer& target, ProgramSlot& slot, const ffglex::FFGLScreenQuad& quad,
               std::initializer_list< PassTexture > inputs, SetUniforms&& setUniforms )
{
	DrawPass( target, slot, quad, inputs.begin(), inputs.size(), std::forward< SetUniforms >( setUniforms ) );
}

template< typename SetUniforms >
void DrawPass( const ffglex::RenderTarget& target, ProgramSlot& slot, const ffglex::FFGLScreenQuad& quad,
               std::initializer_list< PassTexture > inputs, SetUniforms&& setUniforms )
{
	DrawPass( target.GetFramebuffer(), slot, quad, inputs, std::forward< SetUniforms >( setUniforms ) );
}

inline void DrawPass( const ffglex::RenderTarget& target, ProgramSlot& slot, const ffglex::FFGLScreenQuad& quad,
                      std::initializer_list< PassTexture > inputs )
{
	DrawPass( target.GetFramebuffer(), slot, quad, inputs, []( ffglex::FFGLShader& ) {} );
}
} // namespace pass
