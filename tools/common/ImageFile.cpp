/*
 * Reads PNG and JPEG files through stb_image into premultiplied, bottom-up RGBA8 pictures, and
 * shrinks them by box averaging. LoadPicture first keeps up to 64 KiB of the file's head. It then
 * checks the picture's size: from a PNG's own header, then through stbi_info, against
 * kPictureBudget and kLargestPictureSide, all before any pixels are decoded. It then decodes to
 * four channels, turns the picture upright by the Exif orientation found in the head, and hands
 * the result to PremultiplyTopDown. OverBudget and ReadableReason build the error texts that
 * LoadPicture returns.
 */
#include "tools/common/ImageFile.h"

#include "tools/common/ExifOrientation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

namespace tools
{
void PremultiplyTopDown( const uint8_t* straight, int width, int height, Picture* picture )
{
	picture->width = width;
	picture->height = height;
	const size_t rowBytes = size_t( width ) * 4;
	picture->pixels.resize( rowBytes * size_t( height ) );
	for( int y = 0; y < height; ++y )
	{
		// Target row y comes from source row height-1-y, so the top file row lands last. Each
		// colour is rounded to nearest: 200 at alpha 128 gives (25600+127)/255 = 100.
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

std::string OverBudget( const std::string& path, long long width, long long height )
{
	// The sizes print through %.0f of a double, so a PNG header's 32-bit values print whole.
	char text[ 160 ];
	std::snprintf( text, sizeof( text ), " is %.0fx%.0f, %.0f million pixels, above the %.0f million this tool decodes", double( width ), double( height ),
		double( width ) * double( height ) / 1e6, double( kPictureBudget ) / 1e6 );
	return path + text;
}

// Each run of control characters becomes one space, never a leading one. Trailing spaces and dots
// go, so more text can follow: "bad\r\nhuffman." gives "bad huffman".
std::string ReadableReason( const std::string& reason )
{
	std::string readable;
	for( const char c : reason )
	{
		const bool printable = static_cast< unsigned char >( c ) >= 0x20 && c != 0x7F;
		if( printable )
			readable += c;
		else if( !readable.empty() && readable.back() != ' ' )
			readable += ' ';
	}
	while( !readable.empty() && ( readable.back() == ' ' || readable.back() == '.' ) )
		readable.pop_back();
	return readable.empty() ? std::string( "the decoder gives no reason" ) : readable;
}

bool LoadPicture( const std::string& path, Picture* picture, std::string* error )
{
	FILE* file = std::fopen( path.c_str(), "rb" );
	if( !file )
	{
		*error = "cannot open " + path;
		return false;
	}
	// The start of the file: a PNG's size and a JPEG's Exif block are there.
	std::vector< uint8_t > head( 65536 );
	// The vector shrinks to the bytes actually read, and the rewind lets stb read the file from
	// its start.
	head.resize( std::fread( head.data(), 1, head.size(), file ) );
	std::fseek( file, 0, SEEK_SET );
	static const uint8_t kPngSignature[ 8 ] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
	// Width and height sit big-endian at bytes 16 to 23 of a PNG, so 24 bytes are needed to read
	// them.
	if( head.size() >= 24 && std::memcmp( head.data(), kPngSignature, 8 ) == 0 )
	{
		// stb answers only "too large" for a PNG whose size it will not decode; the header
		// says the size.
		auto read32 = [ & ]( size_t at ) {
			return ( static_cast< long long >( head[ at ] ) << 24 ) | ( static_cast< long long >( head[ at + 1 ] ) << 16 ) | ( static_cast< long long >( head[ at + 2 ] ) << 8 ) | head[ at + 3 ];
		};
		const long long width = read32( 16 );
		const long long height = read32( 20 );
		if( width * height > kPictureBudget )
		{
			std::fclose( file );
			*error = OverBudget( path, width, height );
			return false;
		}
	}
	int width = 0;
	int height = 0;
	int channels = 0;
	// The size first: a header that claims a huge picture is refused before any memory.
	if( !stbi_info_from_file( file, &width, &height, &channels ) )
	{
		std::fclose( file );
		*error = path + " is not a picture this tool reads (PNG or JPEG): " + ReadableReason( stbi_failure_reason() ? stbi_failure_reason() : "" );
		return false;
	}
	if( static_cast< long long >( width ) * height > kPictureBudget )
	{
		std::fclose( file );
		*error = OverBudget( path, width, height );
		return false;
	}
	// A zero side is refused here, before decoding, as is a side too large for the host's
	// textures.
	if( width < 1 || height < 1 || width > kLargestPictureSide || height > kLargestPictureSide )
	{
		std::fclose( file );
		*error = path + " is " + std::to_string( width ) + "x" + std::to_string( height ) + ", beyond the largest side of " +
			std::to_string( kLargestPictureSide );
		return false;
	}
	// Asking for 4 channels makes grey and RGB files come back with opaque alpha, whatever count
	// `channels` reports.
	stbi_uc* decoded = stbi_load_from_file( file, &width, &height, &channels, 4 );
	std::fclose( file );
	if( !decoded )
	{
		*error = "cannot read " + path + ": " + ReadableReason( stbi_failure_reason() ? stbi_failure_reason() : "" );
		return false;
	}
	const int orientation = ReadExifOrientation( head.data(), head.size() );
	// An orientation of 1 is already upright and is premultiplied straight from stb's buffer.
	if( orientation == 1 )
		PremultiplyTopDown( decoded, width, height, picture );
	else
	{
		// A copy that OrientUpright can rotate in place; it may swap width and height. The buffer
		// is freed early and set to null, so the free after the branch does not free it twice.
		std::vector< uint8_t > straight( decoded, decoded + size_t( width ) * size_t( height ) * 4 );
		stbi_image_free( decoded );
		decoded = nullptr;
		OrientUpright( orientation, &straight, &width, &height );
		PremultiplyTopDown( straight.data(), width, height, picture );
	}
	stbi_image_free( decoded );
	return true;
}

void ResamplePicture( const Picture& picture, int width, int height, Picture* resampled )
{
	resampled->width = width;
	resampled->height = height;
	resampled->pixels.assign( size_t( width ) * size_t( height ) * 4, 0 );
	// Premultiplied colour averages without dark fringes at alpha's edges.
	for( int y = 0; y < height; ++y )
	{
		// Each target pixel averages source rows [y0, y1) and columns [x0, x1), at least one of
		// each. Shrinking 10 columns to 4 gives spans 0-2, 2-5, 5-7 and 7-10; growing 2 to 4 gives
		// spans 0-1, 0-1, 1-2 and 1-2, so each pixel repeats.
		const int y0 = int( ( long long )( y ) * picture.height / height );
		const int y1 = std::max( y0 + 1, int( ( long long )( y + 1 ) * picture.height / height ) );
		for( int x = 0; x < width; ++x )
		{
			const int x0 = int( ( long long )( x ) * picture.width / width );
			const int x1 = std::max( x0 + 1, int( ( long long )( x + 1 ) * picture.width / width ) );
			unsigned long long sum[ 4 ] = { 0, 0, 0, 0 };
			for( int sy = y0; sy < y1; ++sy )
			{
				const uint8_t* row = picture.pixels.data() + ( size_t( sy ) * size_t( picture.width ) + size_t( x0 ) ) * 4;
				for( int sx = 0; sx < x1 - x0; ++sx )
					for( int c = 0; c < 4; ++c )
						sum[ c ] += row[ size_t( sx ) * 4 + size_t( c ) ];
			}
			const unsigned long long count = static_cast< unsigned long long >( x1 - x0 ) * static_cast< unsigned long long >( y1 - y0 );
			uint8_t* target = resampled->pixels.data() + ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4;
			for( int c = 0; c < 4; ++c )
				target[ c ] = uint8_t( ( sum[ c ] + count / 2 ) / count );
		}
	}
}
} // namespace tools
