// The subject mask at field size: the mask pass (alpha, luma key, full frame or the motion
// subject a stage before made), a separable
// blur into soft and wide channels, and the temporal smoothing into the mask field pair.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

namespace fields
{
class MaskField : public pass::Subsystem
{
public:
	// The main pass's unit for the mask field.
	static const GLuint kMainUnit = 1;

	MaskField();

	// The mask, blur and smoothing programs, at the instantiation.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// Another fragment text for the blur (a reference build's reference blur); call before
	// the programs are built. `text` must outlive the object's GL life.
	void UseBlurText( const char* text );

	// The mask pass's modes.
	static constexpr float kModeAlpha = 0.0f;
	static constexpr float kModeLumaKey = 1.0f;
	static constexpr float kModeFullFrame = 2.0f;
	static constexpr float kModeMotion = 3.0f;
	// The mask pass's mode: from the mask source (option 0 alpha, 1 luma key, 2 motion, an
	// index between or beyond them rounded and kept within them), or full frame when the
	// scope is not "Person".
	static float MaskMode( float maskSource, float scope );
	// The per-frame blend floor 1 - ( 0.9 * Edge_Smooth ) ^ ( 60 * dt ) of the temporal
	// passes, for the physics step dt of the previous frame.
	static float BlendFloor( float edgeSmooth, float previousDt );

	// Raw field, blur scratch and the mask field pair at the frame's field size: created
	// again when the size changed or a target is missing. False when a creation failed (the
	// frame cannot go on); then nothing is left and the next frame tries again.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// Mask pass, horizontal and vertical blur, field smoothing; publishes the newest field.
	void Run( pass::FrameContext& frame ) override;
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	GLuint NewestField() const { return pair_.Newest().GetTextureHandle(); }
	GLuint PreviousField() const { return pair_.Older().GetTextureHandle(); }

private:
	void ReleaseTargets();

	pass::ProgramSlot maskProgram_;
	pass::ProgramSlot blurProgram_;
	pass::ProgramSlot smoothProgram_;
	ffglex::RenderTarget rawField_;
	ffglex::RenderTarget blurScratch_;
	// The body flow reads the older field of the pair as the previous frame's before the
	// pair has been written twice: the cleared start, as its own reduced levels have.
	pass::FramebufferPair pair_;
	FieldSize size_;
};
} // namespace fields
