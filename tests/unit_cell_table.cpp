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
} // namespace

// The samples one read of four heights serves: while n successive samples walk under a
// cell on each axis they share a square of 2 x 2 cells. The walk is at most
// |Height| * 0.12 / cs / 19 cells a sample on either axis, cs = Cell / 1080. The search's
// reach is worked out only for a whole walk of a finite number of cells within the limit.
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
		bool bounded;
	};
	const Case cases[] = {
		{ "defaults: 0.48 cells a sample", 12.0f, 0.85f, 3, true },
		{ "Height 1: 0.57", 12.0f, 1.0f, 2, true },
		{ "Height 0.5: 0.28", 12.0f, 0.5f, 4, true },
		{ "Height 0: never leaves its cell", 12.0f, 0.0f, 4, true },
		{ "Cell 3, Height 1: 2.27", 3.0f, 1.0f, 1, true },
		{ "Cell 6, Height 0.85: 0.97", 6.0f, 0.85f, 2, true },
		// Just past each boundary: one sample more would walk past a cell.
		{ "Cell 6, Height 0.9: 1.02", 6.0f, 0.9f, 1, true },
		{ "Cell 12, Height 0.9: 0.51", 12.0f, 0.9f, 2, true },
		{ "Cell 12, Height 0.6: 0.34", 12.0f, 0.6f, 3, true },
		{ "Cell 30, Height 1: 0.23", 30.0f, 1.0f, 4, true },
		{ "a negative height walks the other way as far", 12.0f, -0.85f, 3, true },
		{ "a negative cell", -12.0f, 0.85f, 3, true },
		{ "a walk beyond the limit: 113 cells a sample", 1e-3f, 1.0f, 1, false },
		{ "Height NaN", 12.0f, nan, 1, false },
		{ "Height infinite", 12.0f, inf, 1, false },
		{ "Cell 0", 0.0f, 0.85f, 1, false },
		{ "Cell NaN", nan, 0.85f, 1, false },
		{ "Cell infinite: no walk at all", inf, 0.85f, 4, true },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		EXPECT_EQ( effect::SamplesPerQuadRead( c.cell, c.height ), c.samples );
		EXPECT_EQ( effect::SearchWalkBounded( c.cell, c.height, 4096.0 ), c.bounded );
	}
}
