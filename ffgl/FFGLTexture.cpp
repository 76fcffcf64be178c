/*
 * Owns one 2D texture name together with its size and format. Create checks the request, allocates
 * a single level and sets sampling under a scoped binding. Release deletes the name only when
 * context_ reports its context current, then zeroes every field.
 */
#include "ffgl/FFGLTexture.h"

#include "ffgl/FFGLScoped.h"

#include <cassert>
#include <utility>

namespace ffglex
{
Texture2D::~Texture2D()
{
	// A live name here would leak in the host's context: every owner releases explicitly.
	assert( texture_ == 0 );
}

Texture2D::Texture2D( Texture2D&& other ) noexcept :
	texture_( std::exchange( other.texture_, 0u ) ),
	context_( std::exchange( other.context_, NameContext() ) ),
	width_( std::exchange( other.width_, 0 ) ),
	height_( std::exchange( other.height_, 0 ) ),
	internalFormat_( std::exchange( other.internalFormat_, 0u ) )
{
}

Texture2D& Texture2D::operator=( Texture2D&& other ) noexcept
{
	if( this != &other )
	{
		Release();
		texture_ = std::exchange( other.texture_, 0u );
		context_ = std::exchange( other.context_, NameContext() );
		width_ = std::exchange( other.width_, 0 );
		height_ = std::exchange( other.height_, 0 );
		internalFormat_ = std::exchange( other.internalFormat_, 0u );
	}
	return *this;
}

bool Texture2D::UploadFormat( GLenum internalFormat, GLenum& format, GLenum& type )
{
	// Integer internal formats need an _INTEGER pixel format, or glTexImage2D rejects the pair
	// even with no data; GL_RGBA16F, for example, maps to GL_RGBA with GL_FLOAT.
	switch( internalFormat )
	{
	case GL_RGBA8:
		format = GL_RGBA;
		type = GL_UNSIGNED_BYTE;
		return true;
	case GL_RGBA16F:
	case GL_RGBA32F:
		format = GL_RGBA;
		type = GL_FLOAT;
		return true;
	case GL_RG8:
		format = GL_RG;
		type = GL_UNSIGNED_BYTE;
		return true;
	case GL_R16F:
	case GL_R32F:
		format = GL_RED;
		type = GL_FLOAT;
		return true;
	case GL_RGBA32I:
		format = GL_RGBA_INTEGER;
		type = GL_INT;
		return true;
	case GL_RGBA32UI:
		format = GL_RGBA_INTEGER;
		type = GL_UNSIGNED_INT;
		return true;
	default:
		return false;
	}
}

bool Texture2D::Create( int width, int height, GLenum internalFormat, TextureSampling sampling )
{
	GLenum format = 0;
	GLenum type = 0;
	// Every check runs before a name is generated, so a refusal leaves the object untouched.
	if( texture_ || width <= 0 || height <= 0 || !UploadFormat( internalFormat, format, type ) )
		return false;

	glGenTextures( 1, &texture_ );
	if( !texture_ )
		return false;
	context_.Remember();
	{
		Scoped2DTextureBinding binding( texture_ );
		glTexImage2D( GL_TEXTURE_2D, 0, static_cast< GLint >( internalFormat ), width, height, 0, format, type, nullptr );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast< GLint >( sampling.filter ) );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast< GLint >( sampling.filter ) );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast< GLint >( sampling.wrap ) );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast< GLint >( sampling.wrap ) );
		// With only level 0 allocated, a max level of 0 keeps the texture complete whatever filter
		// the caller chose.
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0 );
	}
	// Size and format are stored only once the texture exists.
	width_ = width;
	height_ = height;
	internalFormat_ = internalFormat;
	return true;
}

void Texture2D::Release()
{
	if( texture_ && context_.IsCurrent() )
		glDeleteTextures( 1, &texture_ );
	texture_ = 0;
	context_.Forget();
	width_ = 0;
	height_ = 0;
	internalFormat_ = 0;
}
} // namespace ffglex
