// The built ffhost run as a user runs it, and the small pieces its tests share: an argument
// vector started as a child process, its output collected, or started into a log and stopped
// with Ctrl-C's signal; a keyed test picture; a file's bytes. Tests that include this link
// the tools' common library, define ORV_FFHOST_PATH and run where POSIX processes do.
#pragma once

#include "tools/common/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport
{
struct FfhostResult
{
	int code = -1;
	std::string output; // standard output and standard error
};

// `ffhost <command> <plugin> <arguments...>`: the plugin first, so that a case can end on an
// option that lacks its value.
inline FfhostResult RunFfhost( const std::string& command, const std::vector< std::string >& arguments )
{
	std::vector< std::string > line = { ORV_FFHOST_PATH, command, ORV_PLUGIN_PATH };
	line.insert( line.end(), arguments.begin(), arguments.end() );
	tools::ChildProcess process;
	FfhostResult result;
	std::string error;
	if( !process.Start( line, tools::ChildProcess::Pipe::kFromChildAll, &error ) )
	{
		result.output = error;
		return result;
	}
	result.output = process.ReadAll();
	result.code = process.Wait();
	return result;
}

// `ffhost <command> <plugin> <arguments...>` started with its standard output and error
// written to `log`; -1 when it cannot be started.
inline pid_t StartFfhostLogged( const std::string& command, const std::vector< std::string >& arguments, const std::string& log )
{
	std::vector< std::string > line = { ORV_FFHOST_PATH, command, ORV_PLUGIN_PATH };
	line.insert( line.end(), arguments.begin(), arguments.end() );
	std::vector< char* > argv;
	for( const std::string& argument : line )
		argv.push_back( const_cast< char* >( argument.c_str() ) );
	argv.push_back( nullptr );
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	posix_spawn_file_actions_addopen( &actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
	posix_spawn_file_actions_adddup2( &actions, 1, 2 );
	pid_t pid = -1;
	const int started = posix_spawn( &pid, argv[ 0 ], &actions, nullptr, argv.data(), environ );
	posix_spawn_file_actions_destroy( &actions );
	return started == 0 ? pid : -1;
}

// Sends SIGINT, as Ctrl-C does, and waits up to 30 s for the process to end; past that it is
// killed. Answers whether it ended by itself; *status is its wait status either way.
inline bool InterruptAndWait( pid_t pid, int* status )
{
	kill( pid, SIGINT );
	pid_t done = 0;
	const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds( 30 );
	while( ( done = waitpid( pid, status, WNOHANG ) ) == 0 && std::chrono::steady_clock::now() < stopBy )
		std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
	if( done != 0 )
		return true;
	kill( pid, SIGKILL );
	waitpid( pid, status, 0 );
	return false;
}

// A subject on the left half (opaque, colours and brightness changing across it) and
// nothing on the right half (alpha 0), as a keyer hands it over. `shade` varies the
// pictures of a sequence.
inline std::vector< uint8_t > KeyedPicture( int width, int height, int shade )
{
	std::vector< uint8_t > pixels( size_t( width ) * size_t( height ) * 4, 0 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width / 2; ++x )
		{
			uint8_t* p = &pixels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ];
			p[ 0 ] = uint8_t( ( x * 255 ) / width + shade );
			p[ 1 ] = uint8_t( ( y * 255 ) / height );
			p[ 2 ] = uint8_t( 255 - ( x * 97 + y * 31 ) % 256 );
			p[ 3 ] = 255;
		}
	}
	return pixels;
}

// A file's bytes; empty when it cannot be read.
inline std::string FileText( const std::string& path )
{
	std::string content;
	if( std::FILE* file = std::fopen( path.c_str(), "rb" ) )
	{
		char buffer[ 4096 ];
		size_t got = 0;
		while( ( got = std::fread( buffer, 1, sizeof( buffer ), file ) ) > 0 )
			content.append( buffer, got );
		std::fclose( file );
	}
	return content;
}
} // namespace testsupport
