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
bool WritePng( const std::string& path, int width, int height, const uint8_t* pixels, PngAlpha alpha, std::string* error )
{
	if( !pixels || width <= 0 || height <= 0 )
	{
		if( error )
			*error = "WritePng: no pixels";
		return false;
	}
	const size_t rowBytes = size_t( width ) * 4;
	std::vector< uint8_t > topDown( rowBytes * size_t( height ) );
	for( int y = 0; y < height; ++y )
	{
		const uint8_t* source = pixels + size_t( height - 1 - y ) * rowBytes;
		std::copy( source, source + rowBytes, topDown.begin() + std::ptrdiff_t( size_t( y ) * rowBytes ) );
	}
	if( alpha == PngAlpha::Straight )
	{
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
	if( !stbi_write_png( path.c_str(), width, height, 4, topDown.data(), int( rowBytes ) ) )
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
	{
		if( error )
			*error = "WriteOpaquePng: no pixels";
		return false;
	}
	const size_t rowBytes = size_t( width ) * 3;
	std::vector< uint8_t > topDown( rowBytes * size_t( height ) );
	for( int y = 0; y < height; ++y )
	{
		const uint8_t* source = pixels + size_t( height - 1 - y ) * size_t( width ) * 4;
		uint8_t* target = topDown.data() + size_t( y ) * rowBytes;
		for( int x = 0; x < width; ++x )
			std::copy( source + size_t( x ) * 4, source + size_t( x ) * 4 + 3, target + size_t( x ) * 3 );
	}
	const int level = stbi_write_png_compression_level;
	stbi_write_png_compression_level = 9;
	const int written = stbi_write_png( path.c_str(), width, height, 3, topDown.data(), int( rowBytes ) );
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
