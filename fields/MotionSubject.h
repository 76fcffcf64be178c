// The "Motion" mask source: the subject is where the picture moves. Footage without a
// keyer (a camera, a clip) has no alpha to tell the figure from the scene; what sets a
// walker apart from a still street is that it moves. At field size, every frame the source
// is chosen: the luma change since the frame before (the change the motion field measures,
// at its threshold), spread over a round window and cut at a share of changed texels, so
// the changed parts of a figure close into one body and noise makes none, then held a
// moment after the motion stops. The mask pass takes the result as its subject, so the
// blurs, the smoothing and everything after them work from it as from a keyed alpha.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

namespace fields
{
class MotionSubject : public pass::Subsystem
{
public:
	MotionSubject();

	// Built the first time a frame asks for the source: most instances never do.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The held subject's per-frame factor for a frame step of `timeStep` seconds: it falls to
	// half in kHalfLife seconds at any frame rate.
	static float HoldFactor( float timeStep );
	static constexpr float kHalfLife = 0.35f;

	// The scratch targets and the subject pair at the field size while the source is chosen;
	// answers true whatever happens (without them the subject is empty this frame).
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// Change, spread and hold; publishes the newest subject for the mask pass.
	void Run( pass::FrameContext& frame ) override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	GLuint NewestSubject() const { return pair_.Newest().GetTextureHandle(); }

private:
	void ReleaseTargets();

	pass::ProgramSlot changeProgram_;
	pass::ProgramSlot spreadProgram_;
	pass::ProgramSlot holdProgram_;
	ffglex::RenderTarget change_;
	ffglex::RenderTarget spread_;
	// r the held subject, g this frame's, b the luma the next frame compares with.
	pass::FramebufferPair pair_;
	FieldSize size_;
	// The source ran on the frame before: otherwise the stored luma is an older frame's and
	// the pair warms up again before a change counts.
	bool ranBefore_ = false;
};
} // namespace fields
