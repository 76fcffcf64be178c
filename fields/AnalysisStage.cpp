#include "fields/AnalysisStage.h"

namespace fields
{
int AnalysisStage::ListPrograms( bool genericInertia, pass::ProgramSlot* slots[ kMaxPrograms ] )
{
	int count = 0;
	slots[ count++ ] = &mask_.MaskProgram();
	slots[ count++ ] = &mask_.BlurProgram();
	slots[ count++ ] = &physics_.PhysicsProgram();
	slots[ count++ ] = &stabiliser_.Program();
	slots[ count++ ] = &mask_.SmoothProgram();
	if( genericInertia )
		slots[ count++ ] = &physics_.InertiaProgram();
	return count;
}

bool AnalysisStage::EnsureTargets( const pass::FrameContext& frame )
{
	for( pass::Subsystem* step : fieldSteps_ )
	{
		if( !step->EnsureTargets( frame ) )
			return false;
	}
	return true;
}

void AnalysisStage::RunInputStage( pass::FrameContext& frame )
{
	stabiliser_.Run( frame );
}

void AnalysisStage::RunFieldStage( pass::FrameContext& frame )
{
	for( pass::Subsystem* step : fieldSteps_ )
		step->Run( frame );
}

void AnalysisStage::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	mask_.AddMainInputs( frame, inputs );
	physics_.AddMainInputs( frame, inputs );
}

void AnalysisStage::Clean()
{
	stabiliser_.Clean();
	mask_.Clean();
	physics_.Clean();
}
} // namespace fields
