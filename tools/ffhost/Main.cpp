// ffhost: the headless host on the command line.
//   ffhost params [plugin]   identity, capabilities and parameter table as a host sees them
//   ffhost render [options] [plugin]   pictures through the plugin: PNG frames, a video, a sheet
//   ffhost play [options] [plugin]     the plugin live in a window, every parameter in a panel
// The plugin defaults to the one built next to this tool.
#include "tools/ffhost/ParamsCommand.h"
#include "tools/ffhost/PlayCommand.h"
#include "tools/ffhost/RenderCommand.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;

struct Subcommand
{
	const char* name;
	const char* arguments;
	const char* summary;
	int ( *run )( int argc, char** argv );
};

const Subcommand kSubcommands[] = {
	{ "params", "[plugin]", "identity, capabilities and parameter table as a host sees them", ffhost::RunParams },
	{ "render", "[options] [plugin]",
		"the built-in demo or your own picture, sequence or video through the plugin, written as PNG frames, a video or a contact sheet (render --help)",
		ffhost::RunRender },
	{ "play", "[options] [plugin]",
		"the effect live in a window on the demo, your footage or a camera, every parameter in a panel (play --help)", ffhost::RunPlay },
};

int Usage( FILE* stream )
{
	std::fprintf( stream, "usage: ffhost <command> [arguments]\n" );
	for( const Subcommand& subcommand : kSubcommands )
		std::fprintf( stream, "  ffhost %s %s\n      %s\n", subcommand.name, subcommand.arguments, subcommand.summary );
	std::fprintf( stream, "The plugin defaults to %s\n", kDefaultPluginPath );
	return stream == stdout ? 0 : 2;
}
} // namespace

int main( int argc, char** argv )
{
	if( argc < 2 )
		return Usage( stderr );
	const char* command = argv[ 1 ];
	if( std::strcmp( command, "-h" ) == 0 || std::strcmp( command, "--help" ) == 0 || std::strcmp( command, "help" ) == 0 )
		return Usage( stdout );
	for( const Subcommand& subcommand : kSubcommands )
	{
		if( std::strcmp( command, subcommand.name ) == 0 )
			return subcommand.run( argc - 2, argv + 2 );
	}
	std::fprintf( stderr, "ffhost: unknown command \"%s\"\n", command );
	return Usage( stderr );
}
