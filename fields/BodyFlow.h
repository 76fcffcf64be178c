// The body flow of one instance, coarse to fine: the tracked signal (0.75 x soft mask +
// 0.25 x luma) is reduced to 1/2 and 1/4 of the field size every frame; the 5 x 5 flow window
// runs on the smallest level first, and each finer level warps the previous frame's signal
// by the coarser estimate and solves only for what is left. A window can place about two of
// its own texels a frame, so the smallest level lets the flow follow a body moving ten field
// texels a frame; a slow body (a texel a frame or less) is tracked at the field size alone,
// exactly as by a single window. Where the flow cannot be trusted its trust falls, never
// its size grows. The body physics reads the result.
#pragma once

#include "ffgl/FFGLFBO.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fields/FieldSize.h"

#include <GL/glew.h>

namespace fields
{
class BodyFlow
{
public:
	static const int kLevels = 3; // field size, 1/2, 1/4

	bool BuildPrograms();

	// The level pairs (cleared to 0), the gradient and flow targets of every level.
	// Idempotent at the same size; false when a creation failed, with nothing left behind.
	bool EnsureTargets( FieldSize size );

	// One frame: the reduced levels from `maskField`, then gradient and solve from the
	// smallest level to the field size. `previousSignal` holds last frame's soft mask (b) and
	// luma (a) at field size: the physics velocity target.
	void Run( GLuint maskField, GLuint previousSignal, float dt, const ffglex::FFGLScreenQuad& quad );

	// rg flow in uv per second, b trust 0..1, at field size.
	GLuint FlowField() const { return flow_[ 0 ].GetTextureHandle(); }
	// The size of a level (0 the field size).
	static FieldSize LevelSize( FieldSize field, int level );

	// Releases the targets only; Clean releases the programs as well.
	void ReleaseTargets();
	void Clean();

private:
	void ReduceSignal( GLuint maskField, const ffglex::FFGLScreenQuad& quad );
	void SolveLevel( int level, GLuint maskField, GLuint previousSignal, float dt, const ffglex::FFGLScreenQuad& quad );

	// Levels 1 and 2 of the signal, each a pair: r the signal now, g one frame ago.
	ffglex::FFGLFBO signal_[ kLevels ][ 2 ];
	ffglex::FFGLFBO gradient_[ kLevels ];
	ffglex::FFGLFBO flow_[ kLevels ];

	ffglex::FFGLShader levelProgram_;
	ffglex::FFGLShader gradientProgram_;
	ffglex::FFGLShader solveProgram_;

	FieldSize size_{ 0, 0 };
	int signalIndex_ = 0;
};
} // namespace fields
