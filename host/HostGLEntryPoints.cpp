#include "host/HostGLEntryPoints.h"

#include <GL/glew.h>

#include <cstdlib>

namespace host
{
bool LoadHostGLEntryPoints( std::string* error )
{
	glewExperimental = GL_TRUE;
	const GLenum status = glewInit();
#ifdef _WIN32
	const bool loaded = status == GLEW_OK;
#else
	// Debian's GLEW is built for GLX: under EGL it loads every entry point and then reports
	// that it found no X display. Treat that as loaded and check what we use.
	const bool loaded = status == GLEW_OK || status == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
	if( !loaded )
	{
		if( error )
			*error = "glewInit failed";
		return false;
	}
	// glewInit asks for the extension string the pre-core way and leaves an error behind.
	while( glGetError() != GL_NO_ERROR )
	{
	}
	if( !glGenFramebuffers || !glCreateProgram || !glGenVertexArrays )
	{
		if( error )
			*error = "GL entry points missing after glewInit";
		return false;
	}
	return true;
}

void SetEnvironment( const char* name, const char* value )
{
#ifdef _WIN32
	_putenv_s( name, value );
#else
	setenv( name, value, 1 );
#endif
}
} // namespace host
