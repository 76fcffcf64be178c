// The start of a frame: everything the frame derives once from the host's call, the
// instance's viewport and the parameters, before any pass runs. Pure: the frame driver reads
// the GL state it needs and hands it in, so the rules can be checked without a context.
#pragma once

#include "ffgl/FFGL.h"
#include "pass/FrameContext.h"

namespace fx
{
struct FrameStart
{
	GLint hostViewport[ 4 ] = {};
	GLuint hostFramebuffer = 0;
	// The instance's viewport as stored at initialisation or resize.
	unsigned int viewportWidth = 0;
	unsigned int viewportHeight = 0;
	FFGLTextureStruct input = {};
	double hostTime = 0.0;
	float previousTimeStep = 1.0f / 60.0f;
	pass::FrameSettings settings;
	bool genericInertia = false;
	// The declared defaults, which a NaN key or sensitivity reads as.
	pass::FrameSettings defaults;
};

pass::FrameContext MakeFrameContext( const FrameStart& start );

// The motion histories' per-frame factor: Motion_Decay (0..0.999, NaN 0) raised to 60 x the
// physics step of the previous frame.
float MotionDecayFactor( float motionDecay, float previousTimeStep );
} // namespace fx
