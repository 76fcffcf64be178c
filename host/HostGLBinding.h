// Scoped save-and-restore of the few GL bindings the host's own helpers touch, so that
// uploading a picture or reading one back never changes the state a test is about to
// compare before and after a plugin call. Needs a current context and the host's GLEW.
#pragma once

#include <GL/glew.h>

namespace host
{
class ScopedTexture2DBinding
{
public:
	ScopedTexture2DBinding() { glGetIntegerv( GL_TEXTURE_BINDING_2D, &texture_ ); }
	~ScopedTexture2DBinding() { glBindTexture( GL_TEXTURE_2D, GLuint( texture_ ) ); }
	ScopedTexture2DBinding( const ScopedTexture2DBinding& ) = delete;
	ScopedTexture2DBinding& operator=( const ScopedTexture2DBinding& ) = delete;

private:
	GLint texture_ = 0;
};

// Tightly packed rows from client memory.
class ScopedUnpackState
{
public:
	ScopedUnpackState()
	{
		glGetIntegerv( GL_PIXEL_UNPACK_BUFFER_BINDING, &buffer_ );
		glGetIntegerv( GL_UNPACK_ALIGNMENT, &alignment_ );
		glGetIntegerv( GL_UNPACK_ROW_LENGTH, &rowLength_ );
		glBindBuffer( GL_PIXEL_UNPACK_BUFFER, 0 );
		glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
		glPixelStorei( GL_UNPACK_ROW_LENGTH, 0 );
	}
	~ScopedUnpackState()
	{
		glBindBuffer( GL_PIXEL_UNPACK_BUFFER, GLuint( buffer_ ) );
		glPixelStorei( GL_UNPACK_ALIGNMENT, alignment_ );
		glPixelStorei( GL_UNPACK_ROW_LENGTH, rowLength_ );
	}
	ScopedUnpackState( const ScopedUnpackState& ) = delete;
	ScopedUnpackState& operator=( const ScopedUnpackState& ) = delete;

private:
	GLint buffer_ = 0;
	GLint alignment_ = 4;
	GLint rowLength_ = 0;
};

class ScopedPackState
{
public:
	ScopedPackState()
	{
		glGetIntegerv( GL_PIXEL_PACK_BUFFER_BINDING, &buffer_ );
		glGetIntegerv( GL_PACK_ALIGNMENT, &alignment_ );
		glGetIntegerv( GL_PACK_ROW_LENGTH, &rowLength_ );
		glBindBuffer( GL_PIXEL_PACK_BUFFER, 0 );
		glPixelStorei( GL_PACK_ALIGNMENT, 1 );
		glPixelStorei( GL_PACK_ROW_LENGTH, 0 );
	}
	~ScopedPackState()
	{
		glBindBuffer( GL_PIXEL_PACK_BUFFER, GLuint( buffer_ ) );
		glPixelStorei( GL_PACK_ALIGNMENT, alignment_ );
		glPixelStorei( GL_PACK_ROW_LENGTH, rowLength_ );
	}
	ScopedPackState( const ScopedPackState& ) = delete;
	ScopedPackState& operator=( const ScopedPackState& ) = delete;

private:
	GLint buffer_ = 0;
	GLint alignment_ = 4;
	GLint rowLength_ = 0;
};

class ScopedReadFramebufferBinding
{
public:
	ScopedReadFramebufferBinding() { glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &framebuffer_ ); }
	~ScopedReadFramebufferBinding() { glBindFramebuffer( GL_READ_FRAMEBUFFER, GLuint( framebuffer_ ) ); }
	ScopedReadFramebufferBinding( const ScopedReadFramebufferBinding& ) = delete;
	ScopedReadFramebufferBinding& operator=( const ScopedReadFramebufferBinding& ) = delete;

private:
	GLint framebuffer_ = 0;
};
} // namespace host
