// `ffhost play` as a user runs it, on a virtual display (Xvfb): the built tool started with an
// argument vector, its window read back through --screenshot and set beside what `ffhost
// render` writes for the same frame and settings. The window's picture is the host's
// framebuffer shown 1:1, so the two agree only if the plugin drew into the window's
// framebuffer as into render's, undisturbed by the panel drawn in the same context.
#include "tools/common/ChildProcess.h"
#include "tools/common/ImageFile.h"
#include "host/PngWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if !defined( ORV_FFHOST_PATH ) || !defined( ORV_FFHOST_PLAY_WINDOW )

TEST( FfhostPlay, NeedsTheToolWithItsWindow )
{
	GTEST_SKIP() << "ffhost is not built with its window here (ORV_PLAY_WINDOW off, or the tools left out)";
}

#else

#include "support/FfhostRun.h"

#include <chrono>
#include <thread>

#include <stdlib.h>

namespace
{
namespace fs = std::filesystem;

// Small enough for llvmpipe to draw quickly; the window is this plus the panel.
const char* const kSize = "160x90";
const int kWidth = 160;
const int kHeight = 90;
const int kPanelWidth = 340;

using Result = testsupport::FfhostResult;
using testsupport::FileText;
using testsupport::KeyedPicture;
using testsupport::RunFfhost;

// Where the play run said the picture is in its screenshot: "the picture at X,Y WxH".
bool PictureArea( const std::string& output, int* x, int* y, int* width, int* height )
{
	const size_t at = output.find( "the picture at " );
	return at != std::string::npos && std::sscanf( output.c_str() + at, "the picture at %d,%d %dx%d", x, y, width, height ) == 4;
}

// The share of the render's pixels that the window's picture area shows within 1/255.
double MatchingShare( const tools::Picture& window, int left, int top, const tools::Picture& frame )
{
	long long matching = 0;
	// Pictures are held bottom-up; `top` counts from the window's top row.
	const int bottom = window.height - top - frame.height;
	for( int y = 0; y < frame.height; ++y )
	{
		for( int x = 0; x < frame.width; ++x )
		{
			const uint8_t* shown = &window.pixels[ ( size_t( bottom + y ) * size_t( window.width ) + size_t( left + x ) ) * 4 ];
			const uint8_t* written = &frame.pixels[ ( size_t( y ) * size_t( frame.width ) + size_t( x ) ) * 4 ];
			bool near = true;
			for( int c = 0; c < 3; ++c )
				near = near && std::abs( int( shown[ c ] ) - int( written[ c ] ) ) <= 1;
			matching += near ? 1 : 0;
		}
	}
	return double( matching ) / double( frame.width * frame.height );
}

class FfhostPlayTest : public ::testing::Test
{
protected:
	// One virtual display for the suite, on a display number the server picks itself.
	static void SetUpTestSuite()
	{
		if( tools::FindProgram( "Xvfb" ).empty() )
		{
			skipReason_ = "no Xvfb here (Debian package xvfb, installed by scripts/setup.sh)";
			return;
		}
		server_ = std::make_unique< tools::ChildProcess >();
		server_->CollectMessages();
		std::string error;
		if( !server_->Start( { "Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, tools::ChildProcess::Pipe::kFromChild,
				&error ) )
		{
			skipReason_ = "Xvfb does not start: " + error;
			server_.reset();
			return;
		}
		std::string number;
		char byte = 0;
		while( server_->Read( &byte, 1 ) && byte != '\n' )
			number += byte;
		if( number.empty() )
		{
			skipReason_ = "Xvfb started no display: " + server_->Messages();
			server_->Stop();
			server_.reset();
			return;
		}
		display_ = ":" + number;
	}
	static void TearDownTestSuite()
	{
		if( server_ )
			server_->Stop();
		server_.reset();
	}

	void SetUp() override
	{
		char name[] = "/tmp/ffhost-play-test-XXXXXX";
		ASSERT_NE( mkdtemp( name ), nullptr );
		scratch_ = name;
	}
	void TearDown() override
	{
		std::error_code ignored;
		fs::remove_all( scratch_, ignored );
	}
	std::string Path( const std::string& name ) const { return ( scratch_ / name ).string(); }
	static bool HaveDisplay() { return !display_.empty(); }

	Result Play( const std::vector< std::string >& arguments ) const
	{
		setenv( "DISPLAY", display_.c_str(), 1 );
		Result result = RunFfhost( "play", arguments );
		unsetenv( "DISPLAY" );
		return result;
	}
	tools::Picture Read( const std::string& path ) const
	{
		tools::Picture picture;
		std::string error;
		EXPECT_TRUE( tools::LoadPicture( path, &picture, &error ) ) << error;
		return picture;
	}
	// Frame `frames - 1` as render writes it, with the same settings.
	tools::Picture Rendered( const std::string& name, int frames, const std::vector< std::string >& settings ) const
	{
		std::vector< std::string > arguments = { "--size", kSize, "--frames", std::to_string( frames ), "--out", Path( name ) + "/" };
		arguments.insert( arguments.end(), settings.begin(), settings.end() );
		const Result render = RunFfhost( "render", arguments );
		EXPECT_EQ( render.code, 0 ) << render.output;
		char frame[ 32 ];
		std::snprintf( frame, sizeof( frame ), "/frame_%03d.png", frames - 1 );
		return Read( Path( name ) + frame );
	}
	// The window's picture area against render's frame; the panel's area shows the panel.
	void ExpectWindowShows( const Result& play, const tools::Picture& window, const tools::Picture& frame, const std::string& what ) const
	{
		int x = -1, y = -1, width = 0, height = 0;
		ASSERT_TRUE( PictureArea( play.output, &x, &y, &width, &height ) ) << play.output;
		ASSERT_EQ( width, kWidth ) << "the picture is shown 1:1 where the window has room";
		ASSERT_EQ( height, kHeight );
		EXPECT_GE( MatchingShare( window, x, y, frame ), 0.999 ) << what;
		// The panel's text and controls: far more light pixels than a bare background has.
		long long light = 0;
		for( int row = 0; row < window.height; ++row )
		{
			for( int column = window.width - kPanelWidth; column < window.width; ++column )
			{
				const uint8_t* p = &window.pixels[ ( size_t( row ) * size_t( window.width ) + size_t( column ) ) * 4 ];
				light += p[ 0 ] + p[ 1 ] + p[ 2 ] > 3 * 150 ? 1 : 0;
			}
		}
		EXPECT_GT( light, 500 ) << what << ": no panel in the screenshot";
	}

	static std::unique_ptr< tools::ChildProcess > server_;
	static std::string display_;
	static std::string skipReason_;
	fs::path scratch_;
};

std::unique_ptr< tools::ChildProcess > FfhostPlayTest::server_;
std::string FfhostPlayTest::display_;
std::string FfhostPlayTest::skipReason_;

TEST_F( FfhostPlayTest, WithoutADisplaySaysSoInOneLine )
{
	unsetenv( "DISPLAY" );
	unsetenv( "WAYLAND_DISPLAY" );
	const Result play = RunFfhost( "play", { "--frames", "1" } );
	EXPECT_EQ( play.code, 1 ) << play.output;
	EXPECT_NE( play.output.find( "a window is needed" ), std::string::npos ) << play.output;
	EXPECT_NE( play.output.find( "ffhost render" ), std::string::npos ) << play.output;
	EXPECT_EQ( play.output.find( '\n' ), play.output.size() - 1 ) << "one line: " << play.output;
}

// The window shows the frame render writes, the panel beside it, and neither the plugin
// nor the panel leaves the GL state changed for the other.
TEST_F( FfhostPlayTest, WindowShowsRendersFrameBesideThePanel )
{
	if( !HaveDisplay() )
		GTEST_SKIP() << skipReason_;
	const int frames = 3;
	const std::string screenshot = Path( "window.png" );
	const Result play = Play( { "--size", kSize, "--step", "--frames", std::to_string( frames ), "--screenshot", screenshot, "--check-gl-state" } );
	ASSERT_EQ( play.code, 0 ) << play.output;
	EXPECT_EQ( play.output.find( "changed the GL state" ), std::string::npos ) << play.output;
	ExpectWindowShows( play, Read( screenshot ), Rendered( "render", frames, {} ), "default settings" );
}

// A value set through the panel's controls reaches the plugin (its own display of the value
// comes back, the picture changes as render's does), and the preset the panel saves renders
// the same frame in render.
TEST_F( FfhostPlayTest, PanelSettingReachesThePluginAndItsPresetRendersTheSame )
{
	if( !HaveDisplay() )
		GTEST_SKIP() << skipReason_;
	const int frames = 2;
	const std::string screenshot = Path( "window.png" );
	const std::string preset = Path( "look.txt" );
	const Result play = Play( { "--size", kSize, "--step", "--frames", std::to_string( frames ), "--param", "Cell=24", "--param", "Palette=2",
		"--screenshot", screenshot, "--save-preset", preset } );
	ASSERT_EQ( play.code, 0 ) << play.output;
	// Code 7's display after code 8, read back through the control.
	EXPECT_NE( play.output.find( "Parameter     Cell = 24.000000" ), std::string::npos ) << play.output;
	const tools::Picture window = Read( screenshot );
	const tools::Picture set = Rendered( "set", frames, { "--param", "Cell=24", "--param", "Palette=2" } );
	ExpectWindowShows( play, window, set, "Cell 24, Palette 2" );
	const tools::Picture plain = Rendered( "plain", frames, {} );
	EXPECT_LT( MatchingShare( set, 0, set.height - plain.height, plain ), 0.9 ) << "the settings change the picture";
	const tools::Picture fromPreset = Rendered( "preset", frames, { "--preset", preset } );
	EXPECT_EQ( MatchingShare( fromPreset, 0, 0, set ), 1.0 ) << "render --preset of the panel's preset";
}

// Footage comes through the background stream: under --step every picture in turn, the
// sequence repeating as render repeats it.
TEST_F( FfhostPlayTest, SequenceThroughTheStreamShowsRendersFrame )
{
	if( !HaveDisplay() )
		GTEST_SKIP() << skipReason_;
	for( int i = 0; i < 3; ++i )
	{
		char name[ 32 ];
		std::snprintf( name, sizeof( name ), "shot_%02d.png", i );
		const std::vector< uint8_t > pixels = KeyedPicture( kWidth, kHeight, i * 40 );
		ASSERT_TRUE( host::WritePng( Path( name ), kWidth, kHeight, pixels.data(), host::PngAlpha::Straight ) );
	}
	const int frames = 5;
	const std::string screenshot = Path( "window.png" );
	const std::vector< std::string > input = { "--input", Path( "shot_%02d.png" ) };
	std::vector< std::string > arguments = { "--step", "--frames", std::to_string( frames ), "--screenshot", screenshot };
	arguments.insert( arguments.end(), input.begin(), input.end() );
	const Result play = Play( arguments );
	ASSERT_EQ( play.code, 0 ) << play.output;
	ExpectWindowShows( play, Read( screenshot ), Rendered( "render", frames, input ), "a sequence of three pictures" );
}

// What is wrong before or just after the window opens is said in one line, with render's
// exit codes; nothing that exists is written over.
TEST_F( FfhostPlayTest, WrongRunsAnswerWithTheirMessageAndExitCode )
{
	if( !HaveDisplay() )
		GTEST_SKIP() << skipReason_;
	const std::string existing = Path( "existing.png" );
	{
		FILE* file = std::fopen( existing.c_str(), "w" );
		ASSERT_NE( file, nullptr );
		std::fputs( "mine", file );
		std::fclose( file );
	}
	struct Case
	{
		std::vector< std::string > arguments;
		int code;
		std::string message;
	};
	const Case cases[] = {
		{ { "--param", "Nope=1" }, 2, "no parameter named \"Nope\"" },
		{ { "--param", "Cell=300" }, 2, "outside its range" },
		{ { "--screenshot", existing }, 2, "exists already" },
		{ { "--input", Path( "missing.png" ) }, 1, "missing.png" },
		{ { "--input", Path( "x.png" ), "--speed", "2" }, 2, "shape the built-in demo" },
	};
	for( const Case& c : cases )
	{
		std::vector< std::string > arguments = { "--frames", "1", "--size", kSize };
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() );
		const Result play = Play( arguments );
		EXPECT_EQ( play.code, c.code ) << c.arguments[ 0 ] << ": " << play.output;
		EXPECT_NE( play.output.find( c.message ), std::string::npos ) << c.arguments[ 0 ] << ": " << play.output;
	}
	EXPECT_EQ( fs::file_size( existing ), 4u ) << "the existing file is left as it was";
}

// Ctrl-C stops a live run, on the demo and on a video whose decoder runs on the stream's
// thread: exit 130, one line, no decoder left behind.
TEST_F( FfhostPlayTest, CtrlCStopsCleanly )
{
	if( !HaveDisplay() )
		GTEST_SKIP() << skipReason_;
	std::vector< std::vector< std::string > > inputs = { {} };
	const std::string clip = Path( "clip.mp4" );
	if( !tools::FindProgram( "ffmpeg" ).empty() )
	{
		tools::ChildProcess encode;
		std::string error;
		ASSERT_TRUE( encode.Start( { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=32x18:rate=25", "-frames:v", "10", "file:" + clip },
			tools::ChildProcess::Pipe::kNone, &error ) )
			<< error;
		ASSERT_EQ( encode.Wait(), 0 );
		inputs.push_back( { "--input", clip } );
	}
	const std::string log = Path( "play.log" );
	setenv( "DISPLAY", display_.c_str(), 1 );
	for( const std::vector< std::string >& input : inputs )
	{
		std::vector< std::string > arguments = { "--size", kSize };
		arguments.insert( arguments.end(), input.begin(), input.end() );
		const pid_t pid = testsupport::StartFfhostLogged( "play", arguments, log );
		ASSERT_NE( pid, -1 );
		// Interrupted once it plays: the window is open and frames are drawn.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 60 );
		while( std::chrono::steady_clock::now() < deadline && FileText( log ).find( "Playing" ) == std::string::npos )
			std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
		std::this_thread::sleep_for( std::chrono::milliseconds( 500 ) );
		int status = 0;
		if( !testsupport::InterruptAndWait( pid, &status ) )
			ADD_FAILURE() << "still playing 30 s after SIGINT";
		const std::string said = FileText( log );
		EXPECT_TRUE( WIFEXITED( status ) && WEXITSTATUS( status ) == 130 ) << said;
		EXPECT_NE( said.find( "stopped by SIGINT after" ), std::string::npos ) << said;
		for( const fs::directory_entry& process : fs::directory_iterator( "/proc" ) )
		{
			const std::string command = FileText( ( process.path() / "cmdline" ).string() );
			EXPECT_EQ( command.find( clip ), std::string::npos ) << "left running: " << command;
		}
	}
	unsetenv( "DISPLAY" );
}

// A plugin that cannot be loaded ends the run with its reason, before any window.
TEST_F( FfhostPlayTest, UnloadablePluginEndsWithItsReason )
{
	if( !HaveDisplay() )
		GTEST_SKIP() << skipReason_;
	setenv( "DISPLAY", display_.c_str(), 1 );
	tools::ChildProcess process;
	std::string error;
	ASSERT_TRUE( process.Start( { ORV_FFHOST_PATH, "play", "--frames", "1", Path( "missing.so" ) }, tools::ChildProcess::Pipe::kFromChildAll, &error ) );
	const std::string output = process.ReadAll();
	EXPECT_EQ( process.Wait(), 1 ) << output;
	unsetenv( "DISPLAY" );
	EXPECT_NE( output.find( "missing.so" ), std::string::npos ) << output;
}
} // namespace

#endif
