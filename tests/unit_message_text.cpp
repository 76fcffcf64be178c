// A child's messages made one readable sentence, and the nearest name to a slip.
#include "tools/common/MessageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST( MessageText, ChildMessagesBecomeOneReadableSentence )
{
	static const char kEscaped[] = "\x1b[0;31mno such file: f\xc3\xbc\x07r.mov\x1b[0m\x00!";
	struct Case
	{
		std::string raw;
		std::string sentence;
	};
	const std::vector< Case > cases = {
		{ "", "no reason" },
		{ "\n \r\n\t\n", "no reason" },
		{ "clip.mp4: Invalid data found when processing input\n", "clip.mp4: Invalid data found when processing input" },
		// Lines joined, each once, carriage-return progress lines apart, trailing dots gone.
		{ "Broken pipe.\r\nBroken pipe\nError closing file pipe:1.\n", "Broken pipe; Error closing file pipe:1" },
		// Colour escapes and other control bytes dropped, UTF-8 kept.
		{ std::string( kEscaped, sizeof( kEscaped ) - 1 ), "no such file: f\xc3\xbcr.mov!" },
	};
	for( const Case& c : cases )
		EXPECT_EQ( tools::OneSentence( c.raw, "no reason" ), c.sentence ) << c.raw;

	// A flood is cut short, never inside a UTF-8 character.
	std::string flood;
	for( int i = 0; i < 300; ++i )
		flood += "\xc3\xa9";
	const std::string cut = tools::OneSentence( flood, "" );
	EXPECT_LT( cut.size(), 420u );
	EXPECT_EQ( cut.substr( cut.size() - 5 ), "\xc3\xa9..." );
}

TEST( MessageText, NearestNameTakesSlipsNotOtherWords )
{
	const std::vector< std::string > options = { "--frames", "--fps", "--size", "--save-preset", "--sheet" };
	EXPECT_EQ( tools::NearestName( "--frame", options ), "--frames" );
	EXPECT_EQ( tools::NearestName( "--shet", options ), "--sheet" );
	EXPECT_EQ( tools::NearestName( "--colour", options ), "" );
	const std::vector< std::string > parameters = { "Cell", "Motion Decay", "Mask Source" };
	EXPECT_EQ( tools::NearestName( "motion_decy", parameters ), "Motion Decay" );
	EXPECT_EQ( tools::NearestName( "Mask-Source", parameters ), "Mask Source" );
}
} // namespace
