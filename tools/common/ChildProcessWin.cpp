/*
 * Runs another program on Windows with CreateProcessW. It builds the one command line itself,
 * quoting each argument so that the child's C runtime splits it back into the same vector. Start
 * finds the program (adding ".exe"), makes an anonymous pipe and, when messages are collected, a
 * delete-on-close temporary file, and passes them to the child as its standard handles; our own
 * pipe end is made non-inheritable. Read, Write and ReadAll loop over the kept handle. Wait closes
 * it, waits for the process and keeps its exit code; Stop terminates the process first. UTF-8 text
 * is widened for the wide API calls.
 */
#include "tools/common/ChildProcess.h"

#include <windows.h>

#include <cstdlib>

namespace tools
{
namespace
{
std::wstring Wide( const std::string& text )
{
	if( text.empty() )
		return std::wstring();
	// The conversion runs twice: the first call measures the length, the second writes the text; a
	// failed measure gives an empty string.
	const int length = MultiByteToWideChar( CP_UTF8, 0, text.c_str(), int( text.size() ), nullptr, 0 );
	std::wstring wide( size_t( length > 0 ? length : 0 ), L'\0' );
	if( length > 0 )
		MultiByteToWideChar( CP_UTF8, 0, text.c_str(), int( text.size() ), &wide[ 0 ], length );
	return wide;
}

bool IsFile( const std::string& path )
{
	const DWORD attributes = GetFileAttributesW( Wide( path ).c_str() );
	// True for anything that exists and is not a folder; nothing checks that it can be run.
	return attributes != INVALID_FILE_ATTRIBUTES && !( attributes & FILE_ATTRIBUTE_DIRECTORY );
}

// One argument as the C runtime's command-line parser reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled.
void AppendQuoted( std::wstring& line, const std::wstring& argument )
{
	line += L'"';
	size_t backslashes = 0;
	for( wchar_t c : argument )
	{
		if( c == L'\\' )
		{
			++backslashes;
			continue;
		}
		// Backslashes are counted and written only once the next character is known: before a
		// quote they become 2n+1, so the reader gets n backslashes and a literal quote; elsewhere
		// they stay n.
		line.append( c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\' );
		backslashes = 0;
		line += c;
	}
	line.append( backslashes * 2, L'\\' );
	line += L'"';
}
} // namespace

std::string FindProgram( const std::string& program )
{
	if( program.empty() )
		return "";
	// ".exe" is compared as written; a name of exactly ".exe" is too short to count, so it also
	// gets the suffix.
	const bool hasExtension = program.size() > 4 && program.compare( program.size() - 4, 4, ".exe" ) == 0;
	const std::string name = hasExtension ? program : program + ".exe";
	// A name with either kind of slash is checked as given (plus ".exe") and is not searched for.
	if( program.find_first_of( "/\\" ) != std::string::npos )
		return IsFile( name ) ? name : "";
	const char* path = std::getenv( "PATH" );
	// With no PATH there are no folders to search and the answer is "".
	const std::string folders = path ? path : "";
	size_t start = 0;
	while( start <= folders.size() )
	{
		size_t end = folders.find( ';', start );
		if( end == std::string::npos )
			end = folders.size();
		// Empty entries between semicolons are skipped, not read as the current folder.
		if( end > start )
		{
			const std::string candidate = folders.substr( start, end - start ) + "\\" + name;
			if( IsFile( candidate ) )
				return candidate;
		}
		start = end + 1;
	}
	return "";
}

ChildProcess::~ChildProcess()
{
	Wait();
	CloseMessages();
}

void ChildProcess::CloseMessages()
{
	if( messages_ )
		CloseHandle( messages_ );
	messages_ = nullptr;
}

std::string ChildProcess::Messages()
{
	std::string text;
	if( !messages_ )
		return text;
	LARGE_INTEGER start = {};
	// The handle shares one file pointer with the child's standard error, so reading starts with a
	// seek to the beginning and leaves the pointer at the end, where further writes go.
	SetFilePointerEx( messages_, start, nullptr, FILE_BEGIN );
	char buffer[ 4096 ];
	DWORD got = 0;
	while( ReadFile( messages_, buffer, sizeof( buffer ), &got, nullptr ) && got > 0 )
		text.append( buffer, got );
	return text;
}

bool ChildProcess::Start( const std::vector< std::string >& arguments, Pipe pipe, std::string* error )
{
	if( process_ || arguments.empty() )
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
	HANDLE readEnd = nullptr;
	HANDLE writeEnd = nullptr;
	SECURITY_ATTRIBUTES inherit = { sizeof( SECURITY_ATTRIBUTES ), nullptr, TRUE };
	if( pipe != Pipe::kNone && !CreatePipe( &readEnd, &writeEnd, &inherit, 0 ) )
	{
		*error = "no pipe";
		return false;
	}
	HANDLE childEnd = pipe == Pipe::kToChild ? readEnd : writeEnd;
	HANDLE ourEnd = pipe == Pipe::kToChild ? writeEnd : readEnd;
	// Both ends are created inheritable so the child can receive its end; ours is then excluded,
	// or a child holding the write end of its own input would never see that input end.
	if( pipe != Pipe::kNone )
		SetHandleInformation( ourEnd, HANDLE_FLAG_INHERIT, 0 );

	// An earlier messages file is closed first, which deletes it, so Messages quotes only this
	// run.
	CloseMessages();
	if( collect_ && pipe != Pipe::kFromChildAll )
	{
		// Deleted by the system when the last handle closes, however this process ends.
		wchar_t folder[ MAX_PATH + 1 ] = {};
		wchar_t name[ MAX_PATH + 1 ] = {};
		if( GetTempPathW( MAX_PATH, folder ) && GetTempFileNameW( folder, L"ffh", 0, name ) )
		{
			// The handle is created inheritable so it can serve as the child's standard error;
			// CREATE_ALWAYS reopens the empty file that GetTempFileNameW has just created.
			HANDLE file = CreateFileW( name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
				CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr );
			messages_ = file != INVALID_HANDLE_VALUE ? file : nullptr;
		}
	}
	STARTUPINFOW startup = {};
	startup.cb = sizeof( startup );
	// STARTF_USESTDHANDLES sets all three handles, so those not redirected are passed on from our
	// own standard handles.
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = pipe == Pipe::kToChild ? childEnd : GetStdHandle( STD_INPUT_HANDLE );
	startup.hStdOutput = pipe == Pipe::kFromChild || pipe == Pipe::kFromChildAll ? childEnd : GetStdHandle( STD_OUTPUT_HANDLE );
	// Standard error goes into the pipe for kFromChildAll, otherwise into the messages file when
	// one was made, otherwise to ours.
	startup.hStdError = pipe == Pipe::kFromChildAll ? childEnd : messages_ ? messages_ : GetStdHandle( STD_ERROR_HANDLE );
	std::wstring line;
	for( const std::string& argument : arguments )
	{
		if( !line.empty() )
			line += L' ';
		// Each argument, the program name included, is quoted, because CreateProcessW passes a
		// single line that the child splits itself.
		AppendQuoted( line, Wide( argument ) );
	}
	PROCESS_INFORMATION information = {};
	const std::wstring application = Wide( program );
	const BOOL started =
		CreateProcessW( application.c_str(), &line[ 0 ], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &information );
	// The child's end is closed here whether or not the start worked; our copy would hold the pipe
	// open after the child exits.
	if( pipe != Pipe::kNone )
		CloseHandle( childEnd );
	if( !started )
	{
		if( pipe != Pipe::kNone )
			CloseHandle( ourEnd );
		*error = "cannot start " + program + " (error " + std::to_string( GetLastError() ) + ")";
		return false;
	}
	// Only the process handle is kept for Wait; the thread handle is closed at once.
	CloseHandle( information.hThread );
	process_ = information.hProcess;
	pipe_ = pipe != Pipe::kNone ? ourEnd : nullptr;
	exitCode_ = -1;
	return true;
}

bool ChildProcess::Write( const void* data, size_t size )
{
	const char* bytes = static_cast< const char* >( data );
	while( size > 0 && pipe_ )
	{
		DWORD written = 0;
		// WriteFile takes a DWORD count, so a large buffer goes out in chunks of at most
		// 0x10000000 bytes.
		const DWORD chunk = DWORD( size > 0x10000000u ? 0x10000000u : size );
		if( !WriteFile( pipe_, bytes, chunk, &written, nullptr ) || written == 0 )
			return false;
		bytes += written;
		size -= written;
	}
	return size == 0;
}

bool ChildProcess::Read( void* data, size_t size )
{
	char* bytes = static_cast< char* >( data );
	while( size > 0 && pipe_ )
	{
		DWORD got = 0;
		const DWORD chunk = DWORD( size > 0x10000000u ? 0x10000000u : size );
		// Once the child has closed its output, ReadFile fails or reads nothing, and either
		// answers false before `size` is reached.
		if( !ReadFile( pipe_, bytes, chunk, &got, nullptr ) || got == 0 )
			return false;
		bytes += got;
		size -= got;
	}
	return size == 0;
}

std::string ChildProcess::ReadAll()
{
	std::string text;
	char buffer[ 4096 ];
	DWORD got = 0;
	// The text ends at the first failed or empty read, as when the child closes its output.
	while( pipe_ && ReadFile( pipe_, buffer, sizeof( buffer ), &got, nullptr ) && got > 0 )
		text.append( buffer, got );
	return text;
}

void ChildProcess::ClosePipe()
{
	if( pipe_ )
		CloseHandle( pipe_ );
	pipe_ = nullptr;
}

void ChildProcess::Stop()
{
	if( process_ )
		TerminateProcess( process_, 1 );
	Wait();
}

int ChildProcess::Wait()
{
	ClosePipe();
	// After Wait, or without Start, the kept code is answered, -1 before any run.
	if( !process_ )
		return exitCode_;
	// Waits with no time limit; ClosePipe above lets a child reading its input see the end first.
	WaitForSingleObject( process_, INFINITE );
	DWORD code = 0;
	// The DWORD exit code is cast to int, so very large codes come back negative.
	exitCode_ = GetExitCodeProcess( process_, &code ) ? int( code ) : -1;
	CloseHandle( process_ );
	process_ = nullptr;
	return exitCode_;
}
} // namespace tools
