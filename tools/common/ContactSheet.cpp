/*
 * Builds a contact sheet in memory. SheetLayout::For sizes the cells, margins and strips from the
 * pictures' shape. The constructor fills a top-down RGBA8 canvas with the background and draws the
 * title. Each Place box-filters one bottom-up picture into its cell and draws its label under it,
 * and Write flips the canvas to bottom-up rows and saves it as an opaque PNG. Place calls may come
 * in any order, a later one over the same cell overwrites it, and all of them share the layout
 * fixed at construction.
 */
#include "tools/common/ContactSheet.h"

#include "tools/common/BitmapFont.h"
#include "tools/common/FrameOutput.h"
#include "host/PngWriter.h"

#include <algorithm>

namespace tools
{
namespace
{
// Each alpha is 255, so every colour drawn from these is opaque.
const uint8_t kBackground[ 4 ] = { 28, 28, 32, 255 };
const uint8_t kLabelColour[ 4 ] = { 225, 225, 225, 255 };
const uint8_t kTitleColour[ 4 ] = { 255, 255, 255, 255 };

// As much of `text` as fits in `pixels` at `scale`, with ".." when it is cut.
std::string Fitted( const std::string& text, int pixels, int scale )
{
	// Glyphs that fit, one advance each at this scale; the +1 lets a width one pixel short of n
	// advances still take n glyphs. If 10 fit, a 14-character label keeps its first 8 characters
	// plus "..", and with 2 or fewer fitting the text is cut with no dots.
	const int fits = std::max( 0, ( pixels + 1 ) / ( kGlyphAdvance * scale ) );
	if( int( text.size() ) <= fits )
		return text;
	return fits > 2 ? text.substr( 0, size_t( fits - 2 ) ) + ".." : text.substr( 0, size_t( fits ) );
}
} // namespace

// For 1920 x 1080 pictures and a largest cell of 320, the cell is 320 x 180 (1080 * 320 / 1920,
// rounded), that width gets font scale 2 and margin 12, and three columns make the sheet 12 + 3 *
// 332 = 1008 pixels wide. Counts and sides are kept at 1 or more, so zero or negative arguments
// still give a drawable sheet.
SheetLayout SheetLayout::For( int columns, int rows, int pictureWidth, int pictureHeight, int largestCellWidth )
{
	SheetLayout layout;
	layout.columns = std::max( 1, columns );
	layout.rows = std::max( 1, rows );
	layout.cellWidth = std::max( 1, std::min( pictureWidth, largestCellWidth ) );
	layout.cellHeight = std::max( 1, int( double( pictureHeight ) * layout.cellWidth / std::max( 1, pictureWidth ) + 0.5 ) );
	layout.fontScale = layout.cellWidth >= 240 ? 2 : 1;
	layout.margin = 4 * layout.fontScale + 4;
	layout.labelHeight = kGlyphHeight * layout.fontScale + layout.margin;
	layout.titleHeight = layout.labelHeight;
	layout.width = layout.margin + layout.columns * ( layout.cellWidth + layout.margin );
	layout.height = layout.titleHeight + layout.rows * ( layout.cellHeight + layout.labelHeight ) + layout.margin;
	return layout;
}

// Columns start after the left margin and are one cell plus one margin apart; rows start under the
// title strip and are one cell plus one label strip apart.
int SheetLayout::CellX( int column ) const
{
	return margin + column * ( cellWidth + margin );
}

int SheetLayout::CellY( int row ) const
{
	return titleHeight + row * ( cellHeight + labelHeight );
}

ContactSheet::ContactSheet( const SheetLayout& layout, const std::string& title )
	: layout_( layout ), pixels_( size_t( layout.width ) * size_t( layout.height ) * 4 )
{
	for( size_t i = 0; i < pixels_.size(); i += 4 )
		std::copy( kBackground, kBackground + 4, pixels_.begin() + std::ptrdiff_t( i ) );
	const int scale = layout_.fontScale;
	// Centred in the title strip: titleHeight is the glyph height plus the margin, so the text
	// starts half a margin down.
	DrawText( pixels_, layout_.width, layout_.height, layout_.margin, ( layout_.titleHeight - kGlyphHeight * scale ) / 2,
		Fitted( title, layout_.width - 2 * layout_.margin, scale ), scale, kTitleColour );
}

void ContactSheet::Place( int column, int row, const std::vector< uint8_t >& pixels, int width, int height, const std::string& label )
{
	// A cell outside the grid, an empty picture or a buffer shorter than width * height * 4 bytes
	// leaves the sheet unchanged.
	if( column < 0 || row < 0 || column >= layout_.columns || row >= layout_.rows || width < 1 || height < 1 ||
		pixels.size() < size_t( width ) * size_t( height ) * 4 )
		return;
	const int x0 = layout_.CellX( column );
	const int y0 = layout_.CellY( row );
	for( int y = 0; y < layout_.cellHeight; ++y )
	{
		// Rows of the picture under this cell row, counted from the top.
		const int top = y * height / layout_.cellHeight;
		// Each cell pixel averages the block of picture pixels it covers; the max keeps at least
		// one row even when the picture is smaller than the cell.
		const int bottom = std::max( top + 1, ( y + 1 ) * height / layout_.cellHeight );
		for( int x = 0; x < layout_.cellWidth; ++x )
		{
			const int left = x * width / layout_.cellWidth;
			// For a 1920-wide picture in a 320-wide cell, x = 0 covers picture columns 0 to 5, six
			// samples per row.
			const int right = std::max( left + 1, ( x + 1 ) * width / layout_.cellWidth );
			unsigned sum[ 3 ] = {};
			for( int sy = top; sy < bottom; ++sy )
			{
				// The picture's rows are stored bottom-up, so the sy-th row from the top sits at
				// height - 1 - sy.
				const uint8_t* line = pixels.data() + size_t( height - 1 - sy ) * size_t( width ) * 4;
				for( int sx = left; sx < right; ++sx )
					for( int c = 0; c < 3; ++c )
						sum[ c ] += line[ size_t( sx ) * 4 + size_t( c ) ];
			}
			// Premultiplied colour over black is the colour itself.
			const unsigned count = unsigned( ( bottom - top ) * ( right - left ) );
			uint8_t* target = &pixels_[ ( size_t( y0 + y ) * size_t( layout_.width ) + size_t( x0 + x ) ) * 4 ];
			for( int c = 0; c < 3; ++c )
				target[ c ] = uint8_t( ( sum[ c ] + count / 2 ) / count );
			target[ 3 ] = 255;
		}
	}
	const int scale = layout_.fontScale;
	// The label is centred in the strip under the cell and cut to the cell's width.
	DrawText( pixels_, layout_.width, layout_.height, x0, y0 + layout_.cellHeight + ( layout_.labelHeight - kGlyphHeight * scale ) / 2,
		Fitted( label, layout_.cellWidth, scale ), scale, kLabelColour );
}

bool ContactSheet::Write( const std::string& path, std::string* error ) const
{
	// WritePng takes rows bottom-up, as GL reads them.
	std::vector< uint8_t > bottomUp( pixels_.size() );
	// Copies the top-down canvas row by row into bottomUp, the last row first.
	const size_t rowBytes = size_t( layout_.width ) * 4;
	for( int y = 0; y < layout_.height; ++y )
		std::copy( pixels_.begin() + std::ptrdiff_t( size_t( y ) * rowBytes ), pixels_.begin() + std::ptrdiff_t( size_t( y + 1 ) * rowBytes ),
			bottomUp.begin() + std::ptrdiff_t( size_t( layout_.height - 1 - y ) * rowBytes ) );
	const std::string partial = PartialName( path );
	// The destination path reaches only PutInPlace, after the whole PNG has been written under the
	// partial name; a failed write returns false before that.
	if( !host::WriteOpaquePng( partial, layout_.width, layout_.height, bottomUp.data(), error ) )
		return false;
	return PutInPlace( partial, path, error );
}
} // namespace tools
