// The benchmark's studies beside its timing: what a user sees of the debris, and how steady
// the board stays around a fast dancer.
#pragma once

#include "host/PluginLibrary.h"
#include "tools/bench/Timing.h"

namespace bench
{
// The board around a fast dancer: the mean change (0..255) between consecutive frames in a
// ring 60..120 pixels outside the subject, where the input is the still stage, and beyond
// 200 pixels. With Inertia 0 the spring moves nothing, so that run is the floor the wave,
// the light band and the blocks' own edges give. Answers the exit status.
int PrintSteadiness( const host::PluginLibrary& plugin );
// What a user sees of the debris: the throw demo at 960x540 through two instances side by
// side, "Material" "None" and "Solid" with "Debris" 1, frame by frame; the share of pixels
// the debris changes by more than 8/255 in some channel, per frame and over the run, beside
// what the frames cost (medians, and as multiples of the copy, all interleaved). Answers the
// exit status.
int PrintDebrisSeen( const host::PluginLibrary& plugin, PassThrough& copy );
} // namespace bench
