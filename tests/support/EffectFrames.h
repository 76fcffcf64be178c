// What the picture and frame-driver tests share: the parameter indices a host sees, a test
// picture with structure, still frames on the demo clock, and read-backs held against the
// CPU model of the effect (DravikModel).
#pragma once

#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "support/DravikModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support
{
// Parameter indices as the host lists them: the effect's eight, then the framework's.
enum ParameterIndex : FFUInt32
{
	kPalette = 0,
	kCell,
	kHeight,
	kAngle,
	kGamma,
	kBox,
	kVolume3D,
	kMix,
	kMotionMode,
	kMotion,
	kMotionSens,
	kMotionDecay,
	kDebris,
	kCollide,
	kGround,
	kMaterial,
	kEdgeSmooth,
	kInertia,
	kScope,
	kMaskSource,
	kLumaKey,
	kRenderScale,
	kParameterCount
};

// "Render_Scale" option indices.
const float kScaleFull = 1.0f;
const float kScaleHalf = 3.0f;

// With "FX_DEMO_CLOCK" the program's `time` is the host's clock, so a test that sends the
// host time knows `time` exactly. The plugin looks the variable up once per process, at
// the first frame of any instance: each test program registers this environment so that
// it is set before any test runs.
class DemoClockEnvironment : public ::testing::Environment
{
public:
	void SetUp() override;
};

// `time` as the program receives it for a host time under the demo clock.
float DemoClockTime( double hostSeconds );

// Premultiplied RGBA8, rows bottom-up. Every kind of pixel the effect treats differently:
// an opaque colour gradient (block heights vary cell to cell), a bright subject disc many
// cells wide with a black core (height 0, flat base squares), a fully transparent strip
// (no block, transparent output), a half-covered strip and a corner whose coverage is
// below the 0.1 block threshold. No alpha lies in 1..5 (at most 0.02), where the input
// stabilisation keeps an earlier frame's colour: the picture stays still frame to frame.
std::vector< uint8_t > StructuredPicture( int width, int height );

// An input texture holding StructuredPicture, `allocatedWidth` x `allocatedHeight` with
// the host's garbage outside, and the same texture as the model sees it.
struct StructuredInput
{
	host::InputTexture texture;
	orvtest::InputImage image;

	bool Create( int width, int height, int allocatedWidth, int allocatedHeight, std::string* error );
};

// Sends the eight effect parameters of `params` (its `time` travels as host time).
bool SetEffectParameters( const host::PluginLibrary& plugin, FFInstanceID instance, const orvtest::DravikParams& params );

// `count` frames of one still input, the host clock advancing 1/60 s a frame and reaching
// exactly `lastHostTime` on the last one; each frame through PluginLibrary::Process (the
// whole output as viewport). False at the first frame the plugin refuses.
bool RunStillFrames( const host::PluginLibrary& plugin, FFInstanceID instance, const host::InputTexture& input,
	host::OutputTarget& output, double lastHostTime, int count );

// How closely a read-back must follow the model. The model mirrors the program's float
// arithmetic and filters the input bit for bit as llvmpipe does, so a colour comes back
// within the target's own rounding (half a step of 1/255) plus what the transcendental
// functions (exp, pow, sin, cos) differ by, far below another half step: 1/255 per
// channel. A pixel whose centre lies within a float rounding of a cell or block border can
// fall on the other side than in the model and then differs by a whole block colour
// (seen: none or one pixel in 14400); a few are allowed per picture, far fewer than any
// real fault moves (a shifted grid, a wrong row order or a missing wave changes whole
// rows or columns).
const float kColourTolerance = 1.0f / 255.0f;
const int kBorderPixelsAllowed = 4;

// The read-back (width x height RGBA8, bottom-up) against the model: at most
// `allowedPixels` pixels with a channel beyond `tolerance`. On failure the message says
// where and by how much, and both pictures are written as PNG files next to the test's
// temporary files under `name`.
::testing::AssertionResult MatchesModel( const std::vector< uint8_t >& readback, int width, int height,
	const orvtest::ModelImage& model, float tolerance, int allowedPixels, const std::string& name );

// The width x height rectangle at (x, y) of a read-back `fullWidth` wide.
std::vector< uint8_t > CropPixels( const std::vector< uint8_t >& pixels, int fullWidth, int x, int y, int width, int height );
} // namespace support
