/*
 * Finds the Exif orientation tag in a JPEG by walking its marker segments to the APP1 Exif block
 * and then the first TIFF directory, and turns decoded RGBA8 pixels upright by copying each output
 * pixel from the stored position the orientation maps it to. Every malformed or truncated input
 * makes ReadExifOrientation answer 1, so its result can go straight to OrientUpright, which leaves
 * the picture untouched for 1 or any value outside 2 to 8.
 */
#include "tools/common/ExifOrientation.h"

#include <utility>

namespace tools
{
namespace
{
// TIFF data comes in either byte order, "MM" big-endian and "II" little-endian; JPEG segment
// lengths are read big-endian.
unsigned Read16( const uint8_t* at, bool bigEndian )
{
	return bigEndian ? ( unsigned( at[ 0 ] ) << 8 ) | at[ 1 ] : ( unsigned( at[ 1 ] ) << 8 ) | at[ 0 ];
}

uint32_t Read32( const uint8_t* at, bool bigEndian )
{
	return bigEndian ? ( uint32_t( Read16( at, true ) ) << 16 ) | Read16( at + 2, true ) : ( uint32_t( Read16( at + 2, false ) ) << 16 ) | Read16( at, false );
}

// The orientation tag (0x0112) of the first picture's directory in a TIFF block.
int OrientationInTiff( const uint8_t* tiff, size_t size )
{
	// Eight bytes: the byte-order mark, the two-byte magic number and the four-byte offset of the
	// first directory.
	if( size < 8 )
		return 1;
	bool bigEndian = false;
	if( tiff[ 0 ] == 'M' && tiff[ 1 ] == 'M' )
		bigEndian = true;
	else if( !( tiff[ 0 ] == 'I' && tiff[ 1 ] == 'I' ) )
		return 1;
	const uint32_t directory = Read32( tiff + 4, bigEndian );
	// The directory's two-byte entry count must lie inside the block; each 12-byte entry holds
	// tag, type, count and a four-byte value field, and an entry running past the end gives 1.
	if( directory > size - 2 )
		return 1;
	const unsigned entries = Read16( tiff + directory, bigEndian );
	for( unsigned i = 0; i < entries; ++i )
	{
		const size_t entry = size_t( directory ) + 2 + size_t( i ) * 12;
		if( entry + 12 > size )
			return 1;
		if( Read16( tiff + entry, bigEndian ) != 0x0112 )
			continue;
		// A SHORT value sits in the first two bytes of the entry's value field.
		const unsigned value = Read16( tiff + entry + 8, bigEndian );
		// A value outside the eight defined orientations is read as upright.
		return value >= 1 && value <= 8 ? int( value ) : 1;
	}
	return 1;
}
} // namespace

int ReadExifOrientation( const uint8_t* data, size_t size )
{
	if( size < 4 || data[ 0 ] != 0xFF || data[ 1 ] != 0xD8 )
		return 1;
	// Markers until the picture data: APP1 "Exif\0\0" holds the TIFF block.
	size_t at = 2;
	while( at + 4 <= size && data[ at ] == 0xFF )
	{
		const uint8_t marker = data[ at + 1 ];
		// Markers with no length field (start of image, restart markers, TEM) are skipped two
		// bytes at a time.
		if( marker == 0xD8 || ( marker >= 0xD0 && marker <= 0xD7 ) || marker == 0x01 )
		{
			at += 2;
			continue;
		}
		// Start of scan or end of image: the picture data follows, so no Exif block is looked for
		// after it.
		if( marker == 0xDA || marker == 0xD9 )
			break;
		// The length counts its own two bytes but not the marker's: an APP1 of length 16 carries
		// 14 bytes, and the next marker sits 18 bytes on.
		const size_t length = Read16( data + at + 2, true );
		if( length < 2 || at + 2 + length > size )
			break;
		const uint8_t* segment = data + at + 4;
		const size_t segmentSize = length - 2;
		if( marker == 0xE1 && segmentSize >= 6 && segment[ 0 ] == 'E' && segment[ 1 ] == 'x' && segment[ 2 ] == 'i' && segment[ 3 ] == 'f' &&
			segment[ 4 ] == 0 && segment[ 5 ] == 0 )
			return OrientationInTiff( segment + 6, segmentSize - 6 );
		at += 2 + length;
	}
	return 1;
}

void OrientUpright( int orientation, std::vector< uint8_t >* pixels, int* width, int* height )
{
	if( orientation < 2 || orientation > 8 )
		return;
	const int w = *width;
	const int h = *height;
	// For 5 to 8 the sides swap. With orientation 6 and a stored 4 x 3 picture the output is 3 x
	// 4, and its top-left pixel comes from stored (0, 2), the bottom-left, which a quarter turn
	// clockwise brings to the top-left.
	const bool swapped = orientation >= 5;
	const int outWidth = swapped ? h : w;
	const int outHeight = swapped ? w : h;
	std::vector< uint8_t > upright( pixels->size() );
	// For each upright pixel, the stored pixel it shows.
	for( int y = 0; y < outHeight; ++y )
	{
		for( int x = 0; x < outWidth; ++x )
		{
			int sx = x;
			int sy = y;
			switch( orientation )
			{
			case 2: sx = w - 1 - x; break;
			case 3: sx = w - 1 - x; sy = h - 1 - y; break;
			case 4: sy = h - 1 - y; break;
			case 5: sx = y; sy = x; break;
			case 6: sx = y; sy = h - 1 - x; break;
			case 7: sx = w - 1 - y; sy = h - 1 - x; break;
			case 8: sx = w - 1 - y; sy = x; break;
			default: break;
			}
			const uint8_t* from = pixels->data() + ( size_t( sy ) * size_t( w ) + size_t( sx ) ) * 4;
			uint8_t* to = upright.data() + ( size_t( y ) * size_t( outWidth ) + size_t( x ) ) * 4;
			to[ 0 ] = from[ 0 ];
			to[ 1 ] = from[ 1 ];
			to[ 2 ] = from[ 2 ];
			to[ 3 ] = from[ 3 ];
		}
	}
	// The pixel count is unchanged, so the swapped-in buffer has the size the caller's had.
	pixels->swap( upright );
	*width = outWidth;
	*height = outHeight;
}
} // namespace tools
