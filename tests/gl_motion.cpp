// "Motion" as a host's user chooses it: the blocks where the picture moves, the source
// picture where it stands still, and valid pixels whatever the motion controls are sent.
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
const int kWidth = 160;
const int kHeight = 90;
const float kMotionMode = 1.0f; // "Motion"

using MotionPictureTest = support::GLPluginTest;

// Premultiplied RGBA8, rows bottom-up: a stage at alpha 200/255 (as a keyer upstream may
// leave it) with an opaque bright square of `side` pixels whose lower left corner is at
// (x, y). Where alpha is below 1, a colour pushed past its alpha shows even in 8 bits.
std::vector< uint8_t > StageWithSquare( int x, int y, int side )
{
	std::vector< uint8_t > pixels( size_t( kWidth ) * kHeight * 4 );
	for( int row = 0; row < kHeight; ++row )
	{
		for( int column = 0; column < kWidth; ++column )
		{
			uint8_t* p = &pixels[ ( size_t( row ) * kWidth + column ) * 4 ];
			const bool inSquare = column >= x && column < x + side && row >= y && row < y + side;
			// A gentle gradient, so the blocks of the effect differ from the source.
			p[ 0 ] = inSquare ? 250 : uint8_t( 40 + column / 4 );
			p[ 1 ] = inSquare ? 240 : uint8_t( 60 + row / 3 );
			p[ 2 ] = inSquare ? 60 : 90;
			p[ 3 ] = inSquare ? 255 : 200;
		}
	}
	return pixels;
}

int LargestDifference( const std::vector< uint8_t >& a, const std::vector< uint8_t >& b, int x0, int y0, int x1, int y1 )
{
	int largest = 0;
	for( int y = y0; y < y1; ++y )
		for( int x = x0; x < x1; ++x )
			for( int c = 0; c < 4; ++c )
			{
				const size_t at = ( size_t( y ) * kWidth + x ) * 4 + c;
				largest = std::max( largest, std::abs( int( a[ at ] ) - int( b[ at ] ) ) );
			}
	return largest;
}

class MotionPicture : public MotionPictureTest
{
protected:
	void SetUp() override
	{
		MotionPictureTest::SetUp();
		if( HasFatalFailure() )
			return;
		std::string error;
		ASSERT_TRUE( output_.Create( kWidth, kHeight, &error ) ) << error;
		ASSERT_TRUE( input_.Create( kWidth, kHeight, &error ) ) << error;
		instance_ = Instantiate( kWidth, kHeight );
		ASSERT_NE( instance_, nullptr );
		ASSERT_EQ( Plugin().SetFloatParameter( instance_, support::kMotionMode, kMotionMode ), FF_SUCCESS );
		ASSERT_EQ( Plugin().SetFloatParameter( instance_, support::kMotion, 1.0f ), FF_SUCCESS );
	}
	void TearDown() override
	{
		output_.Release();
		input_.Release();
		MotionPictureTest::TearDown();
	}

	std::vector< uint8_t > Frame( const std::vector< uint8_t >& picture )
	{
		input_.Upload( picture.data() );
		hostTime_ += 1.0 / 30.0;
		EXPECT_EQ( Plugin().SetTime( instance_, hostTime_ ), FF_SUCCESS );
		EXPECT_EQ( Plugin().Process( instance_, &input_, output_ ), FF_SUCCESS );
		return output_.ReadPixels();
	}

	host::OutputTarget output_;
	host::InputTexture input_;
	FFInstanceID instance_ = nullptr;
	double hostTime_ = 50.0;
};

// A still picture shows as it is once the warm-up frames are over, whatever its colour
// (before, an unbound reveal field read the input itself and red pictures got the blocks).
TEST_F( MotionPicture, AStillPictureShowsTheSource )
{
	const uint8_t colours[][ 4 ] = { { 230, 20, 20, 255 }, { 20, 30, 230, 255 }, { 90, 140, 60, 200 } };
	for( const auto& colour : colours )
	{
		SCOPED_TRACE( testing::Message() << int( colour[ 0 ] ) << "," << int( colour[ 1 ] ) << "," << int( colour[ 2 ] ) << ","
		                                 << int( colour[ 3 ] ) );
		std::vector< uint8_t > picture( size_t( kWidth ) * kHeight * 4 );
		for( size_t i = 0; i < picture.size(); ++i )
			picture[ i ] = colour[ i % 4 ];
		// A new instance each time: the change from the previous colour is motion, and would
		// leave a trail.
		ASSERT_EQ( Deinstantiate( instance_ ), FF_SUCCESS );
		instance_ = Instantiate( kWidth, kHeight );
		ASSERT_NE( instance_, nullptr );
		ASSERT_EQ( Plugin().SetFloatParameter( instance_, support::kMotionMode, kMotionMode ), FF_SUCCESS );
		std::vector< uint8_t > shown;
		for( int i = 0; i < 6; ++i )
			shown = Frame( picture );
		EXPECT_LE( LargestDifference( shown, picture, 0, 0, kWidth, kHeight ), 1 );
	}
}

// A square moving across a still stage: around it the blocks, far from it the stage as it is.
TEST_F( MotionPicture, AMovingSquareGetsTheEffectAndTheStillStageStays )
{
	std::vector< uint8_t > picture;
	std::vector< uint8_t > shown;
	for( int i = 0; i < 4; ++i )
		shown = Frame( StageWithSquare( 60, 30, 24 ) );
	for( int step = 1; step <= 4; ++step )
	{
		picture = StageWithSquare( 60 + 6 * step, 30, 24 );
		shown = Frame( picture );
	}
	// The square is now at 84..108 x 30..54; it moved 6 px a frame from 60.
	EXPECT_GT( LargestDifference( shown, picture, 80, 30, 112, 54 ), 40 ) << "the moving square shows the effect";
	EXPECT_LE( LargestDifference( shown, picture, 0, 0, 30, 20 ), 1 ) << "a still corner shows the source";
	EXPECT_LE( LargestDifference( shown, picture, 140, 70, kWidth, kHeight ), 1 ) << "another still corner shows the source";
}

// The motion controls sent out of range, with the picture moving so that the reveal mixes:
// every pixel stays a valid premultiplied colour.
TEST_F( MotionPicture, OutOfRangeMotionControlsGiveValidPixels )
{
	const float kInf = std::numeric_limits< float >::infinity();
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	struct Case
	{
		float motion;
		float sens;
		float decay;
	};
	const Case cases[] = {
		{ 5.0f, 0.6f, 0.92f }, { -1.0f, 0.6f, 0.92f }, { 1.0f, kNaN, 3.0f }, { kInf, 1e30f, -1.0f }, { 0.5f, -5.0f, kNaN }, { 1e30f, 0.6f, kInf },
	};
	int step = 0;
	for( const Case& c : cases )
	{
		SCOPED_TRACE( testing::Message() << "Motion " << c.motion << ", Motion_Sens " << c.sens << ", Motion_Decay " << c.decay );
		ASSERT_EQ( Plugin().SetFloatParameter( instance_, support::kMotion, c.motion ), FF_SUCCESS );
		ASSERT_EQ( Plugin().SetFloatParameter( instance_, support::kMotionSens, c.sens ), FF_SUCCESS );
		ASSERT_EQ( Plugin().SetFloatParameter( instance_, support::kMotionDecay, c.decay ), FF_SUCCESS );
		for( int i = 0; i < 4; ++i, ++step )
		{
			output_.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
			const std::vector< uint8_t > shown = Frame( StageWithSquare( 20 + 5 * ( step % 20 ), 30, 24 ) );
			std::string first;
			EXPECT_EQ( support::CountInvalidPremultiplied( shown, kWidth, &first ), 0u ) << first;
		}
	}
}
} // namespace
