// GL calls per frame: the benchmark runs itself again under apitrace (when it is installed)
// and counts the calls between the glFinish calls that bracket one steady frame.
#pragma once

#include "host/PluginLibrary.h"
#include "tools/bench/BenchOptions.h"

#include <vector>

namespace bench
{
// The child run under apitrace: per size, `warmUp` frames and one more, each frame bracketed
// by glFinish and nothing else, so that the trace's glFinish calls delimit the frames.
int CallCountRun( const host::PluginLibrary& plugin, const Options& options );
// GL calls of one steady frame per size, from a trace of the child run; empty when apitrace
// is not installed or the trace could not be read.
std::vector< long > CountGLCalls( const Options& options );
} // namespace bench
