// The frame-number field of an image sequence's name, read by hand: the name is the user's
// text and is never handed to printf as a format.
#include "host/PngWriter.h"
#include "tools/common/Footage.h"

#include <gtest/gtest.h>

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
		host::SequencePattern pattern;
		std::string error;
		const bool parsed = host::SequencePattern::Parse( c.path, &pattern, &error );
		EXPECT_EQ( parsed, c.valid ) << c.path;
		if( parsed )
			EXPECT_EQ( pattern.Name( c.number ), c.name ) << c.path;
		else
			EXPECT_EQ( error.compare( 0, std::string( c.name ).size(), c.name ), 0 ) << c.path << ": " << error;
	}
	EXPECT_TRUE( host::SequencePattern::IsPattern( "a_%03d.png" ) );
	EXPECT_FALSE( host::SequencePattern::IsPattern( "100%%.png" ) );
}

// A sequence may start at any number from 0 to 4; its length counts on from there.
TEST( SequencePattern, FirstNumberFromZeroToFour )
{
	// A folder of its own (no mkdtemp on Windows): the clock makes the name unique enough.
	const std::filesystem::path folder = std::filesystem::temp_directory_path() /
		( "sequence-test-" + std::to_string( std::chrono::steady_clock::now().time_since_epoch().count() ) );
	ASSERT_TRUE( std::filesystem::create_directories( folder ) );
	const std::vector< uint8_t > pixel = { 10, 20, 30, 255 };
	struct FirstCase
	{
		int first;
		bool opens;
	};
	for( const FirstCase c : { FirstCase{ 0, true }, FirstCase{ 4, true }, FirstCase{ 5, false } } )
	{
		const std::string pattern = ( folder / ( "from" + std::to_string( c.first ) + "_%d.png" ) ).string();
		host::SequencePattern names;
		std::string error;
		ASSERT_TRUE( host::SequencePattern::Parse( pattern, &names, &error ) ) << error;
		for( int number = c.first; number < c.first + 3; ++number )
			ASSERT_TRUE( host::WritePng( names.Name( number ), 1, 1, pixel.data() ) );
		host::Footage footage;
		EXPECT_EQ( footage.Open( pattern, &error ), c.opens ) << pattern << ": " << error;
		if( c.opens )
			EXPECT_EQ( footage.Length(), 3 ) << pattern;
		else
			EXPECT_NE( error.find( "no file for the sequence" ), std::string::npos ) << error;
	}
	std::error_code ignored;
	std::filesystem::remove_all( folder, ignored );
}
} // namespace
