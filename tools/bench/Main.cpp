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
// GPU memory: one instance at a time, of the plugin and of the built-in effect, for the cases
// default, "Motion", "Solid" and "Sparks" debris at 1920x1080 and 3840x2160; every texture the
// instance holds, measured as the driver reports it, by the stage that holds it (Memory.cpp).
//
// Steady frames must allocate nothing: the live GL objects are counted after the warm-up and
// again after the timed frames, and once more after code 19 against the count before code 18.
#include "fields/FieldSize.h"
#include "fx/PassTiming.h"
#include "fx/RenderScale.h"
#include "host/HeadlessGLContext.h"
#include "host/HostGLEntryPoints.h"
#include "host/PluginLibrary.h"
#include "tools/bench/BenchOptions.h"
#include "tools/bench/CallCount.h"
#include "tools/bench/Memory.h"
#include "tools/bench/Studies.h"
#include "tools/bench/Timing.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{
namespace
{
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
		if( options.memoryOnly )
		{
			status = PrintMemory( plugin, options.memorySizes, options.memoryDetail );
			plugin.Deinitialise();
			return status;
		}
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
				for( int stage = 0; stage < kStages; ++stage )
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

		if( status == 0 && options.memory )
			status = PrintMemory( plugin, options.memorySizes, options.memoryDetail );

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
} // namespace bench

int main( int argc, char** argv )
{
	bench::Options options;
	const tools::CommandLineResult parsed = bench::ParseOptions( argc, argv, &options );
	if( parsed.help )
	{
		bench::Usage( stdout );
		return 0;
	}
	if( !parsed.ok )
	{
		std::fprintf( stderr, "orvbench: %s\n", parsed.error.c_str() );
		bench::Usage( stderr );
		return 2;
	}
	return bench::Run( options );
}
