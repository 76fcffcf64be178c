// The benchmark's command line.
#pragma once

#include "tools/bench/Timing.h"
#include "tools/common/CommandLine.h"

#include <string>
#include <vector>

namespace bench
{
// llvmpipe draws a 4K frame of the plugin in seconds: fewer timed frames at the big sizes
// keep the whole run within a few minutes on two shared cores.
const int kDefaultFramesSmall = 7;
const int kDefaultFramesLarge = 3;
const long long kLargeSizePixels = 1920LL * 1080LL;
// The plugin builds the main program for settings that have held for eight frames: the
// timed frames come after it.
const int kDefaultWarmUp = 10;

// The argument that makes this program the child run that apitrace records.
const char* const kCallCountRun = "--gl-call-run";

struct Options
{
	std::vector< Size > sizes = { { 1280, 720 }, { 1920, 1080 }, { 3840, 2160 }, { 7680, 4320 } };
	int frames = 0; // 0: the defaults by size
	int warmUp = kDefaultWarmUp;
	bool countCalls = true;
	bool callCountRun = false;
	bool steadiness = false;
	// The GPU memory table: at these sizes, or alone (no timing), with every texture listed.
	bool memory = true;
	bool memoryOnly = false;
	bool memoryDetail = false;
	std::vector< Size > memorySizes = { { 1920, 1080 }, { 3840, 2160 } };
	std::string pluginPath; // the plugin built beside the benchmark unless one is named
};

void Usage( FILE* stream );
tools::CommandLineResult ParseOptions( int argc, char** argv, Options* options );
} // namespace bench
