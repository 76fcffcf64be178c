/*
 * Measures how many GL calls one steady plugin frame makes, by running this same executable again
 * under apitrace. In that child run, CallCountRun draws each size's frames with exactly two
 * glFinish calls around each plugin frame. CountGLCalls records the child, dumps the trace and
 * counts the gl calls inside each glFinish pair. It then keeps the last frame of each size. The
 * warm-up value passed to the child and the frames-per-size used to parse the dump must agree, or
 * the wrong frame is picked.
 */
#include "tools/bench/CallCount.h"

#include "host/DemoInput.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "tools/common/ChildProcess.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <climits>
#include <unistd.h>
#endif

namespace bench
{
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
		// Only these glFinish calls bracket frames: warmUp + 1 frames per size, and the last one
		// is the steady frame that the parser selects.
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

std::vector< long > CountGLCalls( const Options& options )
{
	std::vector< long > counts;
#ifndef _WIN32
	if( tools::FindProgram( "apitrace" ).empty() )
		return counts;
	char self[ PATH_MAX ] = {};
	// readlink does not add a terminator, so one byte is kept free for the one written below.
	const ssize_t length = readlink( "/proc/self/exe", self, sizeof( self ) - 1 );
	if( length <= 0 )
		return counts;
	self[ length ] = '\0';
	char trace[] = "/tmp/orvbench-XXXXXX";
	// mkstemp rewrites the XXXXXX in place and creates the file, so apitrace's -o gets a unique
	// path.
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
	tools::ChildProcess record;
	std::string error;
	// The child's warm-up is raised to at least 2, which is the same max used for framesPerSize
	// below.
	const bool recorded = record.Start( { "apitrace", "trace", "-a", "gl", "-o", trace, self, kCallCountRun, "--warmup",
											std::to_string( std::max( 2, options.warmUp ) ), "--sizes", sizes, options.pluginPath },
							  tools::ChildProcess::Pipe::kFromChildAll, &error ) &&
		( record.ReadAll(), record.Wait() == 0 );
	tools::ChildProcess dump;
	if( recorded && dump.Start( { "apitrace", "dump", "--color=never", trace }, tools::ChildProcess::Pipe::kFromChild, &error ) )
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
				// A final line without a newline ends at the end of the listing.
				const size_t end = std::min( listing.find( '\n', start ), listing.size() );
				const char* line = listing.c_str() + start;
				const char* text = line;
				start = end + 1;
				while( *text >= '0' && *text <= '9' )
					++text;
				// Only lines made of a call number, a space and a name starting with gl are
				// counted.
				if( text == line || *text != ' ' || std::strncmp( text + 1, "gl", 2 ) != 0 )
					continue;
				if( std::strncmp( text + 1, "glFinish(", 9 ) == 0 )
				{
					// An odd number of finishes seen so far means a frame is open, so this
					// glFinish closes it and stores its count.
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
				// With warm-up 10, framesPerSize is 11, so the steady frames are entries 10, 21,
				// 32 and so on.
				const size_t last = ( i + 1 ) * size_t( framesPerSize ) - 1;
				if( last < frameCalls.size() )
					counts.push_back( frameCalls[ last ] );
			}
			// If any size lacks its steady frame, the counts are emptied, which callers read as
			// not counted.
			if( counts.size() != options.sizes.size() )
				counts.clear();
		}
	}
	// The temporary trace is removed whether the recording or the dump succeeded or not.
	std::remove( trace );
#else
	( void )options;
#endif
	return counts;
}
} // namespace bench
