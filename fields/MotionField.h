// The motion field at field size: raw luma change of this frame and a fading history, every
// frame while the effect leaves the motion controls to the framework, whatever "Motion_Mode"
// says (effects read it through motionAt, the debris through motionTex).
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

namespace fields
{
class MotionField : public pass::Subsystem
{
public:
	// The main pass's unit for the motion field.
	static const GLuint kMainUnit = 3;

	MotionField();

	// At the instantiation, with the framework's motion controls only.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The pair at the frame's field size, cleared; nothing without the motion controls.
	// False when a creation failed (the frame cannot go on).
	bool EnsureTargets( pass::FrameContext& frame ) override;
	void Run( pass::FrameContext& frame ) override;
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	GLuint NewestField() const { return pair_.Newest().GetTextureHandle(); }

private:
	void ReleaseTargets();

	pass::ProgramSlot program_;
	// The warm-up keeps the cleared start's zero luma from being taken for a change.
	pass::FramebufferPair pair_;
	FieldSize size_;
};
} // namespace fields
