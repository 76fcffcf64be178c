// The host's GL state around a call that touches GL. A host's engine keeps its own habits set
// between its draws (alpha blending, back-face culling, scissor, sampler objects, pixel store)
// and does not save them around a plugin; our passes must draw the same picture whatever it
// left, and the host must find exactly what it left when we return.
#pragma once

#include <GL/glew.h>

namespace ffglex
{
// Saves the fixed-function state our passes depend on and the bindings they change, sets the
// values every pass draws with, and gives the host back what it had on destruction.
//
// While it lives, every pass may rely on: blending off on the guarded draw buffers (a pass
// that blends sets its own factors and equations), colour writes on, counter-clockwise front
// faces and no culling, no scissor, depth and stencil tests off, filled polygons, no sRGB
// conversion, no rasterizer discard, primitive restart, logic op, clip distance,
// alpha-to-coverage or sample coverage, the sample mask all ones, no sampler object on the
// guarded units, no pixel buffer bound and tightly described pixel rows (alignment 4, no
// row length, skips or image height). A pass that changes one of these (the debris layers
// blend, and draw band by band under a scissor at large outputs) sets it back before the next
// pass draws; the host's own values come back here only (the scissor box too, which a pass
// that turns the scissor on sets for itself).
//
// Nothing is allocated, and a state the host already has at our value costs its query only.
class ScopedHostGLState
{
public:
	// The most colour targets one pass draws into at once (the debris layers).
	static constexpr GLuint kDrawBuffers = 4;
	// Texture units our passes bind, the GL 4.1 minimum a fragment stage has.
	static constexpr GLuint kTextureUnits = 16;
	static constexpr int kSwitches = 21;
	static constexpr int kPixelStores = 10;

	ScopedHostGLState();
	~ScopedHostGLState();
	ScopedHostGLState( const ScopedHostGLState& ) = delete;
	ScopedHostGLState& operator=( const ScopedHostGLState& ) = delete;

private:
	struct DrawBuffer
	{
		GLboolean blend = GL_FALSE;
		GLint sourceRgb = GL_ONE;
		GLint destinationRgb = GL_ZERO;
		GLint sourceAlpha = GL_ONE;
		GLint destinationAlpha = GL_ZERO;
		GLint equationRgb = GL_FUNC_ADD;
		GLint equationAlpha = GL_FUNC_ADD;
		GLboolean colourMask[ 4 ] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
	};

	void SaveAndSetFixedFunction();
	void SaveAndSetBindings();
	void RestoreFixedFunction();
	void RestoreBindings();

	GLboolean switches_[ kSwitches ] = {};
	DrawBuffer drawBuffers_[ kDrawBuffers ];
	GLfloat blendColour_[ 4 ] = {};
	GLint cullFace_ = GL_BACK;
	GLint frontFace_ = GL_CCW;
	GLint depthFunction_ = GL_LESS;
	GLboolean depthMask_ = GL_TRUE;
	GLint polygonMode_[ 2 ] = { GL_FILL, GL_FILL };
	GLint logicOp_ = GL_COPY;
	GLint sampleMask_ = -1;
	GLfloat sampleCoverageValue_ = 1.0f;
	GLboolean sampleCoverageInvert_ = GL_FALSE;
	GLint pixelStores_[ kPixelStores ] = {};

	GLint program_ = 0;
	GLint drawFramebuffer_ = 0;
	GLint readFramebuffer_ = 0;
	GLint viewport_[ 4 ] = {};
	GLint scissorBox_[ 4 ] = {};
	GLint vertexArray_ = 0;
	GLint arrayBuffer_ = 0;
	GLint pixelPackBuffer_ = 0;
	GLint pixelUnpackBuffer_ = 0;
	GLint activeTexture_ = GL_TEXTURE0;
	GLint textures_[ kTextureUnits ] = {};
	GLint samplers_[ kTextureUnits ] = {};
};
} // namespace ffglex
