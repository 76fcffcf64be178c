// `ffhost render` as a user runs it: the built tool started with an argument vector, its
// exit code, its messages and the files it leaves. Fixtures are tiny pictures made here.
#include "tools/common/ChildProcess.h"
#include "tools/common/ContactSheet.h"
#include "tools/common/ImageFile.h"
#include "host/PngWriter.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef ORV_FFHOST_PATH

TEST( FfhostRender, NeedsTheTool )
{
	GTEST_SKIP() << "ffhost is not built with the tests here";
}

#else

// The tool is tested where it is built as users run it here: POSIX processes and signals.
#include "support/FfhostRun.h"

#include <chrono>
#include <thread>

namespace
{
namespace fs = std::filesystem;

using Result = testsupport::FfhostResult;
using testsupport::FileText;
using testsupport::KeyedPicture;

Result Render( const std::vector< std::string >& arguments )
{
	return testsupport::RunFfhost( "render", arguments );
}

// What a folder holds, names only, recursively.
std::set< std::string > Contents( const fs::path& folder )
{
	std::set< std::string > names;
	for( const fs::directory_entry& entry : fs::recursive_directory_iterator( folder ) )
		names.insert( fs::relative( entry.path(), folder ).string() );
	return names;
}

class FfhostRenderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		char name[] = "/tmp/ffhost-test-XXXXXX";
		ASSERT_NE( mkdtemp( name ), nullptr );
		scratch_ = name;
	}
	void TearDown() override
	{
		std::error_code ignored;
		fs::remove_all( scratch_, ignored );
	}
	std::string Path( const std::string& name ) const { return ( scratch_ / name ).string(); }
	void WritePicture( const std::string& name, int width, int height, int shade = 0 ) const
	{
		const std::vector< uint8_t > pixels = KeyedPicture( width, height, shade );
		ASSERT_TRUE( host::WritePng( Path( name ), width, height, pixels.data(), host::PngAlpha::Straight ) );
	}
	tools::Picture Read( const std::string& path ) const
	{
		tools::Picture picture;
		std::string error;
		EXPECT_TRUE( tools::LoadPicture( path, &picture, &error ) ) << error;
		return picture;
	}

	fs::path scratch_;
};

struct CommandCase
{
	std::vector< std::string > arguments;
	int code;
	std::string message; // in the output
};

std::string CommandText( const CommandCase& c )
{
	std::string command;
	for( const std::string& argument : c.arguments )
		command += " " + argument;
	return command;
}

void ExpectAnswer( const CommandCase& c )
{
	const Result result = Render( c.arguments );
	EXPECT_EQ( result.code, c.code ) << "ffhost render" << CommandText( c ) << "\n" << result.output;
	EXPECT_NE( result.output.find( c.message ), std::string::npos ) << "ffhost render" << CommandText( c ) << "\n" << result.output;
	// A wrong command line answers with its one error, not after a start.
	if( c.code == 2 )
	{
		EXPECT_EQ( result.output.find( "Rendering" ), std::string::npos ) << "ffhost render" << CommandText( c ) << "\n" << result.output;
	}
}

TEST_F( FfhostRenderTest, CommandLinesAnswerWithTheirMessageAndExitCode )
{
	WritePicture( "still.png", 32, 18 );
	const std::string out = Path( "out" );
	const std::vector< CommandCase > cases = {
		{ { "--help" }, 0, "Examples" },
		// Bounds include their own ends.
		{ { "--speed", "0.1", "--frames", "1", "--size", "32x18", "--out", out + "/slow" }, 0, "speed 0.1" },
		{ { "--bpm", "999", "--bar-phase", "1", "--frames", "1", "--size", "32x18", "--out", out + "/beat" }, 0, "1 frame 32x18" },
		// An option's text by its beginning, a size in percent of the input.
		{ { "--input", Path( "still.png" ), "--size", "50%", "--param", "Mask_Source=Luma", "--out=" + out + "/luma" }, 0,
			"Mask_Source = 1.000000 (Luma Key)" },
		{ { "--speed", "20.5" }, 2, "--speed wants a number from 0.1 to 20, got \"20.5\"" },
		{ { "--frames", "0" }, 2, "--frames wants a whole number from 1 to 100000, got \"0\"" },
		{ { "--size", "640" }, 2, "--size wants WxH" },
		{ { "--fps", "fast" }, 2, "--fps wants a number from 0.1 to 1000, got \"fast\"" },
		{ { "--bogus" }, 2, "unknown option --bogus" },
		{ { "--frame", "1" }, 2, "unknown option --frame (did you mean --frames?)" },
		{ { "--keep-alpha=yes" }, 2, "--keep-alpha takes no value" },
		{ { "--out" }, 2, "--out needs a value (PATH)" },
		{ { "--sweep", "Cell=3,6" }, 2, "--sweep draws a contact sheet: give --sheet PATH.png" },
		{ { "--sweep", "Cell=3,,6", "--sheet", Path( "s.png" ) }, 2, "an empty value" },
		{ { "--sheet", Path( "s.jpg" ) }, 2, "--sheet writes a PNG file" },
		{ { "--input", Path( "still.png" ), "--speed", "2" }, 2, "--motion, --speed and --scene shape the built-in demo" },
		// The demo over the opaque wall has no alpha: the first frame names the sources that
		// find a subject in such a picture.
		{ { "--scene", "wall", "--frames", "1", "--size", "32x18", "--out", out + "/wall" }, 0,
			"Hint          the input has no alpha, so all of it is the subject: --param Mask_Source=Motion" },
		{ { "--scene", "wall", "--frames", "1", "--size", "32x18", "--param", "Mask_Source=Motion", "--out", out + "/motion" }, 0,
			"Mask_Source = 2.000000 (Motion)" },
		{ { "--scene", "street" }, 2, "--scene wants stage or wall, got \"street\"" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Nope=1", "--out", out + "/x" }, 2, "no parameter named \"Nope\"" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Palette=Purple", "--out", out + "/x" }, 2,
			"Palette: \"Purple\" is not a number nor one of its options (\"Source\", \"Red\", \"Cyan\", \"White\")" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=big", "--out", out + "/x" }, 2, "Cell: \"big\" is not a number" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cel=9", "--out", out + "/x" }, 2, "no parameter named \"Cel\" (did you mean \"Cell\"?)" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Material=S", "--out", out + "/x" }, 2,
			"Material: \"S\" is the beginning of more than one option (\"Solid\", \"Sparks\", \"Sand Dust\")" },
		// Values outside a parameter's range are refused with it, ends included as in range;
		// --clamp takes them to the nearest end (or option).
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=999", "--out", out + "/x" }, 2, "Cell: 999 is outside its range 3 to 30" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=-5", "--out", out + "/x" }, 2, "Cell: -5 is outside its range 3 to 30" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Material=12", "--out", out + "/x" }, 2, "Material: 12 is not one of its options' values, 0 to 11" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=nan", "--clamp", "--out", out + "/x" }, 2, "Cell: NaN is not a value" },
		{ { "--frames", "1", "--size", "32x18", "--sweep", "Cell=3,31", "--sheet", out + "/s.png" }, 2, "--sweep Cell: 31 is outside its range" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=30", "--param", "Height=0", "--out", out + "/ends" }, 0, "Cell = 30" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=999", "--param", "Material=-3", "--clamp", "--out", out + "/clamped" }, 0,
			"Material = 0.000000 (None)" },
		{ { "--frames", "1", "--size", "32x18", "--param", "Cell=999", "--clamp", "--out", out + "/clamped2" }, 0, "Cell = 30" },
		// Outputs by their ending.
		{ { "--frames", "1", "--out", out + "/x.tiff" }, 2, "cannot write \".tiff\" files" },
		{ { "--frames", "2", "--out", out + "/x.jpg" }, 2, "is one picture, and 2 frames are asked for: give a folder (--out " + out + "/x/)" },
		{ { "--input", Path( "still.png" ), "--frames", "1", "--out", out + "/x.mp4", "--keep-alpha" }, 2, "x.mp4 has no alpha to keep" },
	};
	for( const CommandCase& c : cases )
		ExpectAnswer( c );
}

TEST_F( FfhostRenderTest, StillImageAndSequenceRenderTheirFramesWithTheEffectAndTheirAlpha )
{
	const int kWidth = 96;
	const int kHeight = 54;
	WritePicture( "still.png", kWidth, kHeight );
	const Result still = Render( { "--input", Path( "still.png" ), "--frames", "2", "--param", "Palette=Red", "--keep-alpha", "--out", Path( "still" ) } );
	ASSERT_EQ( still.code, 0 ) << still.output;
	EXPECT_EQ( Contents( Path( "still" ) ), ( std::set< std::string >{ "frame_000.png", "frame_001.png" } ) );

	const tools::Picture input = Read( Path( "still.png" ) );
	const tools::Picture output = Read( Path( "still/frame_001.png" ) );
	ASSERT_EQ( output.width, kWidth );
	ASSERT_EQ( output.height, kHeight );
	// Well inside the subject the red blocks replace the input's colours; well inside the
	// empty half (beyond a block's extrusion and the wave) no block stands and the output
	// is as transparent as the input.
	int changed = 0;
	int subject = 0;
	int transparent = 0;
	int empty = 0;
	for( int y = 4; y < kHeight - 4; ++y )
	{
		for( int x = 4; x < kWidth - 4; ++x )
		{
			const size_t at = ( size_t( y ) * kWidth + size_t( x ) ) * 4;
			if( x < kWidth / 2 - 8 )
			{
				++subject;
				int difference = 0;
				for( int c = 0; c < 4; ++c )
					difference = std::max( difference, std::abs( int( output.pixels[ at + c ] ) - int( input.pixels[ at + c ] ) ) );
				changed += difference > 24 ? 1 : 0;
			}
			else if( x > kWidth / 2 + 8 )
			{
				++empty;
				transparent += output.pixels[ at + 3 ] == 0 ? 1 : 0;
			}
		}
	}
	EXPECT_GT( changed, subject / 2 ) << "the effect left most of the subject as it came in";
	EXPECT_EQ( transparent, empty ) << "the input's alpha 0 did not stay empty";

	// A sequence numbered from 1, scaled by --size; its length is the default frame count.
	for( int number = 1; number <= 3; ++number )
	{
		char name[ 32 ];
		std::snprintf( name, sizeof( name ), "shot_%02d.png", number );
		WritePicture( name, kWidth, kHeight, number * 40 );
	}
	const Result sequence = Render( { "--input", Path( "shot_%02d.png" ), "--size", "48x27", "--out", Path( "sequence" ) } );
	ASSERT_EQ( sequence.code, 0 ) << sequence.output;
	EXPECT_NE( sequence.output.find( "3 frames 48x27" ), std::string::npos ) << sequence.output;
	EXPECT_EQ( Contents( Path( "sequence" ) ), ( std::set< std::string >{ "frame_000.png", "frame_001.png", "frame_002.png" } ) );
	for( const char* frame : { "frame_000.png", "frame_002.png" } )
	{
		const tools::Picture picture = Read( Path( std::string( "sequence/" ) + frame ) );
		EXPECT_EQ( picture.width, 48 ) << frame;
		EXPECT_EQ( picture.height, 27 ) << frame;
	}

	// Numbered from 4, the last first number a sequence may start at.
	for( int number = 4; number <= 5; ++number )
		WritePicture( "late_" + std::to_string( number ) + ".png", kWidth, kHeight, number * 20 );
	const Result late = Render( { "--input", Path( "late_%d.png" ), "--size", "48x27", "--out", Path( "late" ) } );
	ASSERT_EQ( late.code, 0 ) << late.output;
	EXPECT_EQ( Contents( Path( "late" ) ), ( std::set< std::string >{ "frame_000.png", "frame_001.png" } ) );
}

TEST_F( FfhostRenderTest, FailuresLeaveNothingBehind )
{
	WritePicture( "still.png", 32, 18 );
	for( const char* name : { "garbage.png", "garbage.mp4" } )
	{
		std::FILE* garbage = std::fopen( Path( name ).c_str(), "wb" );
		ASSERT_NE( garbage, nullptr );
		std::fputs( "not a picture", garbage );
		std::fclose( garbage );
	}
	// The third picture of this sequence is another size: found after two frames are drawn.
	WritePicture( "mixed_0.png", 32, 18 );
	WritePicture( "mixed_1.png", 32, 18 );
	WritePicture( "mixed_2.png", 16, 18 );
	// A folder that exists already keeps only what it held.
	fs::create_directory( Path( "existing" ) );
	WritePicture( "existing/frame_000.png", 8, 8 );
	// A picture taller than any texture: refused from its header, before it is decoded.
	WritePicture( "tall.png", 1, 20000 );
	// A preset that is there but cannot be read (a folder: as root no file mode stops a
	// read), and one whose text is wrong.
	fs::create_directory( Path( "folder.txt" ) );
	std::FILE* wrong = std::fopen( Path( "wrong.txt" ).c_str(), "wb" );
	ASSERT_NE( wrong, nullptr );
	std::fputs( "# a look\nCell 20\n", wrong );
	std::fclose( wrong );
	const std::set< std::string > fixtures = Contents( scratch_ );
	const bool ffmpeg = !tools::FindProgram( "ffmpeg" ).empty();

	const std::vector< CommandCase > cases = {
		{ { "--input", Path( "still.png" ), "--param", "Nope=1", "--out", Path( "new/frames" ) }, 2, "no parameter named \"Nope\"" },
		{ { "--input", Path( "missing.png" ), "--out", Path( "new/frames" ) }, 1, "no such file" },
		{ { "--input", Path( "garbage.png" ), "--out", Path( "new/frames" ), "--sheet", Path( "new/sheet.png" ) }, 1, "is not a picture" },
		{ { "--input", Path( "mixed_%d.png" ), "--out", Path( "new/frames" ), "--sheet", Path( "sheet.png" ), "--save-preset", Path( "look.txt" ) }, 1,
			"mixed_2.png is 16x18" },
		{ { "--input", Path( "mixed_%d.png" ), "--out", Path( "existing" ), "--overwrite" }, 1, "mixed_2.png is 16x18" },
		{ { "--input", Path( "still.png" ), "--sweep", "Palette=Red,Purple", "--sheet", Path( "new/sheet.png" ) }, 2, "\"Purple\"" },
		{ { "--input", Path( "still.png" ), "--preset", Path( "missing.txt" ), "--out", Path( "new.mp4" ) }, 1, "cannot open the preset" },
		{ { "--input", Path( "still.png" ), "--preset", Path( "folder.txt" ), "--out", Path( "new/frames" ) }, 1, "cannot read the preset" },
		{ { "--input", Path( "still.png" ), "--preset", Path( "wrong.txt" ), "--out", Path( "new/frames" ) }, 2, "wrong.txt line 2" },
		{ { "--input", Path( "tall.png" ), "--out", Path( "new/frames" ) }, 1, "is 1x20000, beyond the largest side" },
		{ { "--input", Path( "still.png" ), "--param", "Palette=Purple", "--out", Path( "new.mp4" ) }, 2, "\"Purple\"" },
		{ { "--input", Path( "garbage.mp4" ), "--out", Path( "new.gif" ) }, 1, ffmpeg ? "cannot read" : "needs the ffmpeg program" },
		// A place that cannot be written fails before the render, not after it.
		{ { "--input", Path( "still.png" ), "--out", Path( "new/frames" ), "--save-preset", Path( "still.png/look.txt" ) }, 1,
			"cannot write --save-preset " + Path( "still.png/look.txt" ) + ": " + Path( "still.png" ) + " is not a folder" },
		{ { "--input", Path( "still.png" ), "--out", Path( "new.png" ), "--sheet", "/proc/sheet.png" }, 1, "no file can be made in /proc" },
	};
	for( const CommandCase& c : cases )
	{
		ExpectAnswer( c );
		EXPECT_EQ( Contents( scratch_ ), fixtures ) << "ffhost render" << CommandText( c ) << " left files behind";
	}
	for( const std::string& unwritable : { Path( "still.png/look.txt" ), std::string( "/proc/sheet.png" ) } )
		EXPECT_EQ( Render( { "--input", Path( "still.png" ), "--out", Path( "new/frames" ), "--save-preset", unwritable } ).output.find( "Rendering" ),
			std::string::npos );
}

// The user's files after a command line: the input by its bytes, and what each output path
// holds. Run from the scratch folder, so the input can be spelt relative to it.
struct FileCase
{
	std::vector< std::string > arguments;
	int code;
	std::string message;
	std::set< std::string > expected; // the scratch folder's entries afterwards
};

TEST_F( FfhostRenderTest, InputAndExistingOutputsAreNeverWrittenOver )
{
	WritePicture( "still.png", 32, 18 );
	fs::create_directories( Path( "sub" ) );
	fs::create_symlink( Path( "still.png" ), Path( "link.png" ) );
	fs::create_directories( Path( "shots" ) );
	for( int number = 1; number <= 2; ++number )
		WritePicture( "shots/shot_0" + std::to_string( number ) + ".png", 32, 18, number * 50 );
	// An earlier render's folder with more frames than the next one writes, and a folder
	// of the user's own.
	fs::create_directories( Path( "frames" ) );
	for( int frame = 0; frame < 4; ++frame )
		WritePicture( "frames/frame_00" + std::to_string( frame ) + ".png", 8, 8 );
	fs::create_directories( Path( "mine" ) );
	WritePicture( "mine/holiday.png", 8, 8 );
	WritePicture( "old.png", 8, 8 );
	const std::string still = FileText( Path( "still.png" ) );
	const std::string shot = FileText( Path( "shots/shot_01.png" ) );
	const std::string old = FileText( Path( "old.png" ) );
	const std::set< std::string > fixtures = Contents( scratch_ );
	// Once the older render is replaced, its frames beyond the new count are gone.
	std::set< std::string > replaced = fixtures;
	replaced.erase( "frames/frame_002.png" );
	replaced.erase( "frames/frame_003.png" );
	std::set< std::string > withJpeg = replaced;
	withJpeg.insert( "one.jpg" );

	const std::string absolute = Path( "still.png" );
	const std::vector< FileCase > cases = {
		// The input as the output, however spelt: by --overwrite too.
		{ { "--input", "still.png", "--out", "still.png", "--overwrite" }, 2, "--out still.png is the input still.png", fixtures },
		{ { "--input", absolute, "--out", "./still.png" }, 2, "is the input", fixtures },
		{ { "--input", "still.png", "--out", "sub/../still.png", "--overwrite" }, 2, "is the input", fixtures },
		{ { "--input", "still.png", "--out", "link.png", "--overwrite" }, 2, "is the input", fixtures },
		{ { "--input", "link.png", "--sheet", absolute, "--overwrite" }, 2, "--sheet " + absolute + " is the input", fixtures },
		{ { "--input", "still.png", "--out", "x.png", "--save-preset", "still.png", "--overwrite" }, 2, "--save-preset still.png is the input",
			fixtures },
		// A sequence: a name of its pattern, or its folder (or one above it), is the input.
		{ { "--input", "shots/shot_%02d.png", "--frames", "1", "--out", "shots/shot_07.png" }, 2, "is one of the input's pictures", fixtures },
		{ { "--input", "shots/shot_%02d.png", "--out", "shots", "--overwrite" }, 2, "holds the input", fixtures },
		{ { "--input", "shots/shot_%02d.png", "--out", "./", "--overwrite" }, 2, "holds the input", fixtures },
		// What exists is replaced only when asked, whole: no frame of the older render stays.
		{ { "--input", "still.png", "--out", "old.png" }, 2, "--out old.png exists already: --overwrite replaces it", fixtures },
		{ { "--input", "still.png", "--out", "frames" }, 2, "--out frames holds files already", fixtures },
		{ { "--input", "still.png", "--out", "mine/", "--overwrite" }, 2, "holds more than frames (holiday.png)", fixtures },
		{ { "--input", "still.png", "--out", "x.png", "--sheet", "x.png" }, 2, "--out and --sheet both name x.png", fixtures },
		{ { "--input", "still.png", "--out", "old.png", "--overwrite" }, 0, "Picture in old.png: 32x18 PNG", fixtures },
		{ { "--input", "still.png", "--frames", "2", "--out", "frames", "--overwrite" }, 0, "2 frames 32x18", replaced },
		{ { "--input", "still.png", "--out", "one.jpg" }, 0, "Picture in one.jpg: 32x18 JPEG", withJpeg },
	};
	const fs::path before = fs::current_path();
	fs::current_path( scratch_ );
	for( const FileCase& c : cases )
	{
		const CommandCase command = { c.arguments, c.code, c.message };
		ExpectAnswer( command );
		EXPECT_EQ( Contents( scratch_ ), c.expected ) << "ffhost render" << CommandText( command );
		EXPECT_EQ( FileText( Path( "still.png" ) ), still ) << "ffhost render" << CommandText( command ) << " changed the input";
		EXPECT_EQ( FileText( Path( "shots/shot_01.png" ) ), shot ) << "ffhost render" << CommandText( command ) << " changed the input";
	}
	fs::current_path( before );
	EXPECT_EQ( Contents( Path( "frames" ) ), ( std::set< std::string >{ "frame_000.png", "frame_001.png" } ) ) << "older frames stayed beside new ones";
	EXPECT_NE( FileText( Path( "old.png" ) ), old );
	EXPECT_EQ( Read( Path( "old.png" ) ).width, 32 );
	EXPECT_EQ( Read( Path( "one.jpg" ) ).width, 32 );
}

TEST_F( FfhostRenderTest, SweepSheetHasOneCellPerValue )
{
	const int kWidth = 96;
	const int kHeight = 54;
	WritePicture( "still.png", kWidth, kHeight );
	const Result result = Render( { "--input", Path( "still.png" ), "--sweep", "Palette=Source,Red,Cyan", "--sheet", Path( "sheets/sweep.png" ) } );
	ASSERT_EQ( result.code, 0 ) << result.output;
	EXPECT_NE( result.output.find( "3 x 1 cells of 96x54" ), std::string::npos ) << result.output;

	const tools::SheetLayout layout = tools::SheetLayout::For( 3, 1, kWidth, kHeight, 320 );
	const tools::Picture sheet = Read( Path( "sheets/sweep.png" ) );
	ASSERT_EQ( sheet.width, layout.width );
	ASSERT_EQ( sheet.height, layout.height );
	ASSERT_EQ( Contents( Path( "sheets" ) ), ( std::set< std::string >{ "sweep.png" } ) );
	// Each cell shows its own value: the three pictures differ from one another.
	auto cell = [ & ]( int column ) {
		std::vector< uint8_t > pixels;
		for( int y = 0; y < layout.cellHeight; ++y )
		{
			const int row = sheet.height - 1 - ( layout.CellY( 0 ) + y ); // the sheet is read bottom-up
			const uint8_t* line = &sheet.pixels[ ( size_t( row ) * size_t( sheet.width ) + size_t( layout.CellX( column ) ) ) * 4 ];
			pixels.insert( pixels.end(), line, line + size_t( layout.cellWidth ) * 4 );
		}
		return pixels;
	};
	EXPECT_NE( cell( 0 ), cell( 1 ) );
	EXPECT_NE( cell( 1 ), cell( 2 ) );
	EXPECT_NE( cell( 0 ), cell( 2 ) );
}

TEST_F( FfhostRenderTest, SavedPresetLoadsBackTheSameSettings )
{
	const Result saved = Render( { "--frames", "1", "--size", "32x18", "--param", "Material=Sand Dust", "--param", "Cell=20", "--save-preset",
		Path( "look.txt" ), "--out", Path( "first" ) } );
	ASSERT_EQ( saved.code, 0 ) << saved.output;
	const std::string look = FileText( Path( "look.txt" ) );
	EXPECT_NE( look.find( "\nMaterial = Sand Dust\n" ), std::string::npos ) << look;
	EXPECT_NE( look.find( "\nCell = 20\n" ), std::string::npos ) << look;

	const Result loaded = Render( { "--frames", "1", "--size", "32x18", "--preset", Path( "look.txt" ), "--save-preset", Path( "again.txt" ), "--out",
		Path( "second" ) } );
	ASSERT_EQ( loaded.code, 0 ) << loaded.output;
	EXPECT_EQ( FileText( Path( "again.txt" ) ), look );
}

TEST_F( FfhostRenderTest, VideoRoundTrip )
{
	if( tools::FindProgram( "ffmpeg" ).empty() || tools::FindProgram( "ffprobe" ).empty() )
		GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg; scripts/setup.sh installs it): no video round trip";

	// Five frames of a keyed clip: the sequence fixtures through ffmpeg.
	for( int number = 0; number < 5; ++number )
	{
		char name[ 32 ];
		std::snprintf( name, sizeof( name ), "shot_%d.png", number );
		WritePicture( name, 64, 36, number * 30 );
	}
	tools::ChildProcess encode;
	std::string error;
	ASSERT_TRUE( encode.Start( { "ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", "file:" + Path( "shot_%d.png" ), "-c:v", "libx264",
								   "-pix_fmt", "yuv420p", "file:" + Path( "clip:1.mp4" ) },
		tools::ChildProcess::Pipe::kNone, &error ) )
		<< error;
	ASSERT_EQ( encode.Wait(), 0 );

	// Named relative to the folder it is in, with a colon in the name, as a user may: read as
	// a file, not as the protocol "clip:" of ffmpeg.
	const fs::path before = fs::current_path();
	fs::current_path( scratch_ );
	const Result result = Render( { "--input", "clip:1.mp4", "--param", "Mask_Source=Luma", "--out", Path( "clip_fx.mp4" ) } );
	fs::current_path( before );
	ASSERT_EQ( result.code, 0 ) << result.output;
	EXPECT_NE( result.output.find( "5 frames 64x36 at 25 frames a second" ), std::string::npos ) << result.output;

	// Read back: every frame decoded, counted by its bytes.
	tools::ChildProcess decode;
	ASSERT_TRUE( decode.Start( { "ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + Path( "clip_fx.mp4" ), "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1" },
		tools::ChildProcess::Pipe::kFromChild, &error ) )
		<< error;
	const std::string frames = decode.ReadAll();
	EXPECT_EQ( decode.Wait(), 0 );
	EXPECT_EQ( frames.size(), size_t( 5 ) * 64 * 36 * 4 );
	EXPECT_EQ( Contents( scratch_ ).count( "clip_fx.mp4" ), 1u );

	// Far fewer frames than a clip has (more than a pipe's buffer holds): the decoder is
	// stopped while it still writes, and what it says about its closed pipe is not the
	// user's business after a render that succeeded.
	ASSERT_TRUE( encode.Start( { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-frames:v", "100", "-pix_fmt",
								   "yuv420p", "file:" + Path( "long.mp4" ) },
		tools::ChildProcess::Pipe::kNone, &error ) )
		<< error;
	ASSERT_EQ( encode.Wait(), 0 );
	const Result shorter = Render( { "--input", Path( "long.mp4" ), "--frames", "2", "--out", Path( "short.mp4" ) } );
	ASSERT_EQ( shorter.code, 0 ) << shorter.output;
	EXPECT_EQ( shorter.output.find( "pipe" ), std::string::npos ) << shorter.output;
}
// Keyed footage out as a clip with alpha and decoded back by ffmpeg: the subject stays
// opaque, the empty half transparent, in both containers that carry alpha.
TEST_F( FfhostRenderTest, AlphaClipsKeepTheSubjectAndTheEmptyArea )
{
	if( tools::FindProgram( "ffmpeg" ).empty() )
		GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg; scripts/setup.sh installs it): no alpha clips";
	const int kWidth = 64;
	const int kHeight = 36;
	WritePicture( "keyed.png", kWidth, kHeight );
	for( const char* name : { "keyed.mov", "keyed.webm" } )
	{
		const Result result = Render( { "--input", Path( "keyed.png" ), "--frames", "2", "--out", Path( name ) } );
		ASSERT_EQ( result.code, 0 ) << result.output;
		EXPECT_NE( result.output.find( "straight alpha" ), std::string::npos ) << result.output;
		// ffmpeg's own VP9 decoder drops the alpha stream; libvpx reads it.
		std::vector< std::string > decode = { "ffmpeg", "-v", "error", "-nostdin" };
		if( std::string( name ).find( ".webm" ) != std::string::npos )
			decode.insert( decode.end(), { "-c:v", "libvpx-vp9" } );
		decode.insert( decode.end(), { "-i", "file:" + Path( name ), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1" } );
		tools::ChildProcess decoder;
		std::string error;
		ASSERT_TRUE( decoder.Start( decode, tools::ChildProcess::Pipe::kFromChild, &error ) ) << error;
		const std::string frame = decoder.ReadAll();
		ASSERT_EQ( decoder.Wait(), 0 ) << name;
		ASSERT_EQ( frame.size(), size_t( kWidth ) * kHeight * 4 ) << name;
		// Rows top-down here. Away from the subject's edge (a block's extrusion, chroma
		// subsampling): most of the subject fully covered, all of the empty half empty.
		int opaque = 0;
		int subject = 0;
		int transparent = 0;
		int empty = 0;
		for( int y = 4; y < kHeight - 4; ++y )
		{
			for( int x = 4; x < kWidth - 4; ++x )
			{
				const uint8_t alpha = uint8_t( frame[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 + 3 ] );
				if( x < kWidth / 2 - 8 )
				{
					++subject;
					opaque += alpha >= 250 ? 1 : 0;
				}
				else if( x > kWidth / 2 + 8 )
				{
					++empty;
					transparent += alpha <= 4 ? 1 : 0;
				}
			}
		}
		EXPECT_GT( opaque, subject * 9 / 10 ) << name << ": the subject lost its alpha";
		EXPECT_EQ( transparent, empty ) << name << ": the empty area is not transparent";
	}
}

// Ctrl-C during a render: it stops, says so in one line, exits 130 and leaves nothing, under
// a final name or a hidden one, and no encoder behind.
TEST_F( FfhostRenderTest, InterruptedRenderLeavesNothing )
{
	const bool ffmpeg = !tools::FindProgram( "ffmpeg" ).empty();
	const std::string log = scratch_.string() + ".log";
	// The demo into frames and, with ffmpeg, into a video (an encoder to end), and a short
	// clip (repeating, so a decoder runs all along) into frames.
	const std::string clip = scratch_.string() + "-clip.mp4";
	std::vector< std::vector< std::string > > runs = { { "--out", Path( "renders/frames/" ) } };
	if( ffmpeg )
	{
		tools::ChildProcess encode;
		std::string error;
		ASSERT_TRUE( encode.Start( { "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=16x16:rate=25", "-frames:v", "5", "file:" + clip },
			tools::ChildProcess::Pipe::kNone, &error ) )
			<< error;
		ASSERT_EQ( encode.Wait(), 0 );
		runs.push_back( { "--out", Path( "renders/clip.mp4" ) } );
		runs.push_back( { "--input", clip, "--out", Path( "renders/frames" ) } );
	}
	for( const std::vector< std::string >& run : runs )
	{
		const std::string output = run.back();
		std::vector< std::string > arguments = { "--frames", "100000", "--size", "16x16" };
		arguments.insert( arguments.end(), run.begin(), run.end() );
		const pid_t pid = testsupport::StartFfhostLogged( "render", arguments, log );
		ASSERT_NE( pid, -1 );
		// Interrupted once the render is under way: its temporary output exists.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 60 );
		while( std::chrono::steady_clock::now() < deadline && ( !fs::exists( Path( "renders" ) ) || fs::is_empty( Path( "renders" ) ) ) )
			std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
		std::this_thread::sleep_for( std::chrono::milliseconds( 300 ) );
		int status = 0;
		if( !testsupport::InterruptAndWait( pid, &status ) )
			ADD_FAILURE() << output << ": still rendering 30 s after SIGINT";
		const std::string said = FileText( log );
		// No encoder left running on its own: every process naming our scratch folder.
		for( const fs::directory_entry& process : fs::directory_iterator( "/proc" ) )
		{
			const std::string command = FileText( ( process.path() / "cmdline" ).string() );
			EXPECT_EQ( command.find( scratch_.string() ), std::string::npos ) << output << ": left running: " << command;
		}
		EXPECT_TRUE( WIFEXITED( status ) && WEXITSTATUS( status ) == 130 ) << output << "\n" << said;
		EXPECT_NE( said.find( "stopped by SIGINT at frame" ), std::string::npos ) << said;
		EXPECT_EQ( Contents( scratch_ ), std::set< std::string >() ) << output << " left files behind";
	}
	std::remove( log.c_str() );
	std::remove( clip.c_str() );
}
// A program's standard output (ffmpeg, ffprobe); its exit code in *code.
std::string RunProgram( const std::vector< std::string >& command, int* code = nullptr )
{
	tools::ChildProcess process;
	std::string error;
	if( !process.Start( command, tools::ChildProcess::Pipe::kFromChild, &error ) )
		return error;
	const std::string output = process.ReadAll();
	const int status = process.Wait();
	if( code )
		*code = status;
	return output;
}

// ffprobe's "key=value" answer for the first stream of `type` ("v", "a"); "" when absent.
std::string StreamEntry( const std::string& path, const char* type, const char* key )
{
	const std::string answer = RunProgram( { "ffprobe", "-v", "error", "-count_frames", "-select_streams", std::string( type ) + ":0", "-show_entries",
		std::string( "stream=" ) + key, "-of", "default=nw=1:nk=1", "file:" + path } );
	return answer.substr( 0, answer.find( '\n' ) );
}

// The mean brightness (red) of rows [top, bottom) of a picture, rows counted from its top.
double MeanOfRows( const tools::Picture& picture, int top, int bottom )
{
	double sum = 0.0;
	for( int y = top; y < bottom; ++y )
	{
		const uint8_t* row = &picture.pixels[ size_t( picture.height - 1 - y ) * size_t( picture.width ) * 4 ];
		for( int x = 0; x < picture.width; ++x )
			sum += row[ size_t( x ) * 4 ];
	}
	return sum / ( double( bottom - top ) * picture.width );
}

// A picture is upright when its white half is on top: the fixtures below store it on the
// left and say how to turn it.
void ExpectWhiteOnTop( const tools::Picture& picture, int width, int height, const std::string& what )
{
	ASSERT_EQ( picture.width, width ) << what;
	ASSERT_EQ( picture.height, height ) << what;
	EXPECT_GT( MeanOfRows( picture, 2, height / 2 - 4 ), 200.0 ) << what << ": the top is not white";
	EXPECT_LT( MeanOfRows( picture, height / 2 + 4, height - 2 ), 50.0 ) << what << ": the bottom is not black";
}

TEST_F( FfhostRenderTest, JpegExifOrientationAndOversizedHeaders )
{
	// 64x36 stored, white on the left; Exif orientation 6 asks for a quarter turn clockwise,
	// which brings the left side to the top of a 36x64 picture.
	const int kWidth = 64;
	const int kHeight = 36;
	std::vector< uint8_t > pixels( size_t( kWidth ) * kHeight * 3, 0 );
	for( int y = 0; y < kHeight; ++y )
		for( int x = 0; x < kWidth / 2; ++x )
			for( int c = 0; c < 3; ++c )
				pixels[ ( size_t( y ) * kWidth + size_t( x ) ) * 3 + size_t( c ) ] = 255;
	std::vector< uint8_t > jpeg;
	ASSERT_TRUE( stbi_write_jpg_to_func(
		[]( void* context, void* data, int size ) {
			auto* bytes = static_cast< std::vector< uint8_t >* >( context );
			bytes->insert( bytes->end(), static_cast< uint8_t* >( data ), static_cast< uint8_t* >( data ) + size );
		},
		&jpeg, kWidth, kHeight, 3, pixels.data(), 95 ) );
	// APP1 "Exif", a little-endian TIFF block with one entry: orientation (0x0112), SHORT, 6.
	const std::vector< uint8_t > exif = { 0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6,
		0, 0, 0, 0, 0, 0, 0 };
	jpeg.insert( jpeg.begin() + 2, exif.begin(), exif.end() );
	std::FILE* file = std::fopen( Path( "phone.jpg" ).c_str(), "wb" );
	ASSERT_NE( file, nullptr );
	std::fwrite( jpeg.data(), 1, jpeg.size(), file );
	std::fclose( file );

	const Result turned = Render( { "--input", Path( "phone.jpg" ), "--param", "Mix=0", "--out", Path( "phone" ) } );
	ASSERT_EQ( turned.code, 0 ) << turned.output;
	EXPECT_NE( turned.output.find( "1 frame 36x64" ), std::string::npos ) << turned.output;
	ExpectWhiteOnTop( Read( Path( "phone/frame_000.png" ) ), kHeight, kWidth, "the JPEG with Exif orientation 6" );

	// A PNG header that claims 100000x100000: refused from the header, with the budget named
	// (its data is one pixel, so decoding it would fail some other way).
	const std::vector< uint8_t > pixel = { 1, 2, 3, 255 };
	ASSERT_TRUE( host::WritePng( Path( "huge.png" ), 1, 1, pixel.data(), host::PngAlpha::Straight ) );
	std::FILE* huge = std::fopen( Path( "huge.png" ).c_str(), "r+b" );
	ASSERT_NE( huge, nullptr );
	const uint8_t size[ 8 ] = { 0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0 };
	std::fseek( huge, 16, SEEK_SET );
	std::fwrite( size, 1, sizeof( size ), huge );
	std::fclose( huge );
	ExpectAnswer( { { "--input", Path( "huge.png" ), "--out", Path( "huge" ) }, 1,
		"huge.png is 100000x100000, 10000 million pixels, above the 268 million this tool decodes" } );
	EXPECT_FALSE( fs::exists( Path( "huge" ) ) );
}

TEST_F( FfhostRenderTest, SequenceFromAnyNumberStopsAtAGapUnlessAllowed )
{
	for( const int number : { 17, 18, 20 } )
		WritePicture( "shot_" + std::to_string( number ) + ".png", 32, 18, number );
	const CommandCase gap = { { "--input", Path( "shot_%d.png" ), "--out", Path( "gap" ) }, 1, "shot_19.png is missing" };
	ExpectAnswer( gap );
	EXPECT_FALSE( fs::exists( Path( "gap" ) ) );

	const Result held = Render( { "--input", Path( "shot_%d.png" ), "--allow-gaps", "--out", Path( "held" ) } );
	ASSERT_EQ( held.code, 0 ) << held.output;
	EXPECT_NE( held.output.find( "shot_19.png missing" ), std::string::npos ) << held.output;
	EXPECT_NE( held.output.find( "4 frames 32x18" ), std::string::npos ) << held.output;
}

class FfhostVideoTest : public FfhostRenderTest
{
protected:
	void SetUp() override
	{
		if( tools::FindProgram( "ffmpeg" ).empty() || tools::FindProgram( "ffprobe" ).empty() )
			GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg; scripts/setup.sh installs it): no video footage";
		FfhostRenderTest::SetUp();
	}
	// ffmpeg writing `name` in the scratch folder from `arguments`.
	void Make( const std::string& name, const std::vector< std::string >& arguments )
	{
		std::vector< std::string > command = { "ffmpeg", "-v", "error", "-nostdin", "-y" };
		command.insert( command.end(), arguments.begin(), arguments.end() );
		command.push_back( "file:" + Path( name ) );
		int code = -1;
		const std::string output = RunProgram( command, &code );
		ASSERT_EQ( code, 0 ) << output;
	}
};

TEST_F( FfhostVideoTest, RangeSoundAndOddSizes )
{
	// A second at 25 frames a second with a tone from 0.5 s on; the same again with its first
	// timestamp at 10 s, as a cut from a longer recording has.
	Make( "tone.mp4", { "-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1", "-f", "lavfi", "-i",
						  "aevalsrc='if(gte(t,0.5),0.5*sin(2*PI*440*t),0)':d=1", "-c:v",
						  "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest" } );
	Make( "late.mp4", { "-i", "file:" + Path( "tone.mp4" ), "-c", "copy", "-output_ts_offset", "10" } );
	Make( "wav.mov", { "-i", "file:" + Path( "tone.mp4" ), "-c:v", "copy", "-c:a", "pcm_s16le" } );

	struct VideoCase
	{
		std::vector< std::string > arguments;
		const char* output;
		const char* message;
		int frames;
		double seconds; // of the sound; 0: none
		const char* width;
	};
	const std::vector< VideoCase > cases = {
		{ { "--input", Path( "tone.mp4" ), "--from", "0.2", "--to", "0:00:00.600" }, "range.mp4", "copied: aac, 0.400 s from 0.200 s", 10, 0.4, "64" },
		// Frames at 0.72 s to 0.96 s.
		{ { "--input", Path( "tone.mp4" ), "--from", "0.7", "--no-audio" }, "silent.mp4", "Sound         none (--no-audio)", 7, 0.0, "64" },
		{ { "--input", Path( "late.mp4" ), "--size", "33x19", "--from", "0.2", "--to", "0.6" }, "late_fx.mp4", "10 frames 32x18", 10, 0.4, "32" },
		{ { "--input", Path( "wav.mov" ), "--to", "0.4" }, "wav.mp4", "encoded to AAC from pcm_s16le, 0.400 s", 10, 0.4, "64" },
	};
	for( const VideoCase& c : cases )
	{
		std::vector< std::string > arguments = c.arguments;
		arguments.insert( arguments.end(), { "--param", "Mix=0", "--out", Path( c.output ) } );
		const Result result = Render( arguments );
		ASSERT_EQ( result.code, 0 ) << c.output << "\n" << result.output;
		EXPECT_NE( result.output.find( c.message ), std::string::npos ) << c.output << "\n" << result.output;
		EXPECT_EQ( StreamEntry( Path( c.output ), "v", "nb_read_frames" ), std::to_string( c.frames ) ) << c.output;
		EXPECT_EQ( StreamEntry( Path( c.output ), "v", "width" ), c.width ) << c.output;
		const std::string sound = StreamEntry( Path( c.output ), "a", "duration" );
		if( c.seconds == 0.0 )
			EXPECT_EQ( sound, "" ) << c.output;
		else
			// AAC's frames of 1024 samples round the cut up to the next one (23 ms at 44.1 kHz).
			EXPECT_NEAR( std::atof( sound.c_str() ), c.seconds, 0.05 ) << c.output;
	}

	// The sound starts with the first frame: the tone at 0.5 s of the input is 0.3 s into
	// the render from 0.2 s.
	int code = -1;
	const std::string samples =
		RunProgram( { "ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + Path( "range.mp4" ), "-map", "0:a:0", "-ac", "1", "-ar", "8000", "-f", "s16le", "pipe:1" },
			&code );
	ASSERT_EQ( code, 0 );
	size_t loud = 0;
	while( loud + 1 < samples.size() && std::abs( int16_t( uint16_t( uint8_t( samples[ loud ] ) ) | uint16_t( uint8_t( samples[ loud + 1 ] ) << 8 ) ) ) < 4000 )
		loud += 2;
	EXPECT_NEAR( double( loud / 2 ) / 8000.0, 0.3, 0.03 ) << "the tone starts elsewhere in the render's sound";

	// The range checked against the clip: nothing in it is a command-line error.
	ExpectAnswer( { { "--input", Path( "tone.mp4" ), "--from", "5", "--out", Path( "none.mp4" ) }, 2, "has no frame from 5.000 s (it lasts 1.000 s)" } );
	ExpectAnswer( { { "--input", Path( "tone.mp4" ), "--from", "1", "--to", "0.5", "--out", Path( "none.mp4" ) }, 2, "--to must come after --from" } );
	ExpectAnswer( { { "--from", "1:75", "--out", Path( "none.mp4" ) }, 2, "--from wants seconds (12.5) or hh:mm:ss.ms" } );
	EXPECT_FALSE( fs::exists( Path( "none.mp4" ) ) );
}

// Ten frames, each a grey of its own, whose picture starts 0.4 s after its sound: every
// frame is rendered once, none repeated to fill the start, and --from counts in the file's
// own time.
TEST_F( FfhostVideoTest, EveryFrameOnceInTheFilesOwnTime )
{
	Make( "steps.mp4", { "-itsoffset", "0.4", "-f", "lavfi", "-i", "color=black:size=32x18:rate=25:duration=0.4,geq=lum='16+N*20':cb=128:cr=128", "-f",
						   "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-vsync", "passthrough" } );
	struct StepCase
	{
		std::vector< std::string > range;
		int firstStep;
		int frames;
	};
	for( const StepCase& c : { StepCase{ {}, 0, 10 }, StepCase{ { "--from", "0.6" }, 5, 5 } } )
	{
		const std::string out = Path( "steps" + std::to_string( c.firstStep ) );
		std::vector< std::string > arguments = { "--input", Path( "steps.mp4" ), "--param", "Mix=0", "--out", out };
		arguments.insert( arguments.end(), c.range.begin(), c.range.end() );
		const Result result = Render( arguments );
		ASSERT_EQ( result.code, 0 ) << result.output;
		ASSERT_EQ( int( Contents( out ).size() ), c.frames ) << result.output;
		for( int frame = 0; frame < c.frames; ++frame )
		{
			char name[ 32 ];
			std::snprintf( name, sizeof( name ), "/frame_%03d.png", frame );
			const tools::Picture picture = Read( out + name );
			// Studio-range grey 16 + 20 n comes back near (20 n) * 255 / 219.
			EXPECT_NEAR( MeanOfRows( picture, 0, picture.height ), ( c.firstStep + frame ) * 20 * 255.0 / 219.0, 6.0 ) << out << name;
		}
	}
}

TEST_F( FfhostVideoTest, RotatedAndAnamorphicClipsComeOutAsAPlayerShowsThem )
{
	// White on the right of a 64x36 clip stored sideways. ffmpeg writes the rotate tag as a
	// display matrix of a quarter turn anticlockwise (ffprobe: rotation=90), which a player
	// applies: upright it is 36x64 with the white on top.
	Make( "flat.mp4", { "-f", "lavfi", "-i", "color=black:size=64x36:rate=25:duration=0.2,drawbox=x=32:y=0:w=32:h=36:color=white:t=fill", "-c:v", "libx264",
						  "-pix_fmt", "yuv420p" } );
	Make( "phone.mp4", { "-i", "file:" + Path( "flat.mp4" ), "-c", "copy", "-metadata:s:v:0", "rotate=90" } );
	const Result result = Render( { "--input", Path( "phone.mp4" ), "--frames", "1", "--param", "Mix=0", "--out", Path( "phone" ) } );
	ASSERT_EQ( result.code, 0 ) << result.output;
	ExpectWhiteOnTop( Read( Path( "phone/frame_000.png" ) ), 36, 64, "the clip tagged rotate=90" );

	// Anamorphic: 32x36 stored with pixels twice as wide as tall, shown 64x36.
	Make( "wide.mp4", { "-f", "lavfi", "-i", "testsrc=size=32x36:rate=25:duration=0.08,setsar=2", "-c:v", "libx264", "-pix_fmt", "yuv420p" } );
	const Result wide = Render( { "--input", Path( "wide.mp4" ), "--frames", "1", "--out", Path( "wide" ) } );
	ASSERT_EQ( wide.code, 0 ) << wide.output;
	EXPECT_NE( wide.output.find( "1 frame 64x36" ), std::string::npos ) << wide.output;
}
} // namespace

#endif
