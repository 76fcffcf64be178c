// The analysis passes driven directly, in a headless GL 4.1 core context: the mask field,
// the input stabilisation and the body physics, read back from the GPU and compared with
// the rules they implement. The frame below calls the steps in the frame driver's order.
#include "GlslSources.h"
#include "fields/BodyPhysics.h"
#include "fields/FieldSize.h"
#include "fx/BeginFrame.h"
#include "fx/FrameworkParams.h"
#include "host/DemoInput.h"
#include "support/AnalysisStages.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using support::Texels;

// A viewport of 320 x 64 gives a 480 x 96 field: small enough for llvmpipe, and not square,
// so a blur that swaps its axes shows.
const unsigned int kViewportWidth = 320;
const unsigned int kViewportHeight = 64;
const int kFieldWidth = 480;
const int kFieldHeight = 96;

// Half floats hold 11 significant bits; sums of nine or fifteen weighted taps stored twice
// (scratch, then the field) stay well inside this.
const float kHalfTolerance = 3e-3f;
// RGBA8 read-back: one step of 1/255 plus rounding of the model.
const float kByteTolerance = 1.5f / 255.0f;

float At( const Texels& texels, int width, int x, int y, int channel )
{
	return support::TexelAt( texels, width, x, y, channel );
}

float Smoothstep( float edge0, float edge1, float x )
{
	const float t = std::min( 1.0f, std::max( 0.0f, ( x - edge0 ) / ( edge1 - edge0 ) ) );
	return t * t * ( 3.0f - 2.0f * t );
}

struct FrameSettings
{
	float scope = 1.0f;      // "Person"
	float maskSource = 0.0f; // "Alpha (OrvAlpha)"
	float lumaKey = 0.12f;
	float edgeSmooth = 0.0f;
	float inertia = 1.0f;
	bool motionActive = false;
	float renderScale = 1.0f; // "Full"; 3 is "50%"
	bool inertiaLowPass = false;
	double timeStep = 1.0 / 60.0;
};

class FieldsTest : public support::AnalysisFixture
{
protected:
	void SetUniformInput( int width, int height, std::array< uint8_t, 4 > rgba )
	{
		std::vector< uint8_t > texels( size_t( width ) * size_t( height ) * 4 );
		for( size_t i = 0; i < texels.size(); ++i )
			texels[ i ] = rgba[ i % 4 ];
		SetInput( width, height, texels );
	}

	// The frame context the driver would make for these settings at the test's viewport,
	// `visible` of the input showing (0: all of it); the low-pass flag is taken as given.
	pass::FrameContext MakeFrame( const FrameSettings& settings, pass::Size visible = pass::Size{} )
	{
		fx::FrameInputs start;
		start.hostViewport[ 2 ] = int( viewportWidth_ );
		start.hostViewport[ 3 ] = int( viewportHeight_ );
		start.viewportWidth = viewportWidth_;
		start.viewportHeight = viewportHeight_;
		start.input = input_.Description();
		if( visible.width > 0 )
		{
			start.input.Width = FFUInt32( visible.width );
			start.input.Height = FFUInt32( visible.height );
		}
		start.hostTime = hostTime_ + settings.timeStep;
		start.before = stage_.Past();
		start.settings = fx::DefaultFrameworkSettings( fx::FrameworkParamSet{ true, false, 0 } );
		start.settings.scope = settings.scope;
		start.settings.maskSource = settings.maskSource;
		start.settings.lumaKey = settings.lumaKey;
		start.settings.edgeSmooth = settings.edgeSmooth;
		start.settings.inertia = settings.inertia;
		start.settings.motionMode = settings.motionActive ? 1.0f : 0.0f;
		start.settings.motion = 1.0f;
		start.settings.renderScale = settings.renderScale;
		start.inertiaLag = true;
		start.defaults = fx::DefaultFrameworkSettings( fx::FrameworkParamSet{ true, false, 0 } );
		pass::FrameContext frame = fx::BeginFrame( start );
		frame.inertiaLowPass = settings.inertiaLowPass;
		frame.quad = &quad_;
		return frame;
	}

	// One frame of the analysis stage in the driver's order; answers the current input.
	GLuint Frame( const FrameSettings& settings )
	{
		lastFrame_ = MakeFrame( settings );
		EXPECT_TRUE( stage_.EnsureTargets( lastFrame_ ) );
		stage_.RunInputStage( lastFrame_ );
		stage_.RunFieldStage( lastFrame_ );
		hostTime_ += settings.timeStep;
		return lastFrame_.analysis.currentInput;
	}

	static Texels Read( GLuint texture, int /*width*/, int /*height*/ ) { return support::ReadTexture( texture ); }

	// A subject disc that moves right by `speed` field texels a frame, then stands still.
	// Answers the mean body velocity and displacement (x) over the disc after each frame.
	struct Track
	{
		std::vector< float > velocity;
		std::vector< float > displacement;
	};
	Track RunMovingDisc( const FrameSettings& settings, float speed, int movingFrames, int stillFrames );

	Texels ReadMaskField() const { return Read( stage_.Mask().NewestField(), kFieldWidth, kFieldHeight ); }
	Texels ReadPhysicsField() const { return Read( stage_.Physics().NewestPhysicsField(), kFieldWidth, kFieldHeight ); }

	unsigned int viewportWidth_ = kViewportWidth;
	unsigned int viewportHeight_ = kViewportHeight;
	pass::FrameContext lastFrame_;
	double hostTime_ = 100.0;
};


// A white subject disc, anti-aliased over one texel, on a transparent background.
std::vector< uint8_t > DiscPicture( int width, int height, float centreX, float centreY, float radius )
{
	std::vector< uint8_t > texels( size_t( width ) * size_t( height ) * 4, 0 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const float distance = std::hypot( x + 0.5f - centreX, y + 0.5f - centreY );
			const float coverage = std::min( 1.0f, std::max( 0.0f, radius + 0.5f - distance ) );
			const uint8_t value = uint8_t( std::lround( coverage * 255.0f ) );
			uint8_t* texel = &texels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ];
			texel[ 0 ] = texel[ 1 ] = texel[ 2 ] = texel[ 3 ] = value;
		}
	}
	return texels;
}

// ---------------------------------------------------------------------------------------
// Mask field

TEST_F( FieldsTest, MaskModesFillTheField )
{
	struct Case
	{
		const char* what;
		float scope;
		float maskSource;
		std::array< uint8_t, 4 > input;
		float mask;
		float luma;
	};
	const float half = 128.0f / 255.0f;
	const Case cases[] = {
		{ "full frame, transparent input", 0.0f, 0.0f, { { 0, 0, 0, 0 } }, 1.0f, 0.0f },
		{ "full frame whatever the source says", 0.0f, 1.0f, { { 5, 5, 5, 255 } }, 1.0f, 5.0f / 255.0f },
		{ "alpha, opaque", 1.0f, 0.0f, { { 128, 128, 128, 255 } }, 1.0f, half },
		{ "alpha, transparent", 1.0f, 0.0f, { { 0, 0, 0, 0 } }, 0.0f, 0.0f },
		{ "alpha, half transparent white", 1.0f, 0.0f, { { 128, 128, 128, 128 } }, half, half },
		// Luma key 0.12: straight luma 0.08 or below counts 0, 0.16 or above 1.
		{ "luma key, below", 1.0f, 1.0f, { { 20, 20, 20, 255 } }, 0.0f, 20.0f / 255.0f },
		{ "luma key, above", 1.0f, 1.0f, { { 41, 41, 41, 255 } }, 1.0f, 41.0f / 255.0f },
		{ "luma key, at the key", 1.0f, 1.0f, { { 31, 31, 31, 255 } }, Smoothstep( 0.08f, 0.16f, 31.0f / 255.0f ), 31.0f / 255.0f },
		{ "luma key, fully transparent bright", 1.0f, 1.0f, { { 255, 255, 255, 0 } }, 0.0f, 0.0f },
		// The key reads the straight colour, so a faint but bright pixel counts fully.
		{ "luma key, half transparent bright", 1.0f, 1.0f, { { 100, 100, 100, 128 } }, 1.0f, 100.0f / 255.0f },
	};
	FrameSettings settings; // Edge_Smooth 0: the mask field is the raw field every frame
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		settings.scope = c.scope;
		settings.maskSource = c.maskSource;
		SetUniformInput( 16, 8, c.input );
		Frame( settings );
		ASSERT_EQ( lastFrame_.field, ( fields::FieldSize{ kFieldWidth, kFieldHeight } ) );
		const Texels field = ReadMaskField();
		float worst = 0.0f;
		for( size_t i = 0; i < field.size(); i += 4 )
		{
			// A uniform mask blurs to itself: g and b equal r, also at the borders.
			const float expected[ 4 ] = { c.mask, c.mask, c.mask, c.luma };
			for( int channel = 0; channel < 4; ++channel )
				worst = std::max( worst, std::fabs( field[ i + size_t( channel ) ] - expected[ channel ] ) );
		}
		EXPECT_LT( worst, kHalfTolerance );
	}
}

TEST_F( FieldsTest, BlurChannelsAreSeparableGaussiansOfTheMask )
{
	// A subject that touches the left border and a small one in the middle: the blurs must
	// clamp at the border and spread at the right widths in both directions.
	std::vector< uint8_t > picture = DiscPicture( kFieldWidth, kFieldHeight, 300.0f, 40.0f, 9.0f );
	for( int y = 20; y < 70; ++y )
		for( int x = 0; x < 60; ++x )
			std::fill_n( &picture[ ( size_t( y ) * kFieldWidth + size_t( x ) ) * 4 ], 4, uint8_t( 255 ) );
	SetInput( kFieldWidth, kFieldHeight, picture );
	Frame( FrameSettings() );
	const Texels field = ReadMaskField();

	// The model blurs the read-back mask (r) with the pass's weights, taps clamped to the edge.
	auto mask = [&]( int x, int y )
	{
		x = std::min( kFieldWidth - 1, std::max( 0, x ) );
		y = std::min( kFieldHeight - 1, std::max( 0, y ) );
		return At( field, kFieldWidth, x, y, 0 );
	};
	auto blur = [&]( int x, int y, int radius, float spread, int stride, auto sample )
	{
		float sum = 0.0f;
		float weights = 0.0f;
		for( int i = -radius; i <= radius; ++i )
		{
			const float w = std::exp( -float( i * i ) / spread );
			sum += w * sample( x, y, i * stride );
			weights += w;
		}
		return sum / weights;
	};
	float worstSoft = 0.0f;
	float worstWide = 0.0f;
	for( int y = 0; y < kFieldHeight; ++y )
	{
		for( int x = 0; x < kFieldWidth; ++x )
		{
			const float soft = blur( x, y, 4, 8.0f, 1, [&]( int, int, int dy )
			{
				return blur( x, std::min( kFieldHeight - 1, std::max( 0, y + dy ) ), 4, 8.0f, 1,
				             [&]( int, int row, int dx ) { return mask( x + dx, row ); } );
			} );
			const float wide = blur( x, y, 7, 32.0f, 3, [&]( int, int, int dy )
			{
				return blur( x, std::min( kFieldHeight - 1, std::max( 0, y + dy ) ), 7, 32.0f, 3,
				             [&]( int, int row, int dx ) { return mask( x + dx, row ); } );
			} );
			worstSoft = std::max( worstSoft, std::fabs( At( field, kFieldWidth, x, y, 1 ) - soft ) );
			worstWide = std::max( worstWide, std::fabs( At( field, kFieldWidth, x, y, 2 ) - wide ) );
		}
	}
	EXPECT_LT( worstSoft, kHalfTolerance );
	EXPECT_LT( worstWide, kHalfTolerance );
	// The border holds the subject at full strength.
	EXPECT_NEAR( At( field, kFieldWidth, 0, 45, 1 ), 1.0f, kHalfTolerance );
}

TEST_F( FieldsTest, MaskFieldCoversOnlyTheVisiblePicture )
{
	// The visible picture is the bottom-left quarter of the texture and opaque; the rest is
	// transparent. Through maxUV the whole field sees the opaque picture.
	const int width = 64;
	const int height = 32;
	std::vector< uint8_t > texels( size_t( width ) * height * 4, 0 );
	for( int y = 0; y < height / 2; ++y )
		for( int x = 0; x < width / 2; ++x )
			std::fill_n( &texels[ ( size_t( y ) * width + size_t( x ) ) * 4 ], 4, uint8_t( 255 ) );
	SetInput( width, height, texels );
	lastFrame_ = MakeFrame( FrameSettings(), pass::Size{ width / 2, height / 2 } );
	ASSERT_TRUE( stage_.EnsureTargets( lastFrame_ ) );
	stage_.RunInputStage( lastFrame_ );
	stage_.RunFieldStage( lastFrame_ );
	const Texels field = ReadMaskField();
	// Within half an input texel of the picture's top and right edges linear filtering
	// blends in the texture's unused part; everything inside is subject.
	const int insideX = kFieldWidth - kFieldWidth / ( width / 2 ) / 2;
	const int insideY = kFieldHeight - kFieldHeight / ( height / 2 ) / 2;
	for( int y = 0; y < insideY; y += 3 )
		for( int x = 0; x < insideX; x += 7 )
			ASSERT_NEAR( At( field, kFieldWidth, x, y, 0 ), 1.0f, kHalfTolerance ) << x << ", " << y;
}

TEST_F( FieldsTest, SmoothingWaitsTwoFramesAfterCreation )
{
	// Edge_Smooth 0.8 at 60 frames a second: blend floor 0.28. A smoothed step of 0.2 would
	// show only prv + 0.2 x ( 0.28 + smoothstep( 0.06, 0.35, 0.2 ) ) = prv + 0.15.
	FrameSettings settings;
	settings.edgeSmooth = 0.8f;
	auto maskAfterFrame = [&]( uint8_t alpha )
	{
		SetUniformInput( 16, 8, { { alpha, alpha, alpha, alpha } } );
		Frame( settings );
		return At( ReadMaskField(), kFieldWidth, 240, 48, 0 );
	};
	// The stabilisation runs as well (Person with Edge_Smooth) and warms up over the same two
	// frames, so frames one and two show the raw input exactly.
	EXPECT_NEAR( maskAfterFrame( 0 ), 0.0f, kHalfTolerance );
	EXPECT_NEAR( maskAfterFrame( 51 ), 0.2f, kHalfTolerance );
	// Then both blend: the stabilisation takes 0.4 against 0.2 (stored in 8 bits), the
	// smoothing that result against 0.2.
	const float stabilised = std::round( ( 0.2f + 0.2f * ( 0.28f + Smoothstep( 0.1f, 0.45f, 0.2f ) ) ) * 255.0f ) / 255.0f;
	const float smoothed = 0.2f + ( stabilised - 0.2f ) * ( 0.28f + Smoothstep( 0.06f, 0.35f, stabilised - 0.2f ) );
	EXPECT_NEAR( maskAfterFrame( 102 ), smoothed, kHalfTolerance );

	// New field targets (another aspect) start the count again. Straight on the host's
	// texture the raw mask is its alpha; a smoothed step of 0.1 would show a third of itself.
	FrameSettings edgeSmooth;
	edgeSmooth.edgeSmooth = 0.8f;
	auto otherAspect = [&]( uint8_t value )
	{
		SetUniformInput( 16, 8, { { value, value, value, value } } );
		pass::FrameContext frame = MakeFrame( edgeSmooth );
		frame.field = fields::FieldSize{ 480, 40 };
		frame.blendFloor = 0.28f;
		frame.analysis.currentInput = input_.Name();
		ASSERT_TRUE( stage_.EnsureTargets( frame ) );
		stage_.RunFieldStage( frame );
	};
	otherAspect( 51 );
	otherAspect( 77 );
	EXPECT_NEAR( At( Read( stage_.Mask().NewestField(), 480, 40 ), 480, 240, 20, 0 ), 77.0f / 255.0f, kHalfTolerance );
}

// ---------------------------------------------------------------------------------------
// The "Motion" mask source

// Opaque footage at the field's own size, as a camera without a keyer gives it: a still
// background of grey patches 3 texels wide (luma 0.2 to 0.5, texture at the scale the field
// sees), optionally one flat bright figure 14 x 40 texels (luma 0.85: flat, so only its
// leading and trailing edges change from frame to frame, and the source must fill the
// rest), and optionally per-frame noise: heavy grain of +-0.06 per texel, 8 x 8 blocks
// shifting by +-0.015 (compression), the whole picture by +-0.01 (flicker), and one texel in
// 400 flaring by 0.4 (specks, far above the level a change counts at, but each on its own).
std::vector< uint8_t > StreetPicture( float figureLeft, int noiseFrame )
{
	auto hash = []( uint32_t x, uint32_t y, uint32_t z )
	{
		uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu;
		h ^= h >> 13;
		h *= 0x5bd1e995u;
		h ^= h >> 15;
		return float( h & 0xffffu ) / 65535.0f;
	};
	std::vector< uint8_t > texels( size_t( kFieldWidth ) * kFieldHeight * 4 );
	for( int y = 0; y < kFieldHeight; ++y )
	{
		for( int x = 0; x < kFieldWidth; ++x )
		{
			float value = 0.2f + 0.3f * hash( uint32_t( x / 3 ), uint32_t( y / 3 ), 0u );
			if( figureLeft >= 0.0f && x >= figureLeft && x < figureLeft + 14.0f && y >= 28 && y < 68 )
				value = 0.85f;
			if( noiseFrame >= 0 )
			{
				const uint32_t z = uint32_t( noiseFrame ) + 1u;
				value += 0.12f * ( hash( uint32_t( x ), uint32_t( y ), z ) - 0.5f ) +
				         0.03f * ( hash( uint32_t( x / 8 ), uint32_t( y / 8 ), z + 1000u ) - 0.5f ) + 0.02f * ( hash( 0u, 0u, z + 2000u ) - 0.5f ) +
				         ( hash( uint32_t( x ), uint32_t( y ), z + 3000u ) < 0.0025f ? 0.4f : 0.0f );
			}
			const uint8_t byte = uint8_t( std::lround( std::min( 1.0f, std::max( 0.0f, value ) ) * 255.0f ) );
			uint8_t* texel = &texels[ ( size_t( y ) * kFieldWidth + size_t( x ) ) * 4 ];
			texel[ 0 ] = texel[ 1 ] = texel[ 2 ] = byte;
			texel[ 3 ] = 255;
		}
	}
	return texels;
}

// The figure walks right 3 texels a frame at 30 frames a second (0.19 picture widths a
// second, a brisk walker's pace) and then stands; the noise-only picture never changes but
// for its noise. What the mask field's subject (r) must show, at the default Motion_Sens
// (a luma change of 0.063 starts to count, 0.178 counts fully):
// - on the walking figure's current rectangle at least 0.8 on average, and nowhere below
//   0.5 two texels in from its outline: its flat inside changed only while its edges
//   passed, and the spread and the hold must close it into one body;
// - on the background more than 8 texels from anywhere the figure has been, at most 0.02:
//   the spread reaches about 3 texels beyond what changed;
// - 0.1 s after the figure stops, still at least 0.6 on it (held; half-life 0.35 s);
//   1.5 s after, at most 0.1 (2^(-1.5 / 0.35) = 0.05);
// - on the noise-only picture at most 0.05 anywhere (the body's inside counts from 0.3, a
//   piece of debris needs 0.5): the grain, the blocks and the flicker stay near the level,
//   and the specks that pass it are scattered, far below the share of 0.15 a subject needs.
//   Block or flicker steps of more than about 0.06 in luma from one frame to the next do
//   count, as any real change of that size would.
TEST_F( FieldsTest, MotionSourceFindsTheMovingFigureNotTheStillOrNoisyScene )
{
	FrameSettings settings;
	settings.maskSource = 2.0f; // "Motion"
	settings.timeStep = 1.0 / 30.0;
	const int walkFrames = 16;
	const float start = 100.0f;
	const float step = 3.0f;

	auto figureStats = [&]( const Texels& field, float left, float* mean, float* lowest )
	{
		double sum = 0.0;
		*lowest = 1.0f;
		int count = 0;
		for( int y = 28; y < 68; ++y )
		{
			for( int x = int( left ); x < int( left ) + 14; ++x )
			{
				const float r = At( field, kFieldWidth, x, y, 0 );
				sum += r;
				// The outermost texels see half their window outside the figure.
				if( y >= 30 && y < 66 && x >= int( left ) + 2 && x < int( left ) + 12 )
					*lowest = std::min( *lowest, r );
				++count;
			}
		}
		*mean = float( sum / count );
	};
	// The largest subject more than `margin` texels from every place the figure has been.
	auto backgroundHighest = [&]( const Texels& field, float firstLeft, float lastLeft, int margin )
	{
		float highest = 0.0f;
		for( int y = 0; y < kFieldHeight; ++y )
		{
			for( int x = 0; x < kFieldWidth; ++x )
			{
				const bool near = x >= firstLeft - margin && x < lastLeft + 14 + margin && y >= 28 - margin && y < 68 + margin;
				if( !near )
					highest = std::max( highest, At( field, kFieldWidth, x, y, 0 ) );
			}
		}
		return highest;
	};

	{
		SCOPED_TRACE( "a figure walks, then stands" );
		float left = start;
		for( int frame = 0; frame < walkFrames; ++frame )
		{
			left = start + step * float( frame );
			SetInput( kFieldWidth, kFieldHeight, StreetPicture( left, -1 ) );
			Frame( settings );
		}
		Texels field = ReadMaskField();
		float mean = 0.0f;
		float lowest = 0.0f;
		figureStats( field, left, &mean, &lowest );
		EXPECT_GE( mean, 0.8f ) << "walking";
		EXPECT_GE( lowest, 0.5f ) << "walking";
		EXPECT_LE( backgroundHighest( field, start, left, 8 ), 0.02f ) << "walking";

		const int stillFrames[] = { 3, 42 }; // 0.1 s, then 1.5 s after the stop
		int stood = 0;
		for( int wanted : stillFrames )
		{
			for( ; stood < wanted; ++stood )
				Frame( settings );
			field = ReadMaskField();
			figureStats( field, left, &mean, &lowest );
			if( wanted == 3 )
				EXPECT_GE( mean, 0.6f ) << "0.1 s after the stop";
			else
				EXPECT_LE( mean, 0.1f ) << "1.5 s after the stop";
		}
	}
	stage_.Clean();
	ASSERT_TRUE( stage_.BuildPrograms( pass::StageFeatures{ true, true } ) );
	{
		SCOPED_TRACE( "noise only" );
		float highest = 0.0f;
		for( int frame = 0; frame < 20; ++frame )
		{
			SetInput( kFieldWidth, kFieldHeight, StreetPicture( -1.0f, frame ) );
			Frame( settings );
			const Texels field = ReadMaskField();
			for( size_t i = 0; i < field.size(); i += 4 )
				highest = std::max( highest, field[ i ] );
		}
		EXPECT_LE( highest, 0.05f );
	}
}

// ---------------------------------------------------------------------------------------
// Input stabilisation

TEST_F( FieldsTest, StabilisationRunsForAPersonWithEdgeSmoothOrForMotion )
{
	struct Case
	{
		float scope;
		float edgeSmooth;
		bool motionActive;
		bool runs;
	};
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	const Case cases[] = {
		{ 1.0f, 0.8f, false, true }, { 1.0f, 0.001f, false, false }, { 0.0f, 0.8f, false, false },
		{ 0.0f, 0.0f, true, true },  { kNaN, kNaN, false, false },   { 1.0f, 0.0f, false, false },
	};
	SetUniformInput( 32, 16, { { 10, 20, 30, 255 } } );
	for( const Case& c : cases )
	{
		SCOPED_TRACE( testing::Message() << c.scope << ", " << c.edgeSmooth << ", " << c.motionActive );
		FrameSettings settings;
		settings.scope = c.scope;
		settings.edgeSmooth = c.edgeSmooth;
		settings.motionActive = c.motionActive;
		const GLuint current = Frame( settings );
		EXPECT_EQ( lastFrame_.analysis.stabiliseRan, c.runs );
		EXPECT_EQ( current, c.runs ? lastFrame_.analysis.stabilisedNewest : input_.Name() );
	}
}

TEST_F( FieldsTest, StabilisedSizeIsTheInputsCappedByAReducedRenderScale )
{
	FrameSettings settings;
	settings.edgeSmooth = 0.8f;
	SetUniformInput( 400, 100, { { 0, 0, 0, 255 } } );
	Frame( settings );
	EXPECT_EQ( lastFrame_.analysis.stabilisedSize, ( fields::FieldSize{ 400, 100 } ) );
	EXPECT_TRUE( lastFrame_.analysis.stabilisedRecreated );
	Frame( settings );
	EXPECT_FALSE( lastFrame_.analysis.stabilisedRecreated );
	EXPECT_EQ( stage_.Stabiliser().WarmUp(), 0 );

	// Half scale: the working size is 160 x 32, and the stabilised copy needs no more.
	settings.renderScale = 3.0f; // "50%"
	Frame( settings );
	EXPECT_EQ( lastFrame_.analysis.stabilisedSize, ( fields::FieldSize{ 160, 32 } ) );
	EXPECT_TRUE( lastFrame_.analysis.stabilisedRecreated );
	EXPECT_EQ( stage_.Stabiliser().WarmUp(), 1 ); // reset to 2 by the new pair, one frame drawn
}

// A copy as large as the visible picture reads it texel for texel: every texel lands where
// it was, none of the padding beside the picture gets in, nothing is filtered.
TEST_F( FieldsTest, StabilisedCopyHoldsThePictureTexelForTexel )
{
	const int width = 40;
	const int height = 20;
	std::vector< uint8_t > texels( size_t( width ) * height * 4 );
	for( int y = 0; y < height; ++y )
		for( int x = 0; x < width; ++x )
		{
			uint8_t* texel = &texels[ ( size_t( y ) * width + size_t( x ) ) * 4 ];
			texel[ 0 ] = uint8_t( x * 6 );
			texel[ 1 ] = uint8_t( y * 12 );
			texel[ 2 ] = uint8_t( ( x * 7 + y * 13 ) % 256 );
			texel[ 3 ] = 255;
		}
	SetInput( width, height, texels );
	FrameSettings settings;
	settings.edgeSmooth = 0.8f;
	// The whole allocation visible, then 32 x 16 of it.
	const int visibleSizes[][ 2 ] = { { 40, 20 }, { 32, 16 } };
	for( const auto& visible : visibleSizes )
	{
		SCOPED_TRACE( testing::Message() << visible[ 0 ] << " x " << visible[ 1 ] );
		pass::FrameContext frame = MakeFrame( settings, pass::Size{ visible[ 0 ], visible[ 1 ] } );
		ASSERT_TRUE( stage_.EnsureTargets( frame ) );
		stage_.RunInputStage( frame );
		ASSERT_TRUE( frame.analysis.stabiliseRan );
		ASSERT_EQ( frame.analysis.stabilisedSize, ( fields::FieldSize{ visible[ 0 ], visible[ 1 ] } ) );
		// The first frame of a new copy takes the input unblended.
		const Texels copy = Read( frame.analysis.currentInput, visible[ 0 ], visible[ 1 ] );
		for( int y = 0; y < visible[ 1 ]; ++y )
			for( int x = 0; x < visible[ 0 ]; ++x )
				for( int c = 0; c < 4; ++c )
					ASSERT_EQ( std::lround( At( copy, visible[ 0 ], x, y, c ) * 255.0f ),
					           texels[ ( size_t( y ) * width + size_t( x ) ) * 4 + size_t( c ) ] )
						<< x << ", " << y << " channel " << c;
	}
}

// One texel of the stabilisation, in the pass's arithmetic, on the 8-bit values it reads.
std::array< float, 4 > StabiliseModel( const std::array< float, 4 >& cur, const std::array< float, 4 >& prv, float amin )
{
	const float k = std::min( 1.0f, amin + Smoothstep( 0.1f, 0.45f, std::fabs( cur[ 3 ] - prv[ 3 ] ) ) );
	const float a = prv[ 3 ] + ( cur[ 3 ] - prv[ 3 ] ) * k;
	std::array< float, 4 > out = { { 0.0f, 0.0f, 0.0f, a } };
	for( size_t i = 0; i < 3; ++i )
	{
		float straight = 0.0f;
		if( cur[ 3 ] > 0.02f )
			straight = cur[ i ] / cur[ 3 ];
		else if( prv[ 3 ] > 1e-3f )
			straight = prv[ i ] / prv[ 3 ];
		out[ i ] = std::min( 1.0f, straight ) * a;
	}
	return out;
}

TEST_F( FieldsTest, StabilisationPassesJumpsDampsFlickerAndKeepsFadingColour )
{
	// Edge_Smooth 0.8 at 60 frames a second: blend floor 0.28.
	FrameSettings settings;
	settings.edgeSmooth = 0.8f;
	const float amin = 0.28f;
	struct Step
	{
		const char* what;
		std::array< uint8_t, 4 > input; // premultiplied orange unless said otherwise
	};
	const Step steps[] = {
		{ "warm-up, alpha 0.2", { { 41, 20, 10, 51 } } },
		{ "warm-up, alpha 0.2", { { 41, 20, 10, 51 } } },
		{ "a jump of 0.5", { { 143, 71, 36, 179 } } },
		{ "a flicker of 0.05", { { 153, 77, 38, 191 } } },
		{ "down to 0.3", { { 61, 31, 15, 77 } } },
		{ "steady at 0.3", { { 61, 31, 15, 77 } } },
		// The colour of a nearly keyed-out texel is noise: here green at alpha 3/255.
		{ "alpha falls to 0.012 in green", { { 0, 3, 0, 3 } } },
		{ "alpha stays at 0.012 in green", { { 0, 3, 0, 3 } } },
	};
	std::array< float, 4 > previous = { { 0.0f, 0.0f, 0.0f, 0.0f } };
	for( size_t frame = 0; frame < sizeof( steps ) / sizeof( steps[ 0 ] ); ++frame )
	{
		const Step& step = steps[ frame ];
		SCOPED_TRACE( step.what );
		SetUniformInput( 32, 16, step.input );
		const GLuint current = Frame( settings );
		ASSERT_TRUE( lastFrame_.analysis.stabiliseRan );
		const Texels texels = Read( current, 32, 16 );
		std::array< float, 4 > out;
		std::array< float, 4 > cur;
		for( size_t i = 0; i < 4; ++i )
		{
			out[ i ] = At( texels, 32, 16, 8, int( i ) );
			cur[ i ] = step.input[ i ] / 255.0f;
		}
		// The first two frames take the input unblended; then the model on what the pass read.
		const std::array< float, 4 > expected = frame < 2 ? cur : StabiliseModel( cur, previous, amin );
		for( size_t i = 0; i < 4; ++i )
			EXPECT_NEAR( out[ i ], expected[ i ], kByteTolerance ) << "channel " << i;

		if( frame == 2 )
		{
			EXPECT_NEAR( out[ 3 ], 179.0f / 255.0f, kByteTolerance ) << "the jump passes at once";
		}
		if( frame == 3 )
		{
			EXPECT_LT( out[ 3 ] - 179.0f / 255.0f, 0.3f * 12.0f / 255.0f ) << "0.28 of the flicker shows";
		}
		if( frame >= 6 )
		{
			EXPECT_GT( out[ 3 ], cur[ 3 ] ) << "still fading";
			EXPECT_NEAR( out[ 0 ] / out[ 3 ], 0.8f, 0.1f ) << "still orange";
			EXPECT_NEAR( out[ 1 ] / out[ 3 ], 0.4f, 0.1f ) << "still orange";
		}
		previous = out;
	}
}

// ---------------------------------------------------------------------------------------
// Body physics

const float kDiscRadius = 14.0f;
const float kDiscY = 48.0f;
const float kDiscStartX = 150.0f;

// Mean of a channel over the field texels whose centres lie within `radius` of a point.
float MeanInDisc( const Texels& field, float centreX, float centreY, float radius, int channel )
{
	float sum = 0.0f;
	int count = 0;
	for( int y = 0; y < kFieldHeight; ++y )
	{
		for( int x = 0; x < kFieldWidth; ++x )
		{
			if( std::hypot( x + 0.5f - centreX, y + 0.5f - centreY ) > radius )
				continue;
			sum += At( field, kFieldWidth, x, y, channel );
			++count;
		}
	}
	return count ? sum / float( count ) : 0.0f;
}

float LargestMagnitude( const Texels& field, int channel )
{
	float largest = 0.0f;
	for( size_t i = size_t( channel ); i < field.size(); i += 4 )
		largest = std::max( largest, std::fabs( field[ i ] ) );
	return largest;
}

FieldsTest::Track FieldsTest::RunMovingDisc( const FrameSettings& settings, float speed, int movingFrames, int stillFrames )
{
	Track track;
	float centreX = kDiscStartX;
	for( int frame = 0; frame < movingFrames + stillFrames; ++frame )
	{
		if( frame > 0 && frame < movingFrames )
			centreX += speed;
		SetInput( kFieldWidth, kFieldHeight, DiscPicture( kFieldWidth, kFieldHeight, centreX, kDiscY, kDiscRadius ) );
		Frame( settings );
		const Texels physics = ReadPhysicsField();
		track.velocity.push_back( MeanInDisc( physics, centreX, kDiscY, kDiscRadius, 0 ) );
		track.displacement.push_back( MeanInDisc( physics, centreX, kDiscY, kDiscRadius, 2 ) );
	}
	return track;
}

TEST_F( FieldsTest, StillPictureStaysAtRestAndSteadyFramesCreateNothing )
{
	FrameSettings settings;
	settings.edgeSmooth = 0.8f;
	settings.inertiaLowPass = true;
	SetInput( kFieldWidth, kFieldHeight, DiscPicture( kFieldWidth, kFieldHeight, 200.0f, kDiscY, kDiscRadius ) );
	for( int frame = 0; frame < 3; ++frame )
		Frame( settings );
	const host::GLObjectCensus settled = host::GLObjectCensus::Take();
	for( int frame = 0; frame < 4; ++frame )
		Frame( settings );
	EXPECT_EQ( host::GLObjectCensus::Take(), settled );

	const Texels physics = ReadPhysicsField();
	for( int channel = 0; channel < 4; ++channel )
		EXPECT_LT( LargestMagnitude( physics, channel ), 1e-4f ) << "channel " << channel;
}

TEST_F( FieldsTest, InertiaLowPassAveragesADiscOfTheDisplacement )
{
	FrameSettings settings;
	settings.timeStep = 1.0 / 30.0;
	settings.inertiaLowPass = true;
	RunMovingDisc( settings, 2.0f, 7, 0 );
	const Texels physics = ReadPhysicsField();
	const Texels inertia = Read( stage_.Physics().InertiaField(), kFieldWidth, kFieldHeight );
	ASSERT_GT( LargestMagnitude( physics, 2 ), 0.005f ) << "the spring must be displaced for this to show anything";

	// Linear filtering with clamp-to-edge, as the pass samples the physics field.
	auto sample = [&]( float u, float v, int channel )
	{
		const float x = std::min( 1.0f, std::max( 0.0f, u ) ) * kFieldWidth - 0.5f;
		const float y = std::min( 1.0f, std::max( 0.0f, v ) ) * kFieldHeight - 0.5f;
		const int x0 = int( std::floor( x ) );
		const int y0 = int( std::floor( y ) );
		const float fx = x - float( x0 );
		const float fy = y - float( y0 );
		auto texel = [&]( int tx, int ty )
		{
			return At( physics, kFieldWidth, std::min( kFieldWidth - 1, std::max( 0, tx ) ), std::min( kFieldHeight - 1, std::max( 0, ty ) ),
			           channel );
		};
		return ( texel( x0, y0 ) * ( 1 - fx ) + texel( x0 + 1, y0 ) * fx ) * ( 1 - fy ) +
		       ( texel( x0, y0 + 1 ) * ( 1 - fx ) + texel( x0 + 1, y0 + 1 ) * fx ) * fy;
	};
	const float aspectYX = float( kViewportHeight ) / float( kViewportWidth );
	float worst = 0.0f;
	for( int y = 30; y < 66; y += 2 )
	{
		for( int x = 140; x < 200; x += 2 )
		{
			const float u = ( x + 0.5f ) / kFieldWidth;
			const float v = ( y + 0.5f ) / kFieldHeight;
			float sum[ 2 ] = { 0.0f, 0.0f };
			for( int k = 0; k < 9; ++k )
			{
				const float angle = 2.39996f * float( k );
				const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt( float( k ) / 8.0f );
				const float weight = k == 0 ? 2.0f : 1.0f;
				for( int axis = 0; axis < 2; ++axis )
					sum[ axis ] += weight * sample( u + std::cos( angle ) * radius * aspectYX, v + std::sin( angle ) * radius, 2 + axis );
			}
			worst = std::max( worst, std::fabs( At( inertia, kFieldWidth, x, y, 0 ) - sum[ 0 ] / 10.0f ) );
			worst = std::max( worst, std::fabs( At( inertia, kFieldWidth, x, y, 1 ) - sum[ 1 ] / 10.0f ) );
			EXPECT_EQ( At( inertia, kFieldWidth, x, y, 3 ), 1.0f );
		}
	}
	// Half-float storage of values below 0.08: well under 1e-4, plus the GPU's 8-bit filter weights.
	EXPECT_LT( worst, 2e-4f );
}

// A float as a half-float target stores it here: 11 significant bits, the rest cut off
// (llvmpipe truncates: 0.08 is stored as 0.0799561, not 0.0800171); below 2^-14 the half's
// subnormals share one spacing of 2^-24. A driver that rounds instead differs by one step,
// which the tolerances below allow.
float AsHalf( float value )
{
	if( !( std::fabs( value ) > 0.0f ) )
		return value;
	int exponent = 0;
	std::frexp( value, &exponent );
	const float scale = std::ldexp( 1.0f, 11 - std::max( exponent, -13 ) );
	return std::trunc( value * scale ) / scale;
}

// The spring of every field texel, stepped on the CPU as the physics pass documents it:
// stiffness 101 per second squared, damping 2 x 0.35 x sqrt( 101 ), driven by 3 x Inertia x
// the body's acceleration, the velocity updated first, the displacement clamped to 0.08 per
// axis; away from every body (outside it, the wide blur no higher than an empty stage's)
// both settle with a time constant of 1/30 s. The body velocity is the one thing not
// replayed: it comes from the GPU's read-back, frame by frame, so the spring's own
// arithmetic is all that is compared.
class SpringReplay
{
public:
	// Inertia as the frame start reads it: 0 to 2, and 0 for a NaN.
	explicit SpringReplay( float inertia )
		: inertia_( inertia >= 0.0f ? std::min( inertia, 2.0f ) : 0.0f ), velocity_( size_t( kFieldWidth ) * kFieldHeight * 2, 0.0f ),
		  displacement_( velocity_.size(), 0.0f ), bodyVelocity_( velocity_.size(), 0.0f )
	{
	}

	// One frame: `physics` is the physics field the GPU stored this frame, `mask` the mask
	// field it read, `dt` its step.
	void Step( const Texels& physics, const Texels& mask, float dt, bool warm )
	{
		const float stiffness = 101.0f;
		const float damping = 2.0f * 0.35f * std::sqrt( stiffness );
		for( size_t i = 0; i < velocity_.size(); ++i )
		{
			const float body = physics[ ( i / 2 ) * 4 + i % 2 ];
			const float acceleration = std::min( 6.0f, std::max( -6.0f, ( body - bodyVelocity_[ i ] ) / dt ) );
			const float force = -stiffness * displacement_[ i ] - damping * velocity_[ i ] - 3.0f * inertia_ * acceleration;
			const float velocity = velocity_[ i ] + force * dt;
			const float displacement = std::min( 0.08f, std::max( -0.08f, displacement_[ i ] + velocity * dt ) );
			const float inside = Smoothstep( 0.3f, 0.7f, mask[ ( i / 2 ) * 4 + 1 ] );
			const float away = ( 1.0f - inside ) * ( 1.0f - Smoothstep( 0.32f, 0.45f, mask[ ( i / 2 ) * 4 + 2 ] ) );
			const float settle = std::exp( -dt * 30.0f * away );
			velocity_[ i ] = warm ? AsHalf( velocity * settle ) : 0.0f;
			displacement_[ i ] = warm ? AsHalf( displacement * settle ) : 0.0f;
			bodyVelocity_[ i ] = body;
		}
	}

	// The displacement of texel (x, y) on `axis`.
	float Displacement( int x, int y, int axis ) const
	{
		return displacement_[ ( size_t( y ) * kFieldWidth + size_t( x ) ) * 2 + size_t( axis ) ];
	}
	// As a physics field (ba only), for the helpers that read one.
	Texels AsField() const
	{
		Texels field( size_t( kFieldWidth ) * kFieldHeight * 4, 0.0f );
		for( size_t i = 0; i < displacement_.size(); ++i )
			field[ ( i / 2 ) * 4 + 2 + i % 2 ] = displacement_[ i ];
		return field;
	}

private:
	float inertia_;
	std::vector< float > velocity_;
	std::vector< float > displacement_;
	std::vector< float > bodyVelocity_;
};

// How a displacement rings down: the frames at which it crosses zero (interpolated) and the
// largest magnitude between two crossings.
struct Ringing
{
	std::vector< float > crossings;
	std::vector< float > swings;

	explicit Ringing( const std::vector< float >& track )
	{
		for( size_t frame = 0; frame + 1 < track.size(); ++frame )
		{
			const float a = track[ frame ];
			const float b = track[ frame + 1 ];
			if( ( a < 0.0f ) != ( b < 0.0f ) )
				crossings.push_back( float( frame ) + a / ( a - b ) );
		}
		for( size_t k = 0; k + 1 < crossings.size(); ++k )
		{
			float swing = 0.0f;
			for( size_t frame = size_t( std::ceil( crossings[ k ] ) ); frame <= size_t( crossings[ k + 1 ] ); ++frame )
				swing = std::max( swing, std::fabs( track[ frame ] ) );
			swings.push_back( swing );
		}
	}

	// Frames per full period, from the first crossing to the last.
	float Period() const { return 2.0f * ( crossings.back() - crossings.front() ) / float( crossings.size() - 1 ); }
};

// Every row drives a disc across the field and compares every stored displacement, frame
// by frame, with the documented step; a body that stops leaves the spring ringing with the
// step's period and decay. Inertia 0, below its range or NaN drives nothing at all.
TEST_F( FieldsTest, SpringFollowsTheDocumentedStep )
{
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	enum class Expect
	{
		kRingsClearOfTheLimit,
		kReachesTheLimit,
		kStaysAtRest,
	};
	struct SpringCase
	{
		const char* what;
		float speed; // field texels a frame while the disc moves
		int movingFrames;
		int stillFrames;
		float inertia;
		float edgeSmooth;
		Expect expect;
	};
	// At 30 frames a second a period of the spring is about 19 frames: the still frames hold
	// three swings.
	const SpringCase cases[] = {
		{ "a body that starts and stops, Inertia 1", 2.0f, 10, 32, 1.0f, 0.0f, Expect::kRingsClearOfTheLimit },
		{ "the same through the stabilised picture, Edge_Smooth 0.8", 2.0f, 12, 33, 1.0f, 0.8f, Expect::kRingsClearOfTheLimit },
		{ "a hard start at Inertia 2: the stored displacement holds at 0.08", 4.0f, 10, 30, 2.0f, 0.0f, Expect::kReachesTheLimit },
		{ "Inertia 0", 2.0f, 8, 0, 0.0f, 0.0f, Expect::kStaysAtRest },
		{ "Inertia -1", 2.0f, 8, 0, -1.0f, 0.0f, Expect::kStaysAtRest },
		{ "Inertia NaN", 2.0f, 8, 0, kNaN, 0.0f, Expect::kStaysAtRest },
	};
	for( const SpringCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		stage_.Clean();
		ASSERT_TRUE( stage_.BuildPrograms( pass::StageFeatures{ true, true } ) );
		FrameSettings settings;
		settings.timeStep = 1.0 / 30.0;
		settings.inertia = c.inertia;
		settings.edgeSmooth = c.edgeSmooth;
		SpringReplay replay( c.inertia );
		float centreX = kDiscStartX;
		float worst = 0.0f;
		float largest = 0.0f;
		float peakVelocity = 0.0f;
		float peakLag = 0.0f;
		std::vector< float > gpuTrack;
		std::vector< float > replayTrack;
		for( int frame = 0; frame < c.movingFrames + c.stillFrames; ++frame )
		{
			if( frame > 1 && frame < c.movingFrames )
				centreX += c.speed;
			SetInput( kFieldWidth, kFieldHeight, DiscPicture( kFieldWidth, kFieldHeight, centreX, kDiscY, kDiscRadius ) );
			Frame( settings );
			const Texels physics = ReadPhysicsField();
			// The first two frames after the targets' creation only collect the signal.
			replay.Step( physics, ReadMaskField(), lastFrame_.timeStep, frame >= 2 );
			for( int y = 0; y < kFieldHeight; ++y )
			{
				for( int x = 0; x < kFieldWidth; ++x )
				{
					for( int axis = 0; axis < 2; ++axis )
					{
						const float stored = At( physics, kFieldWidth, x, y, 2 + axis );
						worst = std::max( worst, std::fabs( stored - replay.Displacement( x, y, axis ) ) );
						largest = std::max( largest, std::fabs( stored ) );
					}
				}
			}
			if( frame < c.movingFrames )
			{
				peakVelocity = std::max( peakVelocity, MeanInDisc( physics, centreX, kDiscY, kDiscRadius, 0 ) );
				peakLag = std::min( peakLag, MeanInDisc( physics, centreX, kDiscY, kDiscRadius, 2 ) );
			}
			else
			{
				gpuTrack.push_back( MeanInDisc( physics, centreX, kDiscY, kDiscRadius, 2 ) );
				replayTrack.push_back( MeanInDisc( replay.AsField(), centreX, kDiscY, kDiscRadius, 2 ) );
			}
		}
		EXPECT_GT( peakVelocity, 0.05f ) << "the flow sees the disc move right";
		if( c.expect == Expect::kStaysAtRest )
		{
			EXPECT_LT( largest, 1e-5f ) << "the spring moved";
			continue;
		}
		EXPECT_LT( peakLag, -0.002f ) << "the spring trails to the left";
		// Half-float storage of the state and of the body velocity that drives it (an
		// acceleration is the difference of two stored velocities over the time step) keeps
		// the replay within about 1 % of the largest displacement; a stiffness or damping off
		// by a few per cent moves the ringing by far more within two swings.
		EXPECT_LT( worst, 1e-3f ) << "largest displacement " << largest;
		// The stored displacement stays within 0.08 per axis, and a hard start reaches it:
		// one half-float step (2^-14 at 0.08) either way.
		const float halfStep = std::ldexp( 1.0f, -14 );
		EXPECT_LE( largest, 0.08f + halfStep );
		if( c.expect == Expect::kReachesTheLimit )
			EXPECT_GE( largest, 0.08f - halfStep );
		else
			EXPECT_LT( largest, 0.075f ) << "this case is meant to ring clear of the limit";

		// After the body stops, the spring rings with the period and the decay from swing to
		// swing of the documented step: the replay's own zero crossings and swings.
		const Ringing gpu( gpuTrack );
		const Ringing model( replayTrack );
		ASSERT_GE( model.crossings.size(), 3u );
		if( gpu.crossings.size() != model.crossings.size() )
		{
			ADD_FAILURE() << gpu.crossings.size() << " zero crossings after the stop, the documented step makes " << model.crossings.size();
			continue;
		}
		EXPECT_NEAR( gpu.Period(), model.Period(), 0.1f ) << "frames per period";
		for( size_t k = 0; k + 1 < model.swings.size(); ++k )
			EXPECT_NEAR( gpu.swings[ k + 1 ] / gpu.swings[ k ], model.swings[ k + 1 ] / model.swings[ k ], 0.02f ) << "swing " << k + 1;
	}
}

// A float texture the passes read filtered and clamped, as they read the fields.
GLuint CreateFloatTexture( int width, int height )
{
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
	glBindTexture( GL_TEXTURE_2D, 0 );
	return texture;
}

void UploadFloats( GLuint texture, int width, int height, const float* texels )
{
	glBindTexture( GL_TEXTURE_2D, texture );
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, texels );
	glBindTexture( GL_TEXTURE_2D, 0 );
}

// The physics step treats every edge alike: the step on inputs flipped left-right (or top-
// bottom), with the velocities' component along the flip negated, gives the flipped field.
// Its reads are clamped to the field; one that runs a texel past the last column or row
// reads outside the texture there (zero here, undefined on other drivers) and breaks the
// mirror at that edge only. Driven on the physics pass alone, with smooth inputs that are
// not symmetric and reach every edge, over five steps (the first two only warm the pair up;
// the later ones also read the field the step before wrote).
TEST_F( FieldsTest, PhysicsStepMirrorsWithItsInputs )
{
	const int width = 36;
	const int height = 20;
	const int steps = 5;
	// Texel (x, y) of an RGBA field, and a field flipped left-right (`flip` 0) or top-bottom (1).
	using Field = std::vector< float >;
	auto texel = [&]( int x, int y ) { return ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4; };
	auto flipped = [&]( const Field& field, int flip )
	{
		Field out( field.size() );
		for( int y = 0; y < height; ++y )
		{
			for( int x = 0; x < width; ++x )
			{
				const size_t from = flip == 0 ? texel( width - 1 - x, y ) : texel( x, height - 1 - y );
				std::copy( &field[ from ], &field[ from ] + 4, &out[ texel( x, y ) ] );
			}
		}
		return out;
	};
	// Mask field: g soft mask, b wide blur, a luma; body flow: rg uv per second, b trust.
	Field mask( size_t( width ) * height * 4 );
	Field flow( mask.size() );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const float u = ( x + 0.5f ) / width;
			const float v = ( y + 0.5f ) / height;
			float* m = &mask[ texel( x, y ) ];
			m[ 0 ] = 0.0f;
			m[ 1 ] = 0.5f + 0.45f * std::sin( 4.1f * u + 2.3f * v + 0.7f );
			m[ 2 ] = 0.4f + 0.3f * std::cos( 3.2f * u - 1.9f * v );
			m[ 3 ] = 0.3f + 0.2f * u * v;
			float* f = &flow[ texel( x, y ) ];
			f[ 0 ] = 1.5f * std::sin( 9.7f * u + 1.1f * v + 0.4f );
			f[ 1 ] = 1.2f * std::cos( 4.3f * u - 6.1f * v );
			f[ 2 ] = 0.6f + 0.4f * std::sin( 2.0f * u + 2.0f * v );
			f[ 3 ] = 0.0f;
		}
	}

	const GLuint maskTexture = CreateFloatTexture( width, height );
	const GLuint flowTexture = CreateFloatTexture( width, height );
	// Five steps on `mask` and `flow`; answers the physics field.
	auto run = [&]( const Field& maskTexels, const Field& flowTexels )
	{
		UploadFloats( maskTexture, width, height, maskTexels.data() );
		UploadFloats( flowTexture, width, height, flowTexels.data() );
		fields::BodyPhysics physics;
		pass::ProgramList programs;
		physics.ListPrograms( pass::StageFeatures{ true, false }, programs );
		for( int i = 0; i < programs.Count(); ++i )
		{
			if( programs.Need( i ) == pass::ProgramNeed::kAtInit )
			{
				EXPECT_TRUE( programs.Slot( i ).Build() );
			}
		}
		pass::FrameContext frame;
		frame.field = pass::Size{ width, height };
		frame.timeStep = 1.0f / 30.0f;
		frame.inertia = 1.0f;
		frame.quad = &quad_;
		frame.analysis.maskField = maskTexture;
		frame.analysis.bodyFlow = flowTexture;
		EXPECT_TRUE( physics.EnsureTargets( frame ) );
		for( int step = 0; step < steps; ++step )
			physics.Run( frame );
		Field field = support::ReadTexture( physics.NewestPhysicsField() );
		physics.Clean();
		return field;
	};

	const Field straight = run( mask, flow );
	// rg body velocity, ba spring displacement: both move with the body.
	EXPECT_GT( LargestMagnitude( straight, 0 ), 0.1f ) << "the body moves";
	EXPECT_GT( LargestMagnitude( straight, 2 ), 1e-3f ) << "the spring moves";
	for( int flip = 0; flip < 2; ++flip )
	{
		SCOPED_TRACE( flip == 0 ? "left-right" : "top-bottom" );
		// The velocity's component along the flip turns round with the picture.
		Field flowFlipped = flipped( flow, flip );
		for( size_t i = size_t( flip ); i < flowFlipped.size(); i += 4 )
			flowFlipped[ i ] = -flowFlipped[ i ];
		const Field mirrored = flipped( run( flipped( mask, flip ), flowFlipped ), flip );
		// One half-float step (2^-10 between 1 and 2) where a sum taken in the mirrored order
		// rounds the other way; a read past the last texel moves the edge texels by several.
		const float tolerance = 1e-3f;
		float worst = 0.0f;
		int worstX = 0;
		int worstY = 0;
		for( int y = 0; y < height; ++y )
		{
			for( int x = 0; x < width; ++x )
			{
				for( int channel = 0; channel < 4; ++channel )
				{
					const float sign = channel % 2 == flip ? -1.0f : 1.0f;
					const float difference = std::fabs( straight[ texel( x, y ) + size_t( channel ) ] - sign * mirrored[ texel( x, y ) + size_t( channel ) ] );
					if( difference > worst )
					{
						worst = difference;
						worstX = x;
						worstY = y;
					}
				}
			}
		}
		EXPECT_LT( worst, tolerance ) << "at texel " << worstX << ", " << worstY;
	}
	glDeleteTextures( 1, &maskTexture );
	glDeleteTextures( 1, &flowTexture );
}

// The flow solve on a window of uniform gradients whose remainder implies `texelsPerFrame`
// texels a frame at 60 frames a second, at the 480-wide field: a window places up to about
// three texels a frame, so a remainder beyond four comes out bounded at four and not
// trusted, while one within reach comes out whole and trusted.
TEST_F( FieldsTest, FlowSolveBoundsARemainderBeyondItsReach )
{
	struct Case
	{
		float texelsPerFrame;
		float expectTexelsPerFrame;
		float lowestTrust;
		float highestTrust;
	};
	const Case cases[] = {
		{ 2.0f, 2.0f, 0.9f, 1.0f },
		{ 10.0f, 4.0f, 0.0f, 0.05f },
	};
	const float dt = 1.0f / 60.0f;
	const float texel = 1.0f / 480.0f;
	// 10 per uv across: enough structure for the window to trust its own answer.
	const float gradientX = 10.0f;
	pass::ProgramSlot solve( "flow solve", kGlsl_quad_vertex, kGlsl_flow_solve );
	ASSERT_TRUE( solve.Build() );
	ffglex::RenderTarget gradient;
	ffglex::RenderTarget flow;
	ASSERT_TRUE( gradient.Create( 16, 16, GL_RGBA32F, {}, "test gradient" ) );
	ASSERT_TRUE( flow.Create( 16, 16, GL_RGBA32F, {}, "test flow" ) );
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.texelsPerFrame );
		// The regularised solve answers -gt / ( gx ( 1 + 0.02 ) ) texels per second for a
		// gradient of gx per texel.
		const float perTexel = gradientX * texel;
		const float temporal = -c.texelsPerFrame / dt * perTexel * 1.02f;
		const float value[ 4 ] = { gradientX, 0.0f, temporal, 1.0f };
		GLint previous = 0;
		glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &previous );
		glBindFramebuffer( GL_DRAW_FRAMEBUFFER, gradient.GetFramebuffer().GetGLID() );
		glClearBufferfv( GL_COLOR, 0, value );
		glBindFramebuffer( GL_DRAW_FRAMEBUFFER, static_cast< GLuint >( previous ) );
		pass::DrawPass( flow, solve, quad_, { { "gradTex", gradient.GetTextureHandle(), 0 }, { "priorTex", gradient.GetTextureHandle(), 1 } },
		                [&]( ffglex::FFGLShader& program )
		                {
			                program.Set( "texel", texel, texel );
			                program.Set( "dt", dt );
			                program.Set( "usePrior", 0.0f );
			                program.Set( "finest", 1.0f );
		                } );
		const Texels result = support::ReadTexture( flow.GetTextureHandle() );
		EXPECT_NEAR( At( result, 16, 8, 8, 0 ) * dt / texel, c.expectTexelsPerFrame, 0.02f ) << "texels a frame";
		EXPECT_NEAR( At( result, 16, 8, 8, 1 ), 0.0f, 1e-4f );
		EXPECT_GE( At( result, 16, 8, 8, 2 ), c.lowestTrust );
		EXPECT_LE( At( result, 16, 8, 8, 2 ), c.highestTrust );
	}
	solve.Release();
	gradient.Release();
	flow.Release();
}

TEST_F( FieldsTest, BodyVelocityFollowsADiscAtAnySpeedInAnyDirection )
{
	// A field of 480 x 240, so that a disc of radius 14 texels crossing ten texels a frame
	// stays clear of the borders for the eight frames of a run: two of warm-up, then the
	// velocity takes 0.6 of the trusted flow a frame, 99 % of it after five. 30 frames a
	// second; the disc's edge is soft over a texel and blurred further by the mask field.
	viewportWidth_ = 320;
	viewportHeight_ = 160;
	const int width = 480;
	const int height = 240;
	const float radius = 14.0f;
	const int frames = 8;
	FrameSettings settings;
	settings.timeStep = 1.0 / 30.0;
	const float diagonal = std::sqrt( 0.5f );
	struct Case
	{
		float speed; // field texels a frame
		float directionX;
		float directionY;
	};
	std::vector< Case > cases;
	for( float speed : { 0.5f, 2.0f, 5.0f, 10.0f } )
	{
		cases.push_back( { speed, 1.0f, 0.0f } );
		cases.push_back( { speed, 0.0f, 1.0f } );
		cases.push_back( { speed, -diagonal, diagonal } );
	}
	cases.push_back( { 0.0f, 1.0f, 0.0f } );
	for( const Case& c : cases )
	{
		SCOPED_TRACE( testing::Message() << c.speed << " texels a frame towards (" << c.directionX << ", " << c.directionY << ")" );
		stage_.Clean();
		ASSERT_TRUE( stage_.BuildPrograms( pass::StageFeatures{ true, true } ) );
		const float stepX = c.speed * c.directionX;
		const float stepY = c.speed * c.directionY;
		float centreX = 240.0f - stepX * frames / 2.0f;
		float centreY = 120.0f - stepY * frames / 2.0f;
		for( int frame = 0; frame < frames; ++frame, centreX += stepX, centreY += stepY )
		{
			SetInput( width, height, DiscPicture( width, height, centreX, centreY, radius ) );
			Frame( settings );
		}
		centreX -= stepX;
		centreY -= stepY;
		// The velocity inside the disc, in field texels a frame.
		const Texels physics = Read( stage_.Physics().NewestPhysicsField(), width, height );
		float sum[ 2 ] = { 0.0f, 0.0f };
		int count = 0;
		for( int y = 0; y < height; ++y )
		{
			for( int x = 0; x < width; ++x )
			{
				if( std::hypot( x + 0.5f - centreX, y + 0.5f - centreY ) > 0.8f * radius )
					continue;
				sum[ 0 ] += At( physics, width, x, y, 0 );
				sum[ 1 ] += At( physics, width, x, y, 1 );
				++count;
			}
		}
		ASSERT_GT( count, 0 );
		const float dt = float( settings.timeStep );
		const float velocityX = sum[ 0 ] / float( count ) * width * dt;
		const float velocityY = sum[ 1 ] / float( count ) * height * dt;
		const float magnitude = std::hypot( velocityX, velocityY );
		if( c.speed == 0.0f )
		{
			// The flow's noise floor is 0.01 uv a second.
			EXPECT_LT( std::hypot( sum[ 0 ] / float( count ), sum[ 1 ] / float( count ) ), 0.01f );
			continue;
		}
		EXPECT_NEAR( magnitude, c.speed, 0.25f * c.speed ) << "(" << velocityX << ", " << velocityY << ")";
		const float cosine = ( velocityX * c.directionX + velocityY * c.directionY ) / std::max( magnitude, 1e-6f );
		EXPECT_GT( cosine, std::cos( 15.0f * 3.14159265f / 180.0f ) ) << "(" << velocityX << ", " << velocityY << ")";
	}
}

TEST_F( FieldsTest, AFastDancersSpringsTrailItsAcceleration )
{
	// The built-in dancer at six times its pace, 960 x 540 (a 480 x 270 field), 30 frames a
	// second, Edge_Smooth and Inertia at their defaults. A cycle of the choreography takes
	// 16 frames: the glide to the right speeds up over frames 16 to 18 and the glide back to
	// the left over frames 24 to 26. The torso (the middle 30 texels of the field, 115 to
	// 165 texels up, inside the body throughout the glide) must lag: its springs displaced
	// against the acceleration, as the physics' own rule says, not in random directions.
	viewportWidth_ = 960;
	viewportHeight_ = 540;
	const int width = 480;
	const int height = 270;
	FrameSettings settings;
	settings.edgeSmooth = 0.8f;
	settings.timeStep = 1.0 / 30.0;
	std::vector< uint8_t > picture;
	std::vector< float > torso;
	for( int frame = 0; frame <= 27; ++frame )
	{
		host::RenderDemoFrame( frame, 960, 540, picture, host::DemoMotion::kGlide, 6.0f );
		SetInput( 960, 540, picture );
		Frame( settings );
		const Texels physics = Read( stage_.Physics().NewestPhysicsField(), width, height );
		float sum = 0.0f;
		int count = 0;
		for( int y = 115; y < 165; ++y )
		{
			for( int x = 225; x < 255; ++x )
			{
				sum += At( physics, width, x, y, 2 );
				++count;
			}
		}
		torso.push_back( sum / float( count ) );
	}
	// A quarter of the stored limit (0.08) at least: the whole torso leans the same way.
	for( int frame = 17; frame <= 19; ++frame )
		EXPECT_LT( torso[ size_t( frame ) ], -0.02f ) << "frame " << frame << ": trails to the left when it speeds up to the right";
	for( int frame = 25; frame <= 27; ++frame )
		EXPECT_GT( torso[ size_t( frame ) ], 0.02f ) << "frame " << frame << ": trails to the right when it speeds up to the left";
}
} // namespace
