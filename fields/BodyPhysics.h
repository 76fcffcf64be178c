// Body physics of one instance at field size: the body velocity from the flow of the
// subject's soft mask (BodyFlow, run just before) and a damped spring pulled by the body's
// acceleration (inertial displacement), plus the once-a-frame low-pass of that displacement
// for large outputs.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLTexture.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

namespace fields
{
class BodyPhysics : public pass::Subsystem
{
public:
	// The main pass's units for the physics field and the low-passed inertia field.
	static const GLuint kMainUnit = 5;
	static const GLuint kInertiaUnit = 15;

	BodyPhysics();

	// The physics program at the instantiation; the inertia low-pass too, but only when the
	// framework lags the effect's picture behind the body.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// Another fragment text for the physics pass (a reference build's reference pass); call
	// before the programs are built. `text` must outlive the object's GL life.
	void UsePhysicsText( const char* text );

	// The physics field and velocity pairs (cleared to 0) and, with the inertial lag, the
	// inertia field, at the frame's field size. Creates again only on a new size or a missing
	// target; false when a creation failed, with nothing left behind.
	bool EnsureTargets( pass::FrameContext& frame ) override;

	// One physics frame at the frame's time step: the two-stage physics pass on the newest
	// mask field and this frame's body flow, and for a large output with the lag running
	// the inertia low-pass.
	void Run( pass::FrameContext& frame ) override;
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	GLuint NewestPhysicsField() const { return pair_.Newest().field.GetGLID(); }
	// 0 without the inertial lag.
	GLuint InertiaField() const { return inertiaField_.GetTextureHandle(); }

private:
	// One step's targets. The two stages of a step compute the same quantities from the
	// same inputs, so one draw writes both: the spring velocity as colour 0 and the physics
	// field as colour 1 of `step`. That halves the most expensive pass of the analysis.
	struct StepTargets
	{
		ffglex::Texture2D field;
		ffglex::Texture2D velocity;
		ffglex::Framebuffer step;

		bool Create( FieldSize size );
		void Release();
		bool IsValid() const { return step.IsValid(); }
		void Clear() const { step.Clear(); }
	};

	void ReleaseTargets();

	pass::ProgramSlot physicsProgram_;
	pass::ProgramSlot inertiaProgram_;
	// Both start at rest.
	pass::TargetPair< StepTargets > pair_;
	ffglex::RenderTarget inertiaField_;

	FieldSize size_;
};
} // namespace fields
