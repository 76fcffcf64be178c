/*
 * Owns the render target a test host draws into: one colour texture attached to one framebuffer,
 * plus the format tables InputTexture shares. Create builds both objects and clears them, and Bind
 * and Clear prepare a frame. ReadPixels and ReadPixelsFloat copy the result back through the
 * shared ReadColour helper. Every GL call here needs the creating context current, including those
 * Release makes from the destructor and move assignment.
 */
#include "host/OutputTarget.h"

#include "host/HostGLBinding.h"

#include <GL/glew.h>

#include <utility>

namespace host
{
namespace
{
// Reads width x height RGBA pixels of type T from colour attachment 0; no framebuffer yields an
// empty vector, and the sizes are multiplied as size_t so a large target does not overflow int.
template< typename T >
std::vector< T > ReadColour( unsigned framebuffer, int width, int height, GLenum type )
{
	if( !framebuffer )
		return {};
	std::vector< T > pixels( size_t( width ) * size_t( height ) * 4 );
	ScopedReadFramebufferBinding keepRead;
	ScopedPackState keepPack;
	GLint readBuffer = GL_COLOR_ATTACHMENT0;
	glBindFramebuffer( GL_READ_FRAMEBUFFER, framebuffer );
	// The read buffer belongs to the bound framebuffer, so it is queried after binding and put
	// back after reading, leaving that framebuffer as it was.
	glGetIntegerv( GL_READ_BUFFER, &readBuffer );
	glReadBuffer( GL_COLOR_ATTACHMENT0 );
	glReadPixels( 0, 0, width, height, GL_RGBA, type, pixels.data() );
	glReadBuffer( GLenum( readBuffer ) );
	return pixels;
}
} // namespace

// kRgba8 and any value outside the enum map to GL_RGBA8.
unsigned InternalFormatOf( OutputFormat format )
{
	switch( format )
	{
	case OutputFormat::kRgba16F:
		return GL_RGBA16F;
	case OutputFormat::kRgba32F:
		return GL_RGBA32F;
	case OutputFormat::kRgba8:
		break;
	}
	return GL_RGBA8;
}

const char* OutputFormatName( OutputFormat format )
{
	switch( format )
	{
	case OutputFormat::kRgba16F:
		return "RGBA16F";
	case OutputFormat::kRgba32F:
		return "RGBA32F";
	case OutputFormat::kRgba8:
		break;
	}
	return "RGBA8";
}

OutputTarget::~OutputTarget()
{
	Release();
}

// Members start from their defaults, so the Release inside move assignment deletes nothing.
OutputTarget::OutputTarget( OutputTarget&& other ) noexcept
{
	*this = std::move( other );
}

OutputTarget& OutputTarget::operator=( OutputTarget&& other ) noexcept
{
	if( this != &other )
	{
		Release();
		framebuffer_ = std::exchange( other.framebuffer_, 0u );
		texture_ = std::exchange( other.texture_, 0u );
		width_ = std::exchange( other.width_, 0 );
		height_ = std::exchange( other.height_, 0 );
		format_ = std::exchange( other.format_, OutputFormat::kRgba8 );
	}
	return *this;
}

bool OutputTarget::Create( int width, int height, OutputFormat format, std::string* error )
{
	// Releasing first means a failed Create never leaves earlier objects alive.
	Release();
	if( width <= 0 || height <= 0 )
	{
		if( error )
			*error = "output target: the size must be positive";
		return false;
	}
	ScopedTexture2DBinding keepTexture;
	// Both framebuffer bindings are saved by hand and restored below on the success and failure
	// paths alike.
	GLint drawFramebuffer = 0;
	GLint readFramebuffer = 0;
	glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer );
	glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer );

	glGenTextures( 1, &texture_ );
	glBindTexture( GL_TEXTURE_2D, texture_ );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
	// No data is passed, but the type must still suit the format: float formats take GL_FLOAT.
	const GLenum dataType = format == OutputFormat::kRgba8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
	glTexImage2D( GL_TEXTURE_2D, 0, GLint( InternalFormatOf( format ) ), width, height, 0, GL_RGBA, dataType, nullptr );
	// texture_ and framebuffer_ are written as soon as they are generated, so the Release on
	// failure deletes both.
	glGenFramebuffers( 1, &framebuffer_ );
	glBindFramebuffer( GL_FRAMEBUFFER, framebuffer_ );
	glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0 );
	GLenum status = glCheckFramebufferStatus( GL_FRAMEBUFFER );
	// Stored before the status check so that Release resets them on failure too.
	width_ = width;
	height_ = height;
	format_ = format;
	// Only a complete framebuffer is cleared; clearing an incomplete one raises a GL error.
	if( status == GL_FRAMEBUFFER_COMPLETE )
	{
		// A fresh texture's content is undefined: start from transparent black.
		GLfloat clearColour[ 4 ] = { 0.0f, 0.0f, 0.0f, 0.0f };
		glClearBufferfv( GL_COLOR, 0, clearColour );
	}
	glBindFramebuffer( GL_DRAW_FRAMEBUFFER, GLuint( drawFramebuffer ) );
	glBindFramebuffer( GL_READ_FRAMEBUFFER, GLuint( readFramebuffer ) );
	if( status != GL_FRAMEBUFFER_COMPLETE )
	{
		Release();
		if( error )
			*error = "output target: framebuffer incomplete (status " + std::to_string( status ) + ")";
		return false;
	}
	return true;
}

void OutputTarget::Release()
{
	if( framebuffer_ )
		glDeleteFramebuffers( 1, &framebuffer_ );
	if( texture_ )
		glDeleteTextures( 1, &texture_ );
	framebuffer_ = 0;
	texture_ = 0;
	width_ = height_ = 0;
	format_ = OutputFormat::kRgba8;
}

void OutputTarget::Bind() const
{
	// GL_FRAMEBUFFER binds draw and read together; on an empty target this binds framebuffer 0
	// with a 0 x 0 viewport.
	glBindFramebuffer( GL_FRAMEBUFFER, framebuffer_ );
	glViewport( 0, 0, width_, height_ );
}

void OutputTarget::Clear( float red, float green, float blue, float alpha ) const
{
	Bind();
	GLfloat colour[ 4 ] = { red, green, blue, alpha };
	// Draw buffer 0 is the colour texture once Bind has run.
	glClearBufferfv( GL_COLOR, 0, colour );
}

std::vector< uint8_t > OutputTarget::ReadPixels() const
{
	return ReadColour< uint8_t >( framebuffer_, width_, height_, GL_UNSIGNED_BYTE );
}

std::vector< float > OutputTarget::ReadPixelsFloat() const
{
	return ReadColour< float >( framebuffer_, width_, height_, GL_FLOAT );
}

FFGLViewportStruct OutputTarget::Viewport() const
{
	// Origin 0, 0 and the whole target, the same rectangle Bind sets.
	return FFGLViewportStruct{ 0, 0, FFUInt32( width_ ), FFUInt32( height_ ) };
}
} // namespace host
