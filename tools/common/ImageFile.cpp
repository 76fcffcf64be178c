#include "tools/common/ImageFile.h"

#include <cstdio>

// Static: the tests carry their own copy of stb_image, and two copies must not clash.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined( __GNUC__ )
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined( __GNUC__ )
#pragma GCC diagnostic pop
#endif

namespace host
{
void PremultiplyTopDown( const uint8_t* straight, int width, int height, Picture* picture )
{
	picture->width = width;
	picture->height = height;
	const size_t rowBytes = size_t( width ) * 4;
	picture->pixels.resize( rowBytes * size_t( height ) );
	for( int y = 0; y < height; ++y )
	{
		const uint8_t* source = straight + size_t( height - 1 - y ) * rowBytes;
		uint8_t* target = picture->pixels.data() + size_t( y ) * rowBytes;
		for( size_t i = 0; i < rowBytes; i += 4 )
		{
			const unsigned alpha = source[ i + 3 ];
			for( size_t c = 0; c < 3; ++c )
				target[ i + c ] = uint8_t( ( unsigned( source[ i + c ] ) * alpha + 127u ) / 255u );
			target[ i + 3 ] = uint8_t( alpha );
		}
	}
}

bool LoadPicture( const std::string& path, Picture* picture, std::string* error )
{
	FILE* file = std::fopen( path.c_str(), "rb" );
	if( !file )
	{
		*error = "cannot open " + path;
		return false;
	}
	int width = 0;
	int height = 0;
	int channels = 0;
	// The size first: a header that claims a huge picture is refused before any memory.
	if( !stbi_info_from_file( file, &width, &height, &channels ) )
	{
		std::fclose( file );
		*error = path + " is not a picture this tool reads (PNG or JPEG)";
		return false;
	}
	if( width < 1 || height < 1 || width > kLargestPictureSide || height > kLargestPictureSide )
	{
		std::fclose( file );
		*error = path + " is " + std::to_string( width ) + "x" + std::to_string( height ) + ", beyond the largest side of " +
			std::to_string( kLargestPictureSide );
		return false;
	}
	stbi_uc* straight = stbi_load_from_file( file, &width, &height, &channels, 4 );
	std::fclose( file );
	if( !straight )
	{
		*error = "cannot read " + path + ": " + stbi_failure_reason();
		return false;
	}
	PremultiplyTopDown( straight, width, height, picture );
	stbi_image_free( straight );
	return true;
}
} // namespace host
