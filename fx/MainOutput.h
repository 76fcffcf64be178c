// Where the main pass draws and how its picture reaches the host: straight into the host's
// framebuffer, or into a working-size target (shared between the instances of a context)
// that the copy program then blits up to the host's viewport.
#pragma once

#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLScreenQuad.h"
#include "fx/SharedTargets.h"
#include "pass/FrameContext.h"
#include "pass/ProgramSlot.h"

namespace fx
{
enum class MainTargetKind
{
	kHost,
	kReduced,
};

// The target a frame asks for: a render scale below 0.999 (not 1: "75%" computed in single
// precision must not round up to full size) draws reduced.
MainTargetKind WantedMainTarget( float renderScale );

class MainOutput
{
public:
	MainOutput();

	// The main pass's target for this frame. An off-screen target is cleared first: shared
	// targets hold another instance's frame. Falls back to the host's framebuffer when the
	// copy program failed to build or no target could be had.
	const ffglex::Framebuffer& Begin( const pass::FrameContext& frame );
	// The main pass draws off-screen this frame (its `resolution` is the working size).
	bool DrawsOffscreen() const { return kind_ != MainTargetKind::kHost; }
	// The blit, when the main pass drew off-screen.
	void Finish( const pass::FrameContext& frame );
	void Clean();

private:
	pass::ProgramSlot copyProgram_;
	SharedTargetSlot reducedTarget_;
	ffglex::Framebuffer host_;
	MainTargetKind kind_ = MainTargetKind::kHost;
};
} // namespace fx
