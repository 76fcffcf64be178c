/*
 * Wraps one GLFW window and its OpenGL 4.1 core context for the play loop. Open initialises GLFW,
 * sizes and creates the window, makes its context current and loads the host's GL entry points;
 * Close undoes both steps, and runs on every failing path of Open after glfwInit and from the
 * destructor. Key presses reach the static OnKey callback, which finds the object through the
 * window's user pointer and queues them until TakeKeys hands them over. The windowed position and
 * size are kept so full screen can be left again, and ReadBack copies the back buffer for
 * screenshots.
 */
#include "tools/ffhost/PlayWindow.h"

#include "host/HostGLEntryPoints.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>

namespace ffhost
{
namespace
{
// GLFW reports its failures through a callback; the last one is kept for the message.
std::string& LastGlfwError()
{
	// A function-local static, so the error callback and Open share one string without a global of
	// uncertain initialisation order.
	static std::string text;
	return text;
}

void OnGlfwError( int, const char* description )
{
	// A null description is stored as empty, which Open then replaces with its own wording.
	LastGlfwError() = description ? description : "";
}
} // namespace

bool PlayWindow::Open( int width, int height, bool fullscreen, const std::string& title, std::string* error, bool* noDisplay )
{
	*noDisplay = false;
	// Installed before glfwInit so that failures during initialisation are captured as well.
	glfwSetErrorCallback( OnGlfwError );
#if defined( __unix__ ) && !defined( __APPLE__ )
	const char* display = std::getenv( "DISPLAY" );
	const char* wayland = std::getenv( "WAYLAND_DISPLAY" );
	// With neither X11 nor Wayland named in the environment, the call fails before touching GLFW
	// and marks the failure as no display.
	if( ( !display || !*display ) && ( !wayland || !*wayland ) )
	{
		*noDisplay = true;
		*error = "DISPLAY is not set";
		return false;
	}
#endif
	if( !glfwInit() )
	{
		// GLFW fails to start only when it finds no display to talk to.
		*noDisplay = true;
		*error = LastGlfwError().empty() ? std::string( "the window system does not answer" ) : LastGlfwError();
		return false;
	}
	// From here on Close must call glfwTerminate, including on the failures below.
	initialised_ = true;
	// Window creation below fails when no 4.1 core, forward-compatible context can be made; the
	// message then says so.
	glfwWindowHint( GLFW_CONTEXT_VERSION_MAJOR, 4 );
	glfwWindowHint( GLFW_CONTEXT_VERSION_MINOR, 1 );
	glfwWindowHint( GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE );
	glfwWindowHint( GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE );
	// Window pixels are picture pixels: at 1:1 the window shows the output as it is.
	glfwWindowHint( GLFW_SCALE_TO_MONITOR, GLFW_FALSE );
	GLFWmonitor* primary = glfwGetPrimaryMonitor();
	const GLFWvidmode* mode = primary ? glfwGetVideoMode( primary ) : nullptr;
	// A window larger than the screen shrinks, its aspect kept; the picture scales with it.
	if( mode && ( width > mode->width || height > mode->height ) )
	{
		// Example: 3840x2160 on a 1920x1080 screen gives min(0.5, 0.5) x 0.9 = 0.45, a window of
		// 1728x972. The 0.9 keeps the window below the screen's size; max(1, ...) keeps each side
		// at least one pixel.
		const double scale = std::min( double( mode->width ) / width, double( mode->height ) / height ) * 0.9;
		width = std::max( 1, int( width * scale ) );
		height = std::max( 1, int( height * scale ) );
	}
	// The windowed size is recorded before full screen can replace it; ToggleFullscreen returns to
	// it, at position 0,0 when the window opened full screen.
	windowedWidth_ = width;
	windowedHeight_ = height;
	// Full screen is honoured only when the primary monitor's mode is known, and then takes that
	// mode's size.
	GLFWmonitor* monitor = fullscreen && mode ? primary : nullptr;
	if( monitor )
	{
		width = mode->width;
		height = mode->height;
	}
	window_ = glfwCreateWindow( width, height, title.c_str(), monitor, nullptr );
	if( !window_ )
	{
		*error = "no window with an OpenGL 4.1 core context: " + LastGlfwError();
		Close();
		return false;
	}
	glfwMakeContextCurrent( window_ );
	// The plugin's frame time is what the panel shows: no waiting for the screen's refresh.
	glfwSwapInterval( 0 );
	// The user pointer lets the static OnKey reach this object; Close destroys the window, so the
	// callback never outlives the object.
	glfwSetWindowUserPointer( window_, this );
	glfwSetKeyCallback( window_, OnKey );
	// Needs the context made current just above.
	if( !host::LoadHostGLEntryPoints( error ) )
	{
		Close();
		return false;
	}
	return true;
}

void PlayWindow::Close()
{
	// Both window_ and initialised_ are reset, so a second Close, such as the destructor's after
	// an explicit one, does nothing.
	if( window_ )
		glfwDestroyWindow( window_ );
	window_ = nullptr;
	if( initialised_ )
		glfwTerminate();
	initialised_ = false;
}

bool PlayWindow::ShouldClose() const
{
	return glfwWindowShouldClose( window_ ) != 0;
}

void PlayWindow::RequestClose()
{
	glfwSetWindowShouldClose( window_, GLFW_TRUE );
}

void PlayWindow::PollEvents( double seconds )
{
	// A positive wait blocks until an event arrives or the time runs out; zero or less only
	// handles events already queued.
	if( seconds > 0.0 )
		glfwWaitEventsTimeout( seconds );
	else
		glfwPollEvents();
}

std::vector< int > PlayWindow::TakeKeys()
{
	std::vector< int > keys;
	// The swap hands over the queued keys and leaves the queue empty in one step.
	keys.swap( keys_ );
	return keys;
}

void PlayWindow::OnKey( GLFWwindow* window, int key, int, int action, int )
{
	PlayWindow* self = static_cast< PlayWindow* >( glfwGetWindowUserPointer( window ) );
	// Only presses are queued; repeats and releases are dropped, as are the scancode and
	// modifiers.
	if( self && action == GLFW_PRESS )
		self->keys_.push_back( key );
}

void PlayWindow::SwapBuffers()
{
	glfwSwapBuffers( window_ );
}

void PlayWindow::FramebufferSize( int* width, int* height ) const
{
	glfwGetFramebufferSize( window_, width, height );
}

bool PlayWindow::IsFullscreen() const
{
	return glfwGetWindowMonitor( window_ ) != nullptr;
}

void PlayWindow::ToggleFullscreen()
{
	// Leaving full screen restores the position and size saved when it was entered, or at Open.
	if( IsFullscreen() )
	{
		glfwSetWindowMonitor( window_, nullptr, windowedX_, windowedY_, windowedWidth_, windowedHeight_, GLFW_DONT_CARE );
		return;
	}
	GLFWmonitor* monitor = glfwGetPrimaryMonitor();
	const GLFWvidmode* mode = monitor ? glfwGetVideoMode( monitor ) : nullptr;
	// Without a known video mode the call does nothing and the window stays as it is.
	if( !mode )
		return;
	// Position and size are saved before switching, for the way back.
	glfwGetWindowPos( window_, &windowedX_, &windowedY_ );
	glfwGetWindowSize( window_, &windowedWidth_, &windowedHeight_ );
	glfwSetWindowMonitor( window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate );
}

std::vector< uint8_t > PlayWindow::ReadBack( int* width, int* height ) const
{
	// The framebuffer size, not the window size, so the buffer matches the pixels glReadPixels
	// returns.
	FramebufferSize( width, height );
	std::vector< uint8_t > pixels( size_t( *width ) * size_t( *height ) * 4 );
	// The read framebuffer, pack alignment and pack buffer are saved here and restored after the
	// read, so the caller's GL state is left as it was.
	GLint readFramebuffer = 0;
	GLint packAlignment = 4;
	GLint packBuffer = 0;
	glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer );
	glGetIntegerv( GL_PACK_ALIGNMENT, &packAlignment );
	glGetIntegerv( GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer );
	// Framebuffer 0 and no pack buffer make glReadPixels read the window's back buffer into the
	// vector in client memory.
	glBindFramebuffer( GL_READ_FRAMEBUFFER, 0 );
	glBindBuffer( GL_PIXEL_PACK_BUFFER, 0 );
	glReadBuffer( GL_BACK );
	// Alignment 1 packs rows with no padding, matching the buffer sized width x height x 4.
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glReadPixels( 0, 0, *width, *height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() );
	glPixelStorei( GL_PACK_ALIGNMENT, packAlignment );
	glBindBuffer( GL_PIXEL_PACK_BUFFER, GLuint( packBuffer ) );
	glBindFramebuffer( GL_READ_FRAMEBUFFER, GLuint( readFramebuffer ) );
	return pixels;
}
} // namespace ffhost
