// The frame-number field of an image sequence's name, read by hand: the name is the user's
// text and is never handed to printf as a format.
#include "host/PngWriter.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExifOrientation.h"
#include "tools/common/Footage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct PatternCase
{
	const char* path;
	bool valid;
	int number;
	const char* name; // the file for `number`, or the start of the error
};

TEST( SequencePattern, ReadsOneNumberFieldAndRefusesTheRest )
{
	const PatternCase cases[] = {
		{ "shot_%04d.png", true, 7, "shot_0007.png" },
		{ "shot_%d.png", true, 1234, "shot_1234.png" },
		{ "%3d.jpg", true, 5, "  5.jpg" },
		{ "take%%2_%02d.png", true, 3, "take%2_03.png" },
		{ "dir%d/f_%02d.png", false, 0, "\"dir%d/f_%02d.png\" has more than one frame number field" },
		{ "shot_%s.png", false, 0, "\"shot_%s.png\": a frame number is written %d, %4d or %04d" },
		{ "shot_%n.png", false, 0, "\"shot_%n.png\": a frame number is written" },
		{ "shot_%99999999999d.png", false, 0, "\"shot_%99999999999d.png\": a frame number is written" },
		{ "100%%.png", false, 0, "\"100%%.png\" has no frame number field" },
		{ "shot_%", false, 0, "\"shot_%\": a frame number is written" },
	};
	for( const PatternCase& c : cases )
	{
		tools::SequencePattern pattern;
		std::string error;
		const bool parsed = tools::SequencePattern::Parse( c.path, &pattern, &error );
		EXPECT_EQ( parsed, c.valid ) << c.path;
		if( parsed )
			EXPECT_EQ( pattern.Name( c.number ), c.name ) << c.path;
		else
			EXPECT_EQ( error.compare( 0, std::string( c.name ).size(), c.name ), 0 ) << c.path << ": " << error;
	}
	EXPECT_TRUE( tools::SequencePattern::IsPattern( "a_%03d.png" ) );
	EXPECT_FALSE( tools::SequencePattern::IsPattern( "100%%.png" ) );
}

struct Scratch
{
	// A folder of its own (no mkdtemp on Windows): the clock makes the name unique enough.
	Scratch()
		: folder( std::filesystem::temp_directory_path() /
			  ( "sequence-test-" + std::to_string( std::chrono::steady_clock::now().time_since_epoch().count() ) ) )
	{
		std::filesystem::create_directories( folder );
	}
	~Scratch()
	{
		std::error_code ignored;
		std::filesystem::remove_all( folder, ignored );
	}
	std::filesystem::path folder;
};

// A sequence runs from its lowest number to its highest, wherever it starts; a missing
// number stops it unless gaps are allowed, and then the picture before holds.
TEST( SequencePattern, RunsFromItsLowestNumberAndRefusesOrHoldsGaps )
{
	Scratch scratch;
	struct SequenceCase
	{
		const char* pattern;
		std::vector< int > numbers; // files written, each a picture of its own red
		bool allowGaps;
		bool opens;
		int length;
		const char* message; // in the error, or the first gap's name
	};
	const SequenceCase cases[] = {
		{ "zero_%d.png", { 0, 1, 2 }, false, true, 3, "" },
		{ "late_%04d.png", { 17, 18, 19, 20 }, false, true, 4, "" },
		{ "gap_%04d.png", { 17, 18, 20, 22 }, false, false, 0, "gap_0019.png is missing" },
		{ "held_%04d.png", { 17, 18, 20, 22 }, true, true, 6, "held_0019.png" },
		{ "none_%d.png", {}, false, false, 0, "no file for the sequence" },
	};
	for( const SequenceCase& c : cases )
	{
		const std::string pattern = ( scratch.folder / c.pattern ).string();
		tools::SequencePattern names;
		std::string error;
		ASSERT_TRUE( tools::SequencePattern::Parse( pattern, &names, &error ) ) << error;
		for( const int number : c.numbers )
		{
			const std::vector< uint8_t > pixel = { uint8_t( number ), 20, 30, 255 };
			ASSERT_TRUE( host::WritePng( names.Name( number ), 1, 1, pixel.data() ) );
		}
		tools::Footage footage;
		tools::FootageRequest request;
		request.allowGaps = c.allowGaps;
		ASSERT_EQ( footage.Open( pattern, request, &error ), c.opens ) << pattern << ": " << error;
		if( !c.opens )
		{
			EXPECT_NE( error.find( c.message ), std::string::npos ) << error;
			continue;
		}
		EXPECT_EQ( footage.Length(), c.length ) << pattern;
		ASSERT_TRUE( footage.Begin( 1, 1, &error ) ) << error;
		// Every number in turn; a missing one shows the picture before it.
		int shown = -1;
		for( int index = 0; index < c.length; ++index )
		{
			tools::Picture picture;
			ASSERT_TRUE( footage.Next( &picture, &error ) ) << error;
			const int number = c.numbers.front() + index;
			if( std::find( c.numbers.begin(), c.numbers.end(), number ) != c.numbers.end() )
				shown = number;
			EXPECT_EQ( picture.pixels[ 0 ], uint8_t( shown ) ) << pattern << " number " << number;
		}
		if( c.allowGaps )
		{
			ASSERT_FALSE( footage.Gaps().empty() );
			EXPECT_NE( footage.Gaps().front().find( c.message ), std::string::npos ) << footage.Gaps().front();
		}
	}
	// Only the spelling the pattern writes belongs to it.
	tools::SequencePattern names;
	std::string error;
	ASSERT_TRUE( tools::SequencePattern::Parse( ( scratch.folder / "shot_%04d.png" ).string(), &names, &error ) );
	EXPECT_EQ( names.NumberOf( "shot_0017.png" ), 17 );
	EXPECT_EQ( names.NumberOf( "shot_17.png" ), -1 );
	EXPECT_EQ( names.NumberOf( "shot_0017.png.bak" ), -1 );
	EXPECT_EQ( names.NumberOf( "shot_00x7.png" ), -1 );
}

// A JPEG's start with an Exif block holding one orientation entry, in either byte order.
std::vector< uint8_t > ExifJpegStart( int orientation, bool bigEndian )
{
	auto two = [ & ]( unsigned value ) {
		return bigEndian ? std::vector< uint8_t >{ uint8_t( value >> 8 ), uint8_t( value ) } : std::vector< uint8_t >{ uint8_t( value ), uint8_t( value >> 8 ) };
	};
	std::vector< uint8_t > tiff = { uint8_t( bigEndian ? 'M' : 'I' ), uint8_t( bigEndian ? 'M' : 'I' ) };
	for( const std::vector< uint8_t >& part : { two( 42 ), bigEndian ? std::vector< uint8_t >{ 0, 0, 0, 8 } : std::vector< uint8_t >{ 8, 0, 0, 0 },
			 two( 2 ), two( 0x010F ), two( 2 ), std::vector< uint8_t >( 8, 0 ), two( 0x0112 ), two( 3 ),
			 bigEndian ? std::vector< uint8_t >{ 0, 0, 0, 1 } : std::vector< uint8_t >{ 1, 0, 0, 0 }, two( unsigned( orientation ) ), two( 0 ),
			 std::vector< uint8_t >( 4, 0 ) } )
		tiff.insert( tiff.end(), part.begin(), part.end() );
	std::vector< uint8_t > jpeg = { 0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xE1 };
	const size_t length = tiff.size() + 8;
	jpeg.insert( jpeg.end(), { uint8_t( length >> 8 ), uint8_t( length ), 'E', 'x', 'i', 'f', 0, 0 } );
	jpeg.insert( jpeg.end(), tiff.begin(), tiff.end() );
	jpeg.insert( jpeg.end(), { 0xFF, 0xDA, 0, 2 } );
	return jpeg;
}

TEST( ExifOrientation, ReadsTheTagAndTurnsThePictureUpright )
{
	for( const bool bigEndian : { false, true } )
		for( int orientation = 1; orientation <= 8; ++orientation )
		{
			const std::vector< uint8_t > jpeg = ExifJpegStart( orientation, bigEndian );
			EXPECT_EQ( tools::ReadExifOrientation( jpeg.data(), jpeg.size() ), orientation ) << orientation << ( bigEndian ? " MM" : " II" );
			// Cut anywhere, the block reads as upright and never past its end.
			for( size_t cut = 0; cut < jpeg.size() - 4; cut += 3 )
				EXPECT_GE( tools::ReadExifOrientation( jpeg.data(), cut ), 1 );
		}
	const std::vector< uint8_t > damaged = ExifJpegStart( 9, false );
	EXPECT_EQ( tools::ReadExifOrientation( damaged.data(), damaged.size() ), 1 );

	// A 3x2 picture stored as the sensor saw it, pixels numbered in reading order; where
	// the upright picture's first row comes from for each orientation.
	struct TurnCase
	{
		int orientation;
		int width;
		std::vector< uint8_t > firstRow;
	};
	const TurnCase turns[] = {
		{ 2, 3, { 2, 1, 0 } },
		{ 3, 3, { 5, 4, 3 } },
		{ 4, 3, { 3, 4, 5 } },
		{ 5, 2, { 0, 3 } },
		{ 6, 2, { 3, 0 } },
		{ 7, 2, { 5, 2 } },
		{ 8, 2, { 2, 5 } },
	};
	for( const TurnCase& c : turns )
	{
		std::vector< uint8_t > pixels;
		for( uint8_t i = 0; i < 6; ++i )
			pixels.insert( pixels.end(), { i, 0, 0, 255 } );
		int width = 3;
		int height = 2;
		tools::OrientUpright( c.orientation, &pixels, &width, &height );
		EXPECT_EQ( width, c.width ) << c.orientation;
		EXPECT_EQ( width * height, 6 ) << c.orientation;
		for( size_t x = 0; x < c.firstRow.size(); ++x )
			EXPECT_EQ( pixels[ x * 4 ], c.firstRow[ x ] ) << "orientation " << c.orientation << " x " << x;
	}
}

// A picture larger than the output is handed over at the output's size, each pixel the mean
// of those it covers; a smaller one keeps its own size (the plugin scales it up).
TEST( Footage, ShrinksToTheOutputNeverGrows )
{
	Scratch scratch;
	const std::string path = ( scratch.folder / "wide.png" ).string();
	// Left half red 200, right half red 40, all opaque.
	std::vector< uint8_t > pixels;
	for( int i = 0; i < 8; ++i )
		pixels.insert( pixels.end(), { uint8_t( i % 4 < 2 ? 200 : 40 ), 0, 0, 255 } );
	ASSERT_TRUE( host::WritePng( path, 4, 2, pixels.data() ) );
	struct ShrinkCase
	{
		int outputWidth;
		int outputHeight;
		int width;
		int height;
		uint8_t left;
	};
	for( const ShrinkCase c : { ShrinkCase{ 2, 1, 2, 1, 200 }, ShrinkCase{ 1, 1, 1, 1, 120 }, ShrinkCase{ 8, 8, 4, 2, 200 } } )
	{
		tools::Footage footage;
		std::string error;
		ASSERT_TRUE( footage.Open( path, tools::FootageRequest(), &error ) ) << error;
		ASSERT_TRUE( footage.Begin( c.outputWidth, c.outputHeight, &error ) ) << error;
		tools::Picture picture;
		ASSERT_TRUE( footage.Next( &picture, &error ) ) << error;
		EXPECT_EQ( picture.width, c.width ) << c.outputWidth;
		EXPECT_EQ( picture.height, c.height ) << c.outputWidth;
		EXPECT_EQ( footage.PictureWidth(), c.width ) << c.outputWidth;
		EXPECT_EQ( picture.pixels[ 0 ], c.left ) << c.outputWidth;
		EXPECT_EQ( picture.pixels[ 3 ], 255 ) << c.outputWidth;
	}
}

TEST( FootageTime, SecondsOrHoursMinutesSeconds )
{
	struct TimeCase
	{
		const char* text;
		bool valid;
		double seconds;
	};
	const TimeCase cases[] = {
		{ "12.5", true, 12.5 },
		{ "0", true, 0.0 },
		{ "1:02.5", true, 62.5 },
		{ "1:01:02.250", true, 3662.25 },
		{ "0:00:00.040", true, 0.04 },
		{ "-1", false, 0 },
		{ "1:60", false, 0 },
		{ "1:75:00", false, 0 },
		{ "1.5:00", false, 0 },
		{ "1:2:3:4", false, 0 },
		{ "1:", false, 0 },
		{ "nan", false, 0 },
		{ "inf", false, 0 },
		{ "", false, 0 },
	};
	for( const TimeCase& c : cases )
	{
		double seconds = -7.0;
		EXPECT_EQ( tools::ParseTime( c.text, &seconds ), c.valid ) << c.text;
		EXPECT_NEAR( seconds, c.valid ? c.seconds : -7.0, 1e-9 ) << c.text;
	}
}
} // namespace
