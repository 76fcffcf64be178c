// What one frame derives once, before any pass runs, and what the analysis subsystems hand
// on to later stages. BeginFrame fills the first part before any pass runs; each
// subsystem reads it and writes only its own results. Plain data: no GL calls, no
// allocation.
#pragma once

#include <GL/glew.h>

namespace ffglex
{
class FFGLScreenQuad;
class Framebuffer;
}

namespace pass
{
class EffectUniforms;

struct Size
{
	int width = 0;
	int height = 0;
};

inline bool operator==( const Size& a, const Size& b )
{
	return a.width == b.width && a.height == b.height;
}

inline bool operator!=( const Size& a, const Size& b )
{
	return !( a == b );
}

// Every framework parameter as the host last sent it (an option parameter as the float that
// holds its index), read once per frame. A parameter the effect did not get reads as the
// framework's fixed fallback for it.
struct FrameSettings
{
	// Present only when the effect left the motion controls to the framework.
	bool motionParams = false;
	float motionMode = 0.0f;
	float motion = 0.0f;
	float motionSens = 0.0f;
	float motionDecay = 0.0f;
	// Present only when the effect asked for the 3D step.
	bool studio3DParam = false;
	float studio3D = 0.0f;
	float debris = 0.0f;
	float collide = 0.0f;
	float ground = 0.0f;
	float material = 0.0f;
	float edgeSmooth = 0.0f;
	float inertia = 0.0f;
	float scope = 0.0f;
	float maskSource = 0.0f;
	float lumaKey = 0.0f;
	float renderScale = 0.0f;
};

// What the analysis subsystems produce, in the order they run.
struct AnalysisResults
{
	// The texture every pass after the stabilisation binds as `inputTexture`: the newest
	// stabilised input when the stabilisation ran this frame, else the host's.
	GLuint currentInput = 0;
	// The visible fraction of the current input: the host's maxUV, or (1, 1) for the
	// stabilised copy, which holds the visible picture only.
	float currentMaxUV[ 2 ] = { 1.0f, 1.0f };
	// The stabilisation's pass drew this frame (it may not when its targets cannot be
	// created); its warm-up is over after this frame's pass.
	bool stabiliseRan = false;
	bool stabiliseWarm = false;
	// The stabilised pair (newest, previous), when the stabilisation ran.
	GLuint stabilisedNewest = 0;
	GLuint stabilisedPrevious = 0;
	// The size of the stabilised pair when it is there for this frame's pass, else 0 x 0;
	// known once the targets are made sure of.
	Size stabilisedSize;
	// The stabilised pair was created again this frame (targets that follow its size must
	// follow; known once the targets are made sure of), or the stabilisation started again
	// after frames without it (histories that compare consecutive stabilised frames must
	// warm up again).
	bool stabilisedRecreated = false;
	bool stabiliseRestarted = false;
	GLuint maskField = 0;
	// The mask field of the frame before: with the newest one, the body flow's tracked
	// signal now and one frame ago at the field size.
	GLuint previousMaskField = 0;
	// This frame's blurred raw mask at the field size before the smoothing over time: a the
	// luma of the four input taps behind each texel. 0 unless the mask passes drew.
	GLuint rawMaskField = 0;
	// The "Motion" mask source's subject at field size (r held, g this frame's), 0 in a
	// frame that does not take the subject from motion.
	GLuint motionSubject = 0;
	// 0 when the effect has no framework motion controls.
	GLuint motionField = 0;
	// rg the body's flow in uv per second, b how far to trust it, at field size.
	GLuint bodyFlow = 0;
	GLuint physicsField = 0;
	// 0 unless the large-output low-pass ran this frame.
	GLuint inertiaField = 0;
};

// What the memory passes hand on within the frame: the state passes read the pre pass's
// output.
struct MemoryResults
{
	// 0 unless the pre pass drew this frame.
	GLuint preTexture = 0;
	Size preSize;
};

struct FrameContext
{
	// The viewport and draw framebuffer the host set before the call.
	GLint hostViewport[ 4 ] = {};
	GLuint hostFramebuffer = 0;
	// The instance's viewport size as stored at initialisation or resize.
	Size viewport;
	float renderScale = 1.0f;
	Size working;

	int unclampedWorkingHeight = 0;
	Size field;
	float fieldTexel[ 2 ] = { 0.0f, 0.0f };
	// The framework lags the effect's picture behind the body by the inertial displacement
	// (the effect leaves body motion to the framework).
	bool inertiaLag = false;
	// The lag and more than 4,000,000 working pixels: the displacement is low-passed once
	// per frame at field size instead of nine taps per output pixel.
	bool inertiaLowPass = false;
	// The render scale draws the effect smaller than the host's viewport (below 0.999, not
	// 1: "75%" computed in single precision must not round up to full size).
	bool reducedScale = false;

	// The host's input: its texture, visible and allocated sizes, and the visible fraction.
	// A record that makes no sense (a visible size of 0 or beyond the allocation) reads as
	// the whole allocation being the picture.
	GLuint hostInput = 0;
	Size inputVisible;
	Size inputAllocated;
	float maxUV[ 2 ] = { 1.0f, 1.0f };

	// The host's clock (seconds) and the physics step the previous frame took, the base of
	// every per-frame factor of the passes that run before this frame's physics step.
	double hostTime = 0.0;
	float previousTimeStep = 1.0f / 60.0f;
	// This frame's physics time step: the host-time difference clamped to 1/240..1/15 s, or
	// 1/60 s on a first frame, a new field size, or a clock that stood still or went back.
	// The step of every stage that integrates over time.
	float timeStep = 1.0f / 60.0f;

	FrameSettings settings;
	// Derived from the settings: the mask pass's mode (0 alpha, 1 luma key, 2 full frame,
	// 3 motion) and the temporal passes' blend floor for this frame (within 0..1).
	float maskMode = 0.0f;
	float blendFloor = 1.0f;
	// The mask pass takes the subject from motion (mode 3): the motion subject runs before it.
	bool motionSubject = false;
	// The key the mask pass compares luma with: Luma_Key within -1..2 (beyond, the key
	// keeps everything or nothing already), NaN reading as the parameter's default.
	float lumaKey = 0.0f;
	// Motion_Sens within 0..1 (NaN reading as its default), and the motion histories'
	// per-frame factor: Motion_Decay within 0..0.999 (NaN: no trail) raised to 60 x the
	// previous physics step, so a trail fades at the same speed in seconds at any rate.
	float motionSens = 0.0f;
	float motionDecay = 0.0f;
	// Motion detection limits the effect to what moves ("Motion" mode, Motion above 0.001):
	// it needs consecutive stabilised frames, so the stabilisation runs whatever the mask
	// settings say.
	bool motionActive = false;
	// Inertia within 0..2 (NaN reading as 0): the spring's drive, the debris' inheritance and
	// the lag's amount. The lag runs this frame when the framework has it and this is above 0.
	float inertia = 0.0f;
	bool inertiaActive = false;
	// The subject's outline is smoothed over time: Edge_Smooth above 0.001 (NaN: off).
	bool edgeSmoothOn = false;
	// The input stabilisation runs this frame ("Person" with the outline smoothed, or motion
	// detection, which compares consecutive stabilised frames), and the size of its copy:
	// the visible picture (the working size for a host that reports none), no larger than
	// the working size at a reduced scale.
	bool stabilise = false;
	Size stabiliseSize;
	// The debris' parameters ask for it this frame (a material and Debris above 0.001), and
	// the row of the material table it draws with ("Auto" the effect's default row).
	bool debrisOn = false;
	int materialRow = 0;

	// How much of the effect the frame shows, within 0..1, as the effect answered (a value
	// that is not a number reads as 0): the debris' pieces are laid over the picture at this
	// strength. At 0 the frame passes the host's input through: the output is the input as
	// it came (to the bit when it is a valid premultiplied colour, else made one), drawn
	// straight from the host's texture at the host's size whatever the render scale. The
	// analysis stages and the debris' simulation run on as in any frame, so that the effect
	// comes back with warm fields and its pieces in flight; the main pass draws only for the
	// debris, which lays nothing over the input.
	float effectAmount = 1.0f;
	bool passThrough = false;

	// The debris runs this frame: its parameters ask for it and everything it needs is
	// prepared (decided while the targets are made sure of, before the main target is).
	bool debrisReady = false;
	// Where the main pass draws (the host's framebuffer, a reduced-size target or the debris
	// colour target), chosen while the targets are made sure of; none when the frame passes
	// the input through without debris.
	const ffglex::Framebuffer* mainTarget = nullptr;
	// The main pass draws off-screen: its `resolution` is the working size. BeginFrame
	// plans it from the debris and the render scale; the main output confirms it once the
	// targets are made sure of (a target or program that cannot be had draws on the host's).
	bool mainOffscreen = false;
	// The `resolution` the main program draws with: the working size off-screen, else the
	// instance's viewport size.
	float mainResolution[ 2 ] = { 0.0f, 0.0f };
	// The main pass's picture when it draws into the debris colour target, for the debris to
	// composite into the host's framebuffer; 0 in a frame without debris.
	GLuint debrisPicture = 0;
	// The host's bar phase, and `beatClock` as the passes before the main pass send it: the
	// bar count as the previous main pass left it, plus this frame's phase.
	float barPhase = 0.0f;
	float beatClockBeforeMain = 0.0f;

	// The full-target quad every pass draws.
	const ffglex::FFGLScreenQuad* quad = nullptr;
	// The standard uniforms and the effect's parameters, for passes that run programs made
	// from the effect's own text.
	const EffectUniforms* effectUniforms = nullptr;

	AnalysisResults analysis;
	MemoryResults memory;
};
} // namespace pass
