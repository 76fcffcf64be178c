#include "fx/BeginFrame.h"

#include "debris/DebrisMaterials.h"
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

// Edge_Smooth at or below this leaves the outline as it is: no smoothing over time, and no
// stabilisation for it.
const float kEdgeSmoothOff = 0.001f;

int SizeOf( FFUInt32 value )
{
	return static_cast< int >( std::min( value, 0x7fffffffu ) );
}

int SideOf( int allocated )
{
	return std::max( 1, allocated );
}

// One axis of the host's input record. A visible size of 0, or one beyond the allocation,
// cannot describe the texture the host handed over: the allocation is what it holds, so the
// whole allocation is the picture. A host that reports no allocation gets its visible size
// as the whole texture. Either way no read divides by 0 or reaches past the texture.
struct InputAxis
{
	int visible;
	int allocated;
	float maxUV;
};

InputAxis ReadInputAxis( FFUInt32 visible, FFUInt32 allocated )
{
	if( allocated == 0 )
		return InputAxis{ SizeOf( visible ), SizeOf( visible ), 1.0f };
	if( visible == 0 || visible > allocated )
		return InputAxis{ SizeOf( allocated ), SizeOf( allocated ), 1.0f };
	return InputAxis{ SizeOf( visible ), SizeOf( allocated ), static_cast< float >( visible ) / static_cast< float >( allocated ) };
}
} // namespace

float MotionDecayFactor( float motionDecay, float previousTimeStep )
{
	const float base = pass::ClampedOr( motionDecay, 0.0f, 0.999f, 0.0f );
	float exponent = 60.0f * previousTimeStep;
	if( !( exponent > 0.0f ) || !std::isfinite( exponent ) )
		exponent = 1.0f;
	return std::pow( base, exponent );
}

pass::FrameContext BeginFrame( const FrameInputs& start )
{
	pass::FrameContext frame;
	for( int i = 0; i < 4; ++i )
		frame.hostViewport[ i ] = start.hostViewport[ i ];
	frame.hostFramebuffer = start.hostFramebuffer;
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
	frame.inertiaLag = start.inertiaLag;
	frame.inertiaLowPass = start.inertiaLag && static_cast< long long >( working.width ) * working.height > kLargeOutputPixels;
	frame.reducedScale = frame.renderScale < 0.999f;

	frame.hostInput = start.input.Handle;
	const InputAxis across = ReadInputAxis( start.input.Width, start.input.HardwareWidth );
	const InputAxis up = ReadInputAxis( start.input.Height, start.input.HardwareHeight );
	frame.inputVisible = pass::Size{ across.visible, up.visible };
	frame.inputAllocated = pass::Size{ across.allocated, up.allocated };
	frame.maxUV[ 0 ] = across.maxUV;
	frame.maxUV[ 1 ] = up.maxUV;

	frame.hostTime = start.hostTime;
	frame.previousTimeStep = start.before.timeStep;
	// The field targets start afresh at a new size, and the physics clock with them.
	const double lastTime = frame.field == start.before.field ? start.before.hostTime : -1.0;
	frame.timeStep = fields::PhysicsTimeStep( lastTime, start.hostTime );
	frame.maskMode = fields::MaskField::MaskMode( start.settings.maskSource, start.settings.scope );
	frame.motionSubject = frame.maskMode == fields::MaskField::kModeMotion;
	frame.blendFloor = pass::ClampedOr( fields::MaskField::BlendFloor( start.settings.edgeSmooth, frame.previousTimeStep ), 0.0f, 1.0f, 1.0f );
	frame.lumaKey = pass::ClampedOr( start.settings.lumaKey, -1.0f, 2.0f, start.defaults.lumaKey );
	frame.motionSens = pass::ClampedOr( start.settings.motionSens, 0.0f, 1.0f, start.defaults.motionSens );
	frame.motionDecay = MotionDecayFactor( start.settings.motionDecay, frame.previousTimeStep );
	frame.motionActive = start.settings.motionParams && start.settings.motionMode > 0.5f && start.settings.motion > 0.001f;
	// The spring's drive is 3 x Inertia x acceleration: past the parameter's range a host
	// value could push the spring velocity beyond what a half float holds, and beyond 2 the
	// lag only tears the picture apart. A value that is not a number reads as 0.
	frame.inertia = pass::ClampedOr( start.settings.inertia, 0.0f, 2.0f, 0.0f );
	frame.inertiaActive = frame.inertiaLag && frame.inertia > 0.0f;

	frame.edgeSmoothOn = start.settings.edgeSmooth > kEdgeSmoothOff;
	frame.stabilise = ( start.settings.scope >= 0.5f && frame.edgeSmoothOn ) || frame.motionActive;
	// The copy holds the visible picture only: a host's padding beside it never reaches a
	// pass, not even through the filtering of a reduced-size copy. A host that reports no
	// size at all gets a copy at the working size.
	frame.stabiliseSize = pass::Size{ SideOf( frame.inputVisible.width > 0 ? frame.inputVisible.width : frame.working.width ),
	                                  SideOf( frame.inputVisible.height > 0 ? frame.inputVisible.height : frame.working.height ) };
	if( frame.reducedScale )
	{
		// A reduced render scale draws everything smaller; the stabilised copy need not be
		// larger than the picture that reads it.
		frame.stabiliseSize.width = std::min( frame.stabiliseSize.width, std::max( 1, frame.working.width ) );
		frame.stabiliseSize.height = std::min( frame.stabiliseSize.height, std::max( 1, frame.working.height ) );
	}

	frame.debrisOn = debris::DebrisRuns( start.settings.material, start.settings.debris ) && frame.working.width > 0 &&
	                 frame.working.height > 0;
	frame.materialRow = debris::ChooseMaterial( start.settings.material, start.defaultMaterialRow ).row;

	// Past 1 the effect shows alone; at 0, below or not a number the input passes through.
	frame.effectAmount = pass::ClampedOr( start.effectAmount, 0.0f, 1.0f, 0.0f );
	frame.passThrough = !( frame.effectAmount > 0.0f );

	// The main pass's target as planned; the main output confirms it once the targets are
	// made sure of.
	frame.mainOffscreen = frame.debrisOn || frame.reducedScale;
	frame.mainResolution[ 0 ] = static_cast< float >( frame.mainOffscreen ? frame.working.width : frame.viewport.width );
	frame.mainResolution[ 1 ] = static_cast< float >( frame.mainOffscreen ? frame.working.height : frame.viewport.height );
	return frame;
}

FramePast PastOf( const pass::FrameContext& frame )
{
	return FramePast{ frame.hostTime, frame.field, frame.timeStep };
}
} // namespace fx
