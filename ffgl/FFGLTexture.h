// A 2D texture owned by one object: colour (normalised, float) or integer formats, one
// level, the filtering and wrapping the caller asks for. Creation is all or nothing; the GL
// name is released explicitly where a context is current, never by the destructor, and
// deleted only in the context that made it.
#pragma once

#include "ffgl/FFGLNameContext.h"

#include <GL/glew.h>

namespace ffglex
{
struct TextureSampling
{
	GLenum filter = GL_LINEAR;
	GLenum wrap = GL_CLAMP_TO_EDGE;
};

class Texture2D
{
public:
	Texture2D() = default;
	~Texture2D();
	Texture2D( const Texture2D& ) = delete;
	Texture2D& operator=( const Texture2D& ) = delete;
	Texture2D( Texture2D&& other ) noexcept;
	// Releases what this object held first.
	Texture2D& operator=( Texture2D&& other ) noexcept;

	// Storage for width x height texels of `internalFormat`, content undefined. Fails (and
	// holds nothing) when the object already holds a texture, a side is not positive or the
	// format is not one we know.
	bool Create( int width, int height, GLenum internalFormat, TextureSampling sampling = TextureSampling() );
	void Release();

	bool IsValid() const { return texture_ != 0; }
	GLuint GetGLID() const { return texture_; }
	int GetWidth() const { return width_; }
	int GetHeight() const { return height_; }
	GLenum GetInternalFormat() const { return internalFormat_; }

	// The pixel format and type glTexImage2D takes for `internalFormat`; false when unknown.
	static bool UploadFormat( GLenum internalFormat, GLenum& format, GLenum& type );

private:
	GLuint texture_ = 0;
	NameContext context_;
	int width_ = 0;
	int height_ = 0;
	GLenum internalFormat_ = 0;
};
} // namespace ffglex
