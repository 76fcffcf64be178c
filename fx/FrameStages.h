// The stages of a frame, in the frame's order: Init, the frame and Clean run down these rows,
// and the timing report keeps their order. The analysis stages' rows come first (their own
// table, fields::AnalysisStages); then the framework's stages, listed here; an effect's own
// stages go in right before the main pass. A new framework stage is a member and a row here.
#pragma once

#include "debris/Debris.h"
#include "fields/AnalysisStages.h"
#include "fields/InertiaReach.h"
#include "fx/EchoHistory.h"
#include "fx/MainOutput.h"
#include "fx/MainPass.h"
#include "fx/PrePass.h"
#include "fx/StateMemory.h"
#include "pass/Subsystem.h"

namespace fx
{
class FrameStages
{
public:
	// One row of the frame: its stage, its name in figures and reports, the timing segment
	// that opens before it runs (null: the open one goes on), and whether the analysis of the picture is complete once it has
	// run (the frame driver's hook for it follows).
	struct Row
	{
		pass::Subsystem* stage;
		const char* name;
		const char* segment;
		bool endsAnalysis;
	};
	static const int kMaxRows = 16;

	explicit FrameStages( MainPassOwner& mainOwner );
	// The rows point into this object.
	FrameStages( const FrameStages& ) = delete;
	FrameStages& operator=( const FrameStages& ) = delete;

	int Count() const { return count_; }
	const Row& At( int row ) const { return rows_[ row ]; }
	// An effect's own stage, right before the main pass, called `name`; the main segment
	// opens with the first of them. False when the table is full.
	bool AddBeforeMain( pass::Subsystem& stage, const char* name );

	fields::AnalysisStages& Analysis() { return analysis_; }
	fields::InertiaReach& Reach() { return inertiaReach_; }
	EchoHistory& Echo() { return echo_; }
	PrePass& Pre() { return pre_; }
	StateMemory& State() { return state_; }
	MainPass& Main() { return mainPass_; }
	const EchoHistory& Echo() const { return echo_; }
	const PrePass& Pre() const { return pre_; }
	const StateMemory& State() const { return state_; }
	const MainPass& Main() const { return mainPass_; }

private:
	fields::AnalysisStages analysis_;
	fields::InertiaReach inertiaReach_;
	EchoHistory echo_;
	PrePass pre_;
	StateMemory state_;
	MainPass mainPass_;
	debris::Debris debris_;
	MainOutput output_;

	// The framework's rows; the constructor puts the analysis rows in front of them.
	Row rows_[ kMaxRows ] = {
		{ &inertiaReach_, "inertia reach", nullptr, true },
		{ &echo_, "echo", "hist", false },
		{ &pre_, "pre", "pre", false },
		{ &state_, "state", "state", false },
		{ &mainPass_, "main", "main", false },
		{ &debris_, "debris", "debris", false },
		{ &output_, "output", "blit", false },
	};
	int count_ = 0;
};
} // namespace fx
