// A contact sheet: pictures in a grid of equal cells, each with a label under it and a title
// over the grid, so frames over time or settings side by side compare at a glance. Pictures
// are scaled down into their cell (an average over each cell pixel's footprint) and shown
// over black, as a host shows a layer over an empty composition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{
struct SheetLayout
{
	int columns = 0;
	int rows = 0;
	int cellWidth = 0;
	int cellHeight = 0;
	int fontScale = 1;
	int margin = 0;
	int labelHeight = 0; // the strip under each cell
	int titleHeight = 0; // the strip over the grid
	int width = 0;       // of the whole sheet
	int height = 0;

	// Cells of pictures `pictureWidth` x `pictureHeight`, no wider than `largestCellWidth`
	// (the aspect kept, at least 1 x 1).
	static SheetLayout For( int columns, int rows, int pictureWidth, int pictureHeight, int largestCellWidth );
	int CellX( int column ) const;
	int CellY( int row ) const; // from the top
};

class ContactSheet
{
public:
	explicit ContactSheet( const SheetLayout& layout, const std::string& title );

	// A picture as read back (premultiplied RGBA8, rows bottom-up) into cell (column, row).
	void Place( int column, int row, const std::vector< uint8_t >& pixels, int width, int height, const std::string& label );
	// Written under a temporary name and put in place when complete.
	bool Write( const std::string& path, std::string* error ) const;

	const SheetLayout& Layout() const { return layout_; }

private:
	SheetLayout layout_;
	std::vector< uint8_t > pixels_; // opaque RGBA8, rows top-down
};
} // namespace tools
