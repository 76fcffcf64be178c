// The reveal field at the stabilised input's size, while motion detection is active: where
// consecutive stabilised frames changed, with a soft fading trail (r the history, g this
// frame's change, in two 8-bit channels). The main program mixes
// the effect with the source by it, so still areas show the source.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

namespace fields
{
class Reveal : public pass::Subsystem
{
public:
	// The main pass's unit for the reveal field.
	static const GLuint kMainUnit = 6;

	Reveal();

	// Built on first need, with the framework's motion controls only.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The pair at the stabilised size while motion detection is active (released when the
	// stabilised pair is created again), and the black field bound when no reveal field has
	// been drawn yet: a still area then shows the source. The black field is created once
	// with the motion controls. Always true: the frame goes on without the reveal.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// Runs right after the stabilisation.
	void Run( pass::FrameContext& frame ) override;
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	int WarmUp() const { return pair_.WarmUp(); }
	bool HasField() const { return pair_.IsValid(); }
	GLuint NewestField() const { return pair_.Newest().GetTextureHandle(); }
	// The pass drew this frame.
	bool RanThisFrame() const { return ran_; }

private:
	bool EnsurePair( FieldSize size );
	void ReleasePair();

	pass::ProgramSlot program_;
	pass::FramebufferPair pair_;
	ffglex::RenderTarget black_;
	FieldSize size_;
	// The stabilisation ran on the previous frame with motion detection active.
	bool activeBefore_ = false;
	bool ran_ = false;
};
} // namespace fields
