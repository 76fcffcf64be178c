// A small bitmap font of our own for labels drawn into pictures (ffhost's contact sheets):
// 5 x 7 glyphs on a 6-pixel advance for printable ASCII; anything else is drawn as "?".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{
const int kGlyphWidth = 5;
const int kGlyphHeight = 7;
const int kGlyphAdvance = 6;

// Pixels of `text` at `scale` (each glyph pixel a scale x scale square).
int TextWidth( const std::string& text, int scale );

// Draws `text` into RGBA8 `pixels` (width x height, rows top-down) with its top-left corner
// at (x, y); what falls outside the picture is clipped.
void DrawText( std::vector< uint8_t >& pixels, int width, int height, int x, int y, const std::string& text, int scale,
	const uint8_t colour[ 4 ] );
} // namespace tools
