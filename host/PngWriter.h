// Saves a read-back picture as a PNG file for people to look at.
#pragma once

#include <cstdint>
#include <string>

namespace host
{
enum class PngAlpha
{
	// PNG stores straight alpha: divide the colour by alpha so viewers show what the
	// host would composite. Lossy where alpha is small.
	Straight,
	// The bytes as read back (premultiplied), for comparing files byte for byte.
	AsStored,
};

// pixels: RGBA8, width x height, rows bottom-up as OpenGL reads them; the file is written
// top-down as PNG expects. Answers false with a reason in *error.
bool WritePng( const std::string& path, int width, int height, const uint8_t* pixels, PngAlpha alpha = PngAlpha::Straight,
	std::string* error = nullptr );
// An opaque picture (alpha ignored) as a PNG of three channels at the strongest compression:
// the smallest file stb writes, for pictures kept in the repository. Same layout as above.
bool WriteOpaquePng( const std::string& path, int width, int height, const uint8_t* pixels, std::string* error = nullptr );
} // namespace host
