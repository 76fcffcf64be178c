// Pure rules of the analysis stage: the field size, the physics clock, the mask mode and the
// temporal blend floor. Hosts send anything, so the tables include values no UI would.
#include "fields/MaskField.h"
#include "fields/FieldSize.h"

#include <gtest/gtest.h>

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
		{ 0, 0, 480 },        // each side taken as 1
		{ 0, 90, 16384 },     // 1 x 90 would need 43200 rows: held at the GL 4.1 texture limit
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
	struct Case
	{
		float maskSource;
		float scope;
		float mode;
	};
	const Case cases[] = {
		{ 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 2.0f }, { 0.0f, 0.49f, 2.0f },
		{ 1.0f, 0.5f, 1.0f }, { 1.0f, kNaN, 2.0f }, { kNaN, 1.0f, 0.0f }, { 7.0f, 1.0f, 2.0f },
		{ -3.0f, 1.0f, 0.0f },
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
} // namespace
