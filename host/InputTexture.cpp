/*
 * Builds the test host's input pictures. HostilePixels turns an 8-bit premultiplied picture into
 * float pixels laced with out-of-range values. InputTexture owns one GL texture: uploads land in
 * its visible corner, and the rest of the allocation keeps a fill colour. Create must succeed
 * before Upload or UploadFloat do anything, and both write only the visible Width x Height at the
 * origin. Release, the destructor and move assignment all delete the GL texture, so each needs the
 * creating context current.
 */
#include "host/InputTexture.h"

#include "host/HostGLBinding.h"

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace host
{
// Any value outside the listed cases falls through to "ordinary", the same as kOrdinary.
const char* InputContentName( InputContent content )
{
	switch( content )
	{
	case InputContent::kColourAboveAlpha:
		return "colour above alpha";
	case InputContent::kAboveOne:
		return "above 1";
	case InputContent::kNaN:
		return "NaN";
	case InputContent::kPlusInfinity:
		return "+inf";
	case InputContent::kMinusInfinity:
		return "-inf";
	case InputContent::kOrdinary:
		break;
	}
	return "ordinary";
}

void HostilePixels( const std::vector< uint8_t >& picture, int width, InputContent content, std::vector< float >& pixels )
{
	// One float per input byte, so the pixel at byte i lands at float index i.
	pixels.resize( picture.size() );
	const float nan = std::numeric_limits< float >::quiet_NaN();
	const float infinity = std::numeric_limits< float >::infinity();
	// A width of zero or less counts as one pixel a row, so the divisions below never divide by
	// zero.
	const size_t rowLength = width > 0 ? size_t( width ) : 1;
	// i + 3 < size keeps all four reads inside the picture; trailing bytes that make no whole
	// pixel are not converted here.
	for( size_t i = 0; i + 3 < picture.size(); i += 4 )
	{
		float* out = &pixels[ i ];
		for( size_t c = 0; c < 4; ++c )
			out[ c ] = picture[ i + c ] / 255.0f;
		const size_t x = ( i / 4 ) % rowLength;
		const size_t y = ( i / 4 ) / rowLength;
		// Pixel (3, 2) is in block (0, 0), an even sum, so it is changed; pixel (7, 2) is in block
		// (1, 0), odd, so it keeps the picture.
		if( content == InputContent::kOrdinary || ( x / 6 + y / 6 ) % 2 != 0 )
			continue;
		// Neighbouring pixels alternate forms: (0, 0) takes the first form, (1, 0) the second.
		const bool firstForm = ( x + y ) % 2 == 0;
		const float alpha = out[ 3 ];
		switch( content )
		{
		case InputContent::kColourAboveAlpha:
			// Colour 0.4 at alpha 0.5 becomes 0.8 at alpha 0.1; zero alpha gives colour 1 over
			// alpha 0.
			for( size_t c = 0; c < 3; ++c )
				out[ c ] = alpha > 0.0f ? std::fmin( 1.0f, out[ c ] / alpha ) : 1.0f;
			out[ 3 ] = 0.2f * alpha;
			break;
		case InputContent::kAboveOne:
			// First form: colour 0 becomes 1e4 x 0.1 = 1000 at alpha 0.05; second form: colour 1
			// becomes 16.5 at alpha 2.5.
			for( size_t c = 0; c < 3; ++c )
				out[ c ] = firstForm ? 1e4f * ( out[ c ] + 0.1f ) : 16.0f * out[ c ] + 0.5f;
			out[ 3 ] = firstForm ? 0.05f : 2.5f;
			break;
		case InputContent::kNaN:
		case InputContent::kPlusInfinity:
		case InputContent::kMinusInfinity:
		{
			const float value = content == InputContent::kNaN ? nan : ( content == InputContent::kPlusInfinity ? infinity : -infinity );
			// NaN also reaches alpha on first-form pixels, the infinities on second-form ones; the
			// other form changes the colour only.
			const bool everyChannel = firstForm == ( content == InputContent::kNaN );
			for( size_t c = 0; c < 3; ++c )
				out[ c ] = value;
			if( everyChannel )
				out[ 3 ] = value;
			break;
		}
		case InputContent::kOrdinary:
			break;
		}
	}
}

InputTexture::~InputTexture()
{
	Release();
}

// Members start from their defaults, so the Release inside move assignment finds no texture and
// deletes nothing.
InputTexture::InputTexture( InputTexture&& other ) noexcept
{
	*this = std::move( other );
}

InputTexture& InputTexture::operator=( InputTexture&& other ) noexcept
{
	if( this != &other )
	{
		Release();
		// exchange leaves other empty, so its destructor cannot delete the texture now owned here.
		texture_ = std::exchange( other.texture_, 0u );
		width_ = std::exchange( other.width_, 0 );
		height_ = std::exchange( other.height_, 0 );
		allocatedWidth_ = std::exchange( other.allocatedWidth_, 0 );
		allocatedHeight_ = std::exchange( other.allocatedHeight_, 0 );
		format_ = std::exchange( other.format_, OutputFormat::kRgba8 );
	}
	return *this;
}

bool InputTexture::Create( int width, int height, int allocatedWidth, int allocatedHeight, OutputFormat format,
                           std::string* error )
{
	// Releasing first means a failed Create leaves this object empty even if it held a texture
	// before.
	Release();
	if( width <= 0 || height <= 0 || allocatedWidth < width || allocatedHeight < height )
	{
		if( error )
			*error = "input texture: the visible size must be positive and fit in the allocation";
		return false;
	}
	// The whole allocation is filled, not only the visible part, so any read beyond Width x Height
	// returns kGarbage.
	std::vector< uint8_t > fill( size_t( allocatedWidth ) * size_t( allocatedHeight ) * 4 );
	for( size_t i = 0; i < fill.size(); i += 4 )
	{
		for( size_t c = 0; c < 4; ++c )
			fill[ i + c ] = kGarbage[ c ];
	}

	ScopedTexture2DBinding keepTexture;
	ScopedUnpackState keepUnpack;
	// Drains errors left by earlier GL calls so the check after glTexImage2D reports only this
	// allocation.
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
	// GL converts the 8-bit fill into a float format's 0..1.
	glTexImage2D( GL_TEXTURE_2D, 0, GLint( InternalFormatOf( format ) ), allocatedWidth, allocatedHeight, 0, GL_RGBA,
	              GL_UNSIGNED_BYTE, fill.data() );
	GLenum status = glGetError();
	if( status != GL_NO_ERROR )
	{
		// No member has been set yet, so the object stays empty on this path.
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
	format_ = format;
	return true;
}

void InputTexture::Upload( const uint8_t* pixels )
{
	UploadPixels( pixels, GL_UNSIGNED_BYTE );
}

void InputTexture::UploadFloat( const float* pixels )
{
	UploadPixels( pixels, GL_FLOAT );
}

void InputTexture::UploadPixels( const void* pixels, unsigned type )
{
	// Without a texture or data this is a no-op.
	if( !texture_ || !pixels )
		return;
	ScopedTexture2DBinding keepTexture;
	ScopedUnpackState keepUnpack;
	glBindTexture( GL_TEXTURE_2D, texture_ );
	// Only width_ x height_ from the bottom-left origin is written; the rest of the allocation
	// keeps its fill.
	glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GLenum( type ), pixels );
}

void InputTexture::Release()
{
	if( texture_ )
		glDeleteTextures( 1, &texture_ );
	texture_ = 0;
	width_ = height_ = allocatedWidth_ = allocatedHeight_ = 0;
	format_ = OutputFormat::kRgba8;
}

FFGLTextureStruct InputTexture::Description() const
{
	// Fields not set below stay zero from the value-initialisation.
	FFGLTextureStruct description = {};
	description.Width = FFUInt32( width_ );
	description.Height = FFUInt32( height_ );
	description.HardwareWidth = FFUInt32( allocatedWidth_ );
	description.HardwareHeight = FFUInt32( allocatedHeight_ );
	description.Handle = texture_;
	return description;
}
} // namespace host
