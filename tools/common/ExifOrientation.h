// The orientation a camera records in a JPEG's Exif block (APP1): the picture is stored as
// the sensor saw it and the tag says how to turn it upright, as a viewer shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools
{
// 1 (upright, also when there is no tag or the block is damaged) to 8, the Exif values:
// 2 mirrored, 3 half a turn, 4 flipped, 5 transposed, 6 a quarter turn clockwise to be
// upright, 7 transversed, 8 a quarter turn anticlockwise. `data` is the file's start.
int ReadExifOrientation( const uint8_t* data, size_t size );

// RGBA8 rows top-down turned upright; width and height are swapped for 5 to 8.
void OrientUpright( int orientation, std::vector< uint8_t >* pixels, int* width, int* height );
} // namespace tools
