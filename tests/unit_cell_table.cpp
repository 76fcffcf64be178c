// The block-cell table's layout: which cells a frame's table holds. The search clamps its
// cell index into the table, which is exact only if every cell beyond the table reads the
// same clamped picture texel as the table's edge cell: the first and last cells of each axis
// must have their centres outside the picture, and every cell with its centre inside must
// be held.
#include "effect/BlockCellTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const int kRoomy = 100000;

// The centre of cell `index` along one axis, in the search's own single precision.
float Centre( int index, float cell )
{
	return ( static_cast< float >( index ) + 0.5f ) * ( cell / 1080.0f );
}

TEST( CellTableLayout, HoldsEveryCellOfThePictureAndARingOutside )
{
	struct Case
	{
		float cell;
		float aspect;
	};
	for( const Case& c : { Case{ 12.0f, 1920.0f / 1080.0f }, Case{ 3.0f, 1920.0f / 1080.0f }, Case{ 30.0f, 1280.0f / 720.0f },
	                       Case{ 7.3f, 4000.0f / 2500.0f }, Case{ 12.0f, 480.0f / 853.0f }, Case{ 29.99f, 1.0f },
	                       Case{ -12.0f, 1920.0f / 1080.0f } } )
	{
		SCOPED_TRACE( testing::Message() << "Cell " << c.cell << ", aspect " << c.aspect );
		const effect::CellTableLayout layout = effect::ComputeCellTableLayout( c.cell, c.aspect, kRoomy, kRoomy );
		const int lastX = layout.originX + layout.countX - 1;
		const int lastY = layout.originY + layout.countY - 1;
		const float cs = c.cell / 1080.0f;
		// Counted in the cell's direction, the first cell lies before 0 and the last beyond
		// the picture's far edge (a negative size counts the other way).
		const int nearX = cs > 0.0f ? layout.originX : lastX;
		const int farX = cs > 0.0f ? lastX : layout.originX;
		const int nearY = cs > 0.0f ? layout.originY : lastY;
		const int farY = cs > 0.0f ? lastY : layout.originY;
		EXPECT_LT( Centre( nearX, c.cell ), 0.0f );
		EXPECT_LT( Centre( nearY, c.cell ), 0.0f );
		EXPECT_GE( Centre( farX, c.cell ), c.aspect );
		EXPECT_GE( Centre( farY, c.cell ), 1.0f );
		// And no more than one ring beyond: the neighbours inward lie in the picture.
		const int inward = cs > 0.0f ? 1 : -1;
		EXPECT_GE( Centre( nearX + inward, c.cell ), 0.0f );
		EXPECT_LT( Centre( farX - inward, c.cell ), c.aspect + std::fabs( cs ) );
	}
}

TEST( CellTableLayout, TheCapacityCutsAndSenselessSizesGiveOneCell )
{
	const float aspect = 16.0f / 9.0f;
	// The allocation follows the smallest Cell of the control, so every value within it fits.
	const pass::Size capacity = effect::CellTableCapacity( aspect );
	const effect::CellTableLayout smallest = effect::ComputeCellTableLayout( 3.0f, aspect, kRoomy, kRoomy );
	EXPECT_EQ( capacity.width, smallest.countX );
	EXPECT_EQ( capacity.height, smallest.countY );
	const effect::CellTableLayout cut = effect::ComputeCellTableLayout( 1.0f, aspect, capacity.width, capacity.height );
	EXPECT_EQ( cut.countX, capacity.width );
	EXPECT_EQ( cut.countY, capacity.height );

	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	const float kInf = std::numeric_limits< float >::infinity();
	for( float cell : { 0.0f, kNaN, kInf, -kInf } )
	{
		const effect::CellTableLayout layout = effect::ComputeCellTableLayout( cell, aspect, kRoomy, kRoomy );
		EXPECT_EQ( layout.countX, 1 ) << cell;
		EXPECT_EQ( layout.countY, 1 ) << cell;
	}
	// A tiny cell on a strip of a picture: no side beyond the capacity, none below 1.
	const effect::CellTableLayout tiny = effect::ComputeCellTableLayout( 1e-6f, 40.0f, 64, 32 );
	EXPECT_EQ( tiny.countX, 64 );
	EXPECT_EQ( tiny.countY, 32 );
}
// The reach's window of squares holds every cell a pixel's samples land in, the cells worked
// out in the search's own single precision at many positions over the picture; walks the
// window cannot bound are left unbounded.
TEST( CellReachLayout, HoldsEveryCellThatASampleLandsIn )
{
	const float nan = std::numeric_limits< float >::quiet_NaN();
	const float inf = std::numeric_limits< float >::infinity();
	struct Case
	{
		const char* what;
		float cell;
		float height;
		float angle;
	};
	const Case cases[] = {
		{ "defaults", 12.0f, 0.85f, 60.0f },     { "Angle 0", 12.0f, 0.85f, 0.0f },
		{ "Angle 90", 12.0f, 1.0f, 90.0f },      { "Angle 180", 12.0f, 1.0f, 180.0f },
		{ "Angle 135", 7.0f, 0.6f, 135.0f },     { "walking back", 12.0f, -0.85f, 150.0f },
		{ "Cell 3, Height 1", 3.0f, 1.0f, 30.0f }, { "Cell 30", 30.0f, 0.3f, 170.0f },
		{ "a negative cell", -12.0f, 0.85f, 60.0f }, { "no height", 12.0f, 0.0f, 60.0f },
		{ "a huge angle", 12.0f, 0.85f, 1.0e6f }, { "Angle -400", 12.0f, 0.85f, -400.0f },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		const float aspect = 1920.0f / 1080.0f;
		const effect::CellTableLayout table = effect::ComputeCellTableLayout( c.cell, aspect, kRoomy, kRoomy );
		const effect::CellReachLayout reach = effect::ComputeCellReachLayout( c.cell, c.height, c.angle, table );
		ASSERT_GE( reach.block, 4 );
		EXPECT_EQ( reach.blocksX, ( table.countX + reach.block - 1 ) / reach.block );
		EXPECT_EQ( reach.blocksY, ( table.countY + reach.block - 1 ) / reach.block );
		const float cs = c.cell / 1080.0f;
		const float radians = c.angle * 0.0174532925f;
		const float offX = std::cos( radians ) * c.height * 0.12f;
		const float offY = std::sin( radians ) * c.height * 0.12f;
		// The square of a table index, the way the main program finds it (clamped first).
		auto square = [&]( float p, int origin, int count )
		{
			const int index = std::min( std::max( static_cast< int >( std::floor( p / cs ) ) - origin, 0 ), count - 1 );
			return index / reach.block;
		};
		for( int y = 0; y <= 60; ++y )
		{
			for( int x = 0; x <= 100; ++x )
			{
				const float px = aspect * static_cast< float >( x ) / 100.0f + 0.00037f * static_cast< float >( y );
				const float py = static_cast< float >( y ) / 60.0f + 0.00041f * static_cast< float >( x );
				const int ownX = square( px, table.originX, table.countX );
				const int ownY = square( py, table.originY, table.countY );
				for( int j = 0; j < 20; ++j )
				{
					const float t = static_cast< float >( j ) / 19.0f;
					const int dx = square( px - offX * t, table.originX, table.countX ) - ownX;
					const int dy = square( py - offY * t, table.originY, table.countY ) - ownY;
					ASSERT_TRUE( dx >= reach.lowX && dx <= reach.highX && dy >= reach.lowY && dy <= reach.highY )
						<< "sample " << j << " at ( " << px << ", " << py << " ) lands " << dx << ", " << dy << " squares away";
				}
			}
		}
	}
	const effect::CellTableLayout table = effect::ComputeCellTableLayout( 12.0f, 1.0f, kRoomy, kRoomy );
	for( float height : { nan, inf } )
		EXPECT_EQ( effect::ComputeCellReachLayout( 12.0f, height, 60.0f, table ).block, 0 );
	EXPECT_EQ( effect::ComputeCellReachLayout( 12.0f, 0.85f, nan, table ).block, 0 );
	EXPECT_EQ( effect::ComputeCellReachLayout( 0.0f, 0.85f, 60.0f, table ).block, 0 );
	EXPECT_EQ( effect::ComputeCellReachLayout( 1e-6f, 0.85f, 60.0f, table ).block, 0 );
}

} // namespace

// The samples one read of four heights serves: while n successive samples walk under a
// cell on each axis they share a square of 2 x 2 cells. The walk is at most
// |Height| * 0.12 / cs / 19 cells a sample on either axis, cs = Cell / 1080.
TEST( QuadReads, SamplesShareAReadWhileTheyWalkUnderACell )
{
	const float nan = std::numeric_limits< float >::quiet_NaN();
	const float inf = std::numeric_limits< float >::infinity();
	struct Case
	{
		const char* what;
		float cell;
		float height;
		int samples;
	};
	const Case cases[] = {
		{ "defaults: 0.48 cells a sample", 12.0f, 0.85f, 3 },
		{ "Height 1: 0.57", 12.0f, 1.0f, 2 },
		{ "Height 0.5: 0.28", 12.0f, 0.5f, 4 },
		{ "Height 0: never leaves its cell", 12.0f, 0.0f, 4 },
		{ "Cell 3, Height 1: 2.27", 3.0f, 1.0f, 1 },
		{ "Cell 6, Height 0.85: 0.97", 6.0f, 0.85f, 2 },
		{ "Cell 30, Height 1: 0.23", 30.0f, 1.0f, 4 },
		{ "a negative height walks the other way as far", 12.0f, -0.85f, 3 },
		{ "Height NaN", 12.0f, nan, 1 },
		{ "Height infinite", 12.0f, inf, 1 },
		{ "Cell 0", 0.0f, 0.85f, 1 },
		{ "Cell NaN", nan, 0.85f, 1 },
		{ "Cell infinite: no walk at all", inf, 0.85f, 4 },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		EXPECT_EQ( effect::SamplesPerQuadRead( c.cell, c.height ), c.samples );
	}
}
