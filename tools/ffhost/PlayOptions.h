// ffhost play's command line: what it asks for, read and checked before a window opens.
#pragma once

#include "host/DemoInput.h"

#include <string>
#include <vector>

namespace ffhost
{
struct PlayOptions
{
	std::string input; // empty: the built-in demo; "camera" or /dev/videoN: a camera
	int width = 0;     // 0: the input's own size (the demo's 960x540)
	int height = 0;
	int percent = 0; // --size N%
	double framesPerSecond = 0.0; // 0: the video's own rate, else 30
	double start = 0.0;
	float bpm = 0.0f; // 0: no beat information sent
	float barPhase = -1.0f;
	float speed = 1.0f;
	host::DemoMotion motion = host::DemoMotion::kGlide;
	host::DemoScene scene = host::DemoScene::kStage;
	std::vector< std::string > settings; // --param "Name=value", in the order given
	std::string preset;
	std::string savePreset;  // saved on the way out, as the panel's button saves
	std::string screenshot;  // the whole window after the last frame
	int frames = 0;          // 0: until the window closes
	bool step = false;       // every frame the next one on the host clock: none dropped, none waited for
	bool fullscreen = false;
	bool clamp = false;
	bool overwrite = false; // --screenshot and --save-preset may replace a file
	bool checkGLState = false; // compare the GL state around the plugin's and the panel's drawing
	std::string pluginPath;
};

// A camera device rather than a file: "camera" names /dev/video0.
bool IsCamera( const std::string& input );
std::string CameraDevice( const std::string& input );

enum class PlayParse
{
	kPlay,
	kHelpShown,
	kWrong, // the reason is printed
};

// argv holds the command's own arguments, after "play". Prints --help, or what is wrong.
PlayParse ParsePlayOptions( int argc, char** argv, PlayOptions* options );
} // namespace ffhost
