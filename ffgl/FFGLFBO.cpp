/*
 * Creates, clears and frees one render target made of a colour texture and a framebuffer.
 * CreateWithStatus makes the texture, then the framebuffer, attaches one to the other and checks
 * completeness; on failure it releases both and reports which stage failed. Only a complete target
 * records its size and format. Moving hands the GL names over and zeroes the source, so one object
 * holds them. The destructor frees nothing, so Release has to be called while the GL context is
 * current.
 */
#include "ffgl/FFGLFBO.h"

#include "ffgl/FFGLScoped.h"
#include "platform/Platform.h"

#include <cstdio>
#include <utility>

namespace ffglex
{
// Maps a glCheckFramebufferStatus result to text for the log; status 0 from a missing framebuffer
// reads "unknown status".
const char* FramebufferStatusName( GLenum status )
{
	switch( status )
	{
	case GL_FRAMEBUFFER_COMPLETE:
		return "complete";
	case GL_FRAMEBUFFER_UNDEFINED:
		return "undefined";
	case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
		return "incomplete attachment";
	case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
		return "missing attachment";
	case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
		return "incomplete draw buffer";
	case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
		return "incomplete read buffer";
	case GL_FRAMEBUFFER_UNSUPPORTED:
		return "unsupported";
	case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
		return "incomplete multisample";
	case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
		return "incomplete layer targets";
	default:
		return "unknown status";
	}
}

// The members start from their defaults and then take the other object's names through move
// assignment.
FFGLFBO::FFGLFBO( FFGLFBO&& other ) noexcept
{
	*this = std::move( other );
}

FFGLFBO& FFGLFBO::operator=( FFGLFBO&& other ) noexcept
{
	// Self-move is skipped; otherwise the exchange would zero this object's own names.
	if( this != &other )
	{
		framebuffer_ = std::exchange( other.framebuffer_, 0u );
		texture_ = std::exchange( other.texture_, 0u );
		width_ = std::exchange( other.width_, 0 );
		height_ = std::exchange( other.height_, 0 );
		internalFormat_ = std::exchange( other.internalFormat_, 0u );
	}
	return *this;
}

bool FFGLFBO::Create( int width, int height, GLenum internalFormat )
{
	return CreateWithStatus( width, height, internalFormat ) == FramebufferStatus::kComplete;
}

FramebufferStatus FFGLFBO::CreateWithStatus( int width, int height, GLenum internalFormat )
{
	// A second Create on a live target is refused, so its names are never overwritten.
	if( framebuffer_ || texture_ )
		return FramebufferStatus::kAlreadyCreated;
	if( width <= 0 || height <= 0 )
		return FramebufferStatus::kNoObject;

	glGenTextures( 1, &texture_ );
	if( !texture_ )
		return FramebufferStatus::kNoObject;
	{
		Scoped2DTextureBinding textureBinding( texture_ );
		// Formats such as GL_RGBA16F get GL_FLOAT data; the null pointer allocates storage without
		// uploading pixels.
		const GLenum dataType = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
		glTexImage2D( GL_TEXTURE_2D, 0, static_cast< GLint >( internalFormat ), width, height, 0, GL_RGBA, dataType, nullptr );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
		// A single mip level keeps the texture complete under linear minification without mipmaps.
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0 );
	}

	glGenFramebuffers( 1, &framebuffer_ );
	// Status stays 0 when no framebuffer name was generated, which fails the check below.
	GLenum status = 0;
	if( framebuffer_ )
	{
		ScopedFBOBinding framebufferBinding( framebuffer_ );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0 );
		status = glCheckFramebufferStatus( GL_FRAMEBUFFER );
	}
	if( status != GL_FRAMEBUFFER_COMPLETE )
	{
		char message[ 128 ];
		std::snprintf( message, sizeof( message ), "Render target %dx%d: framebuffer %s", width, height, FramebufferStatusName( status ) );
		platform::DebugMessage( message );
		// Read before Release zeroes it, to tell an incomplete framebuffer from one never created.
		const bool hadFramebuffer = framebuffer_ != 0;
		Release();
		return hadFramebuffer ? FramebufferStatus::kIncomplete : FramebufferStatus::kNoObject;
	}
	width_ = width;
	height_ = height;
	internalFormat_ = internalFormat;
	return FramebufferStatus::kComplete;
}

void FFGLFBO::Release()
{
	if( framebuffer_ )
		glDeleteFramebuffers( 1, &framebuffer_ );
	if( texture_ )
		glDeleteTextures( 1, &texture_ );
	framebuffer_ = 0;
	texture_ = 0;
	width_ = 0;
	height_ = 0;
	internalFormat_ = 0;
}

void FFGLFBO::Clear()
{
	if( !framebuffer_ )
		return;
	ScopedFBOBinding framebufferBinding( framebuffer_ );
	ScopedViewport viewport( 0, 0, width_, height_ );
	GLfloat previousClear[ 4 ] = {};
	// The caller's clear colour is saved and put back, so clearing to zero leaves it unchanged.
	glGetFloatv( GL_COLOR_CLEAR_VALUE, previousClear );
	glClearColor( 0.0f, 0.0f, 0.0f, 0.0f );
	glClear( GL_COLOR_BUFFER_BIT );
	glClearColor( previousClear[ 0 ], previousClear[ 1 ], previousClear[ 2 ], previousClear[ 3 ] );
}
} // namespace ffglex
