#include "platform/Platform.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <dlfcn.h>
#include <mutex>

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

bool RequiredEntryPointsPresent()
{
	return glCreateProgram && glCreateShader && glShaderSource && glCompileShader && glLinkProgram &&
	       glGetUniformLocation && glUniform1f && glUniform1i && glUniform2f && glGenFramebuffers &&
	       glBindFramebuffer && glFramebufferTexture2D && glCheckFramebufferStatus && glGenVertexArrays &&
	       glBindVertexArray && glGenBuffers && glBindBuffer && glBufferData && glVertexAttribPointer &&
	       glEnableVertexAttribArray && glActiveTexture && glDeleteProgram && glIsProgram &&
	       glDeleteFramebuffers && glGetProgramiv && glGetShaderiv;
}
} // namespace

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

bool LoadGLEntryPoints()
{
	static bool loaded = false;
	static std::once_flag once;
	std::call_once( once, [] {
		glewExperimental = GL_TRUE;
		GLenum status = glewInit();
		// Debian's GLEW is built for GLX: under an EGL context it loads every GL entry point
		// and then answers GLEW_ERROR_NO_GLX_DISPLAY because it finds no X display. That is
		// "loaded" for us; what matters is that the entry points we call exist.
		loaded = ( status == GLEW_OK || status == GLEW_ERROR_NO_GLX_DISPLAY ) && RequiredEntryPointsPresent();
		// glewInit may leave an error behind (it asks for extensions the old way).
		for( int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i )
		{
		}
	} );
	return loaded;
}

void DebugMessage( const char* text )
{
	if( !text )
		return;
	std::fputs( text, stdout );
	std::fputc( '\n', stdout );
	std::fflush( stdout );
}

bool GetEnvironment( const char* name, std::string* value )
{
	const char* found = std::getenv( name );
	if( !found )
		return false;
	if( value )
		*value = found;
	return true;
}

std::string DocumentsFolder()
{
	std::string home;
	if( !GetEnvironment( "HOME", &home ) || home.empty() )
		return std::string();
	std::string documents;
	if( GetEnvironment( "XDG_DOCUMENTS_DIR", &documents ) && !documents.empty() )
		return documents;
	return home + "/Documents";
}

std::wstring Utf8ToWide( const std::string& text )
{
	std::mbstate_t state{};
	std::wstring out;
	const char* cursor = text.c_str();
	const char* end = cursor + text.size();
	while( cursor < end )
	{
		wchar_t wide = 0;
		size_t used = std::mbrtowc( &wide, cursor, static_cast< size_t >( end - cursor ), &state );
		if( used == 0 || used == static_cast< size_t >( -1 ) || used == static_cast< size_t >( -2 ) )
		{
			// Not decodable in this locale: carry the byte through unchanged.
			out.push_back( static_cast< wchar_t >( static_cast< unsigned char >( *cursor ) ) );
			state = std::mbstate_t{};
			++cursor;
			continue;
		}
		out.push_back( wide );
		cursor += used;
	}
	return out;
}

std::string WideToUtf8( const std::wstring& text )
{
	std::string out;
	for( wchar_t wide : text )
	{
		unsigned long c = static_cast< unsigned long >( wide );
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
} // namespace platform
