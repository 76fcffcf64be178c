/*
 * Turns a FrameStart gathered by the frame driver into the frame's FrameContext without touching
 * GL. Sizes are capped into int, and render scale, working size and field size are derived from
 * the viewports. The input texture's visible share becomes maxUV, and the mask and motion settings
 * are clamped or fall back to their declared defaults. MotionDecayFactor rescales the decay
 * setting to the previous frame's step.
 */
#include "fx/FrameStart.h"

#include "fields/FieldSize.h"
#include "fields/MaskField.h"
#include "fx/RenderScale.h"
#include "pass/HostValue.h"

#include <algorithm>
#include <cmath>

namespace fx
{
namespace
{
// Above this many working pixels the inertia displacement is low-passed once per frame at
// field size instead of nine taps per output pixel.
const long long kLargeOutputPixels = 4000000;
} // namespace

float MotionDecayFactor( float motionDecay, float previousTimeStep )
{
	// Capped below 1, so the factor stays under 1 for any positive exponent; a NaN setting reads
	// 0.
	const float base = pass::ClampedOr( motionDecay, 0.0f, 0.999f, 0.0f );
	float exponent = 60.0f * previousTimeStep;
	// A zero, negative, NaN or infinite step falls back to an exponent of 1, that is, one 60 Hz
	// step.
	if( !( exponent > 0.0f ) || !std::isfinite( exponent ) )
		exponent = 1.0f;
	// Raising the setting to 60 x step keeps the decay per second the same across frame rates: at
	// 0.92, a 1/60 s step gives 0.92 and a 1/30 s step gives 0.92^2 ≈ 0.846.
	return std::pow( base, exponent );
}

pass::FrameContext MakeFrameContext( const FrameStart& start )
{
	pass::FrameContext frame;
	for( int i = 0; i < 4; ++i )
		frame.hostViewport[ i ] = start.hostViewport[ i ];
	frame.hostFramebuffer = start.hostFramebuffer;
	// Unsigned sizes are capped at INT_MAX before the cast, so an oversized value cannot turn
	// negative in the signed Size.
	frame.viewport = pass::Size{ static_cast< int >( std::min( start.viewportWidth, 0x7fffffffu ) ),
	                             static_cast< int >( std::min( start.viewportHeight, 0x7fffffffu ) ) };
	frame.settings = start.settings;

	frame.renderScale = ComputeRenderScale( start.settings.renderScale, start.hostViewport[ 2 ], start.hostViewport[ 3 ] );
	const WorkingSize working = ComputeWorkingSize( start.hostViewport[ 2 ], start.hostViewport[ 3 ], frame.renderScale );
	frame.working = pass::Size{ working.width, working.height };
	frame.unclampedWorkingHeight = working.unclampedHeight;
	frame.field = fields::ComputeFieldSize( start.viewportWidth, start.viewportHeight );
	frame.fieldTexel[ 0 ] = 1.0f / static_cast< float >( frame.field.width );
	frame.fieldTexel[ 1 ] = 1.0f / static_cast< float >( std::max( 1, frame.field.height ) );
	frame.genericInertia = start.genericInertia;
	// Only set with generic inertia: a working size of 3840x2160 (8,294,400 pixels) makes it true,
	// and 1920x1080 (2,073,600) leaves it false.
	frame.largeOutput = start.genericInertia && static_cast< long long >( working.width ) * working.height > kLargeOutputPixels;

	frame.hostInput = start.input.Handle;
	frame.inputVisible = pass::Size{ static_cast< int >( std::min( start.input.Width, 0x7fffffffu ) ),
	                                 static_cast< int >( std::min( start.input.Height, 0x7fffffffu ) ) };
	frame.inputAllocated = pass::Size{ static_cast< int >( std::min( start.input.HardwareWidth, 0x7fffffffu ) ),
	                                   static_cast< int >( std::min( start.input.HardwareHeight, 0x7fffffffu ) ) };
	// The visible part of the host's texture; a host that reports no allocation gets the
	// whole texture rather than a division by zero.
	frame.maxUV[ 0 ] = start.input.HardwareWidth ? static_cast< float >( start.input.Width ) / static_cast< float >( start.input.HardwareWidth ) : 1.0f;
	frame.maxUV[ 1 ] = start.input.HardwareHeight ? static_cast< float >( start.input.Height ) / static_cast< float >( start.input.HardwareHeight ) : 1.0f;

	frame.hostTime = start.hostTime;
	frame.previousTimeStep = start.previousTimeStep;
	frame.maskMode = fields::MaskField::MaskMode( start.settings.maskSource, start.settings.scope );
	frame.blendFloor = fields::MaskField::BlendFloor( start.settings.edgeSmooth, start.previousTimeStep );
	frame.lumaKey = pass::ClampedOr( start.settings.lumaKey, -1.0f, 2.0f, start.defaults.lumaKey );
	frame.motionSens = pass::ClampedOr( start.settings.motionSens, 0.0f, 1.0f, start.defaults.motionSens );
	frame.motionDecay = MotionDecayFactor( start.settings.motionDecay, start.previousTimeStep );
	// Motion is active only when the framework declared the motion controls, Motion_Mode is
	// "Motion" (index 1) and Motion is above 0.001.
	frame.motionActive = start.settings.motionParams && start.settings.motionMode > 0.5f && start.settings.motion > 0.001f;
	return frame;
}
} // namespace fx
