// The sizes a frame draws at: the render scale chosen by "Render_Scale" and the output
// size, and the working size of the off-screen main pass.
#pragma once

namespace fx
{
// Outputs above this many pixels are drawn smaller by "Auto": the area of 3840 x 2160.
const double kAutoScaleArea = 8294400.0;

float ComputeRenderScale( float renderScaleOption, int viewportWidth, int viewportHeight );

struct WorkingSize
{
	int width;
	int height;
	int unclampedHeight;
};
WorkingSize ComputeWorkingSize( int viewportWidth, int viewportHeight, float renderScale );

// Rounds a single-precision value to the nearest integer, halves away from zero, saturating
// at the int range (a host may send a viewport or a scale that no int can hold).
int RoundHalfAway( float value );
} // namespace fx
