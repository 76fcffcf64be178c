// ffhost render's command line: what it asks for, read and checked before anything is drawn.
#pragma once

#include "host/DemoInput.h"
#include "tools/common/OutputPaths.h"

#include <string>
#include <vector>

namespace ffhost
{
const int kDefaultDemoFrames = 48;
const int kDefaultDemoWidth = 960;
const int kDefaultDemoHeight = 540;
const double kDefaultFramesPerSecond = 30.0;
const int kDefaultCellWidth = 320;
const int kDefaultSheetFrames = 12;

// Exit codes: what --help says.
const int kExitFailed = 1;
const int kExitUsage = 2;

struct Sweep
{
	std::string name;
	std::vector< std::string > values;
};

struct RenderOptions
{
	std::string input; // empty: the built-in demo
	std::string output;
	std::string sheet;
	std::string preset;
	std::string savePreset;
	int frames = 0; // 0: the input's own count
	int width = 0;  // 0: the input's own size
	int height = 0;
	int percent = 0; // --size N%
	double framesPerSecond = 0.0; // 0: the video's own rate, else 30
	double start = 0.0;
	bool startGiven = false; // else the host clock starts at --from
	double from = 0.0; // seconds into a video input
	double to = 0.0;   // 0: to its end
	bool allowGaps = false;
	bool noAudio = false;
	float bpm = 0.0f; // 0: no beat information sent
	float barPhase = -1.0f;
	float speed = 1.0f;
	host::DemoMotion motion = host::DemoMotion::kGlide;
	host::DemoScene scene = host::DemoScene::kStage;
	std::vector< std::string > settings; // --param "Name=value", in the order given
	std::vector< Sweep > sweeps;
	int cellWidth = kDefaultCellWidth;
	int sheetFrames = kDefaultSheetFrames;
	tools::OutputKind outputKind = tools::OutputKind::kPngFolder; // by --out's ending
	bool keepAlpha = false;
	bool overwrite = false; // an existing output is replaced whole, once the new one is complete
	bool clamp = false;     // values outside a parameter's range are clamped rather than refused
	std::string pluginPath; // the plugin built beside the tool unless one is named
};

enum class ParseOutcome
{
	kRender,
	kHelpShown,
	kWrong, // the reason is printed
};

// argv holds the command's own arguments, after "render". Prints --help, or what is wrong
// with the command line, itself — including an output that could harm the user's files
// (the input, a file of its sequence, something that exists without --overwrite). Nothing
// is opened or created.
ParseOutcome ParseRenderOptions( int argc, char** argv, RenderOptions* options );
} // namespace ffhost
