/*
 * Implements the platform services on Linux. The current context comes from EGL or GLX functions
 * found once in libraries the process already holds. Text moves between UTF-8 and wide strings
 * through hand-written converters, and files, folders and time go through POSIX calls with the
 * UTF-8 names used as they are.
 */
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <GL/glew.h>

#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>

namespace platform
{
namespace
{
typedef void* ( *GetCurrentContextFn )();

// A plugin cannot know whether its host made its context with EGL or GLX, so both are
// looked up at run time in the libraries the host already loaded; the first one that
// reports a current context wins.
struct ContextQueries
{
	GetCurrentContextFn egl = nullptr;
	GetCurrentContextFn glx = nullptr;
};

// Looks first in every object already loaded (RTLD_DEFAULT), then in each listed library.
// RTLD_NOLOAD only opens a library that is already loaded, never loads one, so closing the handle
// right away only drops the reference this lookup added.
GetCurrentContextFn FindLoaded( const char* const* libraries, const char* symbol )
{
	if( void* direct = dlsym( RTLD_DEFAULT, symbol ) )
		return reinterpret_cast< GetCurrentContextFn >( direct );
	for( const char* const* library = libraries; *library; ++library )
	{
		void* handle = dlopen( *library, RTLD_LAZY | RTLD_NOLOAD );
		if( !handle )
			continue;
		void* found = dlsym( handle, symbol );
		dlclose( handle );
		if( found )
			return reinterpret_cast< GetCurrentContextFn >( found );
	}
	return nullptr;
}

// Both lookups run once per process under call_once. A null entry means that API's library was not
// loaded at the first query, and it is never looked up again.
const ContextQueries& Queries()
{
	static ContextQueries queries;
	static std::once_flag once;
	std::call_once( once, [] {
		static const char* const kEgl[] = { "libEGL.so.1", "libEGL.so", nullptr };
		static const char* const kGlx[] = { "libGLX.so.0", "libGL.so.1", "libGL.so", nullptr };
		queries.egl = FindLoaded( kEgl, "eglGetCurrentContext" );
		queries.glx = FindLoaded( kGlx, "glXGetCurrentContext" );
	} );
	return queries;
}
} // namespace

const char kPathSeparator = '/';

// EGL is asked first; a null answer from it (no current EGL context) falls through to GLX.
void* CurrentGLContext()
{
	const ContextQueries& queries = Queries();
	if( queries.egl )
	{
		if( void* context = queries.egl() )
			return context;
	}
	if( queries.glx )
	{
		if( void* context = queries.glx() )
			return context;
	}
	return nullptr;
}

void DebugMessage( const char* text )
{
	if( !text )
		return;
	WriteStandardOutputLine( text );
}

std::string DocumentsFolder()
{
	std::string home;
	// An unset or empty HOME gives an empty result even when XDG_DOCUMENTS_DIR is set.
	if( !GetEnvironment( "HOME", &home ) || home.empty() )
		return std::string();
	std::string documents;
	if( GetEnvironment( "XDG_DOCUMENTS_DIR", &documents ) && !documents.empty() )
		return documents;
	return home + "/Documents";
}

std::wstring Utf8ToWide( const std::string& text )
{
	// Decoded directly rather than through the C library, whose conversion follows the
	// process locale (plain "C" in most hosts) and would mangle every non-ASCII path.
	std::wstring out;
	size_t i = 0;
	while( i < text.size() )
	{
		const unsigned char lead = static_cast< unsigned char >( text[ i ] );
		// The lead byte decides the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4,
		// anything else 0. Example: 0xC3 0xA9 has length 2 and code (0x03 << 6) | 0x29 = 0xE9.
		int length = lead < 0x80 ? 1 : ( lead >> 5 ) == 0x6 ? 2 : ( lead >> 4 ) == 0xE ? 3 : ( lead >> 3 ) == 0x1E ? 4 : 0;
		unsigned long code = length == 1 ? lead : length == 2 ? ( lead & 0x1Fu ) : length == 3 ? ( lead & 0x0Fu ) : ( lead & 0x07u );
		// A sequence that runs past the end, or a following byte that is not 10xxxxxx, fails the
		// whole sequence; then only the lead byte is consumed.
		bool valid = length > 0 && i + static_cast< size_t >( length ) <= text.size();
		for( int k = 1; valid && k < length; ++k )
		{
			const unsigned char next = static_cast< unsigned char >( text[ i + static_cast< size_t >( k ) ] );
			valid = ( next & 0xC0u ) == 0x80u;
			code = ( code << 6 ) | ( next & 0x3Fu );
		}
		if( !valid )
		{
			// Not UTF-8: carry the byte through as the Latin-1 character of that value.
			out.push_back( static_cast< wchar_t >( lead ) );
			++i;
			continue;
		}
		out.push_back( static_cast< wchar_t >( code ) );
		i += static_cast< size_t >( length );
	}
	return out;
}

std::string WideToUtf8( const std::wstring& text )
{
	std::string out;
	for( wchar_t wide : text )
	{
		unsigned long c = static_cast< unsigned long >( wide );
		// Each value takes the shortest UTF-8 form for its range; for example 0xE9 becomes 0xC3
		// 0xA9.
		if( c < 0x80 )
			out.push_back( static_cast< char >( c ) );
		else if( c < 0x800 )
		{
			out.push_back( static_cast< char >( 0xC0 | ( c >> 6 ) ) );
			out.push_back( static_cast< char >( 0x80 | ( c & 0x3F ) ) );
		}
		else if( c < 0x10000 )
		{
			out.push_back( static_cast< char >( 0xE0 | ( c >> 12 ) ) );
			out.push_back( static_cast< char >( 0x80 | ( ( c >> 6 ) & 0x3F ) ) );
			out.push_back( static_cast< char >( 0x80 | ( c & 0x3F ) ) );
		}
		else
		{
			out.push_back( static_cast< char >( 0xF0 | ( c >> 18 ) ) );
			out.push_back( static_cast< char >( 0x80 | ( ( c >> 12 ) & 0x3F ) ) );
			out.push_back( static_cast< char >( 0x80 | ( ( c >> 6 ) & 0x3F ) ) );
			out.push_back( static_cast< char >( 0x80 | ( c & 0x3F ) ) );
		}
	}
	return out;
}
FileName ToFileName( const std::string& utf8Path )
{
	return utf8Path;
}

bool PathExists( const FileName& name )
{
	struct stat status;
	return !name.empty() && stat( name.c_str(), &status ) == 0;
}

std::FILE* OpenForAppend( const FileName& name )
{
	return name.empty() ? nullptr : std::fopen( name.c_str(), "ab" );
}

bool LocalTime( std::time_t when, std::tm* out )
{
	return out && localtime_r( &when, out ) != nullptr;
}
} // namespace platform
