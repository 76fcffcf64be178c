/*
 * Runs another program on POSIX systems with posix_spawn, handing the argument vector over
 * unchanged, and connects at most one pipe to its standard input or output. Start finds the
 * program, makes the pipe and, when messages are collected, an unnamed temporary file that takes
 * its standard error. The child gets its ends through dup2 file actions, and we keep the other
 * end, marked close-on-exec. Read, Write and ReadAll loop over that kept end. Wait closes it,
 * reaps the child and keeps its exit code; Stop sends SIGTERM and then calls Wait, and the
 * destructor calls Wait too.
 */
#include "tools/common/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tools
{
std::string FindProgram( const std::string& program )
{
	if( program.empty() )
		return "";
	// A name with a slash is used as given, relative to the working folder, and is not searched
	// for on PATH.
	if( program.find( '/' ) != std::string::npos )
		return access( program.c_str(), X_OK ) == 0 ? program : "";
	const char* path = std::getenv( "PATH" );
	std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
	size_t start = 0;
	while( start <= folders.size() )
	{
		const size_t colon = std::min( folders.find( ':', start ), folders.size() );
		// An empty entry, as in "a::b" or a trailing colon, means the current folder, so "/bin:"
		// tries /bin/program and then ./program.
		const std::string folder = colon > start ? folders.substr( start, colon - start ) : ".";
		const std::string candidate = folder + "/" + program;
		struct stat status;
		// A folder, or a file that cannot be run, with that name is skipped.
		if( stat( candidate.c_str(), &status ) == 0 && S_ISREG( status.st_mode ) && access( candidate.c_str(), X_OK ) == 0 )
			return candidate;
		start = colon + 1;
	}
	return "";
}

ChildProcess::~ChildProcess()
{
	// Wait closes our end of the pipe before it waits, so a child reading its input sees the end
	// and can exit.
	Wait();
	CloseMessages();
}

void ChildProcess::CloseMessages()
{
	if( messages_ >= 0 )
		close( messages_ );
	messages_ = -1;
}

std::string ChildProcess::Messages()
{
	std::string text;
	if( messages_ < 0 )
		return text;
	char buffer[ 4096 ];
	off_t at = 0;
	ssize_t got = 0;
	// pread leaves the file offset alone, and the child shares that offset through its duplicated
	// standard error, so it keeps appending while we read from 0; EINTR retries at the same
	// offset.
	while( ( got = pread( messages_, buffer, sizeof( buffer ), at ) ) > 0 || ( got < 0 && errno == EINTR ) )
	{
		if( got < 0 )
			continue;
		text.append( buffer, size_t( got ) );
		at += got;
	}
	return text;
}

bool ChildProcess::Start( const std::vector< std::string >& arguments, Pipe pipe, std::string* error )
{
	// One child per object: a second Start before Wait fails and leaves the first child alone.
	if( pid_ > 0 || arguments.empty() )
	{
		*error = arguments.empty() ? "no program given" : "a program is already running";
		return false;
	}
	const std::string program = FindProgram( arguments[ 0 ] );
	if( program.empty() )
	{
		*error = arguments[ 0 ] + " was not found on PATH";
		return false;
	}
	// A program that stops reading must show as a failed write, not end this process.
	std::signal( SIGPIPE, SIG_IGN );

	int ends[ 2 ] = { -1, -1 };
	if( pipe != Pipe::kNone && ::pipe( ends ) != 0 )
	{
		*error = std::string( "no pipe: " ) + std::strerror( errno );
		return false;
	}
	// ends[0] reads, ends[1] writes; the child gets one, we keep the other.
	const int childEnd = pipe == Pipe::kToChild ? ends[ 0 ] : ends[ 1 ];
	const int ourEnd = pipe == Pipe::kToChild ? ends[ 1 ] : ends[ 0 ];
	// A messages file from an earlier run is closed first, so Messages() quotes only this run, or
	// nothing when collect_ is off.
	CloseMessages();
	// With kFromChildAll, standard error already goes into the pipe, so no file is made.
	if( collect_ && pipe != Pipe::kFromChildAll )
	{
		// An unnamed temporary file: nothing to remove however this process ends.
		std::FILE* file = std::tmpfile();
		// The descriptor is duplicated so that fclose ends only the stream; the file lives on
		// through the copy.
		messages_ = file ? dup( fileno( file ) ) : -1;
		if( file )
			std::fclose( file );
		// Close-on-exec keeps later children from inheriting it; the dup2 onto descriptor 2 clears
		// that flag, so this child still gets it.
		if( messages_ >= 0 )
			fcntl( messages_, F_SETFD, FD_CLOEXEC );
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	if( messages_ >= 0 )
		posix_spawn_file_actions_adddup2( &actions, messages_, 2 );
	if( pipe != Pipe::kNone )
	{
		// kToChild puts the read end on descriptor 0; both output modes put the write end on 1,
		// and kFromChildAll puts it on 2 as well.
		posix_spawn_file_actions_adddup2( &actions, childEnd, pipe == Pipe::kToChild ? 0 : 1 );
		if( pipe == Pipe::kFromChildAll )
			posix_spawn_file_actions_adddup2( &actions, childEnd, 2 );
		// The original pipe descriptors are closed in the child after the dup2s; otherwise a child
		// holding the write end of its own input pipe would never see that input end.
		posix_spawn_file_actions_addclose( &actions, childEnd );
		posix_spawn_file_actions_addclose( &actions, ourEnd );
	}
	std::vector< char* > argv;
	for( const std::string& argument : arguments )
		argv.push_back( const_cast< char* >( argument.c_str() ) );
	argv.push_back( nullptr );
	pid_t pid = -1;
	// posix_spawn answers an error number instead of setting errno, which is why strerror(failure)
	// is used below.
	const int failure = posix_spawn( &pid, program.c_str(), &actions, nullptr, argv.data(), environ );
	posix_spawn_file_actions_destroy( &actions );
	// Our copy of the child's end is closed whether or not the spawn worked; kept open, it would
	// hold the pipe open after the child exits, and ReadAll would never reach the end.
	if( pipe != Pipe::kNone )
		close( childEnd );
	if( failure != 0 )
	{
		if( pipe != Pipe::kNone )
			close( ourEnd );
		*error = "cannot start " + program + ": " + std::strerror( failure );
		return false;
	}
	if( pipe != Pipe::kNone )
		fcntl( ourEnd, F_SETFD, FD_CLOEXEC );
	pid_ = pid;
	pipe_ = pipe != Pipe::kNone ? ourEnd : -1;
	exitCode_ = -1;
	return true;
}

bool ChildProcess::Write( const void* data, size_t size )
{
	const char* bytes = static_cast< const char* >( data );
	// Without a pipe, or after Wait, this answers false unless size is 0; with SIGPIPE ignored, a
	// reader that has gone away makes write fail, and that also answers false.
	while( size > 0 && pipe_ >= 0 )
	{
		const ssize_t written = write( pipe_, bytes, size );
		if( written < 0 && errno == EINTR )
			continue;
		if( written <= 0 )
			return false;
		bytes += written;
		size -= size_t( written );
	}
	return size == 0;
}

bool ChildProcess::Read( void* data, size_t size )
{
	char* bytes = static_cast< char* >( data );
	while( size > 0 && pipe_ >= 0 )
	{
		const ssize_t got = read( pipe_, bytes, size );
		if( got < 0 && errno == EINTR )
			continue;
		// A zero read is the end of the child's output; partial reads are gathered until `size`
		// bytes have arrived.
		if( got <= 0 )
			return false;
		bytes += got;
		size -= size_t( got );
	}
	return size == 0;
}

std::string ChildProcess::ReadAll()
{
	std::string text;
	char buffer[ 4096 ];
	while( pipe_ >= 0 )
	{
		const ssize_t got = read( pipe_, buffer, sizeof( buffer ) );
		if( got < 0 && errno == EINTR )
			continue;
		// An error other than EINTR also ends the loop, and the text read so far is returned.
		if( got <= 0 )
			break;
		text.append( buffer, size_t( got ) );
	}
	return text;
}

void ChildProcess::ClosePipe()
{
	if( pipe_ >= 0 )
		close( pipe_ );
	pipe_ = -1;
}

void ChildProcess::Stop()
{
	if( pid_ > 0 )
		kill( pid_, SIGTERM );
	Wait();
}

int ChildProcess::Wait()
{
	// Closing our end first lets a reading child see the end of its input, so waitpid does not
	// block forever.
	ClosePipe();
	// A second Wait, or one without Start, answers the kept code, which is -1 before any run.
	if( pid_ <= 0 )
		return exitCode_;
	int status = 0;
	pid_t done = -1;
	do
		done = waitpid( pid_, &status, 0 );
	while( done < 0 && errno == EINTR );
	pid_ = -1;
	// A child ended by a signal (as after Stop's SIGTERM) or a failed waitpid gives -1; otherwise
	// the exit status, 0 to 255.
	exitCode_ = done > 0 && WIFEXITED( status ) ? WEXITSTATUS( status ) : -1;
	return exitCode_;
}
} // namespace tools
