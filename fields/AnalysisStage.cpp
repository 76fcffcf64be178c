/*
 * Runs the analysis subsystems in a fixed order through their shared interface: the input steps
 * (stabiliser, then reveal), then the field steps (mask, motion, flow, physics). EnsureTargets
 * should succeed before either Run call, and the frame's other calls walk the same two arrays.
 */
#include "fields/AnalysisStage.h"

#include "GlslSources.h"

namespace fields
{
void AnalysisStage::UseFieldBlurText( const char* text )
{
	mask_.BlurProgram().SetTexts( kGlsl_quad_vertex, text );
}

// Eight slots are always written, and the two flags add at most one each, so 8 + 1 + 1 = 10 fills
// kMaxPrograms exactly. Adding a slot means raising that constant.
int AnalysisStage::ListPrograms( bool motion, bool genericInertia, pass::ProgramSlot* slots[ kMaxPrograms ] )
{
	int count = 0;
	slots[ count++ ] = &mask_.MaskProgram();
	slots[ count++ ] = &mask_.BlurProgram();
	slots[ count++ ] = &physics_.PhysicsProgram();
	slots[ count++ ] = &flow_.LevelProgram();
	slots[ count++ ] = &flow_.GradientProgram();
	slots[ count++ ] = &flow_.SolveProgram();
	slots[ count++ ] = &stabiliser_.Program();
	slots[ count++ ] = &mask_.SmoothProgram();
	if( motion )
		slots[ count++ ] = &motion_.Program();
	if( genericInertia )
		slots[ count++ ] = &physics_.InertiaProgram();
	return count;
}

bool AnalysisStage::EnsureTargets( const pass::FrameContext& frame )
{
	for( pass::Subsystem* step : fieldSteps_ )
	{
		// The first failing step ends the loop, so later steps are not asked for targets that
		// frame. Earlier steps keep what they created.
		if( !step->EnsureTargets( frame ) )
			return false;
	}
	// The stabilised and reveal pairs follow the input's size inside their own passes.
	return reveal_.EnsureTargets( frame );
}

void AnalysisStage::RunInputStage( pass::FrameContext& frame )
{
	for( pass::Subsystem* step : inputSteps_ )
		step->Run( frame );
}

void AnalysisStage::RunFieldStage( pass::FrameContext& frame )
{
	for( pass::Subsystem* step : fieldSteps_ )
		step->Run( frame );
}

void AnalysisStage::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	for( const pass::Subsystem* step : inputSteps_ )
		step->AddMainInputs( frame, inputs );
	for( const pass::Subsystem* step : fieldSteps_ )
		step->AddMainInputs( frame, inputs );
}

void AnalysisStage::Clean()
{
	for( pass::Subsystem* step : inputSteps_ )
		step->Clean();
	for( pass::Subsystem* step : fieldSteps_ )
		step->Clean();
}
} // namespace fields
