// What a host that does everything wrong sends, through plugMain: parameter sets that once
// made NaN pixels, a viewport of width 0, input records that make no sense and inputs padded
// with a colour that must never reach the picture. Half-float and float host framebuffers
// show what an 8-bit one hides: a NaN stored as 0 there is a NaN here.
#include "host/GLStateSnapshot.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using support::ParameterIndex;

const float kNaN = std::numeric_limits< float >::quiet_NaN();
const float kInf = std::numeric_limits< float >::infinity();

// A wide viewport: the analysis field is 480 wide and as tall as the aspect makes it, and its
// passes are most of a frame's cost here; 192 x 48 gives a 480 x 120 field.
const int kWidth = 192;
const int kHeight = 48;

const host::OutputFormat kFormats[] = { host::OutputFormat::kRgba8, host::OutputFormat::kRgba16F, host::OutputFormat::kRgba32F };

::testing::Environment* const g_demoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

// Every pixel finite and valid premultiplied colour, read as the framebuffer stores it
// (floats from a float target), so a NaN is seen as a NaN.
::testing::AssertionResult ValidPremultiplied( const host::OutputTarget& output )
{
	std::string first;
	const size_t invalid = support::CountInvalidPremultiplied( output.ReadPixelsFloat(), output.Width(), &first );
	if( invalid == 0 )
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << invalid << " invalid pixels on " << host::OutputFormatName( output.Format() ) << ", the first "
	                                     << first;
}

// The share of pixels at least half covered.
double CoveredShare( const host::OutputTarget& output )
{
	const std::vector< float > pixels = output.ReadPixelsFloat();
	size_t covered = 0;
	for( size_t i = 3; i < pixels.size(); i += 4 )
		covered += pixels[ i ] >= 0.5f ? 1 : 0;
	return double( covered ) / double( pixels.size() / 4 );
}

class HostileHostTest : public support::GLPluginTest
{
protected:
	bool Set( FFInstanceID instance, FFUInt32 index, float value )
	{
		return Plugin().SetFloatParameter( instance, index, value ) == FF_SUCCESS;
	}

	// One frame with the input record `record` into `output`, bound with its whole area as
	// the viewport, at host time `seconds`.
	FFResult Frame( FFInstanceID instance, const FFGLTextureStruct& record, host::OutputTarget& output, double seconds )
	{
		EXPECT_EQ( Plugin().SetTime( instance, seconds ), FF_SUCCESS );
		output.Clear( 0.0f, 0.0f, 0.0f, 0.0f );
		host::ApplyHostDefaults( output.Framebuffer(), 0, 0, output.Width(), output.Height() );
		FFGLTextureStruct texture = record;
		FFGLTextureStruct* textures[ 1 ] = { &texture };
		ProcessOpenGLStruct frame = { 1, textures, output.Framebuffer() };
		return Plugin().ProcessOpenGL( instance, frame );
	}
};

// Parameter sets that a host's automation sent and that once left NaN (or colour above
// alpha) in the picture; one instance each draws three frames, one per host framebuffer
// format, so what a frame leaves in a temporal target reaches the next ones too. "50%" goes
// through the reduced-size target and the blit, where one NaN spreads into its neighbours.
TEST_F( HostileHostTest, ParameterSetsThatMadeNaNGiveValidPixelsOnEveryFormat )
{
	struct Case
	{
		const char* what;
		std::vector< std::pair< ParameterIndex, float > > values;
	};
	const Case cases[] = {
		{ "a mixing desk's worth",
			{ { support::kAngle, kNaN },
				{ support::kCell, kNaN },
				{ support::kInertia, kInf },
				{ support::kEdgeSmooth, -1e9f },
				{ support::kLumaKey, -1e30f },
				{ support::kGamma, 3.4e38f } } },
		{ "Inertia at minus infinity, Volume_3D at infinity", { { support::kInertia, -kInf }, { support::kVolume3D, kInf } } },
		{ "Motion at 1e30, Box huge, Mix a denormal",
			{ { support::kMotionMode, 1.65f },
				{ support::kMotion, 1e30f },
				{ support::kBox, 3.4e38f },
				{ support::kVolume3D, 9.97f },
				{ support::kMix, -1e-40f } } },
	};
	support::StructuredInput input;
	host::OutputTarget outputs[ 3 ];
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, 256, 128, &error ) ) << error;
	for( int f = 0; f < 3; ++f )
		ASSERT_TRUE( outputs[ f ].Create( kWidth, kHeight, kFormats[ f ], &error ) ) << error;

	for( float scale : { support::kScaleFull, support::kScaleHalf } )
	{
		for( const Case& c : cases )
		{
			SCOPED_TRACE( std::string( c.what ) + ( scale == support::kScaleHalf ? ", \"50%\"" : ", \"Full\"" ) );
			FFInstanceID instance = Instantiate( kWidth, kHeight );
			ASSERT_NE( instance, nullptr );
			ASSERT_TRUE( Set( instance, support::kRenderScale, scale ) );
			for( const auto& value : c.values )
				ASSERT_TRUE( Set( instance, value.first, value.second ) );
			for( int f = 0; f < 3; ++f )
			{
				ASSERT_EQ( Frame( instance, input.texture.Description(), outputs[ f ], 1.0 + f / 60.0 ), FF_SUCCESS );
				EXPECT_TRUE( ValidPremultiplied( outputs[ f ] ) );
			}
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
	}
	for( host::OutputTarget& output : outputs )
		output.Release();
	input.texture.Release();
}

// Hostile values that must draw exactly the picture of a sane one, each from a new instance
// over two still frames, so the displacement is 0:
// - Inertia beyond its range reads as the range's end (2) in the main pass: at infinity,
//   times a displacement of 0, it made every coordinate NaN and the picture vanished (here,
//   where the driver's clamp turns NaN into 0; other drivers hand the NaN to the host);
// - a viewport of width 0 at code 18 or 23 makes `resolution.x` 0, and the inertia step's
//   disc must not divide by it: that made every pixel NaN while Inertia was above 0. The
//   picture (every block reads an opaque grey) must be what it is with Inertia 0, where the
//   step does not run.
TEST_F( HostileHostTest, HostileSettingsDrawTheSanePicture )
{
	struct Case
	{
		const char* what;
		bool greyInput; // a flat opaque grey, else the structured picture
		host::OutputFormat format;
		int instantiateWidth;
		bool resizeToWidthZero;
		ParameterIndex index;
		float sane;
		float hostile;
		double coveredShare; // at least, so that a vanished picture does not pass as equal
	};
	const Case cases[] = {
		{ "Inertia at infinity as Inertia 2", false, host::OutputFormat::kRgba32F, kWidth, false, support::kInertia, 2.0f, kInf, 0.5 },
		{ "width 0 at code 18: Inertia 1 as Inertia 0", true, host::OutputFormat::kRgba16F, 0, false, support::kInertia, 0.0f, 1.0f, 0.1 },
		{ "width 0 at code 23: Inertia 1 as Inertia 0", true, host::OutputFormat::kRgba16F, kWidth, true, support::kInertia, 0.0f, 1.0f, 0.1 },
	};
	support::StructuredInput structured;
	host::InputTexture grey;
	std::string error;
	ASSERT_TRUE( structured.Create( kWidth, kHeight, 256, 128, &error ) ) << error;
	ASSERT_TRUE( grey.Create( kWidth, kHeight, &error ) ) << error;
	std::vector< uint8_t > picture( size_t( kWidth ) * kHeight * 4, uint8_t( 160 ) );
	for( size_t i = 3; i < picture.size(); i += 4 )
		picture[ i ] = 255;
	grey.Upload( picture.data() );

	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		host::OutputTarget output;
		ASSERT_TRUE( output.Create( kWidth, kHeight, c.format, &error ) ) << error;
		const FFGLTextureStruct record = c.greyInput ? grey.Description() : structured.texture.Description();
		std::vector< float > pictures[ 2 ];
		for( int i = 0; i < 2; ++i )
		{
			FFInstanceID instance = Instantiate( c.instantiateWidth, kHeight );
			ASSERT_NE( instance, nullptr );
			if( c.resizeToWidthZero )
			{
				const FFGLViewportStruct zeroWidth = { 0, 0, 0, kHeight };
				ASSERT_EQ( Plugin().Resize( instance, zeroWidth ), FF_SUCCESS );
			}
			ASSERT_TRUE( Set( instance, c.index, i == 0 ? c.sane : c.hostile ) );
			for( int f = 0; f < 2; ++f )
				ASSERT_EQ( Frame( instance, record, output, 2.0 + f / 60.0 ), FF_SUCCESS );
			EXPECT_TRUE( ValidPremultiplied( output ) );
			pictures[ i ] = output.ReadPixelsFloat();
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		EXPECT_GT( CoveredShare( output ), c.coveredShare ) << "the picture vanished";
		EXPECT_TRUE( pictures[ 0 ] == pictures[ 1 ] ) << "the hostile value draws another picture";
		output.Release();
	}
	grey.Release();
	structured.texture.Release();
}

// Input records that cannot describe the texture they come with: a visible size of 0 or
// beyond the allocation reads as the whole allocation being the picture, and no allocation
// reported as the visible size being the whole texture. The texture here holds its picture
// in its whole allocation, so every reading must give the truthful record's frame, with the
// input stabilisation off and on.
TEST_F( HostileHostTest, AnInputRecordThatMakesNoSenseReadsAsTheWholeAllocation )
{
	support::StructuredInput input;
	host::OutputTarget output;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, host::OutputFormat::kRgba16F, &error ) ) << error;
	const FFGLTextureStruct truthful = input.texture.Description();

	struct Case
	{
		const char* what;
		FFGLTextureStruct record;
	};
	const Case cases[] = {
		{ "Width 0", { 0, kHeight, kWidth, kHeight, truthful.Handle } },
		{ "Width beyond the allocation", { 2 * kWidth + 1, kHeight, kWidth, kHeight, truthful.Handle } },
		{ "both beyond, by 0xFFFFFFFF", { 0xFFFFFFFFu, 0xFFFFFFFFu, kWidth, kHeight, truthful.Handle } },
		{ "no allocation reported", { kWidth, kHeight, 0, 0, truthful.Handle } },
	};
	// Two still frames on the demo clock, from a new instance: the same every time.
	auto draw = [ & ]( const FFGLTextureStruct& record, float edgeSmooth ) {
		FFInstanceID instance = Instantiate( kWidth, kHeight );
		EXPECT_NE( instance, nullptr );
		std::vector< float > pixels;
		if( !instance )
			return pixels;
		EXPECT_TRUE( Set( instance, support::kScope, 1.0f ) );
		EXPECT_TRUE( Set( instance, support::kEdgeSmooth, edgeSmooth ) );
		for( int f = 0; f < 2; ++f )
			EXPECT_EQ( Frame( instance, record, output, 3.0 + f / 60.0 ), FF_SUCCESS );
		pixels = output.ReadPixelsFloat();
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		return pixels;
	};
	for( float edgeSmooth : { 0.0f, 0.8f } )
	{
		SCOPED_TRACE( edgeSmooth > 0.0f ? "stabilised" : "not stabilised" );
		const std::vector< float > expected = draw( truthful, edgeSmooth );
		ASSERT_GT( CoveredShare( output ), 0.5 );
		for( const Case& c : cases )
		{
			SCOPED_TRACE( c.what );
			const std::vector< float > pixels = draw( c.record, edgeSmooth );
			EXPECT_TRUE( ValidPremultiplied( output ) );
			size_t differing = 0;
			for( size_t i = 0; i < pixels.size() && i < expected.size(); ++i )
				differing += pixels[ i ] == expected[ i ] ? 0 : 1;
			EXPECT_EQ( differing, 0u ) << "channels that differ from the truthful record's frame";
		}
	}
	output.Release();
	input.texture.Release();
}

// The host pads its texture beyond the picture with a colour of its own (here magenta on a
// grey picture). With the input stabilisation on, at full size and through a reduced-size
// copy, the padding must never reach a pixel: the output stays grey.
TEST_F( HostileHostTest, HostPaddingNeverReachesThePicture )
{
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, 256, 128, &error ) ) << error;
	std::vector< uint8_t > picture( size_t( kWidth ) * kHeight * 4, uint8_t( 128 ) );
	for( size_t i = 3; i < picture.size(); i += 4 )
		picture[ i ] = 255;
	input.Upload( picture.data() );
	host::OutputTarget output;
	ASSERT_TRUE( output.Create( kWidth, kHeight, host::OutputFormat::kRgba32F, &error ) ) << error;

	for( float scale : { support::kScaleFull, support::kScaleHalf } )
	{
		SCOPED_TRACE( scale == support::kScaleHalf ? "\"50%\"" : "\"Full\"" );
		FFInstanceID instance = Instantiate( kWidth, kHeight );
		ASSERT_NE( instance, nullptr );
		ASSERT_TRUE( Set( instance, support::kRenderScale, scale ) );
		ASSERT_TRUE( Set( instance, support::kScope, 1.0f ) );
		ASSERT_TRUE( Set( instance, support::kEdgeSmooth, 0.8f ) );
		// The blocks' own colours (palette 0), tall and leaning so that pixels along the right
		// and top edges read cells whose centres lie beyond the picture; a cell size that
		// does not divide the picture puts some of them just past its edge.
		ASSERT_TRUE( Set( instance, support::kPalette, 0.0f ) );
		ASSERT_TRUE( Set( instance, support::kHeight, 1.0f ) );
		ASSERT_TRUE( Set( instance, support::kAngle, 225.0f ) );
		ASSERT_TRUE( Set( instance, support::kCell, 7.0f ) );
		for( int f = 0; f < 3; ++f )
			ASSERT_EQ( Frame( instance, input.Description(), output, 4.0 + f / 60.0 ), FF_SUCCESS );
		EXPECT_TRUE( ValidPremultiplied( output ) );
		// Grey stays grey: red and blue rise together above green only where magenta got in.
		// The light band and the relief add the same to every channel.
		const std::vector< float > pixels = output.ReadPixelsFloat();
		float worst = 0.0f;
		size_t where = 0;
		for( size_t i = 0; i + 3 < pixels.size(); i += 4 )
		{
			const float tint = std::min( pixels[ i ], pixels[ i + 2 ] ) - pixels[ i + 1 ];
			if( tint > worst )
			{
				worst = tint;
				where = i / 4;
			}
		}
		EXPECT_LT( worst, 2.0f / 255.0f ) << "padding shows at pixel (" << where % kWidth << ", " << where / kWidth << ")";
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
	}
	output.Release();
	input.Release();
}
} // namespace
