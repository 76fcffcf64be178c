// The sizes a frame draws at.
#include "fx/RenderScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One row: the scale option and output size, then the expected scale and working size.
// unclampedHeight is the height before the 16-pixel floor, so 20x10 at 0.5 gives 5 while the
// working size is 16x16.
struct ScaleCase
{
	float option;
	int width;
	int height;
	float scale;
	int workingWidth;
	int workingHeight;
	int unclampedHeight;
};

TEST( RenderScale, AutoKeepsTheWorkingAreaNear4K )
{
	const float nan = std::numeric_limits< float >::quiet_NaN();
	// Auto scales by the square root of the reference area over the output's. For 4000x2500,
	// sqrt(8294400/10000000) = 0.910736, which gives 3643x2277. Areas at or below the reference
	// keep 1.0.
	const ScaleCase cases[] = {
		{ 0.0f, 1920, 1080, 1.0f, 1920, 1080, 1080 },
		{ 0.0f, 3840, 2160, 1.0f, 3840, 2160, 2160 },           // exactly the reference area
		{ 0.0f, 5120, 2880, 0.75f, 3840, 2160, 2160 },
		{ 0.0f, 7680, 4320, 0.5f, 3840, 2160, 2160 },
		{ 0.0f, 4000, 2500, 0.910736f, 3643, 2277, 2277 },
		{ 1.0f, 7680, 4320, 1.0f, 7680, 4320, 4320 },           // "Full"
		{ 2.0f, 1920, 1080, 0.75f, 1440, 810, 810 },            // "75%"
		{ 3.0f, 1920, 1080, 0.5f, 960, 540, 540 },              // "50%"
		{ 3.0f, 20, 10, 0.5f, 16, 16, 5 },                      // the 16-pixel minimum
		{ 2.6f, 1920, 1080, 0.5f, 960, 540, 540 },              // rounded to the nearest option
		{ -7.0f, 7680, 4320, 0.5f, 3840, 2160, 2160 },          // anything else is "Auto"
		{ nan, 1920, 1080, 1.0f, 1920, 1080, 1080 },
		{ 1e30f, 1920, 1080, 1.0f, 1920, 1080, 1080 },
		{ 0.0f, 0, 0, 1.0f, 16, 16, 0 },
	};
	for( const ScaleCase& c : cases )
	{
		// The working size uses the scale just computed, so a wrong scale also shows in the size
		// checks.
		const float scale = fx::ComputeRenderScale( c.option, c.width, c.height );
		EXPECT_NEAR( scale, c.scale, 1e-5f ) << c.width << "x" << c.height << " option " << c.option;
		const fx::WorkingSize working = fx::ComputeWorkingSize( c.width, c.height, scale );
		EXPECT_EQ( working.width, c.workingWidth ) << c.width << "x" << c.height;
		EXPECT_EQ( working.height, c.workingHeight ) << c.width << "x" << c.height;
		EXPECT_EQ( working.unclampedHeight, c.unclampedHeight ) << c.width << "x" << c.height;
	}
}

// Infinity saturates to the largest int, and NaN gives 0.
TEST( RenderScale, RoundsHalvesAwayFromZeroAndSaturates )
{
	EXPECT_EQ( fx::RoundHalfAway( 2.5f ), 3 );
	EXPECT_EQ( fx::RoundHalfAway( -2.5f ), -3 );
	EXPECT_EQ( fx::RoundHalfAway( 2.4999f ), 2 );
	EXPECT_EQ( fx::RoundHalfAway( std::numeric_limits< float >::infinity() ), std::numeric_limits< int >::max() );
	EXPECT_EQ( fx::RoundHalfAway( std::numeric_limits< float >::quiet_NaN() ), 0 );
}
} // namespace
