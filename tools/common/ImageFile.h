// Pictures read from files for the host's input: PNG and JPEG (and what else stb_image
// reads), turned into what an FFGL host hands a plugin — premultiplied RGBA8, rows
// bottom-up. A picture without alpha is opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools
{
struct Picture
{
	int width = 0;
	int height = 0;
	std::vector< uint8_t > pixels; // premultiplied RGBA8, width x height, rows bottom-up
};

// Answers false with a reason in *error for a missing, unreadable or oversized file. A
// JPEG comes upright, as its Exif orientation says.
bool LoadPicture( const std::string& path, Picture* picture, std::string* error );

// `picture` at width x height: each target pixel the mean of the source pixels it covers
// (made for shrinking; growing repeats pixels).
void ResamplePicture( const Picture& picture, int width, int height, Picture* resampled );

// A decoder's reason as one readable sentence: printable characters only, never empty.
std::string ReadableReason( const std::string& reason );

// Straight-alpha RGBA8 rows top-down (as files and ffmpeg store them) into `picture`'s
// premultiplied rows bottom-up, rounded to nearest.
void PremultiplyTopDown( const uint8_t* straight, int width, int height, Picture* picture );

// The largest side a picture may have, as the host's textures allow.
const int kLargestPictureSide = 16384;
// The most pixels a picture may have to be decoded at all, still or video: checked from its
// header, so a file that claims more costs no memory.
const long long kPictureBudget = 16384LL * 16384LL;
// The budget refused from a header, as every message says it.
std::string OverBudget( const std::string& path, long long width, long long height );
} // namespace tools
