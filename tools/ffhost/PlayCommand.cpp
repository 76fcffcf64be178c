// ffhost play: the plugin live in a window, as a host shows an effect. The plugin is loaded
// and driven exactly as render drives it (plugMain only), and draws each frame into the
// host's framebuffer, an output of its own size that the window then shows scaled with its
// aspect; the panel is drawn after it. Playback keeps the clip's time: a frame the machine
// cannot draw in time is dropped, never waited for (unless --step asks for every frame).
#include "tools/ffhost/PlayCommand.h"

#include "host/DemoInput.h"
#include "host/GLStateSnapshot.h"
#include "host/HostGLEntryPoints.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "host/PngWriter.h"
#include "tools/common/Footage.h"
#include "tools/common/Interruption.h"
#include "tools/common/OutputPaths.h"
#include "tools/common/ParameterSettings.h"
#include "tools/ffhost/DemoSettings.h"
#include "tools/ffhost/FootageStream.h"
#include "tools/ffhost/PictureView.h"
#include "tools/ffhost/PlayOptions.h"
#include "tools/ffhost/PlayPanel.h"
#include "tools/ffhost/PlayParameters.h"
#include "tools/ffhost/PlayWindow.h"
#include "tools/ffhost/RenderOptions.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ffhost
{
namespace
{
using Clock = std::chrono::steady_clock;

// Room for the panel's first controls beside a small picture.
const int kLeastWindowHeight = 600;
// Differences of GL state reported at most, for a plugin that changes state every frame.
const size_t kMostStateReports = 12;

double Seconds( Clock::duration duration )
{
	return std::chrono::duration< double >( duration ).count();
}

class Player
{
public:
	Player( const PlayOptions& options, const host::PluginLibrary& plugin )
		: options_( options ), plugin_( plugin )
	{
	}
	int Run();

private:
	bool Fail( int status, const std::string& message )
	{
		std::fprintf( stderr, "ffhost play: %s\n", message.c_str() );
		status_ = status;
		return false;
	}
	bool Prepare();
	bool OpenWindow();
	bool CreateOutput( int width, int height );
	bool ApplyStartSettings();
	bool Loop();
	bool DrawFrame();
	bool NextPicture();
	bool RunPlugin( double seconds, double* pluginSeconds );
	PanelRequests ShowWindow( double seconds, double pluginSeconds, PictureRect* rect, int* windowHeight );
	void HandleKeys();
	void HandleRequests( const PanelRequests& requests );
	void Resize( int percent );
	// `replace`: without asking first, for --save-preset (checked before the run).
	bool SavePreset( const std::string& path, std::string* message, bool replace );
	bool Screenshot( const std::string& path, std::string* message );
	std::string FreeScreenshotName() const;
	void CompareState( const char* what, const host::GLStateSnapshot& before );
	void Teardown();
	std::string SourceText() const;
	long long Dropped() const { return streamed_ ? stream_.Dropped() : demoDropped_; }

	const PlayOptions& options_;
	const host::PluginLibrary& plugin_;
	int status_ = 0;

	// The input: the demo, drawn at the output's size, or pictures from the stream.
	std::unique_ptr< tools::Footage > footage_;
	std::string footageText_;
	FootageStream stream_;
	bool camera_ = false;
	bool streamed_ = false; // footage or a camera, through the stream
	int pictureWidth_ = 0;  // the stream's pictures, before the first comes
	int pictureHeight_ = 0;
	int inputWidth_ = 0; // the input's own size, what the output size's percentages are of
	int inputHeight_ = 0;
	int width_ = 0; // the output's
	int height_ = 0;
	double framesPerSecond_ = kDefaultFramesPerSecond;
	std::vector< std::string > presetSettings_;

	PlayWindow window_;
	PlayPanel panel_;
	PictureView view_;
	host::InputTexture input_;
	host::OutputTarget output_;
	FFInstanceID instance_ = nullptr;
	PlayParameters parameters_;
	tools::Picture picture_;

	// The clock.
	double playSeconds_ = 0.0; // time played since the start or the last restart
	long long frameNumber_ = -1; // the frame the output shows
	long long framesDrawn_ = 0;  // plugin frames since the start, for --frames
	long long demoDropped_ = 0;
	bool paused_ = false;
	bool showPanel_ = true;
	bool checkerboard_ = false;
	bool haveInput_ = false;
	bool screenshotAsked_ = false;

	double frameMilliseconds_ = 0.0;
	double pluginSecondsInAll_ = 0.0;
	std::string message_;
	std::string replaceAsked_; // a preset that exists, saved over on the second press
	std::vector< std::string > stateReports_;
	int sizePercent_ = 0;
};

std::string Player::SourceText() const
{
	if( camera_ )
		return "the camera " + CameraDevice( options_.input );
	return streamed_ ? footageText_ : std::string( "the built-in demo" );
}

bool Player::Prepare()
{
	std::string error;
	if( !options_.preset.empty() )
	{
		const tools::PresetRead read = tools::ReadPreset( options_.preset, &presetSettings_, &error );
		if( read != tools::PresetRead::kRead )
			return Fail( read == tools::PresetRead::kMalformed ? kExitUsage : kExitFailed, error );
	}
	if( options_.input.empty() )
	{
		inputWidth_ = kDefaultDemoWidth;
		inputHeight_ = kDefaultDemoHeight;
	}
	else if( IsCamera( options_.input ) )
	{
		// A camera's own size is known only once it runs: it is scaled to the output's.
		camera_ = true;
		inputWidth_ = kDefaultDemoWidth;
		inputHeight_ = kDefaultDemoHeight;
	}
	else
	{
		footage_ = std::make_unique< tools::Footage >();
		if( !footage_->Open( options_.input, tools::FootageRequest(), &error ) )
			return Fail( kExitFailed, error );
		inputWidth_ = footage_->Width();
		inputHeight_ = footage_->Height();
		footageText_ = footage_->Describe();
	}
	width_ = options_.width > 0 ? options_.width : inputWidth_;
	height_ = options_.height > 0 ? options_.height : inputHeight_;
	if( options_.percent > 0 )
	{
		width_ = std::max( 1, int( ( long long )( inputWidth_ ) * options_.percent / 100 ) );
		height_ = std::max( 1, int( ( long long )( inputHeight_ ) * options_.percent / 100 ) );
	}
	if( width_ > tools::kLargestPictureSide || height_ > tools::kLargestPictureSide )
		return Fail( kExitUsage, "the output would be " + std::to_string( width_ ) + "x" + std::to_string( height_ ) + ", beyond the largest side of " +
			std::to_string( tools::kLargestPictureSide ) );
	if( footage_ && !footage_->Begin( width_, height_, &error ) )
		return Fail( kExitFailed, error );
	streamed_ = footage_ || camera_;
	pictureWidth_ = footage_ ? footage_->PictureWidth() : width_;
	pictureHeight_ = footage_ ? footage_->PictureHeight() : height_;
	framesPerSecond_ = options_.framesPerSecond > 0.0 ? options_.framesPerSecond
	                   : footage_ && footage_->FrameRate() > 0.0 ? footage_->FrameRate()
	                                                            : kDefaultFramesPerSecond;
	if( !plugin_.GetInfo() || plugin_.Initialise() != FF_SUCCESS )
		return Fail( kExitFailed, plugin_.Path() + " answers no information record or refuses code 34 (initialise)" );
	return true;
}

bool Player::OpenWindow()
{
	std::string error;
	bool noDisplay = false;
	const int width = width_ + PlayPanel::kWidth;
	const int height = std::max( height_, kLeastWindowHeight );
	const PluginInfoStruct* info = plugin_.GetInfo();
	const std::string name = tools::FieldText( reinterpret_cast< const char* >( info->PluginName ), sizeof( info->PluginName ) );
	if( window_.Open( width, height, options_.fullscreen, name + " - ffhost play", &error, &noDisplay ) )
		return true;
	if( noDisplay )
		return Fail( kExitFailed, "a window is needed and there is no display (" + error + "); ffhost render draws the same frames to files without one" );
	return Fail( kExitFailed, error );
}

// The host's framebuffer for the plugin and the input it hands over, and a fresh instance
// for that size. The demo is drawn at the output's size; footage comes at its own.
bool Player::CreateOutput( int width, int height )
{
	std::string error;
	const int inputWidth = streamed_ ? pictureWidth_ : width;
	const int inputHeight = streamed_ ? pictureHeight_ : height;
	if( !input_.Create( inputWidth, inputHeight, &error ) || !output_.Create( width, height, &error ) )
		return Fail( kExitFailed, std::to_string( width ) + "x" + std::to_string( height ) + ": " + error );
	instance_ = plugin_.InstantiateGL( output_.Viewport() );
	if( !instance_ )
		return Fail( kExitFailed, "code 18 (instantiate GL) failed at " + std::to_string( width ) + "x" + std::to_string( height ) );
	width_ = width;
	height_ = height;
	haveInput_ = false;
	parameters_.Read( plugin_, instance_ );
	return true;
}

// The demo's own settings, the preset's, then --param's: each through the panel's controls.
bool Player::ApplyStartSettings()
{
	const tools::OutOfRange policy = options_.clamp ? tools::OutOfRange::kClamp : tools::OutOfRange::kRefuse;
	std::vector< std::string > settings = presetSettings_;
	settings.insert( settings.end(), options_.settings.begin(), options_.settings.end() );
	std::vector< std::string > announcements;
	std::string applied;
	std::string error;
	if( options_.input.empty() )
	{
		for( const DemoSetting& demo : DemoSettings( height_ ) )
		{
			const std::string name = demo.setting.substr( 0, demo.setting.find( '=' ) );
			bool overridden = false;
			for( const std::string& setting : settings )
				overridden = overridden || tools::SameName( setting.substr( 0, setting.find( '=' ) ), name );
			if( overridden || tools::FindParameter( plugin_, name ) < 0 )
				continue;
			if( !parameters_.Apply( demo.setting, policy, &applied, &error ) )
				return Fail( kExitUsage, error );
			announcements.push_back( "Demo setting  " + applied + " (" + demo.reason + ")" );
		}
	}
	for( size_t i = 0; i < settings.size(); ++i )
	{
		if( !parameters_.Apply( settings[ i ], policy, &applied, &error ) )
			return Fail( kExitUsage, ( i < presetSettings_.size() ? options_.preset + ": " : std::string() ) + error );
		announcements.push_back( "Parameter     " + applied );
	}
	std::printf( "Playing %s at %dx%d, %.4g frames a second%s, through %s\n", SourceText().c_str(), width_, height_, framesPerSecond_,
		options_.step ? ", every frame in turn" : "", plugin_.Path().c_str() );
	for( const std::string& line : announcements )
		std::printf( "%s\n", line.c_str() );
	std::fflush( stdout );
	return true;
}

void Player::CompareState( const char* what, const host::GLStateSnapshot& before )
{
	const std::vector< std::string > differences = host::Differences( before, host::GLStateSnapshot::Capture() );
	for( const std::string& difference : differences )
	{
		if( stateReports_.size() < kMostStateReports )
			stateReports_.push_back( std::string( what ) + " changed the GL state at frame " + std::to_string( framesDrawn_ ) + ": " + difference );
	}
	if( !differences.empty() && status_ == 0 )
		status_ = kExitFailed;
}

// The picture of the clock's frame, or of the next one under --step, as the input texture.
// Footage that has no newer picture yet keeps the one it has; the clock goes on.
bool Player::NextPicture()
{
	std::string error;
	long long wanted = ( long long )( std::floor( playSeconds_ * framesPerSecond_ + 1e-9 ) );
	if( options_.step )
		wanted = paused_ ? std::max( 0LL, frameNumber_ ) : frameNumber_ + 1;
	if( !streamed_ )
	{
		if( wanted != frameNumber_ || !haveInput_ )
		{
			if( frameNumber_ >= 0 && wanted > frameNumber_ + 1 )
				demoDropped_ += wanted - frameNumber_ - 1;
			host::RenderDemoAt( options_.start + double( wanted ) / framesPerSecond_, input_.Width(), input_.Height(), picture_.pixels, options_.motion,
				options_.speed, options_.scene );
			input_.Upload( picture_.pixels.data() );
			haveInput_ = true;
		}
		frameNumber_ = wanted;
		return true;
	}
	long long taken = wanted;
	bool fresh = false;
	// The first picture, and every one under --step, is waited for (a paused step shows the
	// one it has); later ones are taken when they are there.
	const bool waited = options_.step || !haveInput_;
	if( waited && ( wanted != frameNumber_ || !haveInput_ ) )
		fresh = stream_.WaitFor( options_.step ? wanted : 0, &picture_ );
	else if( !waited )
		fresh = stream_.Take( wanted, &picture_, &taken );
	if( !fresh && stream_.Failed( &error ) )
		return Fail( kExitFailed, error );
	if( fresh )
	{
		if( picture_.width != input_.Width() || picture_.height != input_.Height() )
		{
			input_.Release();
			if( !input_.Create( picture_.width, picture_.height, &error ) )
				return Fail( kExitFailed, error );
		}
		input_.Upload( picture_.pixels.data() );
		haveInput_ = true;
		wanted = taken;
	}
	frameNumber_ = wanted;
	return true;
}

// Code 17 into the host's framebuffer at the host clock's time, as render sends it, so that
// --step shows render's frames. Answers the plugin's seconds, finished.
bool Player::RunPlugin( double seconds, double* pluginSeconds )
{
	plugin_.SetTime( instance_, seconds );
	if( options_.bpm > 0.0f || options_.barPhase >= 0.0f )
	{
		const double bpm = options_.bpm > 0.0f ? options_.bpm : 120.0;
		const double bars = ( double( frameNumber_ ) / framesPerSecond_ ) * bpm / 240.0; // four beats a bar
		const double phase = std::max( 0.0f, options_.barPhase ) + bars;
		plugin_.SetBeatInfo( instance_, float( bpm ), float( phase - std::floor( phase ) ) );
	}
	glFinish();
	const Clock::time_point start = Clock::now();
	host::GLStateSnapshot before;
	if( options_.checkGLState )
	{
		output_.Bind();
		before = host::GLStateSnapshot::Capture();
	}
	const FFResult result = plugin_.Process( instance_, &input_, output_ );
	if( options_.checkGLState )
		CompareState( "the plugin", before );
	glFinish();
	*pluginSeconds = Seconds( Clock::now() - start );
	pluginSecondsInAll_ += *pluginSeconds;
	if( result != FF_SUCCESS )
		return Fail( kExitFailed, "code 17 (process) failed at frame " + std::to_string( frameNumber_ ) );
	++framesDrawn_;
	return true;
}

// The window's back buffer: the picture in its area, the panel on the right.
PanelRequests Player::ShowWindow( double seconds, double pluginSeconds, PictureRect* rect, int* windowHeight )
{
	int windowWidth = 0;
	window_.FramebufferSize( &windowWidth, windowHeight );
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );
	glViewport( 0, 0, windowWidth, *windowHeight );
	glClearColor( 0.09f, 0.09f, 0.1f, 1.0f );
	glClear( GL_COLOR_BUFFER_BIT );
	glClearColor( 0.0f, 0.0f, 0.0f, 0.0f );
	const int areaWidth = std::max( 1, windowWidth - ( showPanel_ ? PlayPanel::kWidth : 0 ) );
	*rect = FitPicture( width_, height_, 0, 0, areaWidth, *windowHeight );
	view_.Draw( output_.Texture(), *rect, checkerboard_ );
	glViewport( 0, 0, windowWidth, *windowHeight );
	if( !showPanel_ )
		return PanelRequests();

	PanelStatus status;
	const PluginInfoStruct* info = plugin_.GetInfo();
	status.plugin = tools::FieldText( reinterpret_cast< const char* >( info->PluginName ), sizeof( info->PluginName ) );
	status.source = SourceText();
	status.outputWidth = width_;
	status.outputHeight = height_;
	status.seconds = seconds;
	status.frame = frameNumber_;
	status.paused = paused_;
	status.stepping = options_.step;
	status.pluginMilliseconds = 1000.0 * pluginSeconds;
	status.frameMilliseconds = frameMilliseconds_;
	status.framesPerSecond = framesPerSecond_;
	status.dropped = Dropped();
	status.checkerboard = checkerboard_;
	status.message = message_;
	host::GLStateSnapshot before;
	if( options_.checkGLState )
		before = host::GLStateSnapshot::Capture();
	const PanelRequests requests = panel_.Draw( parameters_, status, windowWidth, *windowHeight );
	if( options_.checkGLState )
		CompareState( "the panel", before );
	return requests;
}

// One pass of the loop: the clock's picture through the plugin into the host's framebuffer,
// that shown in the window with the panel over it, screenshots of the whole, then what the
// panel asked for.
bool Player::DrawFrame()
{
	const Clock::time_point frameStart = Clock::now();
	if( !NextPicture() )
		return false;
	const double seconds = options_.start + double( frameNumber_ ) / framesPerSecond_;
	double pluginSeconds = 0.0;
	if( !RunPlugin( seconds, &pluginSeconds ) )
		return false;
	PictureRect rect;
	int windowHeight = 0;
	const PanelRequests requests = ShowWindow( seconds, pluginSeconds, &rect, &windowHeight );

	if( screenshotAsked_ )
	{
		screenshotAsked_ = false;
		const std::string name = FreeScreenshotName();
		if( name.empty() )
			message_ = "no free name for a screenshot in this folder";
		else
			Screenshot( name, &message_ );
	}
	const bool last = options_.frames > 0 && framesDrawn_ >= options_.frames;
	if( last && !options_.screenshot.empty() )
	{
		std::string said;
		if( !Screenshot( options_.screenshot, &said ) )
			return Fail( kExitFailed, said );
		// Where the picture is, counted from the top left as the file is.
		std::printf( "%s; the picture at %d,%d %dx%d\n", said.c_str(), rect.x, windowHeight - rect.y - rect.height, rect.width, rect.height );
	}
	window_.SwapBuffers();
	frameMilliseconds_ = 1000.0 * Seconds( Clock::now() - frameStart );
	if( last )
		window_.RequestClose();
	HandleRequests( requests );
	return true;
}

bool Player::Screenshot( const std::string& path, std::string* message )
{
	int width = 0;
	int height = 0;
	const std::vector< uint8_t > pixels = window_.ReadBack( &width, &height );
	std::string error;
	if( !host::WriteOpaquePng( path, width, height, pixels.data(), &error ) )
	{
		*message = "cannot write the screenshot " + path + ": " + error;
		return false;
	}
	char text[ 96 ];
	std::snprintf( text, sizeof( text ), ": %dx%d window", width, height );
	*message = "Screenshot in " + path + text;
	return true;
}

std::string Player::FreeScreenshotName() const
{
	for( int number = 1; number < 10000; ++number )
	{
		char name[ 64 ];
		std::snprintf( name, sizeof( name ), "ffhost-play-%03d.png", number );
		std::error_code ignored;
		if( !std::filesystem::exists( name, ignored ) )
			return name;
	}
	return std::string();
}

bool Player::SavePreset( const std::string& path, std::string* message, bool replace )
{
	std::string error;
	if( path.empty() )
	{
		*message = "a preset needs a file name";
		return false;
	}
	if( !tools::CheckWritable( "the preset", path, &error ) )
	{
		*message = error;
		return false;
	}
	std::error_code ignored;
	if( !replace && std::filesystem::exists( path, ignored ) && replaceAsked_ != path )
	{
		replaceAsked_ = path;
		*message = path + " exists: save again to replace it";
		return false;
	}
	replaceAsked_.clear();
	if( !parameters_.SavePreset( path, &error ) )
	{
		*message = error;
		return false;
	}
	*message = "Preset in " + path + " (ffhost render --preset " + path + ")";
	return true;
}

void Player::Resize( int percent )
{
	sizePercent_ = percent;
	int width = options_.width > 0 ? options_.width : inputWidth_;
	int height = options_.height > 0 ? options_.height : inputHeight_;
	if( options_.percent > 0 && percent == 0 )
		percent = options_.percent;
	if( percent > 0 )
	{
		width = std::max( 1, int( ( long long )( inputWidth_ ) * percent / 100 ) );
		height = std::max( 1, int( ( long long )( inputHeight_ ) * percent / 100 ) );
	}
	width = std::min( width, tools::kLargestPictureSide );
	height = std::min( height, tools::kLargestPictureSide );
	if( width == width_ && height == height_ )
		return;
	// A fresh instance at the new size, with every value the panel shows.
	std::vector< ParameterControl > controls = parameters_.Controls();
	plugin_.DeinstantiateGL( instance_ );
	instance_ = nullptr;
	input_.Release();
	output_.Release();
	if( !CreateOutput( width, height ) )
	{
		window_.RequestClose();
		return;
	}
	for( size_t i = 0; i < parameters_.Controls().size() && i < controls.size(); ++i )
		parameters_.Set( i, controls[ i ].value );
	// The picture shown so far stays the input until the stream's next one comes; the demo
	// is drawn again at the new size.
	if( streamed_ && !picture_.pixels.empty() )
	{
		std::string error;
		input_.Release();
		if( !input_.Create( picture_.width, picture_.height, &error ) )
		{
			Fail( kExitFailed, error );
			window_.RequestClose();
			return;
		}
		input_.Upload( picture_.pixels.data() );
		haveInput_ = true;
	}
	message_ = "Output " + std::to_string( width ) + "x" + std::to_string( height );
}

void Player::HandleRequests( const PanelRequests& requests )
{
	if( requests.togglePause )
		paused_ = !paused_;
	if( requests.restart )
	{
		playSeconds_ = 0.0;
		frameNumber_ = -1;
		demoDropped_ = 0;
		stream_.Restart();
		haveInput_ = false;
	}
	if( requests.toggleCheckerboard )
		checkerboard_ = !checkerboard_;
	if( requests.savePreset )
		SavePreset( requests.presetPath, &message_, false );
	// Taken of the next frame, panel included, before it is shown.
	if( requests.screenshot )
		screenshotAsked_ = true;
	if( requests.resize )
		Resize( requests.sizePercent );
}

void Player::HandleKeys()
{
	PanelRequests requests;
	for( const int key : window_.TakeKeys() )
	{
		if( panel_.WantsKeyboard() && key != GLFW_KEY_ESCAPE )
			continue;
		switch( key )
		{
		case GLFW_KEY_SPACE: requests.togglePause = !requests.togglePause; break;
		case GLFW_KEY_R: requests.restart = true; break;
		case GLFW_KEY_F: window_.ToggleFullscreen(); break;
		case GLFW_KEY_S: requests.screenshot = true; break;
		case GLFW_KEY_B: requests.toggleCheckerboard = !requests.toggleCheckerboard; break;
		case GLFW_KEY_TAB: showPanel_ = !showPanel_; break;
		case GLFW_KEY_ESCAPE: window_.RequestClose(); break;
		default: break;
		}
	}
	HandleRequests( requests );
}

bool Player::Loop()
{
	Clock::time_point previous = Clock::now();
	while( !window_.ShouldClose() )
	{
		if( tools::InterruptionStatus() != 0 )
		{
			status_ = tools::InterruptionStatus();
			std::fprintf( stderr, "ffhost play: stopped by %s after %lld frame%s\n", tools::InterruptionName(), framesDrawn_, framesDrawn_ == 1 ? "" : "s" );
			return false;
		}
		// In time, the next frame is not due before the clock reaches it: wait for events
		// until then rather than drawing the same frame again.
		// Paused, the same frame is drawn again at the clock's rate, so a moved control shows.
		if( paused_ )
			window_.PollEvents( 1.0 / framesPerSecond_ );
		else if( !options_.step && frameNumber_ >= 0 )
			window_.PollEvents( std::min( double( frameNumber_ + 1 ) / framesPerSecond_ - playSeconds_, 0.25 ) );
		else
			window_.PollEvents( 0.0 );
		const Clock::time_point now = Clock::now();
		if( !paused_ )
			playSeconds_ += Seconds( now - previous );
		previous = now;
		HandleKeys();
		if( window_.ShouldClose() )
			break;
		if( !DrawFrame() )
			return false;
	}
	return true;
}

void Player::Teardown()
{
	stream_.Stop();
	if( instance_ )
		plugin_.DeinstantiateGL( instance_ );
	instance_ = nullptr;
	panel_.Shutdown();
	view_.Release();
	input_.Release();
	output_.Release();
	window_.Close();
}

int Player::Run()
{
	if( !Prepare() || !OpenWindow() )
		return status_;
	std::string error;
	bool ok = true;
	if( !view_.Create( &error ) )
		ok = Fail( kExitFailed, error );
	ok = ok && CreateOutput( width_, height_ ) && ApplyStartSettings();
	if( ok && !panel_.Init( window_.Handle(), &error ) )
		ok = Fail( kExitFailed, error );
	if( ok && footage_ )
		stream_.Start( std::move( footage_ ) );
	if( ok && camera_ )
	{
		std::unique_ptr< CameraReader > camera = std::make_unique< CameraReader >();
		if( camera->Start( CameraDevice( options_.input ), width_, height_, &error ) )
			stream_.Start( std::move( camera ) );
		else
			ok = Fail( kExitFailed, error );
	}
	ok = ok && Loop();
	if( ok && !options_.savePreset.empty() )
	{
		std::string said;
		ok = SavePreset( options_.savePreset, &said, true ) || Fail( kExitFailed, said );
		if( ok )
			std::printf( "%s\n", said.c_str() );
	}
	const GLenum glError = glGetError();
	const long long dropped = Dropped();
	for( const std::string& report : stateReports_ )
		std::fprintf( stderr, "ffhost play: %s\n", report.c_str() );
	Teardown();
	if( !ok )
		return status_ != 0 ? status_ : kExitFailed;
	std::printf( "Played %lld frame%s at %dx%d: plugin %.1f ms a frame, %lld dropped to keep time\n", framesDrawn_, framesDrawn_ == 1 ? "" : "s", width_,
		height_, 1000.0 * pluginSecondsInAll_ / double( std::max( 1LL, framesDrawn_ ) ), dropped );
	if( glError != GL_NO_ERROR )
		Fail( kExitFailed, "GL error " + std::to_string( glError ) + " left pending" );
	return status_;
}
} // namespace

int RunPlay( int argc, char** argv )
{
	PlayOptions options;
	switch( ParsePlayOptions( argc, argv, &options ) )
	{
	case PlayParse::kHelpShown: return 0;
	case PlayParse::kWrong: return kExitUsage;
	case PlayParse::kPlay: break;
	}
	std::string error;
	// The places the run writes are tried first, so a screenshot that cannot be written fails
	// now, not after the frames.
	for( const std::string* path : { &options.screenshot, &options.savePreset } )
	{
		if( !path->empty() && !tools::CheckWritable( path == &options.screenshot ? "--screenshot" : "--save-preset", *path, &error ) )
		{
			std::fprintf( stderr, "ffhost play: %s\n", error.c_str() );
			return kExitFailed;
		}
	}
	tools::CatchInterruptions();
	// The plugin's `time` follows the host time sent with every frame, as under render.
	host::SetEnvironment( "FX_DEMO_CLOCK", "1" );
	host::PluginLibrary plugin;
	if( !plugin.Load( options.pluginPath, &error ) )
	{
		std::fprintf( stderr, "ffhost play: %s\n", error.c_str() );
		return kExitFailed;
	}
	int status = 0;
	{
		Player player( options, plugin );
		status = player.Run();
	}
	plugin.Deinitialise();
	return status;
}
} // namespace ffhost
