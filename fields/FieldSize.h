// The size every analysis field is computed at, and the physics clock's time step. Both are
// pure functions of host values, kept apart from GL so they can be checked on their own.
#pragma once

#include "pass/FrameContext.h"

namespace fields
{
using FieldSize = pass::Size;

// Fields are always 480 texels wide so their passes cost the same at any output size; the
// height follows the viewport's aspect: round-half-away( 480 * H / W ), at least 16, each
// side of the viewport taken as at least 1.
FieldSize ComputeFieldSize( unsigned int viewportWidth, unsigned int viewportHeight );

// The physics step in seconds between two host times: 1/60 when there is no previous time
// (negative) or the clock stood still or went back, else the difference clamped to
// 1/240 .. 1/15 so that neither a burst of frames nor a stall throws the spring.
float PhysicsTimeStep( double lastTime, double hostTime );
} // namespace fields
