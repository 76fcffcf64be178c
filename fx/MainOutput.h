// Where the main pass draws and how its picture reaches the host: straight into the host's
// framebuffer; into a working-size target (shared between the instances of a context) that
// the copy program then blits up to the host's viewport; or, when the debris runs, into the
// debris colour target (a shared working-size target as well), which the debris render
// composites into the host's framebuffer. In a frame that passes the input through, the
// host's input itself is what reaches the host's framebuffer, copied by a program of its own;
// the main pass then draws only for the debris' simulation, or not at all.
#pragma once

#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLScreenQuad.h"
#include "fx/SharedTargets.h"
#include "pass/FrameContext.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

namespace fx
{
enum class MainTargetKind
{
	kHost,
	kReduced,
	kDebris,
	// The main pass does not draw.
	kNone,
};

// The target a frame asks for: the debris colour target when the debris runs, else none
// when the frame passes the input through, else the reduced-size target at a reduced
// render scale.
MainTargetKind WantedMainTarget( bool reducedScale, bool debrisReady, bool passThrough );

class MainOutput : public pass::Subsystem
{
public:
	MainOutput();

	// The blit's and the input copy's programs, built on first need.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// Chooses the main pass's target for this frame (after the debris said whether it runs)
	// and publishes it with its resolution and the debris picture, confirming or correcting
	// the plan BeginFrame made. An off-screen target is
	// cleared first: shared targets hold another instance's frame. Falls back to the host's
	// framebuffer when the copy program failed to build or no target could be had. Always
	// true.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The blit, when the main pass drew into the reduced-size target; the input copy, when
	// the frame passes the input through.
	void Run( pass::FrameContext& frame ) override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

private:
	// The main pass's target; null when it does not draw.
	const ffglex::Framebuffer* Begin( const pass::FrameContext& frame );
	// The host's input into the host's framebuffer, made a valid premultiplied colour.
	void CopyInput( const pass::FrameContext& frame );
	// The main pass's picture for the debris to composite; 0 unless it draws into the debris
	// colour target this frame.
	GLuint DebrisPicture() const;

	pass::ProgramSlot copyProgram_;
	pass::ProgramSlot inputCopyProgram_;
	SharedTargetSlot reducedTarget_;
	SharedTargetSlot debrisTarget_;
	ffglex::Framebuffer host_;
	MainTargetKind kind_ = MainTargetKind::kHost;
};
} // namespace fx
