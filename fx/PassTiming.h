// Per-stage GPU times of the frame, for a developer tuning the passes: switched on by the
// environment variable "FX_PASS_TIMES" when the library loads, averaged over 30 frames and
// printed as one line to the standard error stream. The segments are the ones the frame's
// table of stages names, in its order. The sums are process-wide, so with several instances
// the line averages their frames together; the queries are each instance's own.
#pragma once

#include "ffgl/FFGLQuerySet.h"

namespace fx
{
// At most this many segments a frame.
const int kMaxSegments = ffglex::QuerySet::kMaxQueries;

// Whether "FX_PASS_TIMES" was present when the library loaded.
bool PassTimingOn();

// Ends the running segment and starts timing the frame's `index`-th segment, `name` (a
// text that lives as long as the library), on `queries` (the instance's own, made on first
// need, released by its owner). Only one time-elapsed query can run at a time, so each
// segment ends where the next one begins.
void OpenSegment( ffglex::QuerySet& queries, int index, const char* name );

// Ends the open segment, adds the frame's results (waiting for the GPU) and reports every
// 30 frames.
void FinishPassTiming();

// A caller inside the process (the benchmark) can watch the segments open: `observer` is
// called with each segment's name as it opens and with null when the frame's timing closes,
// whether or not "FX_PASS_TIMES" is set. Null stops it. Process-wide, like the sums.
using SegmentObserver = void ( * )( const char* segment, void* user );
void SetSegmentObserver( SegmentObserver observer, void* user );
} // namespace fx
