// A host may send any code with any input: every code from 0 to 60 and a few far beyond,
// with null and well-formed inputs, with and without an instance, must come back without
// crashing the host. The calls run in a child process so that a crash is a reported
// failure naming the call, not a dead test program: made with fork() where the host is
// POSIX, and on Windows by this test program starting itself again with a filter that runs
// only the child's part (so the DLL gets the same calls under Wine).
#include "host/HeadlessGLContext.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "support/HostRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <io.h>

#include <chrono>
#include <thread>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
enum ChildStatus
{
	kChildDone = 0,
	kChildNoPlugin = 2,
	kChildNoContext = 3,
	kChildNoInstance = 4,
	kChildInstanceBroken = 5,
	kChildTimedOut = 6,
};

const unsigned kChildSeconds = 240;

// Codes whose record fields a and b are read (parameter and element numbers, values).
bool ReadsRecordNumbers( FFUInt32 code )
{
	switch( code )
	{
	case FF_SET_PARAMETER:
	case FF_GET_PARAMETER_ELEMENT_NAME:
	case FF_GET_PARAMETER_ELEMENT_VALUE:
	case FF_SET_PARAMETER_ELEMENT_VALUE:
	case FF_GET_RANGE:
	case FF_GET_FILE_PARAMETER_EXTENSION:
	case FF_GET_SEPARATOR_ELEMENT_INDEX:
	case FF_GET_PARAM_GROUP:
	case FF_GET_PARAM_DISPLAY_NAME:
		return true;
	default:
		return false;
	}
}

class Progress
{
public:
	explicit Progress( int fd )
		: fd_( fd )
	{
	}
	// Written before the call, so the parent's last line names the call that crashed.
	void Note( const char* format, ... ) __attribute__( ( format( printf, 2, 3 ) ) )
	{
		char line[ 160 ];
		va_list arguments;
		va_start( arguments, format );
		int length = std::vsnprintf( line, sizeof( line ) - 1, format, arguments );
		va_end( arguments );
		if( length < 0 )
			return;
		length = std::min( length, int( sizeof( line ) - 2 ) );
		line[ length ] = '\n';
		line[ length + 1 ] = '\0';
#ifdef _WIN32
		_write( fd_, line, unsigned( length + 1 ) );
#else
		ssize_t written = write( fd_, line, size_t( length + 1 ) );
		( void )written;
#endif
	}

private:
	int fd_;
};

int RunEveryCode( Progress& progress )
{
	host::PluginLibrary plugin;
	std::string error;
	if( !plugin.Load( ORV_PLUGIN_PATH, &error ) )
	{
		progress.Note( "load failed: %s", error.c_str() );
		return kChildNoPlugin;
	}
	host::HeadlessGLContext context;
	if( !context.Create( &error ) )
	{
		progress.Note( "no GL context: %s", error.c_str() );
		return kChildNoContext;
	}
	host::OutputTarget output;
	host::InputTexture input;
	if( !output.Create( 96, 54, &error ) || !input.Create( 96, 54, 128, 64, &error ) )
	{
		progress.Note( "host objects: %s", error.c_str() );
		return kChildNoContext;
	}
	output.Bind();
	const FFGLViewportStruct viewport = output.Viewport();
	FFInstanceID instance = plugin.InstantiateGL( viewport );
	if( !instance )
	{
		progress.Note( "code 18 failed" );
		return kChildNoInstance;
	}

	std::vector< FFUInt32 > codes;
	for( FFUInt32 code = 0; code <= 60; ++code )
		codes.push_back( code );
	for( FFUInt32 code : { 100u, 255u, 256u, 1000u, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu } )
		codes.push_back( code );
	const FFUInt32 numbers[] = { 0u, 1u, 5u, 21u, 22u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu };
	const FFUInt32 elementsOrValues[] = { 0u, 3u, ffgl::FloatBits( 2.5f ), 0xFFFFFFFFu };

	support::HostRecords records;
	for( FFInstanceID target : { FFInstanceID( nullptr ), instance } )
	{
		const char* who = target ? "instance" : "no instance";
		for( FFUInt32 code : codes )
		{
			// Code 19 would end the instance the remaining calls use; it goes last.
			if( target && code == FF_DEINSTANTIATE_GL )
				continue;
			auto call = [ & ]( FFMixed value, const char* inputText ) {
				progress.Note( "code %u, %s, %s", code, inputText, who );
				output.Bind();
				plugin.Call( code, value, target );
			};
			call( ffgl::MixedFromPointer( nullptr ), "null input" );
			if( !support::TakesPointer( code ) )
			{
				for( FFUInt32 number : numbers )
				{
					char text[ 32 ];
					std::snprintf( text, sizeof( text ), "input %u", number );
					call( ffgl::MixedFromUInt( number ), text );
				}
				// An unknown code must not read its input at all.
				call( ffgl::MixedFromPointer( records.Fill( 0xFFFFFFFFu ) ), "scratch buffer" );
				continue;
			}
			if( code == FF_PROCESS_OPENGL )
			{
				// A complete frame into a real framebuffer, with and without input.
				FFGLTextureStruct texture = input.Description();
				FFGLTextureStruct* textures[ 1 ] = { &texture };
				ProcessOpenGLStruct frame = { 1, textures, output.Framebuffer() };
				call( ffgl::MixedFromPointer( &frame ), "frame with input" );
				frame = { 0, nullptr, output.Framebuffer() };
				call( ffgl::MixedFromPointer( &frame ), "frame without input" );
				continue;
			}
			if( !ReadsRecordNumbers( code ) )
			{
				call( ffgl::MixedFromPointer( records.Fill( code ) ), "record" );
				continue;
			}
			for( FFUInt32 a : numbers )
			{
				for( FFUInt32 b : elementsOrValues )
				{
					char text[ 48 ];
					std::snprintf( text, sizeof( text ), "record (%u, %u)", a, b );
					call( ffgl::MixedFromPointer( records.Fill( code, a, b ) ), text );
				}
			}
		}
	}

	// The instance survived all of it: it still renders and goes away cleanly.
	progress.Note( "a frame after all codes" );
	if( plugin.Process( instance, &input, output ) != FF_SUCCESS )
		return kChildInstanceBroken;
	progress.Note( "code 19 at the end" );
	if( plugin.DeinstantiateGL( instance ) != FF_SUCCESS )
		return kChildInstanceBroken;
	progress.Note( "code 2 at the end" );
	plugin.Deinitialise();
	progress.Note( "done" );
	return kChildDone;
}

// The child's output stream is in text mode: on Windows its lines end in "\r\n".
std::string LastLine( const std::string& text )
{
	const size_t end = text.find_last_not_of( "\r\n" );
	if( end == std::string::npos )
		return "(nothing)";
	const size_t start = text.rfind( '\n', end );
	return text.substr( start == std::string::npos ? 0 : start + 1, end - ( start == std::string::npos ? 0 : start + 1 ) + 1 );
}

// What the parent learns from its child: how it ended and the last line it wrote.
struct ChildOutcome
{
	bool started = false;
	std::string problem; // a crash or a hang, in words; empty when it exited by itself
	int exitStatus = -1;
	std::string log;
};

void ExpectChildDoneEveryCode( const ChildOutcome& outcome )
{
	ASSERT_TRUE( outcome.started ) << outcome.problem;
	const std::string last = LastLine( outcome.log );
	ASSERT_TRUE( outcome.problem.empty() ) << outcome.problem << " during: " << last;
	EXPECT_EQ( outcome.exitStatus, kChildDone ) << "last step: " << last;
	EXPECT_EQ( last, "done" );
}

#ifdef _WIN32
const char* const kChildTestName = "HostRobustness.DISABLED_ChildSendsEveryCode";

// The child's part, run only when the parent starts this program again for it: everything
// goes to the standard output the parent reads, and the process ends right after the last
// step, so the last line is the child's own.
TEST( HostRobustness, DISABLED_ChildSendsEveryCode )
{
	std::fflush( nullptr );
	// A hang is a failure too: past the time the child ends itself and says so.
	std::thread( [] {
		std::this_thread::sleep_for( std::chrono::seconds( kChildSeconds ) );
		const char* line = "timed out\n";
		_write( 1, line, unsigned( std::strlen( line ) ) );
		std::_Exit( kChildTimedOut );
	} ).detach();
	Progress progress( 1 );
	const int status = RunEveryCode( progress );
	std::fflush( nullptr );
	std::_Exit( status );
}

ChildOutcome RunChild()
{
	ChildOutcome outcome;
	wchar_t self[ MAX_PATH ];
	const DWORD length = GetModuleFileNameW( nullptr, self, MAX_PATH );
	if( length == 0 || length >= MAX_PATH )
	{
		outcome.problem = "cannot find this test program's own path";
		return outcome;
	}
	SECURITY_ATTRIBUTES inherit = { sizeof( SECURITY_ATTRIBUTES ), nullptr, TRUE };
	HANDLE readEnd = nullptr;
	HANDLE writeEnd = nullptr;
	if( !CreatePipe( &readEnd, &writeEnd, &inherit, 0 ) )
	{
		outcome.problem = "CreatePipe failed";
		return outcome;
	}
	SetHandleInformation( readEnd, HANDLE_FLAG_INHERIT, 0 );

	std::wstring filter;
	for( const char* c = kChildTestName; *c; ++c )
		filter += wchar_t( *c );
	std::wstring command = L"\"" + std::wstring( self ) + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
	STARTUPINFOW startup = {};
	startup.cb = sizeof( startup );
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle( STD_INPUT_HANDLE );
	startup.hStdOutput = writeEnd;
	startup.hStdError = GetStdHandle( STD_ERROR_HANDLE );
	PROCESS_INFORMATION process = {};
	std::fflush( nullptr );
	const BOOL created = CreateProcessW( self, &command[ 0 ], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process );
	CloseHandle( writeEnd );
	if( !created )
	{
		CloseHandle( readEnd );
		outcome.problem = "CreateProcess failed with error " + std::to_string( GetLastError() );
		return outcome;
	}
	outcome.started = true;
	char chunk[ 4096 ];
	DWORD got = 0;
	// Ends when the child is gone and the pipe has no writer left.
	while( ReadFile( readEnd, chunk, sizeof( chunk ), &got, nullptr ) && got > 0 )
		outcome.log.append( chunk, got );
	CloseHandle( readEnd );
	WaitForSingleObject( process.hProcess, INFINITE );
	DWORD code = 0;
	GetExitCodeProcess( process.hProcess, &code );
	CloseHandle( process.hThread );
	CloseHandle( process.hProcess );
	// An unhandled exception ends a process with its exception code (0xC0000005 and so on).
	if( code >= 0xC0000000u )
	{
		char text[ 64 ];
		std::snprintf( text, sizeof( text ), "the child died of exception 0x%08lX", static_cast< unsigned long >( code ) );
		outcome.problem = text;
	}
	else if( code == DWORD( kChildTimedOut ) )
		outcome.problem = "the child hung for " + std::to_string( kChildSeconds ) + " s";
	outcome.exitStatus = int( code );
	return outcome;
}
#else
ChildOutcome RunChild()
{
	ChildOutcome outcome;
	int pipeEnds[ 2 ];
	if( pipe( pipeEnds ) != 0 )
	{
		outcome.problem = "pipe failed";
		return outcome;
	}
	std::fflush( nullptr );
	const pid_t child = fork();
	if( child == -1 )
	{
		outcome.problem = "fork failed";
		return outcome;
	}
	if( child == 0 )
	{
		close( pipeEnds[ 0 ] );
		// A hang is a failure too: the alarm ends the child and the parent reports it.
		alarm( kChildSeconds );
		Progress progress( pipeEnds[ 1 ] );
		const int status = RunEveryCode( progress );
		std::fflush( nullptr );
		_exit( status );
	}
	outcome.started = true;
	close( pipeEnds[ 1 ] );
	char chunk[ 4096 ];
	ssize_t got;
	while( ( got = read( pipeEnds[ 0 ], chunk, sizeof( chunk ) ) ) > 0 || ( got < 0 && errno == EINTR ) )
	{
		if( got > 0 )
			outcome.log.append( chunk, size_t( got ) );
	}
	close( pipeEnds[ 0 ] );
	int status = 0;
	if( waitpid( child, &status, 0 ) != child )
	{
		outcome.problem = "waitpid failed";
		return outcome;
	}
	if( WIFSIGNALED( status ) )
	{
		const int signal = WTERMSIG( status );
		outcome.problem = "the child died of signal " + std::to_string( signal ) + " (" + strsignal( signal ) + ")" +
		                  ( signal == SIGALRM ? " after " + std::to_string( kChildSeconds ) + " s" : std::string() );
	}
	else if( WIFEXITED( status ) )
		outcome.exitStatus = WEXITSTATUS( status );
	else
		outcome.problem = "the child neither exited nor died of a signal";
	return outcome;
}
#endif

TEST( HostRobustness, EveryCodeWithNullAndWellFormedInputsReturns )
{
	ExpectChildDoneEveryCode( RunChild() );
}
} // namespace
