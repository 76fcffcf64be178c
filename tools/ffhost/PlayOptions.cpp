// ffhost play's command line: the option table, --help, and the choices no single option
// can check. The options it shares with render read and check their values the same way.
#include "tools/ffhost/PlayOptions.h"

#include "tools/common/CommandLine.h"
#include "tools/common/ImageFile.h"
#include "tools/common/OutputPaths.h"
#include "tools/ffhost/SharedOptions.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ffhost
{
namespace
{
// Set as pluginPath before parsing, so a plugin given on the command line replaces it, and printed
// by --help as the default.
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;
const int kMostFrames = 10000000;

// The text is a printf format, which is why percent signs are written as %%. Its single %s takes
// the default plugin path.
void PlayUsage( FILE* stream )
{
	std::fprintf( stream,
		"usage: ffhost play [options] [plugin]\n"
		"\n"
		"Plays the plugin live in a window, as a video host shows an effect: the picture on the\n"
		"left, a panel on the right with a control for every parameter the plugin lists, its\n"
		"frame time, play/pause, restart, \"save preset\" and \"screenshot\". Needs a display;\n"
		"ffhost render draws the same frames to files without one.\n"
		"\n"
		"Input\n"
		"  --input PATH        a PNG or JPEG picture, a numbered sequence (shot_%%04d.png) or a\n"
		"                      video file (decoded by ffmpeg in the background, never holding\n"
		"                      the window up), or \"camera\" (/dev/video0) or a /dev/videoN\n"
		"                      device through ffmpeg's v4l2 input (default: the built-in demo)\n"
		"  --size WxH|N%%       output size (default: the input's; the demo's is 960x540)\n"
		"  --motion glide|throw, --speed S, --scene stage|wall   the demo, as in render\n"
		"\n"
		"Host clock\n"
		"  --fps F             frames a second (default: the video's own rate, else 30).\n"
		"                      Playback keeps time: frames the machine cannot draw in time are\n"
		"                      dropped, never slowed down (the panel counts them)\n"
		"  --step              every frame drawn is the next one of the clock instead, none\n"
		"                      dropped: the frames render writes, however slow the machine\n"
		"  --start S, --bpm B, --bar-phase P   as in render\n"
		"\n"
		"Parameters\n"
		"  --param Name=value  set as the panel's control sets it; repeatable\n"
		"  --clamp             a value outside a parameter's range becomes its nearest end\n"
		"  --preset FILE       Name = value lines, applied before any --param (render's format)\n"
		"  --save-preset FILE  save the parameters on the way out, as the panel's button does\n"
		"\n"
		"Window\n"
		"  --fullscreen        start full screen\n"
		"  --frames N          quit after N frames\n"
		"  --screenshot FILE   write the whole window, panel included, as a PNG after the last\n"
		"                      frame\n"
		"  --overwrite         --screenshot and --save-preset may replace a file that exists\n"
		"  --check-gl-state    compare the GL state before and after the plugin's frame and the\n"
		"                      panel's drawing; a difference is reported and the exit status is 1\n"
		"  plugin              the plugin to load (default %s)\n"
		"\n"
		"Keys: space pause, R restart, F full screen, S screenshot, B checkerboard or black\n"
		"behind the picture, Tab hide the panel, Esc quit.\n"
		"Exit status: 0 done; 1 no display, or a file, ffmpeg, GL or the plugin failed; 2 the\n"
		"command line is wrong; 130 interrupted (Ctrl-C), 143 terminated.\n",
		kDefaultPluginPath );
}

// Every option is bound to a field of *options, so ParseCommandLine writes the values straight
// into that struct, and the struct must outlive the parse. The bounds reject values outside their
// range, so --fps 0 fails against its 0.1 minimum, and the 0 default (the video's own rate) comes
// only from leaving --fps out.
std::vector< tools::CommandOption > PlayOptionTable( PlayOptions* options )
{
	using tools::CommandOption;
	return {
		tools::TextOption( "--input", "PATH", &options->input ),
		OutputSizeOption( &options->width, &options->height, &options->percent ),
		DemoMotionOption( &options->motion ),
		tools::FloatOption( "--speed", "S", host::kDemoSlowestSpeed, host::kDemoFastestSpeed, &options->speed ),
		DemoSceneOption( &options->scene ),
		tools::DoubleOption( "--fps", "F", 0.1, 1000.0, &options->framesPerSecond ),
		tools::SwitchOption( "--step", &options->step ),
		tools::DoubleOption( "--start", "S", -1e6, 1e6, &options->start ),
		tools::FloatOption( "--bpm", "B", 1.0f, 999.0f, &options->bpm ),
		tools::FloatOption( "--bar-phase", "P", 0.0f, 1.0f, &options->barPhase ),
		ParamOption( &options->settings ),
		tools::SwitchOption( "--clamp", &options->clamp ),
		tools::TextOption( "--preset", "FILE", &options->preset ),
		tools::TextOption( "--save-preset", "FILE", &options->savePreset ),
		tools::SwitchOption( "--fullscreen", &options->fullscreen ),
		tools::IntOption( "--frames", "N", 1, kMostFrames, &options->frames ),
		tools::TextOption( "--screenshot", "FILE", &options->screenshot ),
		tools::SwitchOption( "--overwrite", &options->overwrite ),
		tools::SwitchOption( "--check-gl-state", &options->checkGLState ),
	};
}

// Rules that involve more than one option, run only after every option has parsed. The first rule
// broken sets *error and returns false.
bool CheckCombination( const PlayOptions& options, std::string* error )
{
	// The demo options are compared with their defaults, so naming one at its default value, as in
	// --motion glide --input x.png, passes, because it cannot be told apart from leaving it out.
	if( !options.input.empty() && ( options.motion != host::DemoMotion::kGlide || options.speed != 1.0f || options.scene != host::DemoScene::kStage ) )
	{
		*error = "--motion, --speed and --scene shape the built-in demo; they do nothing to --input";
		return false;
	}
	// A camera name is handed to the output checks as an empty input, so "camera" or /dev/videoN
	// is not treated as a file path.
	const std::string input = IsCamera( options.input ) ? std::string() : options.input;
	if( !options.screenshot.empty() && !tools::CheckOutput( "--screenshot", options.screenshot, false, input, options.overwrite, error ) )
		return false;
	if( !options.savePreset.empty() && !tools::CheckOutput( "--save-preset", options.savePreset, false, input, options.overwrite, error ) )
		return false;
	// Neither output may name the plugin file being loaded, which CheckCombination sees only after
	// the positional argument has been read.
	if( tools::SamePlace( options.screenshot, options.pluginPath ) || tools::SamePlace( options.savePreset, options.pluginPath ) )
	{
		*error = "--screenshot and --save-preset must not name the plugin";
		return false;
	}
	// Both outputs may not name the same place. The error quotes the --screenshot path.
	if( !options.screenshot.empty() && !options.savePreset.empty() && tools::SamePlace( options.screenshot, options.savePreset ) )
	{
		*error = "--screenshot and --save-preset both name " + options.screenshot;
		return false;
	}
	return true;
}
} // namespace

// rfind from position 0 only matches a prefix, so "/dev/video2" counts as a camera, as does any
// other text that starts with /dev/video.
bool IsCamera( const std::string& input )
{
	return input == "camera" || input.rfind( "/dev/video", 0 ) == 0;
}

// Maps "camera" to /dev/video0 and returns any other input unchanged, so a /dev/videoN path goes
// through as given.
std::string CameraDevice( const std::string& input )
{
	return input == "camera" ? std::string( "/dev/video0" ) : input;
}

PlayParse ParsePlayOptions( int argc, char** argv, PlayOptions* options )
{
	options->pluginPath = kDefaultPluginPath;
	const tools::CommandLineResult parsed =
		tools::ParseCommandLine( argc, argv, 0, PlayOptionTable( options ), tools::OnePositional( "plugin", &options->pluginPath ) );
	// --help is answered before anything is checked, so it prints the usage even when other
	// arguments are wrong, and the exit status is 0.
	if( parsed.help )
	{
		PlayUsage( stdout );
		return PlayParse::kHelpShown;
	}
	std::string error;
	// The || short-circuits, so the combination checks run only on a command line that parsed. The
	// message then reports whichever of the two failed.
	if( !parsed.ok || !CheckCombination( *options, &error ) )
	{
		std::fprintf( stderr, "ffhost play: %s (ffhost play --help)\n", parsed.ok ? error.c_str() : parsed.error.c_str() );
		return PlayParse::kWrong;
	}
	return PlayParse::kPlay;
}
} // namespace ffhost
