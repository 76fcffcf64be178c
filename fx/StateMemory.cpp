/*
 * Implements the state memory: a pair of RGBA16F targets that the effect's state program updates
 * passes_ times a frame. Each iteration reads the newest texture, writes the older one, and then
 * swaps them. StateClock turns host time into a clamped step and says when the memory must start
 * empty. EnsureTargets must run before Run in a frame, because the created_ flag it sets forces
 * that reset. The main pass then reads the newest state together with the step.
 */
#include "fx/StateMemory.h"

#include "fx/MemorySizes.h"
#include "fx/MemoryTargets.h"
#include "fx/PrePass.h"
#include "pass/EffectUniforms.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <cmath>

namespace fx
{
namespace
{
// After a longer pause the memory belongs to another moment of the show: start it empty.
const double kStatePauseSeconds = 1.0;
// A gap of 1 ms is raised to 1/240 s, and a gap of 0.2 s is lowered to 1/15 s.
const float kShortestStep = 1.0f / 240.0f;
const float kLongestStep = 1.0f / 15.0f;
} // namespace

StateClock::Step StateClock::Advance( double now, bool targetsCreated )
{
	// A non-finite time leaves last_ untouched and resets only when the targets were just created.
	if( !std::isfinite( now ) )
	{
		dt_ = kResetStep;
		return Step{ targetsCreated, dt_ };
	}
	const double elapsed = now - last_;
	// A reset happens on new targets, on the first frame after Reset (last_ is -1), when the clock
	// goes back, and after a pause of more than one second.
	const bool reset = targetsCreated || last_ < 0.0 || elapsed < 0.0 || elapsed > kStatePauseSeconds;
	dt_ = reset ? kResetStep : std::min( kLongestStep, std::max( kShortestStep, static_cast< float >( elapsed ) ) );
	last_ = now;
	return Step{ reset, dt_ };
}

void StateClock::Reset()
{
	last_ = -1.0;
	dt_ = kResetStep;
}

StateMemory::StateMemory() = default;

void StateMemory::Enable( int passes, float scale )
{
	on_ = true;
	// Negative pass counts become 0, and Run then draws no iteration.
	passes_ = std::max( passes, 0 );
	scale_ = PositiveScaleOr( scale, 1.0f );
}

void StateMemory::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( program_.Slot(), on_ ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever );
}

bool StateMemory::EnsureTargets( pass::FrameContext& frame )
{
	// Cleared each frame so that only the frame that made the pair triggers the reset.
	created_ = false;
	if( !on_ )
		return true;
	// The memory follows the host viewport, not the working size, and is limited by
	// kMemoryPixelCap.
	const pass::Size wanted = ScaledMemorySize( frame.hostViewport[ 2 ], frame.hostViewport[ 3 ], scale_, kMemoryPixelCap );
	// Negative values are not kept (the state program clamps at 0), but a memory summed
	// over many frames needs more than 8 bits.
	created_ = EnsureMemoryTargets( wanted, pair_.IsValid(), size_, [this] { pair_.Release(); },
	                                [this]( pass::Size size ) { return pair_.Create( size, GL_RGBA16F, "state" ); } );
	return true;
}

void StateMemory::Run( pass::FrameContext& frame )
{
	if( !on_ )
		return;
	// The clock runs even on a frame without targets, so the next frame's step is honest.
	const StateClock::Step step = clock_.Advance( frame.hostTime, created_ );
	if( size_.width <= 0 )
		return;
	// The clear happens before the program check, so a reset empties the memory even when the
	// program is not ready.
	if( step.reset )
		pair_.Clear();
	if( !program_.Slot().IsReady() )
		return;

	// These fields are filled by PrePass::Run earlier in the same frame, which zeroes them
	// whenever it does not draw.
	const bool withPre = frame.memory.preTexture != 0 && frame.memory.preSize.width > 0 && frame.memory.preSize.height > 0;
	pass::PassTexture inputs[ 6 ];
	size_t count = AddAnalysisInputs( frame, inputs, 0 );
	if( withPre )
		inputs[ count++ ] = { "preTex", frame.memory.preTexture, PrePass::kMainUnit };
	// Held by reference so that each iteration only changes the bound texture.
	pass::PassTexture& stateInput = inputs[ count++ ];
	stateInput = { "stateTex", 0, kMainUnit };

	const float texel[ 2 ] = { 1.0f / static_cast< float >( size_.width ), 1.0f / static_cast< float >( size_.height ) };
	for( int iteration = 0; iteration < passes_; ++iteration )
	{
		// With passes_ equal to 2, the second iteration reads the first one's output, and after
		// the last Swap the final result is Newest.
		stateInput.texture = pair_.Newest().GetTextureHandle();
		pass::DrawPass( pair_.Older().GetFramebuffer(), program_.Slot(), *frame.quad, inputs, count,
		                [&]( ffglex::FFGLShader& program )
		                {
			                // The text uniforms get the host viewport size, the same base the
			                // memory size is derived from.
			                SendEffectTextUniforms( program, frame, static_cast< float >( frame.hostViewport[ 2 ] ),
			                                        static_cast< float >( frame.hostViewport[ 3 ] ) );
			                program.Set( "stateTexel", texel[ 0 ], texel[ 1 ] );
			                program.Set( "stateDt", step.dt );
			                program.Set( "stateIter", iteration );
			                if( withPre )
				                program.Set( "preTexel", 1.0f / static_cast< float >( frame.memory.preSize.width ),
				                             1.0f / static_cast< float >( frame.memory.preSize.height ) );
		                } );
		pair_.Swap();
	}
}

void StateMemory::AddMainInputs( const pass::FrameContext& /*frame*/, pass::MainInputs& inputs ) const
{
	if( !on_ || size_.width <= 0 )
		return;
	inputs.AddTexture( "stateTex", pair_.Newest().GetTextureHandle(), kMainUnit );
	inputs.AddUniform( "stateTexel", 1.0f / static_cast< float >( size_.width ), 1.0f / static_cast< float >( size_.height ) );
	// On a reset frame this is kResetStep rather than the elapsed time.
	inputs.AddUniform( "stateDt", clock_.Dt() );
}

void StateMemory::ReleasePair()
{
	pair_.Release();
	size_ = pass::Size{};
}

void StateMemory::ListTextures( pass::TextureList& textures ) const
{
	textures.AddPair( pair_, "state" );
}

void StateMemory::Clean()
{
	ReleasePair();
	program_.Slot().Release();
	// Resetting the clock sets last_ to -1, so the next Advance reports a reset and the memory
	// starts empty.
	clock_.Reset();
	created_ = false;
}
} // namespace fx
