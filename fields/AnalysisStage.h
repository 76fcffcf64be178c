// The analysis stage as the frame driver runs it: the input stabilisation at input
// resolution ("stab"), then the passes at field size ("fields": mask field, body physics).
// Each step is a subsystem of its own; this class only keeps their order, so that the frame
// driver, the benchmark and the tests run the very same sequence.
#pragma once

#include "fields/BodyPhysics.h"
#include "fields/InputStabiliser.h"
#include "fields/MaskField.h"
#include "pass/Subsystem.h"

namespace fields
{
class AnalysisStage
{
public:
	// The stage's programs in the order the instantiation builds them; `genericInertia`
	// adds the inertia low-pass. Answers how many slots it wrote (at most kMaxPrograms).
	static const int kMaxPrograms = 6;
	int ListPrograms( bool genericInertia, pass::ProgramSlot* slots[ kMaxPrograms ] );

	// The field targets of every step; false when the frame cannot go on.
	bool EnsureTargets( const pass::FrameContext& frame );
	// "stab": the stabilisation decision and pass; fixes the frame's current input.
	void RunInputStage( pass::FrameContext& frame );
	// "fields": everything at field size, in order.
	void RunFieldStage( pass::FrameContext& frame );
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const;
	void Clean();

	// Another text of the field blur (see FXBase::UseFieldBlurText).
	void UseFieldBlurText( const char* text ) { mask_.BlurProgram().UseFragmentText( text ); }

	// The physics step of the previous frame, for the frame's blend floors.
	float PreviousTimeStep() const { return physics_.PreviousTimeStep(); }

	const InputStabiliser& Stabiliser() const { return stabiliser_; }
	const MaskField& Mask() const { return mask_; }
	const BodyPhysics& Physics() const { return physics_; }

private:
	InputStabiliser stabiliser_;
	MaskField mask_;
	BodyPhysics physics_;
	// The steps at field size, in the order they run.
	pass::Subsystem* const fieldSteps_[ 2 ] = { &mask_, &physics_ };
};
} // namespace fields
