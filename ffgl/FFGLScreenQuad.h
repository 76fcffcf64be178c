// The full-target quad: two triangles covering clip space, position at attribute 0 and a
// 0..1 texture coordinate at attribute 1 ((0,0) at the bottom left).
#pragma once

#include "ffgl/FFGLNameContext.h"

#include <GL/glew.h>

namespace ffglex
{
class FFGLScreenQuad
{
public:
	FFGLScreenQuad() = default;
	~FFGLScreenQuad() = default;
	FFGLScreenQuad( const FFGLScreenQuad& ) = delete;
	FFGLScreenQuad& operator=( const FFGLScreenQuad& ) = delete;

	bool Initialise();
	// Draws with whatever program is in use; the vertex array is restored afterwards.
	void Draw() const;
	// The quad `instances` times in one draw (gl_InstanceID 0..instances - 1, in that order).
	void DrawInstanced( GLsizei instances ) const;
	void Release();
	bool IsReady() const { return vertexArray_ != 0; }

private:
	GLuint vertexArray_ = 0;
	GLuint buffer_ = 0;
	// Both names are deleted only in this context.
	NameContext context_;
};
} // namespace ffglex
