// orvbench: what a frame of the plugin costs, in figures only.
//
// Per output size the built plugin is loaded through the headless host and fed the built-in
// demo (a moving figure with alpha over a background, default parameters). Three things run
// interleaved, frame after frame, so that the shared machine's noise hits all of them alike:
// a pass-through copy of the input into the host's framebuffer, a whole frame of the plugin
// through plugMain (code 17 between two glFinish calls), and a frame of the same effect built
// into this program, whose frame driver reports each stage as it opens, so that its stages
// ("stab", "fields", "main", "blit", "debris") can be timed with a glFinish at every border.
// The benchmark prints medians and their ratios to the copy's median: the ratio is the figure
// to compare between runs. Two cases per size: default parameters on the glide, and debris
// ("Material" "Solid", "Debris" 1) on frames of the demo where the dancer jumps, so that
// pieces break off and the 96 slots fill up before the timed frames (a longer warm-up).
//
// GL calls per frame are counted by running this program again under apitrace (when it is
// installed: scripts/setup.sh installs it) for a few frames of the built plugin, and
// counting the calls between the glFinish calls that bracket one steady frame.
//
// Steady frames must allocate nothing: the live GL objects are counted after the warm-up and
// again after the timed frames, and once more after code 19 against the count before code 18.
#include "GlslSources.h"
#include "effect/VIVI_Dravik.h"
#include "ffgl/FFGLScoped.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fields/FieldSize.h"
#include "fx/PassTiming.h"
#include "fx/RenderScale.h"
#include "host/BoardSteadiness.h"
#include "tools/common/ChildProcess.h"
#include "tools/common/CommandLine.h"
#include "host/DemoInput.h"
#include "host/GLObjectCensus.h"
#include "host/HeadlessGLContext.h"
#include "host/HostGLEntryPoints.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "host/ProcessMemory.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <climits>
#include <unistd.h>
#endif

namespace
{
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;

// llvmpipe draws a 4K frame of the plugin in seconds: fewer timed frames at the big sizes
// keep the whole run within a few minutes on two shared cores.
const int kDefaultFramesSmall = 7;
const int kDefaultFramesLarge = 3;
const long long kLargeSizePixels = 1920LL * 1080LL;
// The plugin builds the main program for settings that have held for eight frames: the
// timed frames come after it.
const int kDefaultWarmUp = 10;

// The demo frames fed to the plugin: two neighbouring frames of the glide, alternated, so
// the stabilisation and the physics see a moving body as in a show.
const int kDemoFrameA = 20;
const int kDemoFrameB = 21;
// The debris case: mid-jump in the throw motion, where the body rises fast and pieces break
// off; enough warm-up frames at full debris for the 96 slots to fill (about a dozen).
const int kJumpFrameA = 19;
const int kJumpFrameB = 21;
const int kDebrisWarmUp = 14;
// "Material" option "Solid" and the "Debris" amount, by host index.
const FFUInt32 kMaterialIndex = 15;
const FFUInt32 kDebrisIndex = 12;
const float kSolid = 3.0f;

// The argument that makes this program the child run that apitrace records.
const char* const kCallCountRun = "--gl-call-run";

struct Size
{
	int width;
	int height;
};

struct Options
{
	std::vector< Size > sizes = { { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 }, { 7680, 4320 } };
	int frames = 0; // 0: the defaults by size
	int warmUp = kDefaultWarmUp;
	bool countCalls = true;
	bool callCountRun = false;
	bool steadiness = false;
	std::string pluginPath = kDefaultPluginPath;
};

using Clock = std::chrono::steady_clock;

double Median( std::vector< double > values )
{
	if( values.empty() )
		return 0.0;
	std::sort( values.begin(), values.end() );
	const size_t middle = values.size() / 2;
	return values.size() % 2 ? values[ middle ] : 0.5 * ( values[ middle - 1 ] + values[ middle ] );
}

// Milliseconds of `work` between two glFinish calls: the GL queue is empty when the clock
// starts and holds nothing of `work` when it stops.
double TimeMilliseconds( const std::function< void() >& work )
{
	glFinish();
	const Clock::time_point start = Clock::now();
	work();
	glFinish();
	return std::chrono::duration< double, std::milli >( Clock::now() - start ).count();
}

std::string MemoryText( double mib )
{
	char text[ 32 ];
	if( mib < 0.0 )
		std::snprintf( text, sizeof( text ), "n/a" );
	else
		std::snprintf( text, sizeof( text ), "%.0f MiB", mib );
	return text;
}

// The host's own pass-through: the input texture drawn into the output framebuffer with a
// full-screen quad, the least any effect could cost at that size.
class PassThrough
{
public:
	bool Create()
	{
		return quad_.Initialise() && program_.Compile( kGlsl_quad_vertex, kGlsl_copy );
	}
	void Release()
	{
		program_.FreeGLResources();
		quad_.Release();
	}
	void Draw( const host::InputTexture& input, const host::OutputTarget& output )
	{
		output.Bind();
		ffglex::ScopedShaderBinding programBinding( program_.GetGLID() );
		ffglex::ScopedSamplerActivation unit( 0 );
		ffglex::Scoped2DTextureBinding texture( input.Name() );
		program_.Set( "src", 0 );
		quad_.Draw();
	}

private:
	ffglex::FFGLScreenQuad quad_;
	ffglex::FFGLShader program_;
};

// The stages of a frame as this program's own copy of the frame driver opens them: at each
// border the GL queue is drained, so each stage's wall time is its own.
struct StageClock
{
	Clock::time_point start;
	int open = -1;
	double ms[ fx::kSegmentCount ] = {};
	bool seen[ fx::kSegmentCount ] = {};

	static void Observe( int segment, void* user )
	{
		StageClock& clock = *static_cast< StageClock* >( user );
		glFinish();
		const Clock::time_point now = Clock::now();
		if( clock.open >= 0 )
			clock.ms[ clock.open ] += std::chrono::duration< double, std::milli >( now - clock.start ).count();
		clock.open = segment < fx::kSegmentCount ? segment : -1;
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
		glFinish();
		fx::SetSegmentObserver( &StageClock::Observe, clock );
		const FFResult answer = effect_.ProcessOpenGL( &frame );
		fx::SetSegmentObserver( nullptr, nullptr );
		return answer == FF_SUCCESS;
	}

private:
	VIVI_Dravik effect_;
};

struct SizeResult
{
	double pluginMs = 0.0;
	double copyMs = 0.0;
	double stagedMs = 0.0;
	double stageMs[ fx::kSegmentCount ] = {};
	bool stageSeen[ fx::kSegmentCount ] = {};
	std::string memory;
};

bool Fail( const std::string& message )
{
	std::fprintf( stderr, "orvbench: %s\n", message.c_str() );
	return false;
}

// One case at one size: the pass-through copy, the plugin's frame through plugMain and the
// built-in instance's stage-timed frame, alternating frame by frame on two pictures from
// `firstFrame`. `parameters` lists the (index, value) pairs both instances get after code 18.
struct Parameter
{
	FFUInt32 index;
	float value;
};

bool MeasureCase( const host::PluginLibrary& plugin, PassThrough& copy, host::InputTexture& input, host::OutputTarget& output,
	const std::vector< uint8_t >* pictures, int firstFrame, const std::vector< Parameter >& parameters, int frames, int warmUp,
	SizeResult* result )
{
	const Size size{ output.Width(), output.Height() };
	const host::GLObjectCensus beforeInstance = host::GLObjectCensus::Take();
	const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
	if( !instance )
		return Fail( "code 18 (instantiate GL) failed at " + std::to_string( size.width ) + "x" + std::to_string( size.height ) );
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
	std::vector< double > stageTimes[ fx::kSegmentCount ];
	host::GLObjectCensus afterWarmUp;
	double residentAfterWarmUp = 0.0;
	bool ok = stagedReady || Fail( "the built-in effect did not instantiate" );
	for( int frame = 0; frame < warmUp + frames && ok; ++frame )
	{
		if( frame == warmUp )
		{
			afterWarmUp = host::GLObjectCensus::Take();
			residentAfterWarmUp = host::ResidentMiB();
		}
		input.Upload( pictures[ frame % 2 ].data() );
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
			for( int stage = 0; stage < fx::kSegmentCount; ++stage )
			{
				stageTimes[ stage ].push_back( clock.ms[ stage ] );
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
	for( int stage = 0; stage < fx::kSegmentCount; ++stage )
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
	const bool measured =
		MeasureCase( plugin, copy, input, output, glide, kDemoFrameA, {}, frames, warmUp, defaults ) &&
		MeasureCase( plugin, copy, input, output, jump, kJumpFrameA, { { kMaterialIndex, kSolid }, { kDebrisIndex, 1.0f } }, frames,
			std::max( warmUp, kDebrisWarmUp ), debris );
	input.Release();
	output.Release();
	return measured;
}

// The child run under apitrace: per size, `warmUp` frames and one more, each frame bracketed
// by glFinish and nothing else, so that the trace's glFinish calls delimit the frames.
int CallCountRun( const host::PluginLibrary& plugin, const Options& options )
{
	for( const Size& size : options.sizes )
	{
		std::string error;
		host::InputTexture input;
		host::OutputTarget output;
		if( !input.Create( size.width, size.height, &error ) || !output.Create( size.width, size.height, &error ) )
			return Fail( error ), 1;
		std::vector< uint8_t > pictures[ 2 ];
		host::RenderDemoFrame( kDemoFrameA, size.width, size.height, pictures[ 0 ] );
		host::RenderDemoFrame( kDemoFrameB, size.width, size.height, pictures[ 1 ] );
		const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
		if( !instance )
			return Fail( "code 18 failed in the counting run" ), 1;
		for( int frame = 0; frame < options.warmUp + 1; ++frame )
		{
			input.Upload( pictures[ frame % 2 ].data() );
			plugin.SetTime( instance, ( kDemoFrameA + frame ) / host::kDemoFrameRate );
			output.Bind();
			glFinish();
			plugin.Process( instance, &input, output );
			glFinish();
		}
		plugin.DeinstantiateGL( instance );
		input.Release();
		output.Release();
	}
	return 0;
}

// GL calls of one steady frame per size, from a trace of the child run; empty when apitrace
// is not installed or the trace could not be read.
std::vector< long > CountGLCalls( const Options& options )
{
	std::vector< long > counts;
#ifndef _WIN32
	if( host::FindProgram( "apitrace" ).empty() )
		return counts;
	char self[ PATH_MAX ] = {};
	const ssize_t length = readlink( "/proc/self/exe", self, sizeof( self ) - 1 );
	if( length <= 0 )
		return counts;
	self[ length ] = '\0';
	char trace[] = "/tmp/orvbench-XXXXXX";
	const int descriptor = mkstemp( trace );
	if( descriptor < 0 )
		return counts;
	close( descriptor );
	std::string sizes;
	for( const Size& size : options.sizes )
		sizes += ( sizes.empty() ? "" : "," ) + std::to_string( size.width ) + "x" + std::to_string( size.height );
	// "-a gl" also wraps the GLX entry-point lookup through which GLEW loads everything past
	// GL 1.1, so the plugin's program and framebuffer calls are recorded on an EGL context too.
	// Argument vectors, no shell: the plugin's path may hold any character.
	host::ChildProcess record;
	std::string error;
	const bool recorded = record.Start( { "apitrace", "trace", "-a", "gl", "-o", trace, self, kCallCountRun, "--warmup",
											std::to_string( std::max( 2, options.warmUp ) ), "--sizes", sizes, options.pluginPath },
							  host::ChildProcess::Pipe::kFromChildAll, &error ) &&
		( record.ReadAll(), record.Wait() == 0 );
	host::ChildProcess dump;
	if( recorded && dump.Start( { "apitrace", "dump", "--color=never", trace }, host::ChildProcess::Pipe::kFromChild, &error ) )
	{
		const std::string listing = dump.ReadAll();
		dump.Wait();
		{
			// Calls between the glFinish calls 2k and 2k+1 (from 0) are one frame of the
			// plugin; the last frame of each size is the steady one.
			const int framesPerSize = std::max( 2, options.warmUp ) + 1;
			std::vector< long > frameCalls;
			long finishes = 0;
			long inFrame = 0;
			size_t start = 0;
			while( start < listing.size() )
			{
				const size_t end = std::min( listing.find( '\n', start ), listing.size() );
				const char* line = listing.c_str() + start;
				const char* text = line;
				start = end + 1;
				while( *text >= '0' && *text <= '9' )
					++text;
				if( text == line || *text != ' ' || std::strncmp( text + 1, "gl", 2 ) != 0 )
					continue;
				if( std::strncmp( text + 1, "glFinish(", 9 ) == 0 )
				{
					if( finishes % 2 == 1 )
						frameCalls.push_back( inFrame );
					++finishes;
					inFrame = 0;
				}
				else if( finishes % 2 == 1 )
					++inFrame;
			}
			for( size_t i = 0; i < options.sizes.size(); ++i )
			{
				const size_t last = ( i + 1 ) * size_t( framesPerSize ) - 1;
				if( last < frameCalls.size() )
					counts.push_back( frameCalls[ last ] );
			}
			if( counts.size() != options.sizes.size() )
				counts.clear();
		}
	}
	std::remove( trace );
#else
	( void )options;
#endif
	return counts;
}

// "1920x1080,3840x2160"
bool ParseSizes( const std::string& text, std::vector< Size >* sizes )
{
	sizes->clear();
	size_t start = 0;
	while( start <= text.size() )
	{
		const size_t comma = std::min( text.find( ',', start ), text.size() );
		const std::string item = text.substr( start, comma - start );
		Size size = { 0, 0 };
		if( !host::ParseSize( item, 16, 16384, &size.width, &size.height ) )
			return false;
		sizes->push_back( size );
		start = comma + 1;
	}
	return !sizes->empty();
}

void Usage( FILE* stream )
{
	std::fprintf( stream,
		"usage: orvbench [--frames N] [--warmup N] [--sizes WxH,WxH...] [--no-gl-calls] [--steadiness] [plugin]\n"
		"  --frames N     timed frames per size (default %d, and %d above 1920x1080)\n"
		"  --warmup N     untimed frames before them (default %d)\n"
		"  --sizes ...    output sizes (default 1280x720,1920x1080,3840x2160,7680x4320)\n"
		"  --no-gl-calls  skip counting GL calls under apitrace\n"
		"  --steadiness   also the board's frame-to-frame change around the dancer at 1x, 3x,\n"
		"                 6x and 10x speed, with Inertia 1 and 0 (960x540, a few minutes)\n"
		"  plugin         default %s\n",
		kDefaultFramesSmall, kDefaultFramesLarge, kDefaultWarmUp, kDefaultPluginPath );
}

host::CommandLineResult ParseOptions( int argc, char** argv, Options* options )
{
	return host::ParseCommandLine( argc, argv, 1,
		{
			host::IntOption( "--frames", "N", 1, 1000, &options->frames ),
			host::IntOption( "--warmup", "N", 0, 1000, &options->warmUp ),
			{ "--sizes", "WxH,WxH...",
				[ options ]( const std::string& value, std::string* error ) {
					if( ParseSizes( value, &options->sizes ) )
						return true;
					*error = "--sizes wants WxH,WxH... with each side from 16 to 16384, got \"" + value + "\"";
					return false;
				} },
			host::SwitchOption( "--no-gl-calls", &options->countCalls, false ),
			host::SwitchOption( kCallCountRun, &options->callCountRun ),
			host::SwitchOption( "--steadiness", &options->steadiness ),
		},
		host::OnePositional( "plugin", &options->pluginPath ) );
}

std::string SizeText( int width, int height )
{
	char text[ 24 ];
	std::snprintf( text, sizeof( text ), "%dx%d", width, height );
	return text;
}

// The board around a fast dancer: the mean change (0..255) between consecutive frames in a
// ring 60..120 pixels outside the subject, where the input is the still stage, and beyond
// 200 pixels. With Inertia 0 the spring moves nothing, so that run is the floor the wave,
// the light band and the blocks' own edges give.
int PrintSteadiness( const host::PluginLibrary& plugin )
{
	std::printf( "\nBoard steadiness, demo at 960x540, default parameters, frames 9..31; mean change 0..255\n" );
	std::printf( "%-7s %16s %16s %7s %14s\n", "speed", "ring, Inertia 1", "ring, Inertia 0", "ratio", "far, Inertia 1" );
	for( float speed : { 1.0f, 3.0f, 6.0f, 10.0f } )
	{
		host::SteadinessRun run;
		run.speed = speed;
		host::Steadiness withInertia;
		host::Steadiness without;
		std::string error;
		const bool measured = host::MeasureSteadiness( plugin, run, &withInertia, &error ) &&
			( run.inertia = 0.0f, host::MeasureSteadiness( plugin, run, &without, &error ) );
		if( !measured )
		{
			Fail( error );
			return 1;
		}
		std::printf( "%-7.0f %16.2f %16.2f %7.2f %14.2f\n", double( speed ), withInertia.ringChange, without.ringChange,
			without.ringChange > 0.0 ? withInertia.ringChange / without.ringChange : 0.0, withInertia.farChange );
		std::fflush( stdout );
	}
	return 0;
}

// What a user sees of the debris: the throw demo at 960x540 through two instances side by
// side, "Material" "None" and "Solid" with "Debris" 1, frame by frame; the share of pixels
// the debris changes by more than 8/255 in some channel, per frame and over the run, beside
// what the frames cost (medians, and as multiples of the copy, all interleaved).
int PrintDebrisSeen( const host::PluginLibrary& plugin, PassThrough& copy )
{
	const int width = 960;
	const int height = 540;
	const int frames = 36;
	std::string error;
	host::InputTexture input;
	host::OutputTarget outputs[ 2 ];
	if( !input.Create( width, height, &error ) || !outputs[ 0 ].Create( width, height, &error ) ||
		!outputs[ 1 ].Create( width, height, &error ) )
	{
		Fail( error );
		return 1;
	}
	const FFGLViewportStruct viewport = outputs[ 0 ].Viewport();
	const FFInstanceID instances[ 2 ] = { plugin.InstantiateGL( viewport ), plugin.InstantiateGL( viewport ) };
	int status = 0;
	if( !instances[ 0 ] || !instances[ 1 ] )
	{
		Fail( "code 18 (instantiate GL) failed at 960x540" );
		status = 1;
	}
	else
	{
		plugin.SetFloatParameter( instances[ 1 ], kMaterialIndex, kSolid );
		plugin.SetFloatParameter( instances[ 1 ], kDebrisIndex, 1.0f );
		std::printf( "\nDebris seen on the throw demo, %dx%d, Material Solid and Debris 1 against None: pixels changed\n"
			"by more than 8/255, per frame (30 a second):\n", width, height );
		std::vector< double > times[ 3 ];
		long long changedTotal = 0;
		std::vector< uint8_t > picture;
		for( int frame = 0; frame < frames && status == 0; ++frame )
		{
			host::RenderDemoFrame( frame, width, height, picture, host::DemoMotion::kThrow );
			input.Upload( picture.data() );
			times[ 2 ].push_back( TimeMilliseconds( [ & ] { copy.Draw( input, outputs[ 0 ] ); } ) );
			for( int which = 0; which < 2; ++which )
			{
				plugin.SetTime( instances[ which ], frame / host::kDemoFrameRate );
				FFResult answer = FF_SUCCESS;
				times[ which ].push_back( TimeMilliseconds( [ & ] { answer = plugin.Process( instances[ which ], &input, outputs[ which ] ); } ) );
				if( answer != FF_SUCCESS )
				{
					Fail( "code 17 (process) failed" );
					status = 1;
				}
			}
			const std::vector< uint8_t > without = outputs[ 0 ].ReadPixels();
			const std::vector< uint8_t > with = outputs[ 1 ].ReadPixels();
			long long changed = 0;
			for( size_t i = 0; i + 3 < with.size(); i += 4 )
			{
				bool differs = false;
				for( size_t k = 0; k < 4; ++k )
					differs = differs || std::abs( int( with[ i + k ] ) - int( without[ i + k ] ) ) > 8;
				changed += differs ? 1 : 0;
			}
			changedTotal += changed;
			std::printf( " %2d:%5.2f%%", frame, 100.0 * double( changed ) / double( width * height ) );
			if( frame % 9 == 8 || frame + 1 == frames )
				std::printf( "\n" );
		}
		if( status == 0 )
		{
			const double copyMs = std::max( Median( times[ 2 ] ), 1e-3 );
			std::printf( "over the %d frames: %.2f%% of the pixels; a frame without debris %.1f ms (%.1fx the copy), with\n"
				"debris %.1f ms (%.1fx, %.2fx the frame without)\n", frames,
				100.0 * double( changedTotal ) / ( double( width ) * height * frames ), Median( times[ 0 ] ), Median( times[ 0 ] ) / copyMs,
				Median( times[ 1 ] ), Median( times[ 1 ] ) / copyMs, Median( times[ 1 ] ) / std::max( Median( times[ 0 ] ), 1e-3 ) );
		}
	}
	for( FFInstanceID instance : instances )
	{
		if( instance && plugin.DeinstantiateGL( instance ) != FF_SUCCESS )
		{
			Fail( "code 19 (deinstantiate GL) failed" );
			status = 1;
		}
	}
	outputs[ 0 ].Release();
	outputs[ 1 ].Release();
	input.Release();
	std::fflush( stdout );
	return status;
}

int Run( const Options& options )
{
	// The plugin's clock then follows the host time sent with each frame, so every run draws
	// the same pictures (the wave and the light band move with `time`).
	host::SetEnvironment( "FX_DEMO_CLOCK", "1" );

	host::PluginLibrary plugin;
	std::string error;
	if( !plugin.Load( options.pluginPath, &error ) )
	{
		Fail( error );
		return 1;
	}
	if( !plugin.GetInfo() || plugin.Initialise() != FF_SUCCESS )
	{
		Fail( options.pluginPath + " answers no information record or refuses code 34 (initialise)" );
		return 1;
	}

	int status = 0;
	std::vector< long > callCounts;
	{
		host::HeadlessGLContext context;
		if( !context.Create( &error ) )
		{
			Fail( "no GL context: " + error );
			plugin.Deinitialise();
			return 1;
		}
		if( options.callCountRun )
		{
			status = CallCountRun( plugin, options );
			plugin.Deinitialise();
			return status;
		}
		const char* threads = std::getenv( "LP_NUM_THREADS" );
		std::printf( "orvbench: %s\n", options.pluginPath.c_str() );
		std::printf( "GL: %s, %s; LP_NUM_THREADS %s\n", reinterpret_cast< const char* >( glGetString( GL_RENDERER ) ),
			reinterpret_cast< const char* >( glGetString( GL_VERSION ) ), threads ? threads : "unset (one thread per core)" );
		std::printf( "Default parameters, the built-in demo as input; medians of wall time around glFinish,\n"
			"x = times the copy (the host drawing the input into its framebuffer) of the same run.\n"
			"plugin = a frame through plugMain; stages = the same effect built into orvbench, a\n"
			"glFinish at every stage border (their sum is its frame, a little above the plugin's).\n"
			"debris = Material Solid and Debris 1 on a jumping dancer, 96 pieces alive.\n\n" );
		std::printf( "%-10s %-8s %-20s %5s %9s %8s %7s | %-14s %-14s %-14s %-14s %-14s | %s\n", "output", "case", "working (scale)", "timed",
			"plugin ms", "copy ms", "ratio", "stab", "fields", "main", "blit", "debris", "field" );

		PassThrough copy;
		std::vector< std::string > memoryNotes;
		if( !copy.Create() )
		{
			Fail( "the benchmark's own programs did not build" );
			status = 1;
		}
		for( const Size& size : options.sizes )
		{
			if( status != 0 )
				break;
			const long long pixels = static_cast< long long >( size.width ) * size.height;
			const int frames = options.frames > 0 ? options.frames : ( pixels > kLargeSizePixels ? kDefaultFramesLarge : kDefaultFramesSmall );
			SizeResult results[ 2 ];
			if( !MeasureSize( plugin, copy, size, frames, options.warmUp, &results[ 0 ], &results[ 1 ] ) )
			{
				status = 1;
				break;
			}
			const float scale = fx::ComputeRenderScale( 0.0f, size.width, size.height );
			const fx::WorkingSize working = fx::ComputeWorkingSize( size.width, size.height, scale );
			const fields::FieldSize field = fields::ComputeFieldSize( unsigned( size.width ), unsigned( size.height ) );
			char workingText[ 32 ];
			std::snprintf( workingText, sizeof( workingText ), "%dx%d (%.2f)", working.width, working.height, double( scale ) );
			for( int which = 0; which < 2; ++which )
			{
				const SizeResult& result = results[ which ];
				const double copyMs = result.copyMs > 0.0 ? result.copyMs : 1.0;
				std::printf( "%-10s %-8s %-20s %5d %9.1f %8.1f %6.1fx |", SizeText( size.width, size.height ).c_str(),
					which == 0 ? "defaults" : "debris", workingText, frames, result.pluginMs, result.copyMs, result.pluginMs / copyMs );
				for( int stage : { fx::kSegmentStab, fx::kSegmentFields, fx::kSegmentMain, fx::kSegmentBlit, fx::kSegmentDebris } )
				{
					char cell[ 32 ];
					if( result.stageMs[ stage ] >= 0.05 )
						std::snprintf( cell, sizeof( cell ), "%.1f (%.2fx)", result.stageMs[ stage ], result.stageMs[ stage ] / copyMs );
					else
						std::snprintf( cell, sizeof( cell ), "-" );
					std::printf( " %-14s", cell );
				}
				std::printf( " | %s\n", SizeText( field.width, field.height ).c_str() );
			}
			std::fflush( stdout );
			memoryNotes.push_back( SizeText( size.width, size.height ) + " defaults:\n" + results[ 0 ].memory +
				SizeText( size.width, size.height ) + " debris:\n" + results[ 1 ].memory );
		}
		if( status == 0 )
			status = PrintDebrisSeen( plugin, copy );
		copy.Release();

		if( status == 0 && options.steadiness )
			status = PrintSteadiness( plugin );

		if( !memoryNotes.empty() )
			std::printf( "\nSteady frames (GL objects counted by probing names, resident memory of the process):\n" );
		for( const std::string& note : memoryNotes )
			std::printf( "%s", note.c_str() );
	}
	plugin.Deinitialise();

	if( status == 0 && options.countCalls )
	{
		std::fflush( stdout );
		callCounts = CountGLCalls( options );
		if( callCounts.empty() )
			std::printf( "\nGL calls per frame: not counted (needs apitrace, see scripts/setup.sh)\n" );
		else
		{
			std::printf( "\nGL calls per steady frame of the plugin, default parameters (apitrace):" );
			for( size_t i = 0; i < callCounts.size(); ++i )
				std::printf( " %s %ld%s", SizeText( options.sizes[ i ].width, options.sizes[ i ].height ).c_str(), callCounts[ i ],
					i + 1 < callCounts.size() ? "," : "\n" );
		}
	}
	return status;
}
} // namespace

int main( int argc, char** argv )
{
	Options options;
	const host::CommandLineResult parsed = ParseOptions( argc, argv, &options );
	if( parsed.help )
	{
		Usage( stdout );
		return 0;
	}
	if( !parsed.ok )
	{
		std::fprintf( stderr, "orvbench: %s\n", parsed.error.c_str() );
		Usage( stderr );
		return 2;
	}
	return Run( options );
}
