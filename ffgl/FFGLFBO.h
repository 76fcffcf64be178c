// A render target: one colour texture (linear filtering, clamp to edge) attached to its own
// framebuffer, no depth. Creation is all or nothing; GL names are released explicitly.
#pragma once

#include <GL/glew.h>

namespace ffglex
{
enum class FramebufferStatus
{
	kComplete,
	kAlreadyCreated,
	kNoObject,
	kIncomplete,
};

const char* FramebufferStatusName( GLenum status );

class FFGLFBO
{
public:
	FFGLFBO() = default;
	~FFGLFBO() = default;
	FFGLFBO( const FFGLFBO& ) = delete;
	FFGLFBO& operator=( const FFGLFBO& ) = delete;
	FFGLFBO( FFGLFBO&& other ) noexcept;
	FFGLFBO& operator=( FFGLFBO&& other ) noexcept;

	// Unsigned-byte data for GL_RGBA8, float for every other format. Fails when the object
	// already holds a target or the framebuffer is not complete (then nothing is left).
	bool Create( int width, int height, GLenum internalFormat );
	FramebufferStatus CreateWithStatus( int width, int height, GLenum internalFormat );
	void Release();

	// Binds the framebuffer, sets the viewport to the target and clears it to (0,0,0,0);
	// restores the framebuffers and the viewport afterwards.
	void Clear();

	bool IsValid() const { return framebuffer_ != 0; }
	GLuint GetGLID() const { return framebuffer_; }
	GLuint GetTextureHandle() const { return texture_; }
	int GetWidth() const { return width_; }
	int GetHeight() const { return height_; }
	int GetHardwareWidth() const { return width_; }
	int GetHardwareHeight() const { return height_; }
	GLenum GetInternalFormat() const { return internalFormat_; }

private:
	GLuint framebuffer_ = 0;
	GLuint texture_ = 0;
	int width_ = 0;
	int height_ = 0;
	GLenum internalFormat_ = 0;
};
} // namespace ffglex
