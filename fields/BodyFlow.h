// The body flow of one instance, coarse to fine: the tracked signal (0.75 x soft mask +
// 0.25 x luma) is read at the field size straight from the mask field pair (newest and
// previous) and reduced to 1/2 and 1/4 of it every frame; the
// 5 x 5 flow window runs on the smallest level first, and each finer level warps the
// previous frame's signal by the coarser estimate and solves only for what is left. A window
// places about two of its own texels a frame, so the smallest level lets the flow follow a
// body that crosses ten field texels a frame. Where the flow cannot be trusted its trust
// falls; its size never grows past what the levels could see. The body physics reads the
// result (`frame.analysis.bodyFlow`).
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

namespace fields
{
class BodyFlow : public pass::Subsystem
{
public:
	static const int kLevels = 3; // the field size, 1/2, 1/4

	BodyFlow();

	// The level, gradient and solve programs, at the instantiation.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The signal pairs (cleared to 0), the gradient and flow targets of every level at the
	// frame's field size. Creates again only on a new size; false when a creation failed,
	// with nothing left behind.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The signal levels from the newest mask field, then gradient and solve from the
	// smallest level to the field size.
	void Run( pass::FrameContext& frame ) override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	// rg flow in uv per second, b trust 0..1, at field size.
	GLuint FlowField() const { return flow_[ 0 ].GetTextureHandle(); }
	// The size of a level (0 the field size): each halves the one before, rounded up.
	static FieldSize LevelSize( FieldSize field, int level );

private:
	void ReleaseTargets();
	void ReduceSignal( const pass::FrameContext& frame );
	void SolveLevel( const pass::FrameContext& frame, int level, float dt );

	pass::ProgramSlot levelProgram_;
	pass::ProgramSlot gradientProgram_;
	pass::ProgramSlot solveProgram_;
	// Per reduced level (index level - 1) a pair: r the signal now, g the same texel one
	// frame ago.
	pass::FramebufferPair signal_[ kLevels - 1 ];
	ffglex::RenderTarget gradient_[ kLevels ];
	ffglex::RenderTarget flow_[ kLevels ];

	FieldSize size_;
};
} // namespace fields
