// The parts of the platform layer that are the same on every system.
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform
{
namespace
{
bool RequiredEntryPointsPresent()
{
	return glCreateProgram && glCreateShader && glShaderSource && glCompileShader && glLinkProgram &&
	       glGetUniformLocation && glUniform1f && glUniform1i && glUniform2f && glGenFramebuffers &&
	       glBindFramebuffer && glFramebufferTexture2D && glCheckFramebufferStatus && glGenVertexArrays &&
	       glBindVertexArray && glGenBuffers && glBindBuffer && glBufferData && glVertexAttribPointer &&
	       glEnableVertexAttribArray && glActiveTexture && glDeleteProgram && glIsProgram &&
	       glDeleteFramebuffers && glGetProgramiv && glGetShaderiv &&
	       // The kit's guard of the host's state: indexed blending and masks, samplers.
	       glIsEnabledi && glEnablei && glDisablei && glGetIntegeri_v && glGetBooleani_v && glColorMaski &&
	       glBlendFuncSeparatei && glBlendEquationSeparatei && glSampleMaski && glBindSampler;
}
} // namespace

bool LoadGLEntryPoints()
{
	static bool loaded = false;
	static std::once_flag once;
	std::call_once( once, [] {
		glewExperimental = GL_TRUE;
		const GLenum status = glewInit();
#ifdef _WIN32
		const bool initialised = status == GLEW_OK;
#else
		// Debian's GLEW is built for GLX: under an EGL context it loads every GL entry point
		// and then answers GLEW_ERROR_NO_GLX_DISPLAY because it finds no X display. That is
		// "loaded" for us; what matters is that the entry points we call exist.
		const bool initialised = status == GLEW_OK || status == GLEW_ERROR_NO_GLX_DISPLAY;
#endif
		loaded = initialised && RequiredEntryPointsPresent();
		// glewInit may leave an error behind (it asks for extensions the old way).
		if( loaded )
		{
			for( int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i )
			{
			}
		}
	} );
	return loaded;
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

void WriteStandardOutputLine( const char* text )
{
	std::fputs( text, stdout );
	std::fputc( '\n', stdout );
	std::fflush( stdout );
}
} // namespace platform
