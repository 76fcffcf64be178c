// The play window: a GLFW window with an OpenGL 4.1 core context (GLX under X11), the
// host's own GL entry points loaded in it, its keys collected between frames, full screen
// on and off, and its picture read back for screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;
struct GLFWmonitor;

namespace ffhost
{
class PlayWindow
{
public:
	PlayWindow() = default;
	~PlayWindow() { Close(); }
	PlayWindow( const PlayWindow& ) = delete;
	PlayWindow& operator=( const PlayWindow& ) = delete;

	// Opens the window with its context current. Answers false with *error; *noDisplay
	// tells a machine without a display (nothing to open a window on) from other failures.
	bool Open( int width, int height, bool fullscreen, const std::string& title, std::string* error, bool* noDisplay );
	void Close();
	GLFWwindow* Handle() const { return window_; }

	bool ShouldClose() const;
	void RequestClose();
	// Handles the window system's events; waits up to `seconds` for one when positive.
	void PollEvents( double seconds );
	// The keys pressed since the last call (GLFW key codes).
	std::vector< int > TakeKeys();
	void SwapBuffers();
	void FramebufferSize( int* width, int* height ) const;
	void ToggleFullscreen();
	bool IsFullscreen() const;

	// The default framebuffer's back buffer as drawn so far: RGBA8, rows bottom-up.
	std::vector< uint8_t > ReadBack( int* width, int* height ) const;

private:
	static void OnKey( GLFWwindow* window, int key, int scancode, int action, int modifiers );

	GLFWwindow* window_ = nullptr;
	bool initialised_ = false;
	std::vector< int > keys_;
	int windowedX_ = 0;
	int windowedY_ = 0;
	int windowedWidth_ = 0;
	int windowedHeight_ = 0;
};
} // namespace ffhost
