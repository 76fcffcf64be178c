/*
 * Times one output size: MeasureSize renders the glide and jump pictures and runs MeasureCase
 * twice on one input and one output. MeasureCase instantiates the plugin and then a StagedInstance
 * of the same effect. Each frame it times, in this order, the pass-through copy, the plugin's
 * frame through Process, and the built-in frame, whose stages StageClock times through the segment
 * observer. Only frames after the warm-up are kept. GL object censuses taken before code 18, after
 * it, after the warm-up, after the timed frames and after release become the result's memory text.
 */
#include "tools/bench/Timing.h"

#include "GlslSources.h"
#include "effect/VIVI_Dravik.h"
#include "ffgl/FFGLScoped.h"
#include "host/DemoInput.h"
#include "host/GLObjectCensus.h"
#include "host/ProcessMemory.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace bench
{
namespace
{
// The debris case: mid-jump in the throw motion, where the body rises fast and pieces break
// off; enough warm-up frames at full debris for the 96 slots to fill (about a dozen).
const int kJumpFrameA = 19;
const int kJumpFrameB = 21;
const int kDebrisWarmUp = 14;

using Clock = std::chrono::steady_clock;

// Any negative value prints as n/a.
std::string MemoryText( double mib )
{
	char text[ 32 ];
	if( mib < 0.0 )
		std::snprintf( text, sizeof( text ), "n/a" );
	else
		std::snprintf( text, sizeof( text ), "%.0f MiB", mib );
	return text;
}

// The stages of a frame as this program's own copy of the frame driver opens them: at each
// border the GL queue is drained, so each stage's wall time is its own.
struct StageClock
{
	Clock::time_point start;
	int open = -1;
	double ms[ kStages ] = {};
	bool seen[ kStages ] = {};

	// Runs at each stage border. glFinish comes first, so the closing stage's GPU work is charged
	// to it, then its span is added. A null segment, or a name not in kStageNames, leaves no stage
	// open, so time until the next border is charged to none. For example, borders "stab" at 0 ms,
	// "main" at 2 ms and null at 5 ms give stab 2 and main 3.
	static void Observe( const char* segment, void* user )
	{
		StageClock& clock = *static_cast< StageClock* >( user );
		glFinish();
		const Clock::time_point now = Clock::now();
		if( clock.open >= 0 )
			clock.ms[ clock.open ] += std::chrono::duration< double, std::milli >( now - clock.start ).count();
		clock.open = -1;
		for( int stage = 0; segment && stage < kStages; ++stage )
		{
			if( std::strcmp( segment, kStageNames[ stage ] ) == 0 )
				clock.open = stage;
		}
		if( clock.open >= 0 )
			clock.seen[ clock.open ] = true;
		clock.start = now;
	}
};

// The effect built into this program, driven as the kit's dispatch drives an instance.
class StagedInstance
{
public:
	bool Create( Size size )
	{
		const FFGLViewportStruct viewport{ 0, 0, unsigned( size.width ), unsigned( size.height ) };
		return effect_.InitGL( &viewport ) == FF_SUCCESS;
	}
	void Release() { effect_.DeInitGL(); }
	void SetParameter( FFUInt32 index, float value ) { effect_.SetFloatParameter( index, value ); }

	// One frame; the stages' milliseconds land in *clock.
	bool Frame( const host::InputTexture& input, const host::OutputTarget& output, double hostTime, StageClock* clock )
	{
		FFGLTextureStruct record = input.Description();
		FFGLTextureStruct* records[] = { &record };
		ProcessOpenGLStruct frame{ 1, records, output.Framebuffer() };
		effect_.SetTime( hostTime );
		output.Bind();
		*clock = StageClock{};
		// Drains the queue so that the first stage is not charged with earlier work, such as the
		// upload or the plugin's frame.
		glFinish();
		fx::SetSegmentObserver( &StageClock::Observe, clock );
		const FFResult answer = effect_.ProcessOpenGL( &frame );
		// Cleared after the frame, so nothing reports into this clock once it goes out of scope.
		fx::SetSegmentObserver( nullptr, nullptr );
		return answer == FF_SUCCESS;
	}

private:
	VIVI_Dravik effect_;
};

// One case at one size: the pass-through copy, the plugin's frame through plugMain and the
// built-in instance's stage-timed frame, alternating frame by frame on two pictures from
// `firstFrame`. `parameters` lists the (index, value) pairs both instances get after code 18.
struct Parameter
{
	FFUInt32 index;
	float value;
};

// Failures are folded into `ok` and stop the loop, but the censuses, the release and code 19 still
// run, so no instance outlives the case. The medians are written only when everything succeeded.
bool MeasureCase( const host::PluginLibrary& plugin, PassThrough& copy, host::InputTexture& input, host::OutputTarget& output,
	const std::vector< uint8_t >* pictures, int firstFrame, const std::vector< Parameter >& parameters, int frames, int warmUp,
	SizeResult* result )
{
	const Size size{ output.Width(), output.Height() };
	const host::GLObjectCensus beforeInstance = host::GLObjectCensus::Take();
	const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
	if( !instance )
		return Fail( "code 18 (instantiate GL) failed at " + std::to_string( size.width ) + "x" + std::to_string( size.height ) );
	// Taken before the built-in instance is created, so the difference from beforeInstance is the
	// plugin's alone.
	const host::GLObjectCensus afterInstantiation = host::GLObjectCensus::Take();
	StagedInstance staged;
	const bool stagedReady = staged.Create( size );
	for( const Parameter& parameter : parameters )
	{
		plugin.SetFloatParameter( instance, parameter.index, parameter.value );
		staged.SetParameter( parameter.index, parameter.value );
	}

	std::vector< double > pluginTimes;
	std::vector< double > copyTimes;
	std::vector< double > stagedTimes;
	std::vector< double > stageTimes[ kStages ];
	host::GLObjectCensus afterWarmUp;
	double residentAfterWarmUp = 0.0;
	// Fail answers false, so a failed built-in setup stops before the first frame while the
	// cleanup below still runs.
	bool ok = stagedReady || Fail( "the built-in effect did not instantiate" );
	for( int frame = 0; frame < warmUp + frames && ok; ++frame )
	{
		// Taken just before the first timed frame. The end of the run is compared against it, and
		// a change means a steady frame allocated.
		if( frame == warmUp )
		{
			afterWarmUp = host::GLObjectCensus::Take();
			residentAfterWarmUp = host::ResidentMiB();
		}
		input.Upload( pictures[ frame % 2 ].data() );
		// Both instances get the same host time. For example, firstFrame 19 and frame 3 give 22 /
		// kDemoFrameRate.
		const double hostTime = ( firstFrame + frame ) / host::kDemoFrameRate;
		plugin.SetTime( instance, hostTime );
		const double copyMs = TimeMilliseconds( [ & ] { copy.Draw( input, output ); } );
		FFResult answer = FF_SUCCESS;
		const double pluginMs = TimeMilliseconds( [ & ] { answer = plugin.Process( instance, &input, output ); } );
		ok = answer == FF_SUCCESS || Fail( "code 17 (process) failed" );
		StageClock clock;
		bool stagedOk = true;
		const double stagedMs = TimeMilliseconds( [ & ] { stagedOk = staged.Frame( input, output, hostTime, &clock ); } );
		ok = ok && ( stagedOk || Fail( "the built-in effect's frame failed" ) );
		if( frame >= warmUp )
		{
			copyTimes.push_back( copyMs );
			pluginTimes.push_back( pluginMs );
			stagedTimes.push_back( stagedMs );
			for( int stage = 0; stage < kStages; ++stage )
			{
				stageTimes[ stage ].push_back( clock.ms[ stage ] );
				// Accumulates over the timed frames: a stage counts as seen if it opened on any of
				// them.
				result->stageSeen[ stage ] = result->stageSeen[ stage ] || clock.seen[ stage ];
			}
		}
	}
	const host::GLObjectCensus afterTimed = host::GLObjectCensus::Take();
	const double residentAfterTimed = host::ResidentMiB();
	staged.Release();
	if( plugin.DeinstantiateGL( instance ) != FF_SUCCESS )
		ok = Fail( "code 19 (deinstantiate GL) failed" );
	const host::GLObjectCensus afterInstance = host::GLObjectCensus::Take();
	if( !ok )
		return false;

	result->pluginMs = Median( pluginTimes );
	result->copyMs = Median( copyTimes );
	result->stagedMs = Median( stagedTimes );
	for( int stage = 0; stage < kStages; ++stage )
		result->stageMs[ stage ] = Median( stageTimes[ stage ] );
	// The census of the plugin's instance alone: the built-in one is made after it.
	result->memory = "  the plugin instance's GL objects: " + ( afterInstantiation - beforeInstance ).DescribeNonZero() +
		" after code 18 (both instances: " + ( afterWarmUp - beforeInstance ).DescribeNonZero() + " after the warm-up)\n";
	result->memory += std::string( "  after the timed frames: " ) +
		( afterTimed == afterWarmUp ? "the same" : "CHANGED to " + ( afterTimed - beforeInstance ).DescribeNonZero() ) + "; resident memory " +
		MemoryText( residentAfterWarmUp ) + " -> " + MemoryText( residentAfterTimed ) + "\n";
	result->memory += std::string( "  after code 19 and the built-in instance's release: " ) +
		( afterInstance == beforeInstance ? "none left" : "LEFT " + ( afterInstance - beforeInstance ).Describe() ) + "\n";
	return true;
}
} // namespace

// Takes its argument by value, so sorting leaves the caller's samples in their order. For example,
// {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5; an empty list gives 0.
double Median( std::vector< double > values )
{
	if( values.empty() )
		return 0.0;
	std::sort( values.begin(), values.end() );
	const size_t middle = values.size() / 2;
	return values.size() % 2 ? values[ middle ] : 0.5 * ( values[ middle - 1 ] + values[ middle ] );
}

// The first glFinish keeps earlier queued work out of the span, and the second makes the work's
// GPU part count before the clock stops.
double TimeMilliseconds( const std::function< void() >& work )
{
	glFinish();
	const Clock::time_point start = Clock::now();
	work();
	glFinish();
	return std::chrono::duration< double, std::milli >( Clock::now() - start ).count();
}

// Always answers false, so callers can write `return Fail( ... )` or `ok = x || Fail( ... )`.
bool Fail( const std::string& message )
{
	std::fprintf( stderr, "orvbench: %s\n", message.c_str() );
	return false;
}

std::string SizeText( int width, int height )
{
	char text[ 24 ];
	std::snprintf( text, sizeof( text ), "%dx%d", width, height );
	return text;
}

bool PassThrough::Create()
{
	// The copy program is compiled only when the quad initialised.
	return quad_.Initialise() && program_.Compile( kGlsl_quad_vertex, kGlsl_copy );
}

void PassThrough::Release()
{
	program_.Release();
	quad_.Release();
}

// Draws the input, sampled on unit 0 as "src", over the whole output through the quad.
void PassThrough::Draw( const host::InputTexture& input, const host::OutputTarget& output )
{
	output.Bind();
	ffglex::ScopedShaderBinding programBinding( program_.GetGLID() );
	ffglex::ScopedSamplerActivation unit( 0 );
	ffglex::Scoped2DTextureBinding texture( input.Name() );
	program_.Set( "src", 0 );
	quad_.Draw();
}

// Both cases at one size: default parameters on the glide, and debris ("Material" "Solid",
// "Debris" 1) on a jump with every piece alive.
bool MeasureSize( const host::PluginLibrary& plugin, PassThrough& copy, Size size, int frames, int warmUp, SizeResult* defaults,
	SizeResult* debris )
{
	std::string error;
	host::InputTexture input;
	host::OutputTarget output;
	if( !input.Create( size.width, size.height, &error ) || !output.Create( size.width, size.height, &error ) )
		return Fail( error );
	std::vector< uint8_t > glide[ 2 ];
	host::RenderDemoFrame( kDemoFrameA, size.width, size.height, glide[ 0 ] );
	host::RenderDemoFrame( kDemoFrameB, size.width, size.height, glide[ 1 ] );
	std::vector< uint8_t > jump[ 2 ];
	host::RenderDemoFrame( kJumpFrameA, size.width, size.height, jump[ 0 ], host::DemoMotion::kThrow );
	host::RenderDemoFrame( kJumpFrameB, size.width, size.height, jump[ 1 ], host::DemoMotion::kThrow );
	// The debris case runs only when the defaults case succeeded.
	const bool measured =
		MeasureCase( plugin, copy, input, output, glide, kDemoFrameA, {}, frames, warmUp, defaults ) &&
		MeasureCase( plugin, copy, input, output, jump, kJumpFrameA, { { kMaterialIndex, kSolid }, { kDebrisIndex, 1.0f } }, frames,
			std::max( warmUp, kDebrisWarmUp ), debris );
	input.Release();
	output.Release();
	return measured;
}
} // namespace bench
