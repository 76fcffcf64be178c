#include "host/InputTexture.h"

#include "host/HostGLBinding.h"

#include <GL/glew.h>

#include <utility>
#include <vector>

namespace host
{
InputTexture::~InputTexture()
{
	Release();
}

InputTexture::InputTexture( InputTexture&& other ) noexcept
{
	*this = std::move( other );
}

InputTexture& InputTexture::operator=( InputTexture&& other ) noexcept
{
	if( this != &other )
	{
		Release();
		texture_ = std::exchange( other.texture_, 0u );
		width_ = std::exchange( other.width_, 0 );
		height_ = std::exchange( other.height_, 0 );
		allocatedWidth_ = std::exchange( other.allocatedWidth_, 0 );
		allocatedHeight_ = std::exchange( other.allocatedHeight_, 0 );
	}
	return *this;
}

bool InputTexture::Create( int width, int height, int allocatedWidth, int allocatedHeight, std::string* error )
{
	Release();
	if( width <= 0 || height <= 0 || allocatedWidth < width || allocatedHeight < height )
	{
		if( error )
			*error = "input texture: the visible size must be positive and fit in the allocation";
		return false;
	}
	std::vector< uint8_t > fill( size_t( allocatedWidth ) * size_t( allocatedHeight ) * 4 );
	for( size_t i = 0; i < fill.size(); i += 4 )
	{
		for( size_t c = 0; c < 4; ++c )
			fill[ i + c ] = kGarbage[ c ];
	}

	ScopedTexture2DBinding keepTexture;
	ScopedUnpackState keepUnpack;
	while( glGetError() != GL_NO_ERROR )
	{
	}
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA8, allocatedWidth, allocatedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, fill.data() );
	GLenum status = glGetError();
	if( status != GL_NO_ERROR )
	{
		glDeleteTextures( 1, &texture );
		if( error )
			*error = "input texture: glTexImage2D failed with GL error " + std::to_string( status );
		return false;
	}
	texture_ = texture;
	width_ = width;
	height_ = height;
	allocatedWidth_ = allocatedWidth;
	allocatedHeight_ = allocatedHeight;
	return true;
}

void InputTexture::Upload( const uint8_t* pixels )
{
	if( !texture_ || !pixels )
		return;
	ScopedTexture2DBinding keepTexture;
	ScopedUnpackState keepUnpack;
	glBindTexture( GL_TEXTURE_2D, texture_ );
	glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels );
}

void InputTexture::Release()
{
	if( texture_ )
		glDeleteTextures( 1, &texture_ );
	texture_ = 0;
	width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
}

FFGLTextureStruct InputTexture::Description() const
{
	FFGLTextureStruct description = {};
	description.Width = FFUInt32( width_ );
	description.Height = FFUInt32( height_ );
	description.HardwareWidth = FFUInt32( allocatedWidth_ );
	description.HardwareHeight = FFUInt32( allocatedHeight_ );
	description.Handle = texture_;
	return description;
}
} // namespace host
