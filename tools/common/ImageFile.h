// Pictures read from files for the host's input: PNG and JPEG (and what else stb_image
// reads), turned into what an FFGL host hands a plugin — premultiplied RGBA8, rows
// bottom-up. A picture without alpha is opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
struct Picture
{
	int width = 0;
	int height = 0;
	std::vector< uint8_t > pixels; // premultiplied RGBA8, width x height, rows bottom-up
};

// Answers false with a reason in *error for a missing, unreadable or oversized file.
bool LoadPicture( const std::string& path, Picture* picture, std::string* error );

// Straight-alpha RGBA8 rows top-down (as files and ffmpeg store them) into `picture`'s
// premultiplied rows bottom-up, rounded to nearest.
void PremultiplyTopDown( const uint8_t* straight, int width, int height, Picture* picture );

// The largest side a picture may have, as the host's textures allow.
const int kLargestPictureSide = 16384;
} // namespace host
