// The built-in demo picture: a dancer made of soft-edged limbs, with three glowing orbs
// circling it, gliding to and fro on a dim, translucent stage. Made in code, so the demo and
// the benchmark need no files and every run sees the same frames.
//
// What it is built to exercise: the dancer's alpha stands far above the stage's, so the
// subject mask has a clear silhouette and the body physics sees a body that speeds up,
// stops and sways its arms; the stage's coverage is well above the 0.1 a cell needs
// for a block, so the whole frame is a board of low dark blocks; the dancer's colours run
// through the hues with a texture at the scale of a few cells, so neighbouring blocks rise
// to different heights.
#pragma once

#include <cstdint>
#include <vector>

namespace host
{
// Frame index i is shown at i / kDemoFrameRate seconds.
const double kDemoFrameRate = 30.0;

// The demo's pace: 1 as choreographed; at 6 the dancer's fastest points cross about 33
// pixels a frame at 960 x 540 and the glide itself 17, ordinary speeds for a real performer.
const float kDemoSlowestSpeed = 0.1f;
const float kDemoFastestSpeed = 20.0f;

// How the dancer moves.
enum class DemoMotion
{
	// Glides to and fro and sways its arms, never faster than the optical flow follows well.
	kGlide,
	// The same, with a jump from 0.5 s to 1.1 s and a throw of the raised arm from 1.3 s to
	// 1.9 s of each 3.2 s cycle: movements fast enough to break pieces off the body.
	kThrow,
};

// What the dancer is drawn over.
enum class DemoScene
{
	// A dim, translucent stage: the dancer is the only opaque thing, as from a keyer.
	kStage,
	// An opaque brick wall and pavement, finely textured and still: footage as a camera
	// gives it, no alpha to tell the dancer from the scene.
	kWall,
};

// Frame `frameIndex` of the demo at width x height: premultiplied RGBA8, tightly packed,
// rows bottom-up (origin bottom-left, as an FFGL input texture). At `speed` the frame shows
// the scene at frameIndex x speed / kDemoFrameRate seconds (clamped to the range above). The
// same index, size, motion and speed give the same bytes. `pixels` is resized to fit; a
// caller that keeps the vector across frames allocates once. Sizes below 1 give an empty
// picture.
void RenderDemoFrame( int frameIndex, int width, int height, std::vector< uint8_t >& pixels,
	DemoMotion motion = DemoMotion::kGlide, float speed = 1.0f, DemoScene scene = DemoScene::kStage );
// The same at any time: the scene `seconds` x speed into the dance (frame i is i / 30 s).
void RenderDemoAt( double seconds, int width, int height, std::vector< uint8_t >& pixels, DemoMotion motion = DemoMotion::kGlide,
	float speed = 1.0f, DemoScene scene = DemoScene::kStage );
} // namespace host
