// The analysis stages in the frame's order, each row with the timing segment it opens
// (null: the open one goes on): the stabilisation and the reveal at input resolution
// ("stab"), then the motion subject, the mask field, the motion field, the body flow and the
// body physics at field size ("fields"). The frame driver's table starts with these rows, and the GL tests
// that drive the stages without it run down the same rows.
#pragma once

#include "fields/BodyFlow.h"
#include "fields/BodyPhysics.h"
#include "fields/InputStabiliser.h"
#include "fields/MaskField.h"
#include "fields/MotionField.h"
#include "fields/MotionSubject.h"
#include "fields/Reveal.h"
#include "pass/Subsystem.h"

namespace fields
{
class AnalysisStages
{
public:
	struct Row
	{
		pass::Subsystem* stage;
		// What the stage is called in figures and reports.
		const char* name;
		const char* segment;
	};
	static const int kRows = 7;

	AnalysisStages() = default;
	// The rows point into this object.
	AnalysisStages( const AnalysisStages& ) = delete;
	AnalysisStages& operator=( const AnalysisStages& ) = delete;

	const Row& At( int row ) const { return rows_[ row ]; }

	InputStabiliser& Stabiliser() { return stabiliser_; }
	Reveal& RevealField() { return reveal_; }
	MotionSubject& Subject() { return subject_; }
	MaskField& Mask() { return mask_; }
	MotionField& Motion() { return motion_; }
	BodyPhysics& Physics() { return physics_; }
	const InputStabiliser& Stabiliser() const { return stabiliser_; }
	const Reveal& RevealField() const { return reveal_; }
	const MotionSubject& Subject() const { return subject_; }
	const MaskField& Mask() const { return mask_; }
	const MotionField& Motion() const { return motion_; }
	const BodyPhysics& Physics() const { return physics_; }

private:
	InputStabiliser stabiliser_;
	Reveal reveal_;
	MotionSubject subject_;
	MaskField mask_;
	MotionField motion_;
	BodyFlow flow_;
	BodyPhysics physics_;
	const Row rows_[ kRows ] = {
		{ &stabiliser_, "stabilise", "stab" }, { &reveal_, "reveal", nullptr }, { &subject_, "subject", "fields" },
		{ &mask_, "mask", nullptr },           { &motion_, "motion", nullptr }, { &flow_, "flow", nullptr },
		{ &physics_, "physics", nullptr },
	};
};
} // namespace fields
