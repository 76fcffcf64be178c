// A CPU model of the block-relief effect's output, pixel for pixel, to compare the plugin's
// read-back with. It follows the effect's program (effect/glsl/dravik.glsl) and the library
// functions it calls, inside the framework's main wrapper as a test frame sets it up:
//  - a still picture: the inertial lag is zero, so the effect reads the
//    undisplaced coordinate (plus its own wave);
//  - no motion reveal ("Motion_Mode" off) and no 3D step (this effect has none);
//  - "Volume_3D" at 0.001 or below, where the library's relief returns the colour
//    unchanged. The relief itself needs the mask field and is not modelled: Render answers
//    an empty image for larger amounts (see Covers).
//  - render scale 1: the main pass draws straight into the host's viewport, so
//    `resolution` is the viewport size.
//
// The GLSL arithmetic is mirrored in single precision and the input is filtered as llvmpipe
// filters it (InputFiltering), so the decisions at cell and block edges come out as the
// GPU's in all but a few pixels: at 160 x 90 typically none or one pixel in 14400, each a
// comparison decided in the last bit. Comparisons therefore count the pixels beyond a
// tolerance rather than demanding every pixel to match. Colours agree within 1/255 (the
// target's rounding). Avoid a "Cell" that puts pixel centres exactly on cell borders
// (Cell / 1080 x viewport height a simple fraction such as 1/4 pixel): every pixel is then
// a coin toss between two cells.
#pragma once

#include "host/InputTexture.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvtest
{
// The effect's eight parameters as the program receives them (unclamped, in their own
// units; "Palette" is the option index as a float), plus the program's `time`.
struct DravikParams
{
	float palette = 0.0f;
	float cell = 12.0f;
	float height = 0.85f;
	float angle = 60.0f;
	float gamma = 1.2f;
	float box = 0.0f;
	float volume3D = 0.0f;
	float mix = 1.0f;
	float time = 0.0f;
};

// The input texture as the GPU holds it: premultiplied RGBA8 texels of the allocated size,
// rows bottom-up, the visible picture in the bottom-left corner. What lies outside the
// visible part matters: linear filtering at the picture's right and top edges blends it in.
struct InputImage
{
	int allocatedWidth = 0;
	int allocatedHeight = 0;
	int visibleWidth = 0;
	int visibleHeight = 0;
	std::vector< uint8_t > texels;

	// A texture whose visible part holds `visible` (visibleWidth x visibleHeight RGBA8,
	// bottom-up) and whose other texels all hold `fill`, by default what the headless host's
	// input texture paints there.
	static InputImage FromVisible( int visibleWidth, int visibleHeight, const std::vector< uint8_t >& visible,
		int allocatedWidth, int allocatedHeight,
		std::array< uint8_t, 4 > fill = { { host::InputTexture::kGarbage[ 0 ], host::InputTexture::kGarbage[ 1 ],
			host::InputTexture::kGarbage[ 2 ], host::InputTexture::kGarbage[ 3 ] } } );
	// A texture the size of its picture, every texel `rgba`.
	static InputImage Uniform( int width, int height, std::array< uint8_t, 4 > rgba );
};

using Rgba = std::array< float, 4 >;

// Float RGBA per pixel, premultiplied, rows bottom-up like a GL read-back.
struct ModelImage
{
	int width = 0;
	int height = 0;
	std::vector< float > rgba;

	Rgba At( int x, int y ) const;
	bool Empty() const { return width <= 0 || height <= 0; }
	// Rounded to bytes the way a unorm8 target stores them, for writing a picture.
	std::vector< uint8_t > ToRgba8() const;
};

// How the model filters the input texture. GL leaves the precision of linear filtering to
// the implementation; llvmpipe, on which the tests run, filters RGBA8 textures in fixed
// point: sample positions rounded to 1/256 texel, 8-bit weights, each lerp rounded back to
// 8 bits (checked against it to the bit). Exact is textbook float bilinear filtering, for
// comparing with other drivers.
enum class InputFiltering
{
	FixedPoint8,
	Exact
};

class DravikModel
{
public:
	DravikModel( const InputImage& input, int viewportWidth, int viewportHeight,
		InputFiltering filtering = InputFiltering::FixedPoint8 );

	// Whether the model covers these parameters (the relief amount; see the top of file).
	static bool Covers( const DravikParams& params );

	// The output pixel whose centre is (x + 0.5, y + 0.5) in the viewport.
	Rgba Pixel( const DravikParams& params, int x, int y ) const;
	// The whole viewport; empty when the parameters are not covered.
	ModelImage Render( const DravikParams& params ) const;

	// The input as the program reads it at uv (0..1 over the visible picture, clamped),
	// premultiplied, filtered as GL_LINEAR with clamp-to-edge.
	Rgba SourcePM( float u, float v ) const;

private:
	int allocatedWidth_;
	int allocatedHeight_;
	float maxU_;
	float maxV_;
	float resolutionX_;
	float resolutionY_;
	int viewportWidth_;
	int viewportHeight_;
	InputFiltering filtering_;
	std::vector< uint8_t > texels_;
};

// The result of comparing a model picture with a read-back.
struct ReadbackComparison
{
	int pixels = 0;           // pixels compared
	int beyondTolerance = 0;  // pixels with some channel off by more than the tolerance
	float fractionBeyond = 0.0f;
	float maxError = 0.0f;    // largest channel difference over all pixels
	int worstX = -1;
	int worstY = -1;
	Rgba worstExpected = { { 0.0f, 0.0f, 0.0f, 0.0f } };
	Rgba worstActual = { { 0.0f, 0.0f, 0.0f, 0.0f } };
	bool sizeMismatch = false;

	// One line for a test's failure message.
	std::string Describe() const;
};

// Compares `model` with RGBA8 read-back bytes of the same size (bottom-up rows). A pixel is
// beyond tolerance when any channel differs by more than `tolerance` (in 0..1 units).
ReadbackComparison CompareWithReadback( const ModelImage& model, const uint8_t* rgba8, int width, int height,
	float tolerance );
} // namespace orvtest
