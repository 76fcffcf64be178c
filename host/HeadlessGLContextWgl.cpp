// The Windows context: WGL on a hidden window of our own. A window is needed only to
// obtain a device context with an OpenGL pixel format; the host draws into framebuffer
// objects as on Linux and never shows it.
#include "host/HeadlessGLContext.h"

#include <GL/glew.h>
#include <GL/wglew.h>
#include <windows.h>

namespace host
{
namespace
{
const wchar_t kWindowClassName[] = L"OrvHeadlessGLContext";

// One window class for every context of the process, registered on first use.
bool RegisterWindowClass( HINSTANCE instance )
{
	WNDCLASSEXW windowClass = {};
	windowClass.cbSize = sizeof( windowClass );
	windowClass.style = CS_OWNDC;
	windowClass.lpfnWndProc = DefWindowProcW;
	windowClass.hInstance = instance;
	windowClass.lpszClassName = kWindowClassName;
	if( RegisterClassExW( &windowClass ) )
		return true;
	return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string WithLastError( const char* what )
{
	return std::string( what ) + " (error " + std::to_string( GetLastError() ) + ")";
}

} // namespace

std::string HeadlessGLContext::PlatformFailure( const char* call )
{
	return WithLastError( ( std::string( call ) + " failed" ).c_str() );
}

bool HeadlessGLContext::Create( std::string* error, int major, int minor )
{
	Destroy();
	HINSTANCE instance = GetModuleHandleW( nullptr );
	if( !RegisterWindowClass( instance ) )
	{
		if( error )
			*error = WithLastError( "RegisterClassEx failed" );
		return false;
	}
	HWND window = CreateWindowExW( 0, kWindowClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
		0, 0, 16, 16, nullptr, nullptr, instance, nullptr );
	if( !window )
	{
		if( error )
			*error = WithLastError( "CreateWindowEx failed (is there a display?)" );
		return false;
	}
	window_ = window;
	HDC deviceContext = GetDC( window );
	if( !deviceContext )
	{
		if( error )
			*error = WithLastError( "GetDC failed" );
		Destroy();
		return false;
	}
	deviceContext_ = deviceContext;

	PIXELFORMATDESCRIPTOR pixelFormat = {};
	pixelFormat.nSize = sizeof( pixelFormat );
	pixelFormat.nVersion = 1;
	pixelFormat.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
	pixelFormat.iPixelType = PFD_TYPE_RGBA;
	pixelFormat.cColorBits = 32;
	pixelFormat.cAlphaBits = 8;
	pixelFormat.cDepthBits = 24;
	pixelFormat.cStencilBits = 8;
	pixelFormat.iLayerType = PFD_MAIN_PLANE;
	const int format = ChoosePixelFormat( deviceContext, &pixelFormat );
	if( format == 0 || !SetPixelFormat( deviceContext, format, &pixelFormat ) )
	{
		if( error )
			*error = WithLastError( "no OpenGL pixel format for the hidden window" );
		Destroy();
		return false;
	}

	// wglCreateContextAttribsARB is an extension entry point: it can only be looked up
	// while some context is current, so a legacy context is made for the look-up alone.
	HGLRC legacy = wglCreateContext( deviceContext );
	if( !legacy || !wglMakeCurrent( deviceContext, legacy ) )
	{
		if( error )
			*error = WithLastError( "cannot create the legacy WGL context" );
		if( legacy )
			wglDeleteContext( legacy );
		Destroy();
		return false;
	}
	auto createContextAttribs = reinterpret_cast< PFNWGLCREATECONTEXTATTRIBSARBPROC >(
		reinterpret_cast< void* >( wglGetProcAddress( "wglCreateContextAttribsARB" ) ) );
	wglMakeCurrent( nullptr, nullptr );
	wglDeleteContext( legacy );
	if( !createContextAttribs )
	{
		if( error )
			*error = "wglCreateContextAttribsARB is not available";
		Destroy();
		return false;
	}

	const int attributes[] = {
		WGL_CONTEXT_MAJOR_VERSION_ARB, major,
		WGL_CONTEXT_MINOR_VERSION_ARB, minor,
		WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
		0
	};
	HGLRC context = createContextAttribs( deviceContext, nullptr, attributes );
	if( !context )
	{
		if( error )
			*error = WithLastError( "wglCreateContextAttribsARB failed for an OpenGL core context" );
		Destroy();
		return false;
	}
	context_ = context;
	return MakeCurrentAndLoad( "wglMakeCurrent", error );
}

bool HeadlessGLContext::MakeCurrent()
{
	if( !context_ )
		return false;
	return wglMakeCurrent( static_cast< HDC >( deviceContext_ ), static_cast< HGLRC >( context_ ) ) == TRUE;
}

void HeadlessGLContext::ReleaseCurrent()
{
	if( context_ && wglGetCurrentContext() == static_cast< HGLRC >( context_ ) )
		wglMakeCurrent( nullptr, nullptr );
}

void HeadlessGLContext::Destroy()
{
	if( context_ )
	{
		ReleaseCurrent();
		wglDeleteContext( static_cast< HGLRC >( context_ ) );
		context_ = nullptr;
	}
	if( deviceContext_ )
	{
		ReleaseDC( static_cast< HWND >( window_ ), static_cast< HDC >( deviceContext_ ) );
		deviceContext_ = nullptr;
	}
	if( window_ )
	{
		DestroyWindow( static_cast< HWND >( window_ ) );
		window_ = nullptr;
	}
	// The window class stays registered for the next context of the process.
}
} // namespace host
