// BeginFrame: everything the frame derives once from the host's call, the
// instance's viewport and the parameters, before any pass runs: every rule that more than
// one stage reads is decided here, and the stages only read it. Pure: the frame driver reads
// the GL state it needs and hands it in, so the rules can be checked without a context.
#pragma once

#include "ffgl/FFGL.h"
#include "pass/FrameContext.h"

namespace fx
{
// What BeginFrame carries over from the frame before it: the host time, the field size
// and the physics step. A new or cleaned instance starts from nothing.
struct FramePast
{
	double hostTime = -1.0;
	pass::Size field;
	float timeStep = 1.0f / 60.0f;
};

struct FrameInputs
{
	GLint hostViewport[ 4 ] = {};
	GLuint hostFramebuffer = 0;
	// The instance's viewport as stored at initialisation or resize.
	unsigned int viewportWidth = 0;
	unsigned int viewportHeight = 0;
	FFGLTextureStruct input = {};
	double hostTime = 0.0;
	FramePast before;
	pass::FrameSettings settings;
	bool inertiaLag = false;
	// The debris row "Auto" stands for: the effect's default material row.
	int defaultMaterialRow = 0;
	// The declared defaults, which a NaN key or sensitivity reads as.
	pass::FrameSettings defaults;
	// How much of its picture the effect shows this frame (see FXBase::EffectAmount).
	float effectAmount = 1.0f;
};

pass::FrameContext BeginFrame( const FrameInputs& start );
// What the next BeginFrame carries over from `frame`.
FramePast PastOf( const pass::FrameContext& frame );

// The motion histories' per-frame factor: Motion_Decay (0..0.999, NaN 0) raised to 60 x the
// physics step of the previous frame.
float MotionDecayFactor( float motionDecay, float previousTimeStep );
} // namespace fx
