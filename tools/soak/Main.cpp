// orvsoak's command line, its crash and hang reports, and main.
#include "tools/soak/Soak.h"

#include "tools/common/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
using soak::g_parameters;
using soak::g_step;

// Writes straight to file descriptor 2 with write(), bypassing stdio buffers, so the signal
// handlers below can use it. The result is ignored because nothing can be done about a failed
// write there.
void WriteRaw( const char* text )
{
#ifdef _WIN32
	_write( 2, text, unsigned( std::strlen( text ) ) );
#else
	ssize_t written = write( 2, text, std::strlen( text ) );
	( void )written;
#endif
}

// Reports the signal and the last step and parameter set from the global buffers, then leaves with
// std::_Exit(1), which skips destructors and atexit handlers.
extern "C" void OnFatalSignal( int signal )
{
	// Only write(): the process is in an unknown state.
	WriteRaw( "\norvsoak: FAILED: the host process died (" );
	WriteRaw( signal == SIGSEGV ? "SIGSEGV" : signal == SIGABRT ? "SIGABRT" : signal == SIGFPE ? "SIGFPE" : "signal" );
	WriteRaw( ") during: " );
	WriteRaw( g_step );
	WriteRaw( "\nparameter set: " );
	WriteRaw( g_parameters );
	WriteRaw( "\n" );
	std::_Exit( 1 );
}

#ifndef _WIN32
// Runs when the alarm set in main expires. It prints the same report as a crash, marked as a hang,
// and exits with 1.
extern "C" void OnWatchdog( int )
{
	WriteRaw( "\norvsoak: FAILED: no progress for too long (hang) during: " );
	WriteRaw( g_step );
	WriteRaw( "\nparameter set: " );
	WriteRaw( g_parameters );
	WriteRaw( "\n" );
	std::_Exit( 1 );
}
#endif

void Usage( FILE* stream )
{
	std::fprintf( stream,
		"usage: orvsoak [--seconds S] [--seed N] [--no-large] [plugin]\n"
		"  --seconds S  how long to keep going (default %.0f); the first round always runs whole\n"
		"  --seed N     the random sequence (default: from the clock; printed, so a failure can\n"
		"               be run again)\n"
		"  --no-large   leave out the large sizes (1921x1081 to 7680x4320) of the resize storm\n"
		"  plugin       default %s\n"
		"Exits 0 when every check held, 1 at the first failure (with the parameter set that caused\n"
		"it), 2 for a usage error, 3 when the plugin or a GL context is missing.\n",
		soak::kDefaultSeconds, soak::kDefaultPluginPath );
}
} // namespace

// Exits 0 when all checks pass, 1 on a failure, 2 on a command-line error and 3 when the plugin
// cannot be loaded or initialised.
int main( int argc, char** argv )
{
	soak::Options options;
	const tools::CommandLineResult parsed = tools::ParseCommandLine( argc, argv, 1,
		{
			tools::DoubleOption( "--seconds", "S", 0.0, 1e7, &options.seconds ),
			{ "--seed", "N",
				[ &options ]( const std::string& value, std::string* error ) {
					// seedGiven records whether parsing succeeded. On failure it stays false and
					// the parser reports the error.
					options.seedGiven = tools::ParseUnsigned64( value, &options.seed );
					if( !options.seedGiven )
						*error = "--seed wants a whole number from 0, got \"" + value + "\"";
					return options.seedGiven;
				} },
			tools::SwitchOption( "--no-large", &options.noLarge ),
		},
		tools::OnePositional( "plugin", &options.pluginPath ) );
	if( parsed.help )
	{
		Usage( stdout );
		return 0;
	}
	if( !parsed.ok )
	{
		std::fprintf( stderr, "orvsoak: %s\n", parsed.error.c_str() );
		Usage( stderr );
		return 2;
	}
	if( !options.seedGiven )
		options.seed = uint64_t( std::chrono::system_clock::now().time_since_epoch().count() ) % 1000000007ull;

	// The handlers are installed before the plugin is loaded, so a crash during loading or
	// initialisation is reported too, with the step "starting".
	std::signal( SIGSEGV, OnFatalSignal );
	std::signal( SIGABRT, OnFatalSignal );
	std::signal( SIGFPE, OnFatalSignal );
#ifndef _WIN32
	// A hang is a failure too; generous, since the large frames take seconds each.
	std::signal( SIGALRM, OnWatchdog );
	// The limit is twice the run time plus 900 seconds, capped at 1e6. For example, --seconds 60
	// gives 1020 seconds.
	alarm( unsigned( std::min( 1e6, options.seconds * 2.0 + 900.0 ) ) );
#endif

	host::PluginLibrary plugin;
	std::string error;
	if( !plugin.Load( options.pluginPath, &error ) )
	{
		std::fprintf( stderr, "orvsoak: %s\n", error.c_str() );
		return 3;
	}
	if( !plugin.GetInfo() || plugin.Initialise() != FF_SUCCESS )
	{
		std::fprintf( stderr, "orvsoak: %s answers no information record or refuses code 34\n", options.pluginPath.c_str() );
		return 3;
	}
	int status = 0;
	{
		// The scope destroys the Soak object before code 2 is sent.
		soak::Soak soak( options, plugin );
		status = soak.Run();
	}
	// Names code 2 as the step, so a crash during Deinitialise is reported against it.
	soak::SetStep( "code 2" );
	plugin.Deinitialise();
	return status;
}
