/*
 * Turns an RGBA8 picture read back bottom-up into a top-down PNG file using stb_image_write. Both
 * entry points reject a null buffer or a non-positive size through Refuse. Otherwise they flip the
 * rows with TopDown and pass the bytes to stbi_write_png. WritePng can un-premultiply the colour
 * first. WriteOpaquePng drops alpha and raises stb's global compression level for its one call
 * only.
 */
#include "host/PngWriter.h"

#include <algorithm>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined( __GNUC__ )
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image_write.h>
#if defined( __GNUC__ )
#pragma GCC diagnostic pop
#endif

namespace host
{
namespace
{
// Rows bottom-up (as GL reads them) to top-down (as PNG stores them), keeping the first
// `channels` of every RGBA8 pixel.
std::vector< uint8_t > TopDown( const uint8_t* pixels, int width, int height, size_t channels )
{
	const size_t rowBytes = size_t( width ) * channels;
	std::vector< uint8_t > topDown( rowBytes * size_t( height ) );
	for( int y = 0; y < height; ++y )
	{
		// The input stride is always width × 4, whatever `channels` is kept, so output row y reads
		// input row height − 1 − y; with height 3, row 0 comes from row 2.
		const uint8_t* source = pixels + size_t( height - 1 - y ) * size_t( width ) * 4;
		uint8_t* target = topDown.data() + size_t( y ) * rowBytes;
		for( int x = 0; x < width; ++x )
			std::copy( source + size_t( x ) * 4, source + size_t( x ) * 4 + channels, target + size_t( x ) * channels );
	}
	return topDown;
}

// Fills *error with the caller's name and returns false, so a caller can return its result
// directly.
bool Refuse( const char* what, std::string* error )
{
	if( error )
		*error = std::string( what ) + ": no pixels";
	return false;
}
} // namespace

bool WritePng( const std::string& path, int width, int height, const uint8_t* pixels, PngAlpha alpha, std::string* error )
{
	if( !pixels || width <= 0 || height <= 0 )
		return Refuse( "WritePng", error );
	std::vector< uint8_t > topDown = TopDown( pixels, width, height, 4 );
	if( alpha == PngAlpha::Straight )
	{
		// Un-premultiplies each pixel: with a = 128 and a channel of 64, (64 × 255 + 64) / 128 =
		// 128; alpha 0 leaves black.
		for( size_t i = 0; i < topDown.size(); i += 4 )
		{
			const unsigned a = topDown[ i + 3 ];
			for( size_t c = 0; c < 3; ++c )
			{
				// Rounded division; a premultiplied channel above alpha is clamped, not wrapped.
				const unsigned value = a ? ( unsigned( topDown[ i + c ] ) * 255u + a / 2 ) / a : 0u;
				topDown[ i + c ] = uint8_t( std::min( value, 255u ) );
			}
		}
	}
	// The stride is width × 4 bytes per top-down row.
	if( !stbi_write_png( path.c_str(), width, height, 4, topDown.data(), width * 4 ) )
	{
		if( error )
			*error = "WritePng: cannot write " + path;
		return false;
	}
	return true;
}

bool WriteOpaquePng( const std::string& path, int width, int height, const uint8_t* pixels, std::string* error )
{
	if( !pixels || width <= 0 || height <= 0 )
		return Refuse( "WriteOpaquePng", error );
	const std::vector< uint8_t > topDown = TopDown( pixels, width, height, 3 );
	// The level is global to stb, so it is saved and put back after the write; any other write
	// keeps whatever level was set before.
	const int level = stbi_write_png_compression_level;
	stbi_write_png_compression_level = 9;
	const int written = stbi_write_png( path.c_str(), width, height, 3, topDown.data(), width * 3 );
	stbi_write_png_compression_level = level;
	if( !written )
	{
		if( error )
			*error = "WriteOpaquePng: cannot write " + path;
		return false;
	}
	return true;
}
} // namespace host
