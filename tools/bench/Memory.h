// The benchmark's GPU memory figures: what one instance holds in textures, by the stage of
// the frame's table that owns them and as a host counts it, for the cases and sizes a
// performer uses, beside the budget.
#pragma once

#include "host/PluginLibrary.h"
#include "tools/bench/Timing.h"

#include <vector>

namespace bench
{
// Prints the table for `sizes` (each case at each size, instances made one at a time).
// `detail` also lists every texture of the built-in instance. 0 when everything was
// measured, 1 when a frame or an instance failed. A texture of the built-in instance that no
// stage lists is printed, not counted as a failure: the figures are the plugin's.
int PrintMemory( const host::PluginLibrary& plugin, const std::vector< Size >& sizes, bool detail );
} // namespace bench
