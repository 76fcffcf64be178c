// Per-stage GPU times of the frame, for a developer tuning the passes: switched on by the
// environment variable "FX_PASS_TIMES" when the library loads, averaged over 30 frames and
// printed as one line to the standard error stream. The state is process-wide, so with
// several instances the line averages their frames together.
#pragma once

namespace fx
{
// The stages of a frame, in the order the frame driver opens them.
enum PassSegment
{
	kSegmentStab = 0,
	kSegmentFields,
	kSegmentHistory,
	kSegmentPre,
	kSegmentState,
	kSegmentMain,
	kSegmentBlit,
	kSegmentDebris,
	kSegmentCount
};

// Whether "FX_PASS_TIMES" was present when the library loaded.
bool PassTimingOn();

// Ends the running segment and starts timing `segment`. Only one time-elapsed query can
// run at a time, so each segment ends where the next one begins.
void OpenSegment( int segment );

// Ends the open segment, adds the frame's results (waiting for the GPU) and reports every
// 30 frames.
void FinishPassTiming();

// A caller inside the process (the benchmark) can watch the segments open: `observer` is
// called with each segment as it opens and with kSegmentCount when the frame's timing
// closes, whether or not "FX_PASS_TIMES" is set. Null stops it. Process-wide, like the rest.
using SegmentObserver = void ( * )( int segment, void* user );
void SetSegmentObserver( SegmentObserver observer, void* user );
} // namespace fx
