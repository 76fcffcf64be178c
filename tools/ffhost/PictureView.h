// The play window's picture: the plugin's output texture drawn into a rectangle of the
// window's framebuffer, over black or a checkerboard. It draws as a host does around its
// effects: it sets what it needs and puts the bindings it touched back to the defaults the
// plugin and the panel expect (no program, vertex array, texture or sampler bound, unit 0).
#pragma once

#include <string>

namespace ffhost
{
// Where the picture shows in a window area: as large as fits with the picture's aspect,
// centred, on whole pixels (at scale 1 every window pixel is one picture pixel).
struct PictureRect
{
	int x = 0;
	int y = 0; // from the bottom, as GL counts
	int width = 0;
	int height = 0;
};
PictureRect FitPicture( int pictureWidth, int pictureHeight, int areaX, int areaY, int areaWidth, int areaHeight );

class PictureView
{
public:
	PictureView() = default;
	PictureView( const PictureView& ) = delete;
	PictureView& operator=( const PictureView& ) = delete;

	// Needs the window's context current. All or nothing.
	bool Create( std::string* error );
	void Release();
	// Into the framebuffer bound now; the viewport is left at `rect`'s.
	void Draw( unsigned texture, const PictureRect& rect, bool checkerboard ) const;

private:
	unsigned program_ = 0;
	unsigned vertexArray_ = 0;
	int pictureLocation_ = -1;
	int originLocation_ = -1;
	int checkerboardLocation_ = -1;
};
} // namespace ffhost
