// A host may send any code with any input: every code from 0 to 60 and a few far beyond,
// with null and well-formed inputs, with and without an instance, must come back without
// crashing the host. The calls run in a child process so that a crash is a reported
// failure naming the call, not a dead test program.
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
#include <cstring>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

// The child is made with fork(): this test runs where the host is POSIX.
#ifndef _WIN32
namespace
{
enum ChildStatus
{
	kChildDone = 0,
	kChildNoPlugin = 2,
	kChildNoContext = 3,
	kChildNoInstance = 4,
	kChildInstanceBroken = 5,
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
		ssize_t written = write( fd_, line, size_t( length + 1 ) );
		( void )written;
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
	const FFUInt32 elementsOrValues[] = { 0u, 3u, host::FloatBits( 2.5f ), 0xFFFFFFFFu };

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
			call( host::MixedFromPointer( nullptr ), "null input" );
			if( !support::TakesPointer( code ) )
			{
				for( FFUInt32 number : numbers )
				{
					char text[ 32 ];
					std::snprintf( text, sizeof( text ), "input %u", number );
					call( host::MixedFromUInt( number ), text );
				}
				// An unknown code must not read its input at all.
				call( host::MixedFromPointer( records.Fill( 0xFFFFFFFFu ) ), "scratch buffer" );
				continue;
			}
			if( code == FF_PROCESS_OPENGL )
			{
				// A complete frame into a real framebuffer, with and without input.
				FFGLTextureStruct texture = input.Description();
				FFGLTextureStruct* textures[ 1 ] = { &texture };
				ProcessOpenGLStruct frame = { 1, textures, output.Framebuffer() };
				call( host::MixedFromPointer( &frame ), "frame with input" );
				frame = { 0, nullptr, output.Framebuffer() };
				call( host::MixedFromPointer( &frame ), "frame without input" );
				continue;
			}
			if( !ReadsRecordNumbers( code ) )
			{
				call( host::MixedFromPointer( records.Fill( code ) ), "record" );
				continue;
			}
			for( FFUInt32 a : numbers )
			{
				for( FFUInt32 b : elementsOrValues )
				{
					char text[ 48 ];
					std::snprintf( text, sizeof( text ), "record (%u, %u)", a, b );
					call( host::MixedFromPointer( records.Fill( code, a, b ) ), text );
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

std::string LastLine( const std::string& text )
{
	const size_t end = text.find_last_not_of( '\n' );
	if( end == std::string::npos )
		return "(nothing)";
	const size_t start = text.rfind( '\n', end );
	return text.substr( start == std::string::npos ? 0 : start + 1, end - ( start == std::string::npos ? 0 : start + 1 ) + 1 );
}

TEST( HostRobustness, EveryCodeWithNullAndWellFormedInputsReturns )
{
	int pipeEnds[ 2 ];
	ASSERT_EQ( pipe( pipeEnds ), 0 );
	std::fflush( nullptr );
	const pid_t child = fork();
	ASSERT_NE( child, -1 );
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
	close( pipeEnds[ 1 ] );
	std::string log;
	char chunk[ 4096 ];
	ssize_t got;
	while( ( got = read( pipeEnds[ 0 ], chunk, sizeof( chunk ) ) ) > 0 || ( got < 0 && errno == EINTR ) )
	{
		if( got > 0 )
			log.append( chunk, size_t( got ) );
	}
	close( pipeEnds[ 0 ] );
	int status = 0;
	ASSERT_EQ( waitpid( child, &status, 0 ), child );

	const std::string last = LastLine( log );
	if( WIFSIGNALED( status ) )
	{
		const int signal = WTERMSIG( status );
		FAIL() << "the child died of signal " << signal << " (" << strsignal( signal ) << ")"
			   << ( signal == SIGALRM ? " after " + std::to_string( kChildSeconds ) + " s" : std::string() ) << " during: " << last;
	}
	ASSERT_TRUE( WIFEXITED( status ) );
	EXPECT_EQ( WEXITSTATUS( status ), kChildDone ) << "last step: " << last;
	EXPECT_EQ( last, "done" );
}
} // namespace
#endif
