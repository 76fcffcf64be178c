/*
 * Turns orvbench's arguments into an Options value and prints its usage text. ParseOptions sets
 * the default plugin path, then hands tools::ParseCommandLine one table: ranged integers for
 * --frames and --warmup, switches that write their bool (--no-gl-calls and --no-memory write
 * false), and two size lists. The size lists go through ParseSizes inside lambdas that capture the
 * Options pointer and word their own errors. Usage prints the default frames, warm-up and plugin
 * from the same constants the options use.
 */
#include "tools/bench/BenchOptions.h"

#include <algorithm>
#include <cstdio>

namespace bench
{
namespace
{
// The default for the positional plugin argument, set before parsing and shown by Usage.
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;

// "1920x1080,3840x2160"
bool ParseSizes( const std::string& text, std::vector< Size >* sizes )
{
	// Cleared first so a given list replaces the default sizes rather than adding to them.
	sizes->clear();
	size_t start = 0;
	// Stops once start passes the end. For "1920x1080,3840x2160" the first comma is at 9, giving
	// "1920x1080" and start 10. No comma follows, so the second item runs to 19 and start becomes
	// 20, which ends the loop.
	while( start <= text.size() )
	{
		// A missing comma (npos) is clamped to the text's end, so the last item runs to the end.
		const size_t comma = std::min( text.find( ',', start ), text.size() );
		const std::string item = text.substr( start, comma - start );
		Size size = { 0, 0 };
		// The 16 and 16384 bounds are the side limits that both size options' error texts quote.
		if( !tools::ParseSize( item, 16, 16384, &size.width, &size.height ) )
			return false;
		sizes->push_back( size );
		start = comma + 1;
	}
	return !sizes->empty();
}
} // namespace

// The arguments follow the %d, %d, %d, %s order of the text: small and large frame defaults,
// warm-up, then plugin path.
void Usage( FILE* stream )
{
	std::fprintf( stream,
		"usage: orvbench [--frames N] [--warmup N] [--sizes WxH,WxH...] [--no-gl-calls] [--steadiness]\n"
		"                [--no-memory | --memory-only] [--memory-sizes WxH,WxH...] [--memory-detail] [plugin]\n"
		"  --frames N     timed frames per size (default %d, and %d above 1920x1080)\n"
		"  --warmup N     untimed frames before them (default %d)\n"
		"  --sizes ...    output sizes (default 1280x720,1920x1080,3840x2160,7680x4320)\n"
		"  --no-gl-calls  skip counting GL calls under apitrace\n"
		"  --steadiness   also the board's frame-to-frame change around the dancer at 1x, 3x,\n"
		"                 6x and 10x speed, with Inertia 1 and 0 (960x540, a few minutes)\n"
		"  --no-memory    skip the GPU memory table (textures an instance holds, by stage)\n"
		"  --memory-only  the GPU memory table alone, no timing\n"
		"  --memory-sizes sizes of the memory table (default 1920x1080,3840x2160)\n"
		"  --memory-detail  list every texture of the memory table's instances\n"
		"  plugin         default %s\n",
		kDefaultFramesSmall, kDefaultFramesLarge, kDefaultWarmUp, kDefaultPluginPath );
}

tools::CommandLineResult ParseOptions( int argc, char** argv, Options* options )
{
	options->pluginPath = kDefaultPluginPath;
	return tools::ParseCommandLine( argc, argv, 1,
		{
			tools::IntOption( "--frames", "N", 1, 1000, &options->frames ),
			tools::IntOption( "--warmup", "N", 0, 1000, &options->warmUp ),
			{ "--sizes", "WxH,WxH...",
				[ options ]( const std::string& value, std::string* error ) {
					// A failed list leaves the default sizes cleared, and the error is returned
					// instead.
					if( ParseSizes( value, &options->sizes ) )
						return true;
					*error = "--sizes wants WxH,WxH... with each side from 16 to 16384, got \"" + value + "\"";
					return false;
				} },
			tools::SwitchOption( "--no-gl-calls", &options->countCalls, false ),
			tools::SwitchOption( kCallCountRun, &options->callCountRun ),
			tools::SwitchOption( "--steadiness", &options->steadiness ),
			tools::SwitchOption( "--no-memory", &options->memory, false ),
			tools::SwitchOption( "--memory-only", &options->memoryOnly ),
			tools::SwitchOption( "--memory-detail", &options->memoryDetail ),
			{ "--memory-sizes", "WxH,WxH...",
				[ options ]( const std::string& value, std::string* error ) {
					if( ParseSizes( value, &options->memorySizes ) )
						return true;
					*error = "--memory-sizes wants WxH,WxH... with each side from 16 to 16384, got \"" + value + "\"";
					return false;
				} },
		},
		tools::OnePositional( "plugin", &options->pluginPath ) );
}
} // namespace bench
