// The debris as a host sees it: the built plugin driven through plugMain. A subject that
// moves fast enough breaks into pieces, on opaque footage too when the subject comes from
// motion; the pieces outlive a change of working size or of
// material; a still subject gives exactly the picture without debris, at full and at half
// scale; and whatever a host sends, every pixel is a valid premultiplied colour on 8-bit
// and half-float framebuffers.
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

const int kWidth = 160;
const int kHeight = 90;
const float kInf = std::numeric_limits< float >::infinity();
const float kNaN = std::numeric_limits< float >::quiet_NaN();

// "Material" option indices.
const float kNone = 0.0f;
const float kSolid = 3.0f;
const float kSparks = 9.0f;
const float kSandDust = 10.0f;

// An opaque disc 40 pixels across on a transparent picture, its centre at x, mid-height;
// x < 0 leaves the picture empty.
std::vector< uint8_t > Disc( float centreX )
{
	std::vector< uint8_t > pixels( size_t( kWidth ) * kHeight * 4, 0 );
	if( centreX < 0.0f )
		return pixels;
	for( int y = 0; y < kHeight; ++y )
	{
		for( int x = 0; x < kWidth; ++x )
		{
			const float dx = float( x ) + 0.5f - centreX;
			const float dy = float( y ) + 0.5f - 0.5f * kHeight;
			if( dx * dx + dy * dy > 20.0f * 20.0f )
				continue;
			uint8_t* p = &pixels[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
			p[ 0 ] = 230;
			p[ 1 ] = static_cast< uint8_t >( 60 + x );
			p[ 2 ] = static_cast< uint8_t >( 40 + 2 * y );
			p[ 3 ] = 255;
		}
	}
	return pixels;
}

class DebrisFrameTest : public support::GLPluginTest
{
protected:
	// An instance with debris of `material` at full amount.
	FFInstanceID DebrisInstance( float material )
	{
		FFInstanceID instance = Instantiate( kWidth, kHeight );
		if( instance )
		{
			EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kMaterial, material ), FF_SUCCESS );
			EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kDebris, 1.0f ), FF_SUCCESS );
		}
		return instance;
	}

	// One frame 1/60 s after the previous one of this test.
	FFResult Frame( FFInstanceID instance, const host::InputTexture& input, host::OutputTarget& output, double seconds )
	{
		EXPECT_EQ( Plugin().SetTime( instance, seconds ), FF_SUCCESS );
		return Plugin().Process( instance, &input, output );
	}
};

// The disc sweeps right at 90 pixels a second (about 1 picture height a second) for a third
// of a second: fast enough to break pieces off its outline. Then the picture is empty, so
// nothing more can be born and whatever still shows is a piece born before; at that frame
// the working size or the material changes, or Mix comes back from 0 (the input passed
// through while the pieces were born: they flew on unseen, and show as the effect fades in).
TEST_F( DebrisFrameTest, PiecesOutliveAChangeOfWorkingSizeOrMaterial )
{
	struct Case
	{
		const char* what;
		FFUInt32 parameter;
		float before;
		float after;
	};
	const Case cases[] = {
		{ "Render_Scale Full to 50%", support::kRenderScale, support::kScaleFull, support::kScaleHalf },
		{ "Material Solid to Sand Dust", support::kMaterial, kSolid, kSandDust },
		{ "Mix 0 to 1", support::kMix, 0.0f, 1.0f },
	};
	host::InputTexture input;
	host::OutputTarget output;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		// The same frames without debris: an empty picture gives an empty output.
		size_t covered[ 2 ] = {};
		for( float material : { kNone, kSolid } )
		{
			FFInstanceID instance = DebrisInstance( material );
			ASSERT_NE( instance, nullptr );
			if( material != kNone )
			{
				ASSERT_EQ( Plugin().SetFloatParameter( instance, c.parameter, c.before ), FF_SUCCESS );
			}
			double seconds = 10.0;
			for( int frame = 0; frame < 20; ++frame )
			{
				input.Upload( Disc( 30.0f + 1.5f * float( frame ) ).data() );
				ASSERT_EQ( Frame( instance, input, output, seconds += 1.0 / 60.0 ), FF_SUCCESS );
			}
			input.Upload( Disc( -1.0f ).data() );
			if( material != kNone )
			{
				ASSERT_EQ( Plugin().SetFloatParameter( instance, c.parameter, c.after ), FF_SUCCESS );
			}
			for( int frame = 0; frame < 4; ++frame )
				ASSERT_EQ( Frame( instance, input, output, seconds += 1.0 / 60.0 ), FF_SUCCESS );
			const std::vector< uint8_t > pixels = output.ReadPixels();
			covered[ material == kNone ? 0 : 1 ] = support::CountCovered( pixels );
			std::string firstInvalid;
			EXPECT_EQ( support::CountInvalidPremultiplied( pixels, kWidth, &firstInvalid ), 0u ) << firstInvalid;
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		EXPECT_EQ( covered[ 0 ], 0u ) << "without debris an empty picture stays empty";
		EXPECT_GT( covered[ 1 ], 20u ) << "the pieces born before the change are gone";
	}
	output.Release();
	input.Release();
}

// A still subject breaks nothing off: the debris frame is the picture as it is without
// debris, byte for byte, at full size and (upscaled from the working size, bilinear, like
// the blit) at half size over the whole viewport.
TEST_F( DebrisFrameTest, AStillSubjectGivesThePictureWithoutDebris )
{
	support::StructuredInput input;
	host::OutputTarget output;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	for( float scale : { support::kScaleFull, support::kScaleHalf } )
	{
		SCOPED_TRACE( "Render_Scale option " + std::to_string( scale ) );
		std::vector< uint8_t > pictures[ 2 ];
		for( float material : { kNone, kSolid } )
		{
			FFInstanceID instance = DebrisInstance( material );
			ASSERT_NE( instance, nullptr );
			ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kRenderScale, scale ), FF_SUCCESS );
			double seconds = 20.0;
			for( int frame = 0; frame < 3; ++frame )
			{
				// White at alpha 0 is no premultiplied colour: a pixel left unwritten shows.
				output.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
				ASSERT_EQ( Frame( instance, input.texture, output, seconds += 1.0 / 60.0 ), FF_SUCCESS );
			}
			pictures[ material == kNone ? 0 : 1 ] = output.ReadPixels();
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		std::string firstInvalid;
		EXPECT_EQ( support::CountInvalidPremultiplied( pictures[ 1 ], kWidth, &firstInvalid ), 0u ) << firstInvalid;
		size_t differing = 0;
		for( size_t i = 0; i < pictures[ 0 ].size(); ++i )
			differing += pictures[ 0 ][ i ] != pictures[ 1 ][ i ] ? 1 : 0;
		EXPECT_EQ( differing, 0u );
	}
	output.Release();
	input.texture.Release();
}

// Opaque footage, as from a camera without a keyer: a still background of grey patches 3
// pixels wide (luma 0.2 to 0.5), and a figure 16 x 40 pixels in its own colours, its left
// edge at `figureLeft` (below 0: no figure), its feet 10 pixels above the bottom.
std::vector< uint8_t > Street( float figureLeft )
{
	auto hash = []( uint32_t x, uint32_t y )
	{
		uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u;
		h ^= h >> 13;
		h *= 0x5bd1e995u;
		h ^= h >> 15;
		return float( h & 0xffffu ) / 65535.0f;
	};
	std::vector< uint8_t > pixels( size_t( kWidth ) * kHeight * 4 );
	for( int y = 0; y < kHeight; ++y )
	{
		for( int x = 0; x < kWidth; ++x )
		{
			uint8_t* p = &pixels[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
			const uint8_t grey = uint8_t( 51.0f + 77.0f * hash( uint32_t( x / 3 ), uint32_t( y / 3 ) ) );
			p[ 0 ] = p[ 1 ] = p[ 2 ] = grey;
			p[ 3 ] = 255;
			if( figureLeft >= 0.0f && x >= figureLeft && x < figureLeft + 16.0f && y >= 10 && y < 50 )
			{
				p[ 0 ] = 235;
				p[ 1 ] = uint8_t( 120 + 2 * y );
				p[ 2 ] = uint8_t( 40 + 4 * ( x % 16 ) );
			}
		}
	}
	return pixels;
}

// The figure crosses the opaque street at 90 pixels a second (one picture height a second)
// with "Solid" debris at full amount, against the same frames without debris. Under the
// default mask source the opaque picture is subject everywhere, its outline is the frame's
// border, and nothing breaks off: the frames are those without debris, byte for byte.
// With "Motion" the walker is the subject and pieces break off it: the first show on its
// outline (every pixel that differs in the first frame with pieces lies within 12 pixels of
// the figure: the subject reaches about 4 pixels past what moved, a piece is up to 8
// across). They then fly on with the walker and pop off its sides, so over the crossing
// they reach the right of the street; but the still street left of where the walk began
// and above the walker's head (more than 12 pixels beyond either) breaks nothing: no pixel
// there ever differs.
TEST_F( DebrisFrameTest, OnOpaqueFootageMotionBreaksPiecesOffTheWalkerOnly )
{
	host::InputTexture input;
	host::OutputTarget output;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	const int kFrames = 24;
	auto figureLeft = []( int frame ) { return 40.0f + 1.5f * float( frame ); };
	for( float source : { 0.0f, 2.0f } )
	{
		SCOPED_TRACE( source > 1.0f ? "Mask_Source Motion" : "Mask_Source Alpha" );
		std::vector< std::vector< uint8_t > > frames[ 2 ];
		for( float material : { kNone, kSolid } )
		{
			FFInstanceID instance = DebrisInstance( material );
			ASSERT_NE( instance, nullptr );
			ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kMaskSource, source ), FF_SUCCESS );
			double seconds = 30.0;
			for( int frame = 0; frame < kFrames; ++frame )
			{
				input.Upload( Street( figureLeft( frame ) ).data() );
				ASSERT_EQ( Frame( instance, input, output, seconds += 1.0 / 60.0 ), FF_SUCCESS );
				frames[ material == kNone ? 0 : 1 ].push_back( output.ReadPixels() );
			}
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		size_t differing = 0;
		size_t onTheStillStreet = 0;
		size_t atBirthFarFromTheFigure = 0;
		bool born = false;
		for( int frame = 0; frame < kFrames; ++frame )
		{
			size_t differingNow = 0;
			size_t farFromTheFigure = 0;
			const float left = figureLeft( frame );
			for( int y = 0; y < kHeight; ++y )
			{
				for( int x = 0; x < kWidth; ++x )
				{
					const size_t i = ( size_t( y ) * kWidth + size_t( x ) ) * 4;
					bool differs = false;
					for( int channel = 0; channel < 4; ++channel )
						differs = differs || frames[ 0 ][ frame ][ i + channel ] != frames[ 1 ][ frame ][ i + channel ];
					if( !differs )
						continue;
					++differingNow;
					farFromTheFigure += ( x < left - 12.0f || x >= left + 28.0f || y >= 62 ) ? 1 : 0;
					onTheStillStreet += ( x < figureLeft( 0 ) - 12.0f || y >= 62 ) ? 1 : 0;
				}
			}
			if( !born && differingNow > 0 )
			{
				born = true;
				atBirthFarFromTheFigure = farFromTheFigure;
			}
			differing += differingNow;
		}
		const double share = double( differing ) / ( double( kWidth ) * kHeight * kFrames );
		if( source < 1.0f )
		{
			EXPECT_EQ( differing, 0u );
			continue;
		}
		// Seen: 3.2 % of the pixels over the 24 frames, the first pieces at frame 3.
		EXPECT_GT( share, 0.005 ) << "hardly a piece broke off the walker";
		EXPECT_TRUE( born );
		EXPECT_EQ( atBirthFarFromTheFigure, 0u );
		EXPECT_EQ( onTheStillStreet, 0u );
	}
	output.Release();
	input.Release();
}

// Hostile values on the debris parameters while pieces are being born, on 8-bit and
// half-float host framebuffers (where a NaN or a colour above its alpha would show).
// "Material" values a control cannot hold fall back to "None" at the host boundary; the
// sets with a real material run the debris with everything else hostile.
TEST_F( DebrisFrameTest, HostileDebrisValuesGiveValidPixelsOnEveryHostFormat )
{
	struct Values
	{
		float debris;
		float collide;
		float ground;
		float material;
		float inertia;
	};
	const Values sets[] = {
		{ 1e30f, kNaN, -kInf, kSolid, kInf },
		{ kInf, 1e30f, kNaN, kSparks + 0.4f, -1e30f },
		{ 1.0f, -kInf, 1e30f, 11.49f /* "Digital" */, kNaN },
		{ kNaN, kInf, -1.0f, 1e9f, 1e30f },
	};
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, &error ) ) << error;
	for( host::OutputFormat format : { host::OutputFormat::kRgba8, host::OutputFormat::kRgba16F } )
	{
		host::OutputTarget output;
		ASSERT_TRUE( output.Create( kWidth, kHeight, format, &error ) ) << error;
		for( const Values& v : sets )
		{
			SCOPED_TRACE( std::string( host::OutputFormatName( format ) ) + ", Debris " +
			              std::to_string( v.debris ) + " Collide " + std::to_string( v.collide ) + " Ground " +
			              std::to_string( v.ground ) + " Material " + std::to_string( v.material ) + " Inertia " +
			              std::to_string( v.inertia ) );
			FFInstanceID instance = Instantiate( kWidth, kHeight );
			ASSERT_NE( instance, nullptr );
			const std::pair< FFUInt32, float > assignments[] = { { support::kDebris, v.debris },
				                                                 { support::kCollide, v.collide },
				                                                 { support::kGround, v.ground },
				                                                 { support::kMaterial, v.material },
				                                                 { support::kInertia, v.inertia } };
			for( const auto& assignment : assignments )
				ASSERT_EQ( Plugin().SetFloatParameter( instance, assignment.first, assignment.second ), FF_SUCCESS );
			double seconds = 30.0;
			for( int frame = 0; frame < 8; ++frame )
			{
				input.Upload( Disc( 30.0f + 2.0f * float( frame ) ).data() );
				output.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
				ASSERT_EQ( Frame( instance, input, output, seconds += 1.0 / 60.0 ), FF_SUCCESS );
				std::string firstInvalid;
				EXPECT_EQ( support::CountInvalidPremultiplied( output.ReadPixelsFloat(), kWidth, &firstInvalid ), 0u )
					<< "frame " << frame << ": " << firstInvalid;
			}
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		output.Release();
	}
	input.Release();
}
} // namespace
