// ffhost render: pictures through the plugin, frame by frame, as a host would drive it —
// the built-in demo, a still image, a numbered sequence or a video in; PNG frames, a video
// or a contact sheet out.
#include "tools/ffhost/RenderCommand.h"

#include "host/DemoInput.h"
#include "host/HeadlessGLContext.h"
#include "host/HostGLEntryPoints.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "tools/common/ContactSheet.h"
#include "tools/common/Footage.h"
#include "tools/common/FrameOutput.h"
#include "tools/common/Interruption.h"
#include "tools/common/OutputPaths.h"
#include "tools/common/ParameterSettings.h"
#include "tools/common/ProgressBar.h"
#include "tools/ffhost/DemoSettings.h"
#include "tools/ffhost/RenderOptions.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace ffhost
{
namespace
{
// The pictures fed to the plugin: the built-in demo or the user's footage.
class Source
{
public:
	// Holds a reference to the options, so they must outlive the Source; in RunRender they do.
	explicit Source( const RenderOptions& options )
		: options_( options )
	{
	}

	// The demo needs nothing opened; footage is opened with the --from/--to window and whether
	// gaps in a numbered sequence are allowed.
	bool Open( std::string* error )
	{
		if( IsDemo() )
			return true;
		footage_ = std::make_unique< tools::Footage >();
		tools::FootageRequest request;
		request.from = options_.from;
		request.to = options_.to;
		request.allowGaps = options_.allowGaps;
		return footage_->Open( options_.input, request, error );
	}
	// Footage is handed over no larger than the output.
	bool Begin( int outputWidth, int outputHeight, std::string* error ) { return IsDemo() || footage_->Begin( outputWidth, outputHeight, error ); }
	// An empty --in means the built-in demo.
	bool IsDemo() const { return options_.input.empty(); }
	const tools::Footage* Footage() const { return footage_.get(); }
	// The demo is drawn at the output's size; footage comes at its own, or shrunk to the output's.
	int Width( int outputWidth ) const { return IsDemo() ? outputWidth : footage_->PictureWidth(); }
	int Height( int outputHeight ) const { return IsDemo() ? outputHeight : footage_->PictureHeight(); }
	std::string Describe() const { return IsDemo() ? std::string( "the built-in demo" ) : footage_->Describe(); }

	// From the first picture again, for the next cell of a sweep.
	bool Restart( std::string* error ) { return IsDemo() || footage_->Rewind( error ); }

	// For the demo, frame is turned into host time start + frame / fps, e.g. frame 30 at 30 fps
	// with start 2 is 3 s, and drawn at width x height. Footage ignores frame and size and returns
	// its next picture; the swap avoids a copy and leaves the caller's previous buffer in picture_
	// for reuse.
	bool Picture( int frame, int width, int height, double framesPerSecond, std::vector< uint8_t >& pixels, std::string* error )
	{
		if( IsDemo() )
		{
			// The dancer follows the host clock.
			host::RenderDemoAt( options_.start + frame / framesPerSecond, width, height, pixels, options_.motion, options_.speed, options_.scene );
			return true;
		}
		if( !footage_->Next( &picture_, error ) )
			return false;
		pixels.swap( picture_.pixels );
		return true;
	}

private:
	// A reference: the Source must not outlive the options it was built with.
	const RenderOptions& options_;
	std::unique_ptr< tools::Footage > footage_;
	tools::Picture picture_;
};

// What the frames showed, for the closing line.
struct RenderTally
{
	// Sums over every frame of every pass: plugin time, pixels seen, pixels with alpha above zero,
	// and pixels with a colour channel above alpha.
	double pluginSeconds = 0.0;
	unsigned long long pixels = 0;
	unsigned long long coveredPixels = 0;
	unsigned long long invalidPixels = 0;
	int frames = 0;
};

void CountPixels( const std::vector< uint8_t >& pixels, RenderTally* tally )
{
	// Walks RGBA quadruples; a trailing partial quadruple is ignored. Example: (200, 10, 10, 128)
	// counts as invalid premultiplied, (100, 100, 0, 128) as valid, and alpha 0 with any colour
	// above 0 as invalid.
	for( size_t i = 0; i + 3 < pixels.size(); i += 4 )
	{
		const uint8_t alpha = pixels[ i + 3 ];
		++tally->pixels;
		tally->coveredPixels += alpha > 0 ? 1 : 0;
		tally->invalidPixels += ( pixels[ i ] > alpha || pixels[ i + 1 ] > alpha || pixels[ i + 2 ] > alpha ) ? 1 : 0;
	}
}

// One run of the frames through one instance: a plain render, or one cell of a sweep.
struct Pass
{
	// An empty list marks the plain pass, which Run renders on its first instance.
	std::vector< std::string > settings; // the cell's own, after the common ones
	std::string label;
	int column = 0;
	int row = 0;
};

class Renderer
{
public:
	Renderer( const RenderOptions& options, const host::PluginLibrary& plugin, Source& source )
		: options_( options ), plugin_( plugin ), source_( source )
	{
	}

	int Run();

private:
	// Always answers false, so callers can write return Fail(...). An interruption found now or
	// earlier takes precedence: the message is dropped and status_ keeps the interruption's code,
	// said later by SayIfInterrupted.
	bool Fail( int status, const std::string& message )
	{
		// Ctrl-C on a terminal reaches the decoder and the encoder too: what fails after it is
		// the interruption, said in its one line.
		if( interruptedAt_ < 0 && StopIfInterrupted( tally_.frames ) )
			return false;
		if( interruptedAt_ >= 0 )
			return false;
		std::fprintf( stderr, "ffhost render: %s\n", message.c_str() );
		status_ = status;
		return false;
	}
	bool Prepare();
	bool ApplyCommonSettings( FFInstanceID instance, std::vector< std::string >* announcements );
	bool CheckSweeps( FFInstanceID instance );
	bool OpenOutputs();
	bool RenderPass( FFInstanceID instance, const Pass& pass, tools::ProgressBar& progress, int passIndex );
	bool Finish( FFInstanceID instance );
	void HintMaskSource( const std::vector< uint8_t >& picture ) const;
	bool StopIfInterrupted( int frame );
	void SayIfInterrupted() const
	{
		if( interruptedAt_ >= 0 )
			std::fprintf( stderr, "ffhost render: stopped by %s at frame %d of %d; nothing was written\n", tools::InterruptionName(), interruptedAt_,
				frames_ * std::max( 1, int( passes_.size() ) ) );
	}
	void Report( GLenum glError );
	std::vector< int > TimeSheetFrames() const;

	const RenderOptions& options_;
	const host::PluginLibrary& plugin_;
	Source& source_;
	int status_ = 0;
	tools::OutOfRange range_ = tools::OutOfRange::kRefuse;
	std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
	int interruptedAt_ = -1; // the frame an interruption stopped, reported once the bar is gone

	// Set by Prepare and shared by every pass: the frame count and the output size.
	int frames_ = 0;
	int width_ = 0;
	int height_ = 0;
	double framesPerSecond_ = kDefaultFramesPerSecond;
	std::vector< std::string > presetSettings_;
	std::vector< Pass > passes_;

	host::HeadlessGLContext context_;
	host::InputTexture input_;
	host::OutputTarget output_;
	std::unique_ptr< tools::FrameOutput > frameOutput_;
	std::unique_ptr< tools::ContactSheet > sheet_;
	tools::CreatedFolders sheetFolders_;
	std::vector< int > sheetFrames_;
	RenderTally tally_;
	std::vector< uint8_t > picture_;
};

// Order matters: the preset is read and the source opened before sizes are decided, sizes before
// the plugin is initialised and the GL objects created, and the pass list last.
bool Renderer::Prepare()
{
	std::string error;
	if( !options_.preset.empty() )
	{
		const tools::PresetRead read = tools::ReadPreset( options_.preset, &presetSettings_, &error );
		if( read != tools::PresetRead::kRead )
			return Fail( read == tools::PresetRead::kMalformed ? kExitUsage : kExitFailed, error );
	}
	if( !source_.Open( &error ) )
		return Fail( kExitFailed, error );

	const tools::Footage* footage = source_.Footage();
	if( source_.IsDemo() )
	{
		// --frames, --width and --height replace the demo defaults, but --percent then replaces
		// both sides, scaled from the default size rather than from --width or --height.
		frames_ = options_.frames > 0 ? options_.frames : kDefaultDemoFrames;
		width_ = options_.width > 0 ? options_.width : kDefaultDemoWidth;
		height_ = options_.height > 0 ? options_.height : kDefaultDemoHeight;
		if( options_.percent > 0 )
		{
			width_ = std::max( 1, kDefaultDemoWidth * options_.percent / 100 );
			height_ = std::max( 1, kDefaultDemoHeight * options_.percent / 100 );
		}
	}
	else
	{
		// Footage reporting no length still gives one frame here; a video with no frames in range
		// is refused below.
		frames_ = options_.frames > 0 ? options_.frames : std::max( 1, footage->Length() );
		width_ = options_.width > 0 ? options_.width : footage->Width();
		height_ = options_.height > 0 ? options_.height : footage->Height();
		if( options_.percent > 0 )
		{
			// The long long product keeps width times percent from overflowing int. Example: 1920
			// at 150 percent gives 2880.
			width_ = std::max( 1, int( ( long long )( footage->Width() ) * options_.percent / 100 ) );
			height_ = std::max( 1, int( ( long long )( footage->Height() ) * options_.percent / 100 ) );
		}
		if( width_ > tools::kLargestPictureSide || height_ > tools::kLargestPictureSide )
			return Fail( kExitUsage, "the output would be " + std::to_string( width_ ) + "x" + std::to_string( height_ ) + ", beyond the largest side of " +
				std::to_string( tools::kLargestPictureSide ) );
		// --from and --to only pick a part of a video; for stills and sequences they are refused.
		if( ( options_.from > 0.0 || options_.to > 0.0 ) && footage->Kind() != tools::FootageKind::kVideo )
			return Fail( kExitUsage, "--from and --to pick a part of a video; " + options_.input + " is not one" );
		if( footage->Kind() == tools::FootageKind::kVideo && footage->Length() == 0 )
		{
			char range[ 160 ];
			if( options_.to > 0.0 )
				std::snprintf( range, sizeof( range ), " has no frame from %.3f s to %.3f s (it lasts %.3f s)", options_.from, options_.to, footage->Duration() );
			else
				std::snprintf( range, sizeof( range ), " has no frame from %.3f s (it lasts %.3f s)", options_.from, footage->Duration() );
			// An empty window chosen by --from/--to is a usage error; a video with no frames at
			// all is a failure.
			return Fail( options_.from > 0.0 || options_.to > 0.0 ? kExitUsage : kExitFailed, options_.input + range );
		}
		// Footage is told the output size here so it is handed over no larger than that.
		if( !source_.Begin( width_, height_, &error ) )
			return Fail( kExitFailed, error );
	}
	// A single-picture output with more than one frame is refused. The message suggests a folder
	// named after the file without its extension, e.g. --out shot.png suggests shot/.
	if( !options_.output.empty() && tools::IsSinglePicture( options_.outputKind ) && frames_ > 1 )
		return Fail( kExitUsage, "--out " + options_.output + " is one picture, and " + source_.Describe() + " gives " + std::to_string( frames_ ) +
			" frames: give a folder (--out " + std::filesystem::path( options_.output ).replace_extension().string() + "/), a video, or --frames 1" );
	// Frame rate: --fps when given, else the footage's own when known, else the default.
	framesPerSecond_ = options_.framesPerSecond > 0.0 ? options_.framesPerSecond
	                   : footage && footage->FrameRate() > 0.0 ? footage->FrameRate()
	                                                          : kDefaultFramesPerSecond;

	// The plugin is initialised only after every option check above, so a usage error never
	// reaches it.
	if( !plugin_.GetInfo() || plugin_.Initialise() != FF_SUCCESS )
		return Fail( kExitFailed, plugin_.Path() + " answers no information record or refuses code 34 (initialise)" );
	if( !context_.Create( &error ) )
		return Fail( kExitFailed, "no GL context: " + error );
	// The input texture takes the source's picture size, the output target the chosen output size.
	const int inputWidth = source_.Width( width_ );
	const int inputHeight = source_.Height( height_ );
	if( !input_.Create( inputWidth, inputHeight, &error ) || !output_.Create( width_, height_, &error ) )
		return Fail( kExitFailed, std::to_string( width_ ) + "x" + std::to_string( height_ ) + ": " + error );

	// The passes: one plain render, or one per cell of the sweep grid.
	if( options_.sweeps.empty() )
		passes_.push_back( Pass() );
	else
	{
		// The first sweep gives the columns, an optional second the rows; passes are listed row by
		// row. Example: 3 column values and 2 row values give 6 passes, each labelled like "A=1
		// B=x" from its own settings.
		const Sweep& columns = options_.sweeps[ 0 ];
		const Sweep* rows = options_.sweeps.size() > 1 ? &options_.sweeps[ 1 ] : nullptr;
		const size_t rowCount = rows ? rows->values.size() : 1;
		for( size_t row = 0; row < rowCount; ++row )
		{
			for( size_t column = 0; column < columns.values.size(); ++column )
			{
				Pass pass;
				pass.column = int( column );
				pass.row = int( row );
				pass.settings.push_back( columns.name + "=" + columns.values[ column ] );
				pass.label = pass.settings.back();
				if( rows )
				{
					pass.settings.push_back( rows->name + "=" + rows->values[ row ] );
					pass.label += " " + pass.settings.back();
				}
				passes_.push_back( pass );
			}
		}
	}
	return true;
}

// Preset lines come first and --param lines after them, so a --param applies later than a preset
// line for the same name. For the demo, its own settings are applied before both unless a setting
// or sweep names the same parameter or the plugin has no such parameter. Demo settings go without
// the --clamp policy.
bool Renderer::ApplyCommonSettings( FFInstanceID instance, std::vector< std::string >* announcements )
{
	std::string applied;
	std::string error;
	std::vector< std::string > settings = presetSettings_;
	settings.insert( settings.end(), options_.settings.begin(), options_.settings.end() );
	if( source_.IsDemo() )
	{
		for( const DemoSetting& demo : DemoSettings( height_ ) )
		{
			const std::string name = demo.setting.substr( 0, demo.setting.find( '=' ) );
			bool overridden = false;
			for( const std::string& setting : settings )
				overridden = overridden || tools::SameName( setting.substr( 0, setting.find( '=' ) ), name );
			for( const Sweep& sweep : options_.sweeps )
				overridden = overridden || tools::SameName( sweep.name, name );
			// The demo's settings are for the block-relief effect; another plugin (the test
			// effects) renders the demo without them.
			if( overridden || tools::FindParameter( plugin_, name ) < 0 )
				continue;
			if( !tools::ApplySetting( plugin_, instance, demo.setting, &applied, &error ) )
				return Fail( kExitUsage, error );
			if( announcements )
				announcements->push_back( "Demo setting  " + applied + " (" + demo.reason + ")" );
		}
	}
	// A failing line's position in the combined list tells whether it came from the preset, whose
	// path is then put in front of the error.
	for( size_t i = 0; i < settings.size(); ++i )
	{
		if( !tools::ApplySetting( plugin_, instance, settings[ i ], &applied, &error, range_ ) )
			return Fail( kExitUsage, ( i < presetSettings_.size() ? options_.preset + ": " : std::string() ) + error );
		if( announcements )
			announcements->push_back( "Parameter     " + applied );
	}
	return true;
}

// Every value of every sweep is tried once, so a misspelt one fails before any frame; the
// parameter then gets its value back (--save-preset saves the settings the cells share).
bool Renderer::CheckSweeps( FFInstanceID instance )
{
	std::string applied;
	std::string error;
	for( const Sweep& sweep : options_.sweeps )
	{
		const int index = tools::FindParameter( plugin_, sweep.name );
		// Every value is applied once only to catch errors before any frame; the value held before
		// is set back afterwards.
		const float before = index >= 0 ? plugin_.GetFloatParameter( instance, FFUInt32( index ) ) : 0.0f;
		for( const std::string& value : sweep.values )
		{
			if( !tools::ApplySetting( plugin_, instance, sweep.name + "=" + value, &applied, &error, range_ ) )
				return Fail( kExitUsage, "--sweep " + error );
		}
		plugin_.SetFloatParameter( instance, FFUInt32( index ), before );
	}
	return true;
}

std::vector< int > Renderer::TimeSheetFrames() const
{
	// Picks up to sheetFrames frames spread evenly from first to last, rounded. Example: 10 frames
	// and 4 cells give 0, 3, 6, 9; a single cell shows the last frame.
	const int count = std::min( frames_, options_.sheetFrames );
	std::vector< int > frames;
	for( int i = 0; i < count; ++i )
		frames.push_back( count == 1 ? frames_ - 1 : int( std::lround( double( i ) * ( frames_ - 1 ) / ( count - 1 ) ) ) );
	return frames;
}

bool Renderer::OpenOutputs()
{
	std::string error;
	if( !options_.output.empty() )
	{
		frameOutput_ = std::make_unique< tools::FrameOutput >();
		const tools::Footage* footage = source_.Footage();
		// Sound is kept only for video footage without --no-audio; its span starts at --from and
		// lasts frames / fps seconds, e.g. 90 frames at 30 fps is 3 s.
		if( footage && footage->Kind() == tools::FootageKind::kVideo && !options_.noAudio )
			frameOutput_->KeepAudio( { options_.input, footage->AudioCodec(), options_.from, frames_ / framesPerSecond_ } );
		if( !frameOutput_->Open( options_.output, options_.outputKind, width_, height_, framesPerSecond_, options_.keepAlpha, &error ) )
			return Fail( kExitFailed, error );
	}
	if( !options_.sheet.empty() )
	{
		// Folders made for the sheet are recorded, so a failed run can remove them again.
		if( !sheetFolders_.Create( std::filesystem::path( options_.sheet ).parent_path().string(), &error ) )
			return Fail( kExitFailed, error );
		int columns = 1;
		int rows = 1;
		if( options_.sweeps.empty() )
		{
			sheetFrames_ = TimeSheetFrames();
			// A time sheet has up to four columns and as many rows as needed: 6 frames give 4
			// columns and 2 rows.
			columns = std::min( int( sheetFrames_.size() ), 4 );
			rows = ( int( sheetFrames_.size() ) + columns - 1 ) / columns;
		}
		else
		{
			// A sweep sheet mirrors the pass grid, one cell per pass.
			columns = int( options_.sweeps[ 0 ].values.size() );
			rows = options_.sweeps.size() > 1 ? int( options_.sweeps[ 1 ].values.size() ) : 1;
		}
		char title[ 256 ];
		if( options_.sweeps.empty() )
			std::snprintf( title, sizeof( title ), "%s, %d frames at %.4g fps", source_.Describe().c_str(), frames_, framesPerSecond_ );
		else
			std::snprintf( title, sizeof( title ), "%s, frame %d (%.2f s)", source_.Describe().c_str(), frames_ - 1,
				options_.start + ( frames_ - 1 ) / framesPerSecond_ );
		sheet_ = std::make_unique< tools::ContactSheet >( tools::SheetLayout::For( columns, rows, width_, height_, options_.cellWidth ), title );
	}
	return true;
}

// A picture without alpha is subject everywhere under the default mask source, so nothing
// tells the body from the scene; a user who did not choose a source hears once how to.
void Renderer::HintMaskSource( const std::vector< uint8_t >& picture ) const
{
	// The hint applies only to plugins with a Mask_Source parameter, and only when no preset line,
	// --param or sweep chooses it.
	if( tools::FindParameter( plugin_, "Mask_Source" ) < 0 )
		return;
	std::vector< std::string > settings = presetSettings_;
	settings.insert( settings.end(), options_.settings.begin(), options_.settings.end() );
	for( const std::string& setting : settings )
	{
		if( tools::SameName( setting.substr( 0, setting.find( '=' ) ), "Mask_Source" ) )
			return;
	}
	for( const Sweep& sweep : options_.sweeps )
	{
		if( tools::SameName( sweep.name, "Mask_Source" ) )
			return;
	}
	// Any alpha below 255 means the input carries a mask, and no hint is printed.
	for( size_t i = 3; i < picture.size(); i += 4 )
	{
		if( picture[ i ] != 255 )
			return;
	}
	std::printf( "Hint          the input has no alpha, so all of it is the subject: --param Mask_Source=Motion takes the subject from "
	             "what moves, --param Mask_Source=\"Luma Key\" from brightness\n" );
}

// Per frame: check for an interruption, fetch and upload the input, send time and beat, run code
// 17 between two glFinish calls, then read back and hand the pixels to the tally, the frame output
// and the sheet.
bool Renderer::RenderPass( FFInstanceID instance, const Pass& pass, tools::ProgressBar& progress, int passIndex )
{
	using Clock = std::chrono::steady_clock;
	std::string error;
	const bool sweepCell = !options_.sweeps.empty();
	for( int frame = 0; frame < frames_; ++frame )
	{
		if( StopIfInterrupted( frame ) )
			return false;
		if( !source_.Picture( frame, input_.Width(), input_.Height(), framesPerSecond_, picture_, &error ) )
			return Fail( kExitFailed, error );
		input_.Upload( picture_.data() );
		// The hint looks only at the first picture of the first pass, so it is printed at most
		// once.
		if( frame == 0 && passIndex == 0 )
			HintMaskSource( picture_ );
		// The host clock the demo clock follows (FX_DEMO_CLOCK): frame i is the same picture on
		// every run.
		const double seconds = options_.start + frame / framesPerSecond_;
		plugin_.SetTime( instance, seconds );
		// Beat info is sent only when --bpm or a bar phase is given; BPM defaults to 120. Example:
		// frame 45 at 30 fps and 120 BPM is 1.5 s, 0.75 bars; a starting phase of 0.5 gives 1.25,
		// sent as 0.25.
		if( options_.bpm > 0.0f || options_.barPhase >= 0.0f )
		{
			const double bpm = options_.bpm > 0.0f ? options_.bpm : 120.0;
			const double bars = ( frame / framesPerSecond_ ) * bpm / 240.0; // four beats a bar
			const double phase = std::max( 0.0f, options_.barPhase ) + bars;
			plugin_.SetBeatInfo( instance, float( bpm ), float( phase - std::floor( phase ) ) );
		}

		// The first glFinish drains earlier GL work such as the upload so it is not timed; the
		// second waits for the plugin's own work before the clock is read.
		glFinish();
		const Clock::time_point start = Clock::now();
		const FFResult result = plugin_.Process( instance, &input_, output_ );
		glFinish();
		tally_.pluginSeconds += std::chrono::duration< double >( Clock::now() - start ).count();
		if( result != FF_SUCCESS )
			return Fail( kExitFailed, "code 17 (process) failed at frame " + std::to_string( frame ) );

		std::vector< uint8_t > pixels = output_.ReadPixels();
		CountPixels( pixels, &tally_ );
		++tally_.frames;
		if( frameOutput_ && !frameOutput_->Write( pixels, &error ) )
			return Fail( kExitFailed, error );
		// A sweep cell places only its last frame, at its grid position.
		if( sheet_ && sweepCell && frame == frames_ - 1 )
			sheet_->Place( pass.column, pass.row, pixels, width_, height_, pass.label );
		if( sheet_ && !sweepCell )
		{
			// A time sheet places each chosen frame at its list position, filled row by row; e.g.
			// the sixth chosen frame with 4 columns goes to column 1, row 1.
			for( size_t i = 0; i < sheetFrames_.size(); ++i )
			{
				if( sheetFrames_[ i ] != frame )
					continue;
				char label[ 64 ];
				std::snprintf( label, sizeof( label ), "frame %d  %.2f s", frame, seconds );
				const int columns = sheet_->Layout().columns;
				sheet_->Place( int( i ) % columns, int( i ) / columns, pixels, width_, height_, label );
			}
		}
		// Progress counts frames over all passes: frame 9 of pass 2 with 10 frames a pass shows
		// 30.
		progress.Update( passIndex * frames_ + frame + 1 );
	}
	return true;
}

// Polled between frames: the handler only records the request, the stop happens here, in
// normal code, so children are ended and temporaries removed on the way out.
bool Renderer::StopIfInterrupted( int frame )
{
	// The status is nonzero once the handler has recorded a request; that value becomes the exit
	// status.
	if( tools::InterruptionStatus() == 0 )
		return false;
	status_ = tools::InterruptionStatus();
	interruptedAt_ = frame;
	return true;
}

// Everything is put in place only here, once every frame has been drawn and checked.
bool Renderer::Finish( FFInstanceID instance )
{
	// Outputs are committed in the order sheet, preset, frames; when a later step fails, files
	// from earlier steps are removed, so a failed run leaves none of them. Forget is reached only
	// once all three have succeeded.
	std::string error;
	std::error_code ignored;
	if( sheet_ && !sheet_->Write( options_.sheet, &error ) )
		return Fail( kExitFailed, error );
	if( !options_.savePreset.empty() && !tools::WritePreset( plugin_, instance, options_.savePreset, &error ) )
	{
		if( sheet_ )
			std::filesystem::remove( options_.sheet, ignored );
		return Fail( kExitFailed, error );
	}
	if( frameOutput_ && !frameOutput_->Finish( &error ) )
	{
		if( sheet_ )
			std::filesystem::remove( options_.sheet, ignored );
		if( !options_.savePreset.empty() )
			std::filesystem::remove( options_.savePreset, ignored );
		return Fail( kExitFailed, error );
	}
	sheetFolders_.Forget();
	return true;
}

int Renderer::Run()
{
	std::string error;
	// With --clamp an out-of-range value is clamped; without it the setting is refused.
	range_ = options_.clamp ? tools::OutOfRange::kClamp : tools::OutOfRange::kRefuse;
	if( !Prepare() )
	{
		SayIfInterrupted();
		return status_;
	}
	// The instance that checks every setting first; it renders the plain pass, and holds the
	// common settings for --save-preset while the cells of a sweep render.
	const FFInstanceID first = plugin_.InstantiateGL( output_.Viewport() );
	if( !first )
	{
		Fail( kExitFailed, "code 18 (instantiate GL) failed at " + std::to_string( width_ ) + "x" + std::to_string( height_ ) );
		return status_;
	}

	// Every setting is tried before the first line is printed: a command line that is wrong
	// answers with its one error and nothing else.
	std::vector< std::string > announcements;
	// Sweep values are tried only when the common settings all applied.
	bool ok = ApplyCommonSettings( first, &announcements ) && CheckSweeps( first );
	if( ok )
	{
		if( source_.IsDemo() )
			std::printf( "Rendering %d frame%s of the built-in demo at %dx%d, speed %g, through %s\n", frames_, frames_ == 1 ? "" : "s", width_, height_,
				double( options_.speed ), plugin_.Path().c_str() );
		else
			std::printf( "Rendering %d frame%s of %s at %dx%d, %.4g frames a second, through %s\n", frames_, frames_ == 1 ? "" : "s",
				source_.Describe().c_str(), width_, height_, framesPerSecond_, plugin_.Path().c_str() );
		// Each gap in a sequence is listed once, before any frame is drawn.
		if( source_.Footage() )
			for( const std::string& gap : source_.Footage()->Gaps() )
				std::printf( "Gap           %s missing: the picture before it holds\n", gap.c_str() );
		for( const std::string& line : announcements )
			std::printf( "%s\n", line.c_str() );
		std::fflush( stdout );
	}
	// Outputs are opened only after every setting has been checked, so a wrong command line
	// creates no files.
	ok = ok && OpenOutputs();
	// The bar's total is passes times frames, matching the count RenderPass reports.
	tools::ProgressBar progress( int( passes_.size() ) * frames_ );
	for( size_t p = 0; ok && p < passes_.size(); ++p )
	{
		const Pass& pass = passes_[ p ];
		// The plain pass renders on the first instance, which already holds the common settings.
		if( pass.settings.empty() )
		{
			ok = RenderPass( first, pass, progress, int( p ) );
			continue;
		}
		// Each sweep cell gets a fresh instance with the common settings, the source rewound and
		// then its own settings, so no cell carries state from another. The cell's instance is
		// deinstantiated whether or not its pass succeeded.
		const FFInstanceID cell = plugin_.InstantiateGL( output_.Viewport() );
		if( !cell )
		{
			ok = Fail( kExitFailed, "code 18 (instantiate GL) failed for " + pass.label );
			break;
		}
		std::string applied;
		ok = ApplyCommonSettings( cell, nullptr ) && source_.Restart( &error );
		for( size_t s = 0; ok && s < pass.settings.size(); ++s )
			ok = tools::ApplySetting( plugin_, cell, pass.settings[ s ], &applied, &error, range_ ) || Fail( kExitUsage, error );
		ok = ok && RenderPass( cell, pass, progress, int( p ) );
		// A deinstantiation failure is reported only when nothing failed before it.
		if( plugin_.DeinstantiateGL( cell ) != FF_SUCCESS && ok )
			ok = Fail( kExitFailed, "code 19 (deinstantiate GL) failed" );
	}
	progress.Finish();
	// A request that came after the last frame still stops the run: nothing is put in place.
	ok = ok && !StopIfInterrupted( frames_ );
	// Read before Finish and the deinstantiations, so it reflects the rendering of the frames.
	const GLenum glError = glGetError();
	ok = ok && Finish( first );
	if( !ok )
	{
		// On failure the frame output is abandoned and the folders made for the sheet are removed.
		if( frameOutput_ )
			frameOutput_->Abandon();
		sheetFolders_.RemoveAll();
	}
	SayIfInterrupted();
	if( plugin_.DeinstantiateGL( first ) != FF_SUCCESS && ok )
		ok = Fail( kExitFailed, "code 19 (deinstantiate GL) failed" );
	input_.Release();
	output_.Release();
	// A failure that set no status still exits with kExitFailed.
	if( !ok )
		return status_ != 0 ? status_ : kExitFailed;
	Report( glError );
	// A colour above its coverage or a GL error is a fault of the plugin: the frames are kept
	// to show it, and the exit code says so.
	return tally_.invalidPixels == 0 && glError == GL_NO_ERROR ? 0 : kExitFailed;
}

void Renderer::Report( GLenum glError )
{
	// Example: 2,000 ms of plugin time over 100 frames prints 20 ms a frame; the pixel and frame
	// counts are taken as at least 1, so a run with nothing counted does not divide by zero.
	const std::string validity = ( tally_.invalidPixels == 0 ? std::string( "every pixel valid premultiplied" )
	                                                         : std::to_string( tally_.invalidPixels ) + " pixels NOT valid premultiplied" ) +
		( glError == GL_NO_ERROR ? std::string() : ", GL error " + std::to_string( glError ) + " left pending" );
	const double pixels = static_cast< double >( std::max( 1ull, tally_.pixels ) );
	const double milliseconds = 1000.0 * tally_.pluginSeconds / std::max( 1, tally_.frames );
	const double covered = 100.0 * static_cast< double >( tally_.coveredPixels ) / pixels;
	const double wallSeconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - started_ ).count();
	char timing[ 160 ];
	std::snprintf( timing, sizeof( timing ), "plugin %.0f ms a frame, %.1f s in all", milliseconds, wallSeconds );
	// With no frame output the kind is set to a PNG folder only as a placeholder; every branch
	// below that uses it first checks frameOutput_.
	const tools::OutputKind kind = frameOutput_ ? frameOutput_->Kind() : tools::OutputKind::kPngFolder;
	const std::string size = frameOutput_ ? tools::SizeText( tools::SizeOnDisk( frameOutput_->Path() ) ) : std::string();
	if( frameOutput_ && kind == tools::OutputKind::kPngFolder )
	{
		std::printf( "Frames in %s (%s)\n", frameOutput_->Path().c_str(),
			options_.keepAlpha ? "with the plugin's alpha" : "over black as a host shows them; --keep-alpha keeps the plugin's alpha" );
		std::printf( "%d frame%s %dx%d (frame_000.png .. frame_%03d.png, %s): %s, %.1f%% of pixels covered, %s\n", frames_, frames_ == 1 ? "" : "s",
			width_, height_, frames_ - 1, size.c_str(), timing, covered, validity.c_str() );
	}
	else if( frameOutput_ && tools::IsSinglePicture( kind ) )
		std::printf( "Picture in %s: %dx%d %s (%s, %s): %s, %.1f%% of pixels covered, %s\n", frameOutput_->Path().c_str(), width_, height_,
			tools::OutputKindText( kind ), kind == tools::OutputKind::kPng && options_.keepAlpha ? "with the plugin's alpha" : "over black", size.c_str(),
			timing, covered, validity.c_str() );
	else if( frameOutput_ )
		std::printf( "Video in %s: %d frame%s %dx%d at %.4g frames a second (%s, %s, %s): %s, %.1f%% of pixels covered, %s\n",
			frameOutput_->Path().c_str(), frames_, frames_ == 1 ? "" : "s", frameOutput_->WrittenWidth(), frameOutput_->WrittenHeight(), framesPerSecond_,
			tools::OutputKindText( kind ),
			kind == tools::OutputKind::kMov || kind == tools::OutputKind::kWebm ? "straight alpha" : "over black", size.c_str(), timing, covered,
			validity.c_str() );
	else
		std::printf( "%d frame%s %dx%d: %s, %.1f%% of pixels covered, %s\n", frames_, frames_ == 1 ? "" : "s", width_, height_, timing, covered,
			validity.c_str() );
	// The sound line appears only for video output made from video footage.
	if( frameOutput_ && ( kind == tools::OutputKind::kMp4 || kind == tools::OutputKind::kMov || kind == tools::OutputKind::kWebm ) && source_.Footage() &&
		source_.Footage()->Kind() == tools::FootageKind::kVideo )
		std::printf( "Sound         %s\n", options_.noAudio ? "none (--no-audio)" : frameOutput_->AudioSummary().c_str() );
	if( sheet_ )
	{
		const tools::SheetLayout& layout = sheet_->Layout();
		std::printf( "Sheet in %s: %d x %d cells of %dx%d, %dx%d pixels, %s%s\n", options_.sheet.c_str(), layout.columns, layout.rows,
			layout.cellWidth, layout.cellHeight, layout.width, layout.height, tools::SizeText( tools::SizeOnDisk( options_.sheet ) ).c_str(),
			options_.sweeps.empty() ? "" : " (each cell a fresh instance, its last frame)" );
	}
	if( !options_.savePreset.empty() )
		std::printf( "Preset in %s\n", options_.savePreset.c_str() );
}
} // namespace

// Parses options, checks every write path, installs the interruption handler, sets the demo clock,
// loads the plugin and renders; the plugin is deinitialised after the renderer and source are
// gone.
int RunRender( int argc, char** argv )
{
	RenderOptions options;
	switch( ParseRenderOptions( argc, argv, &options ) )
	{
	case ParseOutcome::kHelpShown: return 0;
	case ParseOutcome::kWrong: return kExitUsage;
	case ParseOutcome::kRender: break;
	}
	std::string error;
	// The places the run writes are tried before anything else is done, so a preset that
	// cannot be saved fails now, not after the render.
	for( const std::string* path : { &options.output, &options.sheet, &options.savePreset } )
	{
		// The flag named in the error is chosen by comparing addresses against the three option
		// fields.
		const char* what = path == &options.output ? "--out" : path == &options.sheet ? "--sheet" : "--save-preset";
		if( !path->empty() && !tools::CheckWritable( what, *path, &error ) )
		{
			std::fprintf( stderr, "ffhost render: %s\n", error.c_str() );
			return kExitFailed;
		}
	}
	// Installed before the plugin loads, so a request at any later point is recorded for
	// StopIfInterrupted.
	tools::CatchInterruptions();
	// The plugin's `time` then follows the host time sent with every frame instead of the
	// wall clock, so the same command draws the same frames. The plugin reads it once, at
	// the first frame of any instance: it must be set before then.
	host::SetEnvironment( "FX_DEMO_CLOCK", "1" );

	host::PluginLibrary plugin;
	if( !plugin.Load( options.pluginPath, &error ) )
	{
		std::fprintf( stderr, "ffhost render: %s\n", error.c_str() );
		return kExitFailed;
	}
	int status = 0;
	{
		// The inner scope destroys the renderer, with its GL context and textures, and the source
		// before the plugin is deinitialised.
		Source source( options );
		Renderer renderer( options, plugin, source );
		status = renderer.Run();
	}
	plugin.Deinitialise();
	return status;
}
} // namespace ffhost
