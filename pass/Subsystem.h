// What every part of the frame offers the frame driver. A subsystem owns its targets,
// programs, counters and failed flags; nothing else touches them. Subsystems never include
// each other: they meet through the frame context (what earlier stages produced) and the
// main pass's input list.
#pragma once

#include "pass/FrameContext.h"
#include "pass/MainInputs.h"

namespace pass
{
class Subsystem
{
public:
	virtual ~Subsystem() = default;

	// Makes sure the targets wanted by this frame's sizes exist. False only when the frame
	// cannot go on without them; a subsystem that can skip its passes answers true.
	virtual bool EnsureTargets( const FrameContext& /*frame*/ ) { return true; }
	// This frame's passes; results go into `frame.analysis` (or the subsystem's own state).
	virtual void Run( FrameContext& frame ) = 0;
	// Appends this subsystem's textures and uniforms for the main pass.
	virtual void AddMainInputs( const FrameContext& /*frame*/, MainInputs& /*inputs*/ ) const {}
	// Releases every GL object (a context must be current) and returns to the state of a
	// new instance.
	virtual void Clean() = 0;
};
} // namespace pass
