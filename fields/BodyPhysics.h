// Body physics of one instance at field size: the body velocity from the coarse-to-fine
// flow of the subject's soft mask (BodyFlow) and a damped spring pulled by the body's
// acceleration (inertial displacement), plus the once-a-frame low-pass of that
// displacement for large outputs.
#pragma once

#include "ffgl/FFGLFBO.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fields/BodyFlow.h"
#include "fields/FieldSize.h"

#include <GL/glew.h>

namespace fields
{
class BodyPhysics
{
public:
	// The physics program and the flow passes' programs.
	bool BuildPhysicsProgram();
	// Only effects with generic inertia need the low-pass (`kInertiaFS`).
	bool BuildInertiaProgram();

	// The physics field and velocity pairs (cleared to 0), the flow's targets and, with
	// generic inertia, the inertia field. Idempotent: creates again only on a new size or a missing target; false
	// when a creation failed, with nothing left behind.
	bool EnsureTargets( FieldSize size, bool genericInertia );

	// The step stored by the previous frame's Step (1/60 s before the first): the exponent
	// base of every per-frame factor of the analysis passes that run before this frame's.
	float PreviousTimeStep() const { return timeStep_; }

	// One physics frame: the time step from the host clock, the body flow and the two-stage
	// physics pass on the newest mask field, and for a large output with Inertia above 0 the inertia
	// low-pass. `viewportAspectYX` = viewport height / width.
	void Step( double hostTime, GLuint maskField, FieldSize size, float inertia, bool largeOutput, float viewportAspectYX,
	           const ffglex::FFGLScreenQuad& quad );

	GLuint NewestPhysicsField() const { return physicsField_[ index_ ].GetTextureHandle(); }
	// 0 without generic inertia.
	GLuint InertiaField() const { return inertiaField_.GetTextureHandle(); }
	// This frame's body flow (rg uv per second, b trust), before the physics blends it in.
	GLuint FlowField() const { return flow_.FlowField(); }

	void Clean();

private:
	static const int kWarmUpFrames = 2;

	void ReleaseTargets();

	// Both pairs share one index and flip together. The two stages of a step compute the
	// same quantities from the same inputs, so one draw writes both older targets: the
	// velocity one as colour 0 and the physics field one as colour 1 of stepFramebuffers_[
	// older index ]. That halves the most expensive pass of the analysis stage.
	bool CreateStepFramebuffers();
	ffglex::FFGLFBO physicsField_[ 2 ];
	ffglex::FFGLFBO velocity_[ 2 ];
	ffglex::FFGLFBO inertiaField_;
	GLuint stepFramebuffers_[ 2 ] = { 0, 0 };

	BodyFlow flow_;
	ffglex::FFGLShader physicsProgram_;
	ffglex::FFGLShader inertiaProgram_;

	FieldSize size_{ 0, 0 };
	int index_ = 0;
	int warmUp_ = 0;
	double lastTime_ = -1.0;
	float timeStep_ = 1.0f / 60.0f;
};
} // namespace fields
