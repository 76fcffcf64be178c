// Pure rules of the analysis stage: the field size, the physics clock, the mask mode and the
// temporal blend floor. Hosts send anything, so the tables include values no UI would.
#include "fields/MaskField.h"
#include "fields/FieldSize.h"
#include "fields/InertiaReach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kNaN = std::numeric_limits< float >::quiet_NaN();
const float kInf = std::numeric_limits< float >::infinity();

TEST( FieldSize, FollowsTheViewportAspectAt480Wide )
{
	struct Case
	{
		unsigned int width;
		unsigned int height;
		int fieldHeight;
	};
	const Case cases[] = {
		{ 1920, 1080, 270 },
		{ 1080, 1920, 853 },  // 853.33
		{ 4000, 100, 16 },    // 12 -> at least 16
		{ 320, 64, 96 },
		{ 960, 1, 16 },
		{ 0, 0, 270 },        // no aspect: the field of a 16:9 picture
		{ 0, 90, 270 },
		{ 160, 0, 270 },
		{ 1, 90, 16384 },     // 43200 rows: held at the GL 4.1 texture limit
		{ 960, 541, 271 },    // 270.5 rounds away from zero
		{ 960, 539, 270 },    // 269.5 as well
		{ 4294967295u, 4294967295u, 480 },
		{ 1, 4294967295u, 16384 },
		{ 4294967295u, 1, 16 },
	};
	for( const Case& c : cases )
	{
		const fields::FieldSize size = fields::ComputeFieldSize( c.width, c.height );
		EXPECT_EQ( size.width, 480 ) << c.width << "x" << c.height;
		EXPECT_EQ( size.height, c.fieldHeight ) << c.width << "x" << c.height;
	}
}

TEST( PhysicsTimeStep, ClampsTheHostClockDifference )
{
	struct Case
	{
		double last;
		double host;
		float step;
	};
	const double kNaNd = std::numeric_limits< double >::quiet_NaN();
	const Case cases[] = {
		{ 10.000, 10.002, 1.0f / 240.0f }, // a burst of frames
		{ 10.0, 10.5, 1.0f / 15.0f },      // a stall
		{ 10.0, 10.02, 0.02f },            // inside the range: the difference itself
		{ 10.0, 10.0, 1.0f / 60.0f },      // the clock stood still
		{ 10.0, 9.0, 1.0f / 60.0f },       // went back
		{ -1.0, 10.0, 1.0f / 60.0f },      // no previous time (targets just created)
		{ 0.0, 0.01, 0.01f },              // a host clock starting at 0 is a real time
		{ 10.0, kNaNd, 1.0f / 60.0f },
		{ kNaNd, 10.0, 1.0f / 60.0f },
		{ 10.0, std::numeric_limits< double >::infinity(), 1.0f / 15.0f },
	};
	for( const Case& c : cases )
		EXPECT_FLOAT_EQ( fields::PhysicsTimeStep( c.last, c.host ), c.step ) << c.last << " -> " << c.host;
}

TEST( MaskMode, FullFrameUnlessTheScopeIsPerson )
{
	// Modes: 0 alpha, 1 luma key, 2 full frame, 3 motion. A source index between options
	// rounds as the library's maskAt rounds it; beyond them it is the nearest option.
	struct Case
	{
		float maskSource;
		float scope;
		float mode;
	};
	const Case cases[] = {
		{ 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 2.0f, 1.0f, 3.0f }, { 1.0f, 0.0f, 2.0f }, { 2.0f, 0.0f, 2.0f },
		{ 0.0f, 0.49f, 2.0f }, { 1.0f, 0.5f, 1.0f }, { 1.0f, kNaN, 2.0f }, { kNaN, 1.0f, 0.0f }, { 7.0f, 1.0f, 3.0f },
		{ -3.0f, 1.0f, 0.0f }, { 0.49f, 1.0f, 0.0f }, { 1.5f, 1.0f, 3.0f }, { 1.49f, 1.0f, 1.0f },
	};
	for( const Case& c : cases )
		EXPECT_EQ( fields::MaskField::MaskMode( c.maskSource, c.scope ), c.mode ) << c.maskSource << ", " << c.scope;
}

TEST( BlendFloor, IsFrameRateIndependentAndAlwaysInRange )
{
	struct Case
	{
		float edgeSmooth;
		float dt;
		float floor;
	};
	const Case cases[] = {
		{ 0.8f, 1.0f / 60.0f, 0.28f },                // 1 - 0.72
		{ 0.8f, 1.0f / 30.0f, 1.0f - 0.72f * 0.72f }, // two 60 Hz frames' worth
		{ 0.0f, 1.0f / 60.0f, 1.0f },                 // no smoothing: take the new value
		{ 1.0f, 1.0f / 60.0f, 0.1f },
		{ -0.5f, 1.0f / 60.0f, 1.0f },
		{ kNaN, 1.0f / 60.0f, 1.0f },
		{ kInf, 1.0f / 60.0f, 0.0f }, // the base held at 1: only large changes pass
		{ 0.8f, kNaN, 0.28f },        // a step that is not a number counts as one 60 Hz frame
	};
	for( const Case& c : cases )
	{
		const float floor = fields::MaskField::BlendFloor( c.edgeSmooth, c.dt );
		EXPECT_NEAR( floor, c.floor, 1e-5f ) << c.edgeSmooth << ", " << c.dt;
		EXPECT_TRUE( floor >= 0.0f && floor <= 1.0f );
	}
}
// The inertia's reach: from any point of a square, every physics texel that a tap of the
// disc filters (worked out as the main program does, in single precision) lies within the
// square's window; a size that makes no sense gives no table.
TEST( InertiaReachLayout, HoldsEveryTexelTheDiscFilters )
{
	struct Case
	{
		const char* what;
		unsigned int width;
		unsigned int height;
	};
	for( const Case& c : { Case{ "1080p", 1920, 1080 }, Case{ "portrait", 1080, 1920 }, Case{ "a strip", 3840, 40 }, Case{ "square", 512, 512 } } )
	{
		SCOPED_TRACE( c.what );
		const fields::FieldSize field = fields::ComputeFieldSize( c.width, c.height );
		const float resolution[ 2 ] = { float( c.width ), float( c.height ) };
		const fields::InertiaReachLayout reach = fields::ComputeInertiaReachLayout( field, resolution );
		ASSERT_GE( reach.squareSide, 8 );
		ASSERT_EQ( reach.squaresX, ( field.width + reach.squareSide - 1 ) / reach.squareSide );
		ASSERT_EQ( reach.squaresY, ( field.height + reach.squareSide - 1 ) / reach.squareSide );
		const float aspYX = resolution[ 1 ] / std::max( resolution[ 0 ], 1.0f );
		// The square of a texel index along one axis, and of the clamped point p.
		auto texelSquare = [&]( int index ) { return index / reach.squareSide; };
		auto filtered = [&]( float p, int size, int* first, int* second )
		{
			const float x = std::min( std::max( p, 0.0f ), 1.0f ) * float( size ) - 0.5f;
			*first = std::min( std::max( int( std::floor( x ) ), 0 ), size - 1 );
			*second = std::min( std::max( int( std::floor( x ) ) + 1, 0 ), size - 1 );
		};
		for( int y = 0; y <= 300; ++y )
		{
			for( int x = 0; x <= 500; ++x )
			{
				const float u = float( x ) / 500.0f + 0.00013f * float( y % 7 );
				const float v = float( y ) / 300.0f + 0.00017f * float( x % 5 );
				const int ownX = std::min( int( std::min( std::max( u, 0.0f ), 1.0f ) * ( float( field.width ) / float( reach.squareSide ) ) ), reach.squaresX - 1 );
				const int ownY = std::min( int( std::min( std::max( v, 0.0f ), 1.0f ) * ( float( field.height ) / float( reach.squareSide ) ) ), reach.squaresY - 1 );
				for( int k = 0; k < 9; ++k )
				{
					const float angle = 2.39996f * float( k );
					const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt( float( k ) / 8.0f );
					int x0 = 0;
					int x1 = 0;
					int y0 = 0;
					int y1 = 0;
					filtered( u + std::cos( angle ) * radius * aspYX, field.width, &x0, &x1 );
					filtered( v + std::sin( angle ) * radius, field.height, &y0, &y1 );
					for( int dx : { texelSquare( x0 ) - ownX, texelSquare( x1 ) - ownX } )
						ASSERT_TRUE( dx >= reach.lowX && dx <= reach.highX ) << "tap " << k << " at " << u << ", " << v << ": " << dx;
					for( int dy : { texelSquare( y0 ) - ownY, texelSquare( y1 ) - ownY } )
						ASSERT_TRUE( dy >= reach.lowY && dy <= reach.highY ) << "tap " << k << " at " << u << ", " << v << ": " << dy;
				}
			}
		}
	}
	const float nanResolution[ 2 ] = { 1920.0f, kNaN };
	EXPECT_EQ( fields::ComputeInertiaReachLayout( fields::FieldSize{ 480, 270 }, nanResolution ).squareSide, 0 );
	const float resolution[ 2 ] = { 1920.0f, 1080.0f };
	EXPECT_EQ( fields::ComputeInertiaReachLayout( fields::FieldSize{ 0, 270 }, resolution ).squareSide, 0 );
}

} // namespace
