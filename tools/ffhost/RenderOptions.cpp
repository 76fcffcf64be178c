// ffhost render's command line: the option table, --help, and the choices no single option
// can check.
#include "tools/ffhost/RenderOptions.h"

#include "tools/common/CommandLine.h"
#include "tools/common/ImageFile.h"
#include "tools/ffhost/SharedOptions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ffhost
{
namespace
{
// A macro that must be defined when this file is compiled. ParseRenderOptions stores it before
// parsing, so a plugin named on the command line replaces it.
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;
// Used only when neither --out nor --sheet is given. With no extension, --help describes it as a
// folder of PNG frames.
const char* const kDefaultOutput = "out/demo";
// Upper bound of --frames in the option table.
const int kMostFrames = 100000;
// The first --sweep gives the sheet's columns and the second its rows. A third is refused in the
// --sweep handler.
const int kMostSweepAxes = 2;

// Prints the whole --help text. It has to stay in step with RenderOptionTable and
// CheckCombination, which enforce what it describes.
void RenderUsage( FILE* stream )
{
	// The text is a printf format, so literal percent signs are doubled (%%04d, N%%). The three
	// placeholders are filled, in order, by the sheet frames, the cell width and the plugin path.
	std::fprintf( stream,
		"usage: ffhost render [options] [plugin]\n"
		"\n"
		"Draws pictures through the plugin frame by frame, as a video host would: the built-in\n"
		"demo (a dancer on a dim stage), or your own still image, image sequence or video.\n"
		"\n"
		"Input\n"
		"  --input PATH        a PNG or JPEG picture, a numbered sequence (shot_%%04d.png, from\n"
		"                      its lowest number to its highest) or a video file (decoded by\n"
		"                      ffmpeg), upright as a player shows it. Its alpha is kept, so\n"
		"                      keyed footage keeps its subject. Footage without alpha is opaque,\n"
		"                      and all of it then counts as the subject (for inertia and debris):\n"
		"                      --param Mask_Source=Motion takes the subject from where the\n"
		"                      picture moves, --param Mask_Source=Luma from brightness (above\n"
		"                      Luma_Key).\n"
		"                      A picture or a short sequence repeats for --frames.\n"
		"                      (default: the built-in demo)\n"
		"  --from T, --to T    the part of a video to render, in seconds or hh:mm:ss.ms\n"
		"                      (default: all of it)\n"
		"  --allow-gaps        a sequence's missing numbers hold the picture before them\n"
		"                      (default: a missing number stops the render, naming the file)\n"
		"  --frames N          frames to render (default: 48 of the demo, 1 for a picture, every\n"
		"                      picture of a sequence or frame of a video)\n"
		"  --size WxH|N%%       output size (default: the input's; the demo's is 960x540)\n"
		"  --motion glide|throw  the demo dancer glides and sways (default), or also jumps and\n"
		"                      throws an arm, fast enough to break debris off its body\n"
		"  --speed S           the demo dancer S times as fast, 0.1 to 20 (default 1)\n"
		"  --scene stage|wall  the demo dancer on its dim translucent stage (default), or over an\n"
		"                      opaque brick wall, as a camera without a keyer sees it\n"
		"\n"
		"Host clock\n"
		"  --fps F             frames a second of the host clock (default: the video's own rate,\n"
		"                      else 30)\n"
		"  --start S           host time of the first frame, in seconds (default: --from, else\n"
		"                      0); the demo's dancer follows the host clock\n"
		"  --bpm B             tempo sent with every frame, 1 to 999 (default: none sent)\n"
		"  --bar-phase P       bar phase of the first frame, 0 to 1, advancing with the tempo\n"
		"                      (default 0 when --bpm is given)\n"
		"\n"
		"Parameters\n"
		"  --param Name=value  a parameter by the name `ffhost params` lists, in its own units or\n"
		"                      by an option's text (or its beginning): --param Material=\"Sand Dust\";\n"
		"                      repeatable. A value outside the parameter's range is refused\n"
		"  --clamp             take a value outside a parameter's range as its nearest end (an\n"
		"                      option index as the nearest option) instead of refusing it\n"
		"  --preset FILE       Name = value lines (\"#\" comments), applied before any --param\n"
		"  --save-preset FILE  write every parameter's value as such a file after the render\n"
		"\n"
		"Output\n"
		"  --out PATH          what is written follows PATH's ending (default out/demo, unless\n"
		"                      only --sheet is given):\n"
		"                        DIR/ or no extension  a folder of PNG frames (frame_000.png, ...)\n"
		"                        .png  .jpg            one picture (one frame only)\n"
		"                        .mp4                  H.264 video, over black\n"
		"                        .gif                  GIF animation, over black\n"
		"                        .mov                  ProRes 4444 with the plugin's alpha\n"
		"                        .webm                 VP9 with the plugin's alpha\n"
		"                      videos are encoded by ffmpeg; alpha in a video is straight. A\n"
		"                      video keeps the input video's sound, cut to the frames rendered\n"
		"  --no-audio          a video output without the input's sound\n"
		"  --keep-alpha        PNG frames keep the plugin's alpha (straight, as PNG stores it)\n"
		"                      instead of showing the output over black (default off)\n"
		"  --overwrite         replace an output that exists (a file, or a folder of frames) whole,\n"
		"                      once the new one is complete; without it an existing file or a\n"
		"                      folder with anything in it is refused\n"
		"  --sheet PATH.png    a contact sheet: frames over time in a labelled grid or, with\n"
		"                      --sweep, the last frame under each value\n"
		"  --sheet-frames N    frames over time a sheet shows, evenly spread (default %d)\n"
		"  --sweep Name=v1,v2,...  one column per value; a second --sweep gives one row per value.\n"
		"                      Each cell renders --frames frames with a fresh instance\n"
		"  --cell-width W      widest cell of a sheet in pixels, 16 to 4096 (default %d)\n"
		"  plugin              the plugin to load (default %s)\n"
		"\n"
		"Nothing half-written is left behind: frames, videos, sheets and presets appear only when\n"
		"the whole render succeeded, and the input is never written over (an output that is\n"
		"the input, holds it or is a file of its sequence is refused). Ctrl-C stops a render\n"
		"and removes what it wrote. A progress bar shows on a terminal when a render takes more\n"
		"than a second.\n"
		"Exit status: 0 done; 1 a file, ffmpeg, GL or the plugin failed (when the plugin draws an\n"
		"invalid pixel or leaves a GL error, the frames are kept to show it); 2 the command line\n"
		"is wrong (an unknown option, parameter or option text, a value that cannot be read or\n"
		"is out of range, an output that would harm a file); 130 interrupted (Ctrl-C), 143\n"
		"terminated.\n"
		"\n"
		"Examples\n"
		"  ffhost render --input clip.mov --param Palette=Cyan --out clip_fx.mp4\n"
		"  ffhost render --input keyed_%%04d.png --preset look.txt --out frames/\n"
		"  ffhost render --input photo.jpg --frames 12 --param Mask_Source=Luma \\\n"
		"      --sweep Cell=6,12,24 --sweep Height=0.4,0.85 --sheet cells.png\n",
		kDefaultSheetFrames, kDefaultCellWidth, kDefaultPluginPath );
}

// Splits Name=v1,v2,... into a name and its raw values; nothing is checked against the plugin's
// parameters here. For example, "Cell=6,12,24" gives name "Cell" and values "6", "12", "24".
bool ParseSweep( const std::string& value, Sweep* sweep, std::string* error )
{
	const size_t equals = value.find( '=' );
	// Refuses a value with no '=', an empty name ("=6") or nothing after the '=' ("Cell=").
	if( equals == std::string::npos || equals == 0 || equals + 1 >= value.size() )
	{
		*error = "--sweep wants Name=v1,v2,..., got \"" + value + "\"";
		return false;
	}
	sweep->name = value.substr( 0, equals );
	// Cleared so that only this argument's values are kept, even if the Sweep is reused.
	sweep->values.clear();
	size_t start = equals + 1;
	// The bound is <=, not <, so a piece that ends at the string's end is still read. Tracing
	// "Cell=6,12": start is 5, the comma at 6 gives "6", and start becomes 7. No comma is found,
	// so the piece ends at the size, 9, giving "12". Start then becomes 10 and the loop stops.
	while( start <= value.size() )
	{
		const size_t comma = std::min( value.find( ',', start ), value.size() );
		// Catches ",," and also a trailing comma. With "Cell=6," start reaches the size, 7, and
		// the missing comma is capped at 7 too, so the piece is empty.
		if( comma == start )
		{
			*error = "--sweep " + sweep->name + ": an empty value in \"" + value + "\"";
			return false;
		}
		sweep->values.push_back( value.substr( start, comma - start ) );
		start = comma + 1;
	}
	return true;
}

// Wraps tools::ParseTime so the error names the option that was given.
bool ReadTime( const char* name, const std::string& value, double* seconds, std::string* error )
{
	if( tools::ParseTime( value, seconds ) )
		return true;
	*error = std::string( name ) + " wants seconds (12.5) or hh:mm:ss.ms (0:00:12.500), got \"" + value + "\"";
	return false;
}

// Every entry writes straight into *options through captured pointers. So options must stay alive
// while ParseCommandLine runs the handlers, and fields not on the command line keep their struct
// defaults.
std::vector< tools::CommandOption > RenderOptionTable( RenderOptions* options )
{
	using tools::CommandOption;
	return {
		tools::TextOption( "--input", "PATH", &options->input ),
		tools::IntOption( "--frames", "N", 1, kMostFrames, &options->frames ),
		OutputSizeOption( &options->width, &options->height, &options->percent ),
		DemoMotionOption( &options->motion ),
		tools::FloatOption( "--speed", "S", host::kDemoSlowestSpeed, host::kDemoFastestSpeed, &options->speed ),
		DemoSceneOption( &options->scene ),
		tools::DoubleOption( "--fps", "F", 0.1, 1000.0, &options->framesPerSecond ),
		{ "--start", "S",
			[ options ]( const std::string& value, std::string* error ) {
				// Marked before the value is read. CheckCombination then leaves start alone
				// instead of copying --from into it.
				options->startGiven = true;
				if( tools::ParseDouble( value, -1e6, 1e6, &options->start ) )
					return true;
				*error = "--start wants " + tools::NumberRangeText( -1e6, 1e6, false ) + ", got \"" + value + "\"";
				return false;
			} },
		{ "--from", "T", [ options ]( const std::string& value, std::string* error ) { return ReadTime( "--from", value, &options->from, error ); } },
		{ "--to", "T", [ options ]( const std::string& value, std::string* error ) {
				  // Only an explicit zero fails after a successful read. The error is set in
				  // advance so that this case reports it, because to = 0 means "to the end".
				  // Comparing with --from waits for CheckCombination, since --from may come later
				  // on the line.
				  if( !ReadTime( "--to", value, &options->to, error ) )
					  return false;
				  *error = "--to must come after --from";
				  return options->to > 0.0;
			  } },
		tools::SwitchOption( "--allow-gaps", &options->allowGaps ),
		tools::SwitchOption( "--no-audio", &options->noAudio ),
		tools::FloatOption( "--bpm", "B", 1.0f, 999.0f, &options->bpm ),
		tools::FloatOption( "--bar-phase", "P", 0.0f, 1.0f, &options->barPhase ),
		ParamOption( &options->settings ),
		tools::TextOption( "--preset", "FILE", &options->preset ),
		tools::TextOption( "--save-preset", "FILE", &options->savePreset ),
		tools::TextOption( "--out", "PATH", &options->output ),
		tools::SwitchOption( "--keep-alpha", &options->keepAlpha ),
		tools::SwitchOption( "--overwrite", &options->overwrite ),
		tools::SwitchOption( "--clamp", &options->clamp ),
		tools::TextOption( "--sheet", "PATH.png", &options->sheet ),
		{ "--sweep", "Name=v1,v2,...",
			[ options ]( const std::string& value, std::string* error ) {
				// Parsed before the count check, so a malformed third --sweep reports its own
				// syntax error.
				Sweep sweep;
				if( !ParseSweep( value, &sweep, error ) )
					return false;
				if( int( options->sweeps.size() ) >= kMostSweepAxes )
				{
					*error = "--sweep is given at most twice (columns, then rows)";
					return false;
				}
				// Pushed in the order given: the first sweep is the columns, the second the rows.
				options->sweeps.push_back( sweep );
				return true;
			} },
		tools::IntOption( "--sheet-frames", "N", 1, 100, &options->sheetFrames ),
		tools::IntOption( "--cell-width", "W", 16, 4096, &options->cellWidth ),
	};
}

// Choices that no single option can check.
bool CheckCombination( RenderOptions* options, std::string* error )
{
	// Runs after every option has been read, so the order of options on the line does not matter.
	// It also fills in defaults (start, output, outputKind), so it has to come before
	// CheckOutputs.
	if( !options->sweeps.empty() && options->sheet.empty() )
	{
		*error = "--sweep draws a contact sheet: give --sheet PATH.png";
		return false;
	}
	// Must come before output gets its default below, so only a user-given --out is refused.
	if( !options->sweeps.empty() && !options->output.empty() )
	{
		*error = "--sweep renders the frames once for every value and keeps only a sheet: leave out --out";
		return false;
	}
	// The extension is compared exactly, so only a name ending in ".png" passes.
	if( !options->sheet.empty() && std::filesystem::path( options->sheet ).extension() != ".png" )
	{
		*error = "--sheet writes a PNG file: its name ends in .png, got \"" + options->sheet + "\"";
		return false;
	}
	// Demo settings are compared with their defaults. Giving --speed 1 or --scene stage alongside
	// --input goes unnoticed; only a changed value is refused.
	if( !options->input.empty() && ( options->motion != host::DemoMotion::kGlide || options->speed != 1.0f || options->scene != host::DemoScene::kStage ) )
	{
		*error = "--motion, --speed and --scene shape the built-in demo; they do nothing to --input";
		return false;
	}
	// to > 0 means --to was given. This check lives here because --from may follow --to on the
	// command line.
	if( options->to > 0.0 && options->to <= options->from )
	{
		*error = "--to must come after --from";
		return false;
	}
	// Only a nonzero --from counts, so "--from 0" with the demo passes.
	if( ( options->from > 0.0 || options->to > 0.0 ) && options->input.empty() )
	{
		*error = "--from and --to pick a part of a video --input; the demo has none";
		return false;
	}
	// The host clock shows the footage's own time unless told otherwise.
	if( !options->startGiven )
		options->start = options->from;
	// With only --sheet, output stays empty: no frames are written and outputKind keeps its
	// default.
	if( options->output.empty() && options->sheet.empty() )
		options->output = kDefaultOutput;
	// On failure, false is returned with whatever error OutputKindOf wrote.
	if( !options->output.empty() && !tools::OutputKindOf( options->output, &options->outputKind, error ) )
		return false;
	// frames stays 0 unless --frames is given, so only an explicit count above 1 is refused. For
	// example, "--out shots/a.png --frames 12" suggests "--out shots/a/", because
	// replace_extension() with no argument drops the ending.
	if( tools::IsSinglePicture( options->outputKind ) && options->frames > 1 )
	{
		*error = "--out " + options->output + " is one picture, and " + std::to_string( options->frames ) +
			" frames are asked for: give a folder (--out " + std::filesystem::path( options->output ).replace_extension().string() + "/) or a video";
		return false;
	}
	// .mov and .webm keep alpha by themselves; the others have none to keep.
	const tools::OutputKind kind = options->outputKind;
	// A single .png picture is not in this list, so it may keep alpha. With only --sheet,
	// --keep-alpha is accepted and has nothing to act on.
	if( options->keepAlpha && !options->output.empty() &&
		( kind == tools::OutputKind::kJpeg || kind == tools::OutputKind::kMp4 || kind == tools::OutputKind::kGif ) )
	{
		*error = "--keep-alpha: " + options->output + " has no alpha to keep; PNG frames, .mov and .webm keep it";
		return false;
	}
	return true;
}

// Every place the run writes, before anything is opened: none is the input or one of its
// pictures, none writes over another, and nothing that exists is replaced without --overwrite.
bool CheckOutputs( const RenderOptions& options, std::string* error )
{
	// path refers to a string inside options; nothing is copied. That is fine because options
	// outlives this function.
	struct Written
	{
		const char* what;
		const std::string& path;
		bool folder;
	};
	// Fixed order: --out, --sheet, --save-preset. A clash message names the earlier entry first.
	const Written written[] = {
		{ "--out", options.output, options.outputKind == tools::OutputKind::kPngFolder },
		{ "--sheet", options.sheet, false },
		{ "--save-preset", options.savePreset, false },
	};
	// Three entries. An empty path means that output was not asked for, and it is skipped.
	for( size_t i = 0; i < sizeof( written ) / sizeof( written[ 0 ] ); ++i )
	{
		const Written& one = written[ i ];
		if( one.path.empty() )
			continue;
		// The folder flag lets CheckOutput treat a PNG frame folder as a folder. It also gets the
		// input (so the input is never written over) and --overwrite.
		if( !tools::CheckOutput( one.what, one.path, one.folder, options.input, options.overwrite, error ) )
			return false;
		if( tools::SamePlace( one.path, options.pluginPath ) )
		{
			*error = std::string( one.what ) + " " + one.path + " is the plugin";
			return false;
		}
		// Compares only with earlier entries, so each pair is checked once.
		for( size_t j = 0; j < i; ++j )
		{
			if( !written[ j ].path.empty() && tools::SamePlace( written[ j ].path, one.path ) )
			{
				*error = std::string( written[ j ].what ) + " and " + one.what + " both name " + one.path;
				return false;
			}
		}
	}
	return true;
}
} // namespace

ParseOutcome ParseRenderOptions( int argc, char** argv, RenderOptions* options )
{
	// Set before parsing so that the optional plugin positional argument overrides it.
	options->pluginPath = kDefaultPluginPath;
	const tools::CommandLineResult parsed =
		tools::ParseCommandLine( argc, argv, 0, RenderOptionTable( options ), tools::OnePositional( "plugin", &options->pluginPath ) );
	// Checked before parsed.ok and the combination checks, so help goes to stdout without them
	// running.
	if( parsed.help )
	{
		RenderUsage( stdout );
		return ParseOutcome::kHelpShown;
	}
	std::string error;
	// Short-circuits in order. CheckOutputs runs only after CheckCombination has set the default
	// output and outputKind it relies on. Only one error message is ever printed.
	if( !parsed.ok || !CheckCombination( options, &error ) || !CheckOutputs( *options, &error ) )
	{
		// parsed.error is used when parsing failed; otherwise the error comes from the checks.
		std::fprintf( stderr, "ffhost render: %s (ffhost render --help)\n", parsed.ok ? error.c_str() : parsed.error.c_str() );
		return ParseOutcome::kWrong;
	}
	return ParseOutcome::kRender;
}
} // namespace ffhost
