// Motion detection driven directly through the analysis stage, in a headless GL 4.1 core
// context: the motion field and the reveal field read back from the GPU and held against
// the rules they implement.
#include "fx/BeginFrame.h"
#include "fx/FrameworkParams.h"
#include "support/AnalysisStages.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using support::Texels;

// The input (and so the stabilised and reveal fields) is 64 x 32; the viewport's field is
// 480 x 32, which keeps the field passes cheap on llvmpipe.
const int kInputWidth = 64;
const int kInputHeight = 32;
const unsigned kViewportWidth = 480;
const unsigned kViewportHeight = 32;
// Reveal fields are 8-bit: one step and rounding. Motion fields are half floats.
const float kByteTolerance = 1.5f / 255.0f;
const float kHalfTolerance = 3e-3f;

float Smoothstep( float edge0, float edge1, float x )
{
	const float t = std::min( 1.0f, std::max( 0.0f, ( x - edge0 ) / ( edge1 - edge0 ) ) );
	return t * t * ( 3.0f - 2.0f * t );
}

struct MotionSettings
{
	float mode = 1.0f; // "Motion"
	float motion = 1.0f;
	float sens = 0.6f;
	float decay = 0.92f;
	double timeStep = 1.0 / 60.0;
	// 0: the stabilised copy is the input itself, and the stabilisation runs only while
	// motion detection is active.
	float edgeSmooth = 0.0f;
};

class MotionTest : public support::AnalysisFixture
{
protected:
	void SetUp() override
	{
		AnalysisFixture::SetUp();
		SetGrey( kInputWidth, kInputHeight, 100 );
	}

	// An opaque grey input, `changed` texels (x, y) set to another grey.
	void SetGrey( int width, int height, uint8_t grey, const std::vector< std::pair< int, int > >& changed = {}, uint8_t other = 0 )
	{
		std::vector< uint8_t > texels( size_t( width ) * size_t( height ) * 4, grey );
		for( size_t i = 3; i < texels.size(); i += 4 )
			texels[ i ] = 255;
		for( const auto& texel : changed )
		{
			const size_t at = ( size_t( texel.second ) * size_t( width ) + size_t( texel.first ) ) * 4;
			texels[ at ] = texels[ at + 1 ] = texels[ at + 2 ] = other;
		}
		SetInput( width, height, texels );
	}

	// One frame of the analysis stage as the frame driver runs it. Edge_Smooth 0: the
	// stabilised copy is the input itself, so a change passes whole in one frame.
	void Frame( const MotionSettings& motion )
	{
		hostTime_ += motion.timeStep;
		fx::FrameInputs start;
		start.hostViewport[ 2 ] = int( kViewportWidth );
		start.hostViewport[ 3 ] = int( kViewportHeight );
		start.viewportWidth = kViewportWidth;
		start.viewportHeight = kViewportHeight;
		const unsigned width = unsigned( input_.Width() );
		const unsigned height = unsigned( input_.Height() );
		start.input = FFGLTextureStruct{ width, height, width, height, input_.Name() };
		start.hostTime = hostTime_;
		start.before = stage_.Past();
		const fx::FrameworkParamSet set{ true, false, 0 };
		start.settings = fx::DefaultFrameworkSettings( set );
		start.defaults = start.settings;
		start.settings.edgeSmooth = motion.edgeSmooth;
		start.settings.motionMode = motion.mode;
		start.settings.motion = motion.motion;
		start.settings.motionSens = motion.sens;
		start.settings.motionDecay = motion.decay;
		start.inertiaLag = true;
		frame_ = fx::BeginFrame( start );
		frame_.quad = &quad_;
		ASSERT_TRUE( stage_.EnsureTargets( frame_ ) );
		stage_.RunInputStage( frame_ );
		stage_.RunFieldStage( frame_ );
	}

	static Texels Read( GLuint texture ) { return support::ReadTexture( texture ); }
	static float At( const Texels& texels, int width, int x, int y, int channel )
	{
		return support::TexelAt( texels, width, x, y, channel );
	}
	Texels RevealField() const { return Read( stage_.RevealField().NewestField() ); }
	Texels MotionFieldTexels() const { return Read( stage_.Motion().NewestField() ); }

	pass::FrameContext frame_;
	double hostTime_ = 10.0;
};

// A 4 x 4 block and a lone texel change: the reveal field counts changed neighbours.
TEST_F( MotionTest, RevealCountsChangedNeighboursAndIgnoresALoneTexel )
{
	const MotionSettings motion;
	for( int i = 0; i < 3; ++i )
		Frame( motion ); // the stabilisation's and the reveal's warm-ups
	std::vector< std::pair< int, int > > changed = { { 50, 20 } };
	for( int y = 10; y < 14; ++y )
		for( int x = 20; x < 24; ++x )
			changed.push_back( { x, y } );
	SetGrey( kInputWidth, kInputHeight, 100, changed, 160 );
	Frame( motion );
	ASSERT_TRUE( stage_.RevealField().RanThisFrame() );
	const Texels reveal = RevealField();
	struct Case
	{
		const char* what;
		int x;
		int y;
		float raw;
	};
	const Case cases[] = {
		{ "inside the block, nine changed", 21, 11, 1.0f },
		{ "on the block's edge, six changed", 23, 11, 1.0f },
		{ "beside the block, three changed", 24, 11, Smoothstep( 2.5f, 5.0f, 3.0f ) },
		{ "the lone texel, one changed", 50, 20, 0.0f },
		{ "still background", 5, 5, 0.0f },
	};
	for( const Case& c : cases )
	{
		EXPECT_NEAR( At( reveal, kInputWidth, c.x, c.y, 1 ), c.raw, kByteTolerance ) << c.what;
		// This frame's history is at least its raw motion.
		EXPECT_GE( At( reveal, kInputWidth, c.x, c.y, 0 ) + kByteTolerance, c.raw ) << c.what;
	}
}

// A change of the whole picture, then still frames: both histories fade by the decay raised
// to 60 x the frame's step, so a trail lasts as long in seconds at 30 as at 60 frames a
// second; Motion_Decay 0 leaves no trail.
TEST_F( MotionTest, TrailsFadeByTheDecayPerSixtiethOfASecond )
{
	struct Case
	{
		float decay;
		double timeStep;
		float perFrame;
	};
	const Case cases[] = {
		{ 0.92f, 1.0 / 30.0, 0.92f * 0.92f },
		{ 0.92f, 1.0 / 60.0, 0.92f },
		{ 0.0f, 1.0 / 30.0, 0.0f },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( testing::Message() << "decay " << c.decay << " at " << 1.0 / c.timeStep << " fps" );
		MotionSettings motion;
		motion.decay = c.decay;
		motion.timeStep = c.timeStep;
		SetGrey( kInputWidth, kInputHeight, 60 );
		for( int i = 0; i < 4; ++i )
			Frame( motion );
		SetGrey( kInputWidth, kInputHeight, 200 );
		Frame( motion );
		const float revealStart = At( RevealField(), kInputWidth, 32, 16, 0 );
		const float motionStart = At( MotionFieldTexels(), 480, 240, 16, 0 );
		ASSERT_NEAR( revealStart, 1.0f, kByteTolerance );
		ASSERT_NEAR( motionStart, 1.0f, kHalfTolerance );
		float expected = 1.0f;
		for( int still = 1; still <= 2; ++still )
		{
			Frame( motion );
			expected *= c.perFrame;
			EXPECT_NEAR( At( RevealField(), kInputWidth, 32, 16, 0 ), expected, kByteTolerance ) << "reveal, still frame " << still;
			EXPECT_NEAR( At( MotionFieldTexels(), 480, 240, 16, 0 ), expected, kHalfTolerance ) << "motion, still frame " << still;
			EXPECT_NEAR( At( RevealField(), kInputWidth, 32, 16, 1 ), 0.0f, kByteTolerance ) << "no raw motion when still";
		}
		stage_.Clean();
		ASSERT_TRUE( stage_.BuildPrograms( pass::StageFeatures{ true, true } ) );
	}
}

// Motion detection off and on again while the stabilisation goes on (Edge_Smooth above 0),
// so only the switch itself tells the reveal that its history belongs to another moment:
// for the two frames of its warm-up it shows nothing, however much the picture changes.
TEST_F( MotionTest, MotionSwitchedOnAgainWarmsTheRevealUpFirst )
{
	MotionSettings on;
	on.edgeSmooth = 0.5f;
	MotionSettings off = on;
	off.mode = 0.0f;
	for( int i = 0; i < 3; ++i )
		Frame( on ); // a still picture: warm, nothing revealed
	for( int i = 0; i < 2; ++i )
		Frame( off );
	ASSERT_TRUE( frame_.analysis.stabiliseRan ) << "the stabilisation goes on without motion detection";
	std::vector< std::pair< int, int > > block;
	for( int y = 12; y < 20; ++y )
		for( int x = 28; x < 36; ++x )
			block.emplace_back( x, y );
	for( int active = 1; active <= 3; ++active )
	{
		SCOPED_TRACE( testing::Message() << "active frame " << active );
		SetGrey( kInputWidth, kInputHeight, 100, block, active % 2 ? 220 : 20 );
		Frame( on );
		ASSERT_TRUE( stage_.RevealField().RanThisFrame() );
		const Texels reveal = RevealField();
		if( active <= 2 )
		{
			EXPECT_NEAR( At( reveal, kInputWidth, 32, 16, 0 ), 0.0f, kByteTolerance ) << "revealed during the warm-up";
			EXPECT_NEAR( At( reveal, kInputWidth, 32, 16, 1 ), 0.0f, kByteTolerance ) << "raw motion during the warm-up";
		}
		else
		{
			EXPECT_NEAR( At( reveal, kInputWidth, 32, 16, 1 ), 1.0f, kByteTolerance ) << "the change shows once warm";
		}
	}
}

// The motion field's raw motion against the luma change, with Motion_Sens 0.6: threshold
// 0.0632, full motion at 0.178; its b channel is the frame's luma.
TEST_F( MotionTest, MotionFieldThresholdAndLumaAtSensitivity06 )
{
	const MotionSettings motion;
	const float threshold = 0.14f + ( 0.012f - 0.14f ) * 0.6f;
	const uint8_t base = 51;
	for( uint8_t next : { uint8_t( 61 ), uint8_t( 67 ), uint8_t( 78 ), uint8_t( 87 ), uint8_t( 97 ), uint8_t( 128 ) } )
	{
		SCOPED_TRACE( int( next ) );
		SetGrey( kInputWidth, kInputHeight, base );
		for( int i = 0; i < 3; ++i )
			Frame( motion );
		SetGrey( kInputWidth, kInputHeight, next );
		Frame( motion );
		const Texels field = MotionFieldTexels();
		const float change = float( next - base ) / 255.0f;
		EXPECT_NEAR( At( field, 480, 100, 16, 2 ), float( next ) / 255.0f, kHalfTolerance ) << "luma";
		EXPECT_NEAR( At( field, 480, 100, 16, 1 ), Smoothstep( threshold, 2.5f * threshold + 0.02f, change ), 4e-3f ) << "raw";
	}
}

// "Motion" with Motion 0.0005 is no motion detection at all; "No Motion" stops the reveal
// pass while the motion field keeps following the picture.
TEST_F( MotionTest, InactiveDetectionRunsNoRevealButTheMotionFieldGoesOn )
{
	MotionSettings faint;
	faint.motion = 0.0005f;
	MotionSettings off;
	off.mode = 0.0f;
	for( const MotionSettings& motion : { faint, off } )
	{
		SCOPED_TRACE( motion.mode );
		for( int i = 0; i < 3; ++i )
			Frame( motion );
		EXPECT_FALSE( frame_.motionActive );
		EXPECT_FALSE( frame_.stabilise ) << "Edge_Smooth 0 and no motion: no stabilisation";
		EXPECT_FALSE( stage_.RevealField().RanThisFrame() );
		SetGrey( kInputWidth, kInputHeight, 200 );
		Frame( motion );
		EXPECT_FALSE( stage_.RevealField().RanThisFrame() );
		EXPECT_NEAR( At( MotionFieldTexels(), 480, 240, 16, 1 ), 1.0f, kHalfTolerance ) << "the motion field still sees the change";
		SetGrey( kInputWidth, kInputHeight, 100 );
	}
}

// A new input size mid-stream: the stabilised and the reveal pairs are made again at the new
// size, and nothing of the old picture's history shows.
TEST_F( MotionTest, ANewInputSizeStartsTheRevealOverWithoutStaleContent )
{
	const MotionSettings motion;
	for( int i = 0; i < 3; ++i )
		Frame( motion );
	SetGrey( kInputWidth, kInputHeight, 220 );
	Frame( motion );
	ASSERT_NEAR( At( RevealField(), kInputWidth, 32, 16, 0 ), 1.0f, kByteTolerance ) << "a history to go stale";

	const int width = 48;
	const int height = 24;
	SetGrey( width, height, 220 );
	Frame( motion );
	EXPECT_TRUE( frame_.analysis.stabilisedRecreated );
	EXPECT_EQ( frame_.analysis.stabilisedSize, ( pass::Size{ width, height } ) );
	for( int i = 0; i < 4; ++i )
	{
		SCOPED_TRACE( i );
		const Texels reveal = RevealField();
		ASSERT_EQ( reveal.size(), size_t( width ) * size_t( height ) * 4 ) << "the reveal field follows the new size";
		float largest = 0.0f;
		for( size_t t = 0; t < reveal.size(); t += 4 )
			largest = std::max( { largest, reveal[ t ], reveal[ t + 1 ] } );
		EXPECT_LT( largest, kByteTolerance ) << "a still picture of the new size shows no motion";
		Frame( motion );
	}
}
} // namespace
