// The play window's panel (Dear ImGui, drawn over the window's right side after the
// picture): a control per parameter the plugin lists, named as the host sees them, set
// through PlayParameters as a host sets them; play/pause, restart, the output size, the
// frame times, "save preset" and "screenshot". The panel only reports what was asked for;
// the play loop does it.
#pragma once

#include "tools/ffhost/PlayParameters.h"

#include <string>

struct GLFWwindow;

namespace ffhost
{
// What the panel shows about the frames.
struct PanelStatus
{
	std::string plugin;     // the plugin's name
	std::string source;     // "the built-in demo", the footage's description
	int outputWidth = 0;
	int outputHeight = 0;
	double seconds = 0.0;   // the host clock
	long long frame = 0;
	bool paused = false;
	bool stepping = false;  // --step: every frame in turn
	double pluginMilliseconds = 0.0; // code 17, finished
	double frameMilliseconds = 0.0;  // the whole frame, picture, plugin and panel
	double framesPerSecond = 0.0;    // the clock's
	long long dropped = 0;
	bool checkerboard = false;
	std::string message; // what the last action did
};

// What the panel was asked for this frame.
struct PanelRequests
{
	bool togglePause = false;
	bool restart = false;
	bool screenshot = false;
	bool savePreset = false;
	bool toggleCheckerboard = false;
	bool resize = false;
	int sizePercent = 0; // the new output size as a percentage of the input's; 0: the size it started with
	std::string presetPath;
};

class PlayPanel
{
public:
	static constexpr int kWidth = 340;

	PlayPanel() = default;
	~PlayPanel() { Shutdown(); }
	PlayPanel( const PlayPanel& ) = delete;
	PlayPanel& operator=( const PlayPanel& ) = delete;

	// The window's context current.
	bool Init( GLFWwindow* window, std::string* error );
	void Shutdown();

	// Whether the panel has the keyboard (typing a file name): the window's keys wait.
	bool WantsKeyboard() const;

	// Builds and draws the panel on the framebuffer bound now, `windowWidth` x `windowHeight`.
	// Moving a control sets its parameter at once.
	PanelRequests Draw( PlayParameters& parameters, const PanelStatus& status, int windowWidth, int windowHeight );

private:
	void DrawParameters( PlayParameters& parameters );

	bool initialised_ = false;
	char presetPath_[ 512 ] = "preset.txt";
	int sizeChoice_ = 0;
};
} // namespace ffhost
