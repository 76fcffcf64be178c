// The analysis stage as the frame driver runs it: the input stabilisation at input
// resolution ("stab"), then the passes at field size ("fields": mask field, motion field,
// body flow, body physics).
// Each step is a subsystem of its own; this class only keeps their order, so that the frame
// driver, the benchmark and the tests run the very same sequence.
#pragma once

#include "fields/BodyFlow.h"
#include "fields/BodyPhysics.h"
#include "fields/InputStabiliser.h"
#include "fields/MaskField.h"
#include "fields/MotionField.h"
#include "fields/Reveal.h"
#include "pass/Subsystem.h"

namespace fields
{
class AnalysisStage
{
public:
	// The stage's programs in the order the instantiation builds them; `motion` adds the
	// motion field, `genericInertia` the inertia low-pass. Answers how many slots it wrote
	// (at most kMaxPrograms). The reveal program is built on first need, not here.
	static const int kMaxPrograms = 10;
	int ListPrograms( bool motion, bool genericInertia, pass::ProgramSlot* slots[ kMaxPrograms ] );

	// The field targets of every step; false when the frame cannot go on.
	bool EnsureTargets( const pass::FrameContext& frame );
	// "stab": the stabilisation decision and pass, which fix the frame's current input, and
	// the reveal pass.
	void RunInputStage( pass::FrameContext& frame );
	// "fields": everything at field size, in order.
	void RunFieldStage( pass::FrameContext& frame );
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const;
	void Clean();

	// Another text of the field blur (see FXBase::UseFieldBlurText).
	void UseFieldBlurText( const char* text );

	// The physics step of the previous frame, for the frame's blend floors.
	float PreviousTimeStep() const { return physics_.PreviousTimeStep(); }

	const InputStabiliser& Stabiliser() const { return stabiliser_; }
	const MaskField& Mask() const { return mask_; }
	const MotionField& Motion() const { return motion_; }
	const Reveal& RevealField() const { return reveal_; }
	const BodyFlow& Flow() const { return flow_; }
	const BodyPhysics& Physics() const { return physics_; }

private:
	InputStabiliser stabiliser_;
	Reveal reveal_;
	MaskField mask_;
	MotionField motion_;
	BodyFlow flow_;
	BodyPhysics physics_;
	// The steps at input resolution and at field size, in the order they run.
	pass::Subsystem* const inputSteps_[ 2 ] = { &stabiliser_, &reveal_ };
	pass::Subsystem* const fieldSteps_[ 4 ] = { &mask_, &motion_, &flow_, &physics_ };
};
} // namespace fields
