/*
 * Keeps a ring of past input frames for the main program. EchoSchedule decides, without GL,
 * whether a frame captures and into which slots, while EchoHistory owns the textures and the
 * capture program. Enable fixes the count, scale and interval at construction. Each frame,
 * EnsureTargets makes the ring at the echo size and records in created_ whether it was just made.
 * Run then asks the schedule for a plan and draws the current input into the planned slots.
 * AddMainInputs binds the slots newest first, with their ages.
 */
#include "fx/EchoHistory.h"

#include "GlslSources.h"
#include "fx/EffectTextPass.h"
#include "fx/MemorySizes.h"
#include "fx/MemoryTargets.h"
#include "pass/InputRead.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <cmath>

namespace fx
{
namespace
{
// A pause longer than this makes the ring's content a different scene: start it afresh.
const double kEchoPauseSeconds = 1.5;
// The floor, in seconds, for an interval taken from the Delay parameter.
const float kShortestDelay = 0.02f;
} // namespace

EchoSchedule::Plan EchoSchedule::Advance( double now, float interval, int count, bool ringCreated )
{
	if( count <= 0 )
		return Plan{ Capture::kNone, 0 };
	if( !std::isfinite( now ) )
	{
		if( !ringCreated )
			return Plan{ Capture::kNone, 0 };
		// A new ring must not be shown undefined; the schedule starts again at the next
		// finite time.
		Reset();
		return Plan{ Capture::kEverySlot, 0 };
	}
	const double elapsed = now - lastCapture_;
	// Example: last capture at 10.0 s and now 12.0 s gives an elapsed time of 2.0, beyond the 1.5
	// s pause, so every slot takes this frame and the write index returns to 0.
	const bool reset = ringCreated || lastCapture_ < 0.0 || elapsed < 0.0 || elapsed > kEchoPauseSeconds;
	if( reset )
	{
		for( int slot = 0; slot < count; ++slot )
			captureTimes_[ slot ] = now;
		writeIndex_ = 0;
		lastCapture_ = now;
		return Plan{ Capture::kEverySlot, 0 };
	}
	// Before the interval is reached nothing changes, so lastCapture_ stays and the elapsed time
	// keeps growing until a capture is due.
	if( static_cast< float >( elapsed ) < interval )
		return Plan{ Capture::kNone, 0 };
	// The min keeps the slot below `count` even when writeIndex_ was left by a call with a larger
	// count.
	const int slot = std::min( writeIndex_, count - 1 );
	captureTimes_[ slot ] = now;
	writeIndex_ = ( slot + 1 ) % count;
	lastCapture_ = now;
	return Plan{ Capture::kOneSlot, slot };
}

int EchoSchedule::BoundSlot( int i, int count ) const
{
	if( count <= 0 )
		return 0;
	const int back = std::min( std::max( i, 0 ), count - 1 );
	// Steps back from the newest slot (writeIndex_ - 1) and wraps; the added count turns a
	// negative remainder positive. Example: count 3, writeIndex_ 1, i 2 gives (-2 % 3 + 3) % 3 =
	// 1.
	return ( ( writeIndex_ - 1 - back ) % count + count ) % count;
}

float EchoSchedule::Age( int slot, double now ) const
{
	// The slot is clamped into the array, so any index reads a recorded time.
	const double age = now - captureTimes_[ std::min( std::max( slot, 0 ), kSlots - 1 ) ];
	// Written so that NaN lands on 0 too; a frame cannot be older than a float can hold.
	return age > 0.0 ? static_cast< float >( std::min( age, 1.0e6 ) ) : 0.0f;
}

void EchoSchedule::Reset()
{
	writeIndex_ = 0;
	std::fill( captureTimes_, captureTimes_ + kSlots, 0.0 );
	lastCapture_ = -1.0;
}

float EchoInterval( const ffglqs::Param* delay, float configured )
{
	if( !delay )
		return configured;
	const float value = delay->GetValue();
	// Written so that NaN lands on the shortest delay too.
	return value > kShortestDelay ? value : kShortestDelay;
}

EchoHistory::EchoHistory() : captureProgram_( "echo", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_echo_capture ) ) {}

void EchoHistory::Enable( int count, float scale, float interval )
{
	// The count is clamped to 0..4, so it always fits the ring and the sampler table.
	count_ = std::min( std::max( count, 0 ), kSlots );
	scale_ = PositiveScaleOr( scale, 0.5f );
	// Only a non-finite interval falls back to 0.1 s; any finite value is kept as given.
	interval_ = std::isfinite( interval ) ? interval : 0.1f;
}

void EchoHistory::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( captureProgram_, IsOn() ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever );
}

bool EchoHistory::EnsureTargets( pass::FrameContext& frame )
{
	// Cleared every frame, so Run sees a creation only on the frame it happened.
	created_ = false;
	if( !IsOn() )
		return true;
	const pass::Size wanted = ScaledMemorySize( frame.hostViewport[ 2 ], frame.hostViewport[ 3 ], scale_, kMemoryPixelCap );
	// Its result becomes created_, which Run passes to the schedule as ringCreated so that a new
	// ring is filled in every slot before it is shown.
	created_ = EnsureMemoryTargets( wanted, ring_[ 0 ].IsValid(), size_, [this] { ReleaseRing(); },
	                                [this]( pass::Size size )
	                                {
		                                // Only the first count_ slots are made; BoundSlot never
		                                // returns a slot at or past the count.
		                                for( int slot = 0; slot < count_; ++slot )
		                                {
			                                if( !ring_[ slot ].Create( size.width, size.height, GL_RGBA8, {}, "echo" ) )
				                                return false;
		                                }
		                                return true;
	                                } );
	return true;
}

void EchoHistory::Run( pass::FrameContext& frame )
{
	if( !IsOn() )
		return;
	// A size_ width of 0, as ReleaseRing leaves it, means there is no ring to draw into.
	if( size_.width <= 0 || !captureProgram_.IsReady() )
		return;
	const EchoSchedule::Plan plan = schedule_.Advance( frame.hostTime, EchoInterval( delay_.get(), interval_ ), count_, created_ );
	if( plan.capture == EchoSchedule::Capture::kNone )
		return;
	// kEverySlot draws the same frame into slots 0 to count_ - 1; kOneSlot draws into plan.slot
	// alone.
	const int first = plan.capture == EchoSchedule::Capture::kEverySlot ? 0 : plan.slot;
	const int last = plan.capture == EchoSchedule::Capture::kEverySlot ? count_ - 1 : plan.slot;
	for( int slot = first; slot <= last; ++slot )
	{
		pass::DrawPass( ring_[ slot ], captureProgram_, *frame.quad, { { "inputTexture", frame.analysis.currentInput, 0 } },
		                [&]( ffglex::FFGLShader& program )
		                { program.Set( "maxUV", frame.analysis.currentMaxUV[ 0 ], frame.analysis.currentMaxUV[ 1 ] ); } );
	}
}

void EchoHistory::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	if( !IsOn() || size_.width <= 0 )
		return;
	static const char* const kSamplers[ kSlots ] = { "echoTex0", "echoTex1", "echoTex2", "echoTex3" };
	float ages[ kSlots ] = {};
	// All four samplers are bound even with fewer slots: for i past the count, BoundSlot repeats
	// the oldest slot.
	for( int i = 0; i < kSlots; ++i )
	{
		const int slot = schedule_.BoundSlot( i, count_ );
		inputs.AddTexture( kSamplers[ i ], ring_[ slot ].GetTextureHandle(), kFirstUnit + static_cast< GLuint >( i ) );
		ages[ i ] = schedule_.Age( slot, frame.hostTime );
	}
	inputs.AddUniform( "echoAge", ages[ 0 ], ages[ 1 ], ages[ 2 ], ages[ 3 ] );
	inputs.AddIntUniform( "echoCount", count_ );
}

void EchoHistory::ReleaseRing()
{
	for( ffglex::RenderTarget& slot : ring_ )
		slot.Release();
	size_ = pass::Size{};
}

void EchoHistory::ListTextures( pass::TextureList& textures ) const
{
	for( const ffglex::RenderTarget& slot : ring_ )
		textures.Add( slot, "echo" );
}

void EchoHistory::Clean()
{
	// Reset sets lastCapture_ to -1, so the first Advance after a clean fills every slot.
	ReleaseRing();
	captureProgram_.Release();
	schedule_.Reset();
	created_ = false;
}
} // namespace fx
