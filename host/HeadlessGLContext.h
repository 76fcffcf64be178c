// An OpenGL 4.1 core context without a visible window, as a host would own one. On Linux it
// is an EGL context on Mesa's surfaceless platform (no display, no default framebuffer); on
// Windows a WGL context on a hidden window. Either way drawing goes into framebuffer
// objects, as in a real host.
#pragma once

#include <string>

namespace host
{
class HeadlessGLContext
{
public:
	HeadlessGLContext() = default;
	~HeadlessGLContext();
	HeadlessGLContext( const HeadlessGLContext& ) = delete;
	HeadlessGLContext& operator=( const HeadlessGLContext& ) = delete;

	// Creates the context and makes it current; loads the host's own GL entry points.
	// Answers false with a readable reason in *error.
	bool Create( std::string* error, int major = 4, int minor = 1 );
	bool MakeCurrent();
	void ReleaseCurrent();
	void Destroy();
	bool IsValid() const { return context_ != nullptr; }
	// The native context handle (EGLContext / HGLRC), the key a plugin sees.
	void* NativeHandle() const { return context_; }

private:
	// The end of Create on both platforms: current, entry points loaded, or destroyed.
	bool MakeCurrentAndLoad( const char* makeCurrentCall, std::string* error );
	// "<call> failed", with the platform's own error code where it keeps one.
	static std::string PlatformFailure( const char* call );

	void* display_ = nullptr;
	void* context_ = nullptr;
	void* window_ = nullptr; // Windows: the hidden window; Linux: unused
	void* deviceContext_ = nullptr;
};
} // namespace host
