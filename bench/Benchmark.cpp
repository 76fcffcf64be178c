// orvbench: what a frame of the plugin costs, in figures only.
//
// Per output size the built plugin is loaded through the headless host and fed the built-in
// demo; the benchmark prints the median wall time of a whole frame (code 17 between two
// glFinish calls) with default parameters, the median of a pass-through copy of the same
// input into the same framebuffer measured in the same run, and their ratio. The machines
// this runs on are shared and noisy, so the ratio is the figure to compare between runs.
//
// The analysis stage cannot be timed from outside the plugin, so it is driven here directly
// from the framework's own classes (fields::AnalysisFields and fields::BodyPhysics), exactly
// as the frame driver calls them with default parameters: the input stabilisation at input
// resolution ("stab") and the mask, blur, smoothing and physics passes at the 480-wide field
// size ("fields").
//
// The debris case: the same frame with "Material" "Solid" and "Debris" 1, on frames of the
// demo where the dancer jumps, so that pieces break off and the 96 slots fill up before the
// timed frames (its warm-up is longer for that), with its own ratio to the copy.
//
// Steady frames must allocate nothing: the live GL objects are counted after the warm-up and
// again after the timed frames, and once more after code 19 against the count before code 18.
#include "GlslSources.h"
#include "fields/AnalysisStage.h"
#include "fx/FrameStart.h"
#include "fx/FrameworkParams.h"
#include "fields/BodyPhysics.h"
#include "fields/FieldSize.h"
#include "ffgl/FFGLScoped.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fx/RenderScale.h"
#include "host/BoardSteadiness.h"
#include "host/DemoInput.h"
#include "host/GLObjectCensus.h"
#include "host/HeadlessGLContext.h"
#include "host/HostGLEntryPoints.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"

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
const int kDefaultWarmUp = 2;

// The demo frames fed to the plugin: two neighbouring frames of the glide, alternated, so
// the stabilisation and the physics see a moving body as in a show.
const int kDemoFrameA = 20;
const int kDemoFrameB = 21;
// Mid-jump in the throw motion: the body rises fast.
const int kJumpFrameA = 19;
const int kJumpFrameB = 21;
// Enough frames at full debris for the 96 slots to fill (they do in about a dozen).
const int kDebrisWarmUp = 14;
// "Material" option "Solid" and the "Debris" amount, by host index.
const FFUInt32 kMaterialIndex = 15;
const FFUInt32 kDebrisIndex = 12;
const float kSolid = 3.0f;


struct Size
{
	int width;
	int height;
};

struct Options
{
	std::vector< Size > sizes = { { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 }, { 5120, 2880 } };
	int frames = 0; // 0: the defaults by size
	int warmUp = kDefaultWarmUp;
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

// Resident memory of this process in MiB (the driver's copies of textures included, since
// llvmpipe keeps them in ordinary memory); negative where it cannot be read.
double ResidentMiB()
{
#ifdef _WIN32
	return -1.0;
#else
	std::ifstream statm( "/proc/self/statm" );
	long long totalPages = 0;
	long long residentPages = 0;
	if( !( statm >> totalPages >> residentPages ) )
		return -1.0;
	return static_cast< double >( residentPages ) * static_cast< double >( sysconf( _SC_PAGESIZE ) ) / ( 1024.0 * 1024.0 );
#endif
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

// The analysis stage as the frame driver runs it, with default parameters.
class AnalysisStage
{
public:
	bool Create()
	{
		if( !quad_.Initialise() )
			return false;
		// The frame driver's Init order; the inertia program because this effect has generic
		// inertia (its text mentions neither body velocity nor inertia).
		pass::ProgramSlot* programs[ fields::AnalysisStage::kMaxPrograms ] = {};
		const int count = stage_.ListPrograms( true, true, programs );
		for( int i = 0; i < count; ++i )
		{
			if( !programs[ i ]->Build() )
				return false;
		}
		return true;
	}
	void Release()
	{
		stage_.Clean();
		quad_.Release();
	}

	// One frame; answers the milliseconds of the stabilisation and of the field passes.
	bool Frame( const host::InputTexture& input, Size output, double hostTime, double* stabMs, double* fieldsMs )
	{
		fx::FrameStart start;
		start.hostViewport[ 2 ] = output.width;
		start.hostViewport[ 3 ] = output.height;
		start.viewportWidth = unsigned( output.width );
		start.viewportHeight = unsigned( output.height );
		start.input = FFGLTextureStruct{ unsigned( input.Width() ), unsigned( input.Height() ), unsigned( input.AllocatedWidth() ),
			                             unsigned( input.AllocatedHeight() ), input.Name() };
		start.hostTime = hostTime;
		start.previousTimeStep = stage_.PreviousTimeStep();
		start.settings = fx::DefaultFrameworkSettings( kEffectParams );
		start.genericInertia = true;
		start.defaults = fx::DefaultFrameworkSettings( kEffectParams );
		pass::FrameContext frame = fx::MakeFrameContext( start );
		frame.quad = &quad_;
		if( !stage_.EnsureTargets( frame ) )
			return false;
		*stabMs = TimeMilliseconds( [ & ] { stage_.RunInputStage( frame ); } );
		*fieldsMs = TimeMilliseconds( [ & ] { stage_.RunFieldStage( frame ); } );
		return true;
	}

private:
	// The block-relief effect's framework parameters: the framework's motion controls, no
	// 3D step, a person keyed by alpha.
	const fx::FrameworkParamSet kEffectParams{ true, false, 0 };
	ffglex::FFGLScreenQuad quad_;
	fields::AnalysisStage stage_;
};

struct SizeResult
{
	double pluginMs = 0.0;
	double copyMs = 0.0;
	double debrisMs = 0.0;
	double debrisCopyMs = 0.0;
	double stabMs = 0.0;
	double fieldsMs = 0.0;
	std::string memory;
};

bool Fail( const std::string& message )
{
	std::fprintf( stderr, "orvbench: %s\n", message.c_str() );
	return false;
}

// One instance through warm-up and timed frames, alternating two pictures, the copy timed
// beside every frame. `setUp` sends the instance's parameters after code 18. Answers the
// medians and a note on the instance's GL objects.
struct InstanceTimes
{
	double pluginMs = 0.0;
	double copyMs = 0.0;
	std::string objects;
};

bool MeasureInstance( const host::PluginLibrary& plugin, PassThrough& copy, host::InputTexture& input, host::OutputTarget& output,
	const std::vector< uint8_t >* pictures, int firstFrame, int frames, int warmUp, const std::function< void( FFInstanceID ) >& setUp,
	InstanceTimes* times )
{
	const host::GLObjectCensus beforeInstance = host::GLObjectCensus::Take();
	const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
	if( !instance )
		return Fail( "code 18 (instantiate GL) failed at " + std::to_string( output.Width() ) + "x" + std::to_string( output.Height() ) );
	setUp( instance );

	// The plugin's frames and the copies alternate, so that both see the same load on the
	// shared machine.
	std::vector< double > pluginTimes;
	std::vector< double > copyTimes;
	host::GLObjectCensus afterWarmUp;
	double residentAfterWarmUp = 0.0;
	bool ok = true;
	for( int frame = 0; frame < warmUp + frames && ok; ++frame )
	{
		if( frame == warmUp )
		{
			afterWarmUp = host::GLObjectCensus::Take();
			residentAfterWarmUp = ResidentMiB();
		}
		input.Upload( pictures[ frame % 2 ].data() );
		plugin.SetTime( instance, ( firstFrame + frame ) / host::kDemoFrameRate );
		const double copyMs = TimeMilliseconds( [ & ] { copy.Draw( input, output ); } );
		FFResult answer = FF_SUCCESS;
		const double pluginMs = TimeMilliseconds( [ & ] { answer = plugin.Process( instance, &input, output ); } );
		ok = answer == FF_SUCCESS || Fail( "code 17 (process) failed" );
		if( frame >= warmUp )
		{
			copyTimes.push_back( copyMs );
			pluginTimes.push_back( pluginMs );
		}
	}
	const host::GLObjectCensus afterTimed = host::GLObjectCensus::Take();
	const double residentAfterTimed = ResidentMiB();
	if( plugin.DeinstantiateGL( instance ) != FF_SUCCESS )
		ok = Fail( "code 19 (deinstantiate GL) failed" );
	const host::GLObjectCensus afterInstance = host::GLObjectCensus::Take();
	if( !ok )
		return false;

	times->pluginMs = Median( pluginTimes );
	times->copyMs = Median( copyTimes );
	times->objects = "the instance's GL objects after the warm-up: " + ( afterWarmUp - beforeInstance ).DescribeNonZero() + "\n";
	times->objects += std::string( "    after the timed frames: " ) +
		( afterTimed == afterWarmUp ? "the same" : "CHANGED to " + ( afterTimed - beforeInstance ).DescribeNonZero() ) + "; resident memory " +
		MemoryText( residentAfterWarmUp ) + " -> " + MemoryText( residentAfterTimed ) + "\n";
	times->objects += std::string( "    after code 19: " ) +
		( afterInstance == beforeInstance ? "none left" : "LEFT " + ( afterInstance - beforeInstance ).Describe() ) + "\n";
	return true;
}

bool MeasureSize( const host::PluginLibrary& plugin, PassThrough& copy, AnalysisStage& analysis, Size size, int frames, int warmUp,
	SizeResult* result )
{
	std::string error;
	host::InputTexture input;
	host::OutputTarget output;
	if( !input.Create( size.width, size.height, &error ) || !output.Create( size.width, size.height, &error ) )
		return Fail( error );
	std::vector< uint8_t > pictures[ 2 ];
	host::RenderDemoFrame( kDemoFrameA, size.width, size.height, pictures[ 0 ] );
	host::RenderDemoFrame( kDemoFrameB, size.width, size.height, pictures[ 1 ] );
	std::vector< uint8_t > jump[ 2 ];
	host::RenderDemoFrame( kJumpFrameA, size.width, size.height, jump[ 0 ], host::DemoMotion::kThrow );
	host::RenderDemoFrame( kJumpFrameB, size.width, size.height, jump[ 1 ], host::DemoMotion::kThrow );

	InstanceTimes defaults;
	InstanceTimes debris;
	const bool measured =
		MeasureInstance( plugin, copy, input, output, pictures, kDemoFrameA, frames, warmUp, []( FFInstanceID ) {}, &defaults ) &&
		MeasureInstance( plugin, copy, input, output, jump, kJumpFrameA, frames, std::max( warmUp, kDebrisWarmUp ),
			[ & ]( FFInstanceID instance ) {
				plugin.SetFloatParameter( instance, kMaterialIndex, kSolid );
				plugin.SetFloatParameter( instance, kDebrisIndex, 1.0f );
			},
			&debris );
	if( !measured )
		return false;

	std::vector< double > stabTimes;
	std::vector< double > fieldsTimes;
	for( int frame = 0; frame < warmUp + frames; ++frame )
	{
		input.Upload( pictures[ frame % 2 ].data() );
		double stabMs = 0.0;
		double fieldsMs = 0.0;
		if( !analysis.Frame( input, size, ( kDemoFrameA + frame ) / host::kDemoFrameRate, &stabMs, &fieldsMs ) )
			return Fail( "the analysis stage's field targets could not be created" );
		if( frame >= warmUp )
		{
			stabTimes.push_back( stabMs );
			fieldsTimes.push_back( fieldsMs );
		}
	}

	result->pluginMs = defaults.pluginMs;
	result->copyMs = defaults.copyMs;
	result->debrisMs = debris.pluginMs;
	result->debrisCopyMs = debris.copyMs;
	result->stabMs = Median( stabTimes );
	result->fieldsMs = Median( fieldsTimes );
	result->memory = "  defaults: " + defaults.objects + "  debris:   " + debris.objects;
	input.Release();
	output.Release();
	return true;
}

bool ParseInt( const char* text, int lowest, int highest, int* value )
{
	char* end = nullptr;
	errno = 0;
	const long parsed = std::strtol( text, &end, 10 );
	if( errno != 0 || end == text || *end != '\0' || parsed < lowest || parsed > highest )
		return false;
	*value = static_cast< int >( parsed );
	return true;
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
		const size_t cross = item.find_first_of( "xX" );
		Size size = { 0, 0 };
		if( cross == std::string::npos || !ParseInt( item.substr( 0, cross ).c_str(), 16, 16384, &size.width ) ||
			!ParseInt( item.substr( cross + 1 ).c_str(), 16, 16384, &size.height ) )
			return false;
		sizes->push_back( size );
		start = comma + 1;
	}
	return !sizes->empty();
}

void Usage( FILE* stream )
{
	std::fprintf( stream,
		"usage: orvbench [--frames N] [--warmup N] [--sizes WxH,WxH...] [--steadiness] [plugin]\n"
		"  --frames N    timed frames per size (default %d, and %d above 1920x1080)\n"
		"  --warmup N    untimed frames before them (default %d)\n"
		"  --sizes ...   output sizes (default 1280x720,1920x1080,3840x2160,5120x2880)\n"
		"  --steadiness  also the board's frame-to-frame change around the dancer at 1x, 3x,\n"
		"                6x and 10x speed, with Inertia 1 and 0 (960x540, a few minutes)\n"
		"  plugin       default %s\n",
		kDefaultFramesSmall, kDefaultFramesLarge, kDefaultWarmUp, kDefaultPluginPath );
}

bool ParseOptions( int argc, char** argv, Options* options )
{
	bool pluginGiven = false;
	for( int i = 1; i < argc; ++i )
	{
		const std::string argument = argv[ i ];
		const bool hasValue = i + 1 < argc;
		if( argument == "--frames" && hasValue && ParseInt( argv[ i + 1 ], 1, 1000, &options->frames ) )
			++i;
		else if( argument == "--warmup" && hasValue && ParseInt( argv[ i + 1 ], 0, 1000, &options->warmUp ) )
			++i;
		else if( argument == "--sizes" && hasValue && ParseSizes( argv[ i + 1 ], &options->sizes ) )
			++i;
		else if( argument == "--steadiness" )
			options->steadiness = true;
		else if( argument.compare( 0, 1, "-" ) != 0 && !pluginGiven )
		{
			options->pluginPath = argument;
			pluginGiven = true;
		}
		else
		{
			std::fprintf( stderr, "orvbench: cannot use \"%s\"%s\n", argument.c_str(), hasValue ? "" : " here" );
			return false;
		}
	}
	return true;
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
	{
		host::HeadlessGLContext context;
		if( !context.Create( &error ) )
		{
			Fail( "no GL context: " + error );
			plugin.Deinitialise();
			return 1;
		}
		const char* threads = std::getenv( "LP_NUM_THREADS" );
		std::printf( "orvbench: %s\n", options.pluginPath.c_str() );
		std::printf( "GL: %s, %s; LP_NUM_THREADS %s\n", reinterpret_cast< const char* >( glGetString( GL_RENDERER ) ),
			reinterpret_cast< const char* >( glGetString( GL_VERSION ) ), threads ? threads : "unset (one thread per core)" );
		std::printf( "Default parameters, the built-in demo as input; medians of wall time around glFinish.\n"
			"copy = the host drawing the input into its framebuffer; debris = the same with Material\n"
			"Solid and Debris 1 on a jumping dancer, 96 pieces alive, its ratio to the copy timed\n"
			"beside it; analysis = stab + fields, driven directly from the framework's classes as the\n"
			"frame driver does.\n\n" );
		std::printf( "%-10s %-21s %6s %10s %9s %7s %10s %7s %10s %9s %10s %12s\n", "output", "working (scale)", "timed", "plugin ms",
			"copy ms", "ratio", "debris ms", "ratio", "field", "stab ms", "fields ms", "fields/copy" );

		PassThrough copy;
		AnalysisStage analysis;
		std::vector< std::string > memoryNotes;
		if( !copy.Create() || !analysis.Create() )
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
			SizeResult result;
			if( !MeasureSize( plugin, copy, analysis, size, frames, options.warmUp, &result ) )
			{
				status = 1;
				break;
			}
			const float scale = fx::ComputeRenderScale( 0.0f, size.width, size.height );
			const fx::WorkingSize working = fx::ComputeWorkingSize( size.width, size.height, scale );
			const fields::FieldSize field = fields::ComputeFieldSize( unsigned( size.width ), unsigned( size.height ) );
			char output[ 24 ];
			char workingText[ 32 ];
			char fieldText[ 24 ];
			std::snprintf( output, sizeof( output ), "%dx%d", size.width, size.height );
			std::snprintf( workingText, sizeof( workingText ), "%dx%d (%.2f)", working.width, working.height, double( scale ) );
			std::snprintf( fieldText, sizeof( fieldText ), "%dx%d", field.width, field.height );
			std::printf( "%-10s %-21s %6d %10.1f %9.1f %7.1f %10.1f %7.1f %10s %9.1f %10.1f %12.1f\n", output, workingText, frames,
				result.pluginMs, result.copyMs, result.copyMs > 0.0 ? result.pluginMs / result.copyMs : 0.0, result.debrisMs,
				result.debrisCopyMs > 0.0 ? result.debrisMs / result.debrisCopyMs : 0.0, fieldText, result.stabMs, result.fieldsMs,
				result.copyMs > 0.0 ? result.fieldsMs / result.copyMs : 0.0 );
			std::fflush( stdout );
			memoryNotes.push_back( std::string( output ) + ":\n" + result.memory );
		}
		copy.Release();
		analysis.Release();

		if( status == 0 && options.steadiness )
			status = PrintSteadiness( plugin );

		if( !memoryNotes.empty() )
			std::printf( "\nSteady frames (GL objects counted by probing names, resident memory of the process):\n" );
		for( const std::string& note : memoryNotes )
			std::printf( "%s", note.c_str() );
	}
	plugin.Deinitialise();
	return status;
}
} // namespace

int main( int argc, char** argv )
{
	Options options;
	for( int i = 1; i < argc; ++i )
	{
		if( std::strcmp( argv[ i ], "-h" ) == 0 || std::strcmp( argv[ i ], "--help" ) == 0 )
		{
			Usage( stdout );
			return 0;
		}
	}
	if( !ParseOptions( argc, argv, &options ) )
	{
		Usage( stderr );
		return 2;
	}
	return Run( options );
}
