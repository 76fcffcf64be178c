/*
 * Builds the Linux context on Mesa's surfaceless EGL platform: the display is looked up through an
 * extension entry point, desktop OpenGL is bound, and a core context is made with no config and no
 * surface. MakeCurrentAndLoad then finishes Create or tears the context down.
 */
#include "host/HeadlessGLContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace host
{
std::string HeadlessGLContext::PlatformFailure( const char* call )
{
	return std::string( call ) + " failed";
}

bool HeadlessGLContext::Create( std::string* error, int major, int minor )
{
	// Destroy runs first, so calling Create again leaves no earlier context behind.
	Destroy();
	auto getPlatformDisplay = reinterpret_cast< PFNEGLGETPLATFORMDISPLAYEXTPROC >( eglGetProcAddress( "eglGetPlatformDisplayEXT" ) );
	if( !getPlatformDisplay )
	{
		if( error )
			*error = "eglGetPlatformDisplayEXT is not available";
		return false;
	}
	EGLDisplay display = getPlatformDisplay( EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr );
	if( display == EGL_NO_DISPLAY || !eglInitialize( display, nullptr, nullptr ) )
	{
		if( error )
			*error = "cannot initialise the surfaceless EGL display";
		return false;
	}
	// EGL starts with OpenGL ES bound; without this call the context would not be desktop OpenGL.
	if( !eglBindAPI( EGL_OPENGL_API ) )
	{
		if( error )
			*error = "eglBindAPI(EGL_OPENGL_API) failed";
		return false;
	}
	const EGLint attributes[] = {
		EGL_CONTEXT_MAJOR_VERSION, major,
		EGL_CONTEXT_MINOR_VERSION, minor,
		EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
		EGL_NONE
	};
	// With no config and no surfaces, drawing goes only into framebuffer objects.
	EGLContext context = eglCreateContext( display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes );
	if( context == EGL_NO_CONTEXT )
	{
		if( error )
			*error = "eglCreateContext failed for an OpenGL core context";
		return false;
	}
	// The members are set only once the context exists, so the Destroy inside MakeCurrentAndLoad
	// has something to release.
	display_ = display;
	context_ = context;
	return MakeCurrentAndLoad( "eglMakeCurrent", error );
}

bool HeadlessGLContext::MakeCurrent()
{
	if( !context_ )
		return false;
	return eglMakeCurrent( display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_ ) == EGL_TRUE;
}

void HeadlessGLContext::ReleaseCurrent()
{
	if( display_ )
		eglMakeCurrent( display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT );
}

void HeadlessGLContext::Destroy()
{
	if( context_ )
	{
		// A context still current on this thread is released before it is destroyed.
		if( eglGetCurrentContext() == context_ )
			ReleaseCurrent();
		eglDestroyContext( display_, context_ );
		context_ = nullptr;
	}
	// The display is shared process-wide by EGL; it is left initialised on purpose so
	// that other contexts on it stay valid.
	display_ = nullptr;
}
} // namespace host
