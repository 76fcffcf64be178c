// The frame driver as a host meets it, through plugMain only: frames without input (the
// host's state around whole lives is gl_host_state's), the reduced render scale and its blit,
// a viewport inside a larger framebuffer, a lost context, two instances side by side and
// the clock that moves the light sweep. Pictures are held against the CPU model
// (DravikModel).
#include "host/GLStateSnapshot.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using orvtest::DravikModel;
using orvtest::DravikParams;
using support::MatchesModel;

const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

const int kWidth = 160;
const int kHeight = 90;

// A pixel centre (y + 0.5) / H lies on a cell border k x Cell / 1080 when
// 540 (2y + 1) / (H x Cell) is whole; with Cell 24 that is an odd number over an even one,
// never whole, so at any viewport or working size the comparisons are no coin tosses
// between two cells. Inertia 0 keeps the physics out of the sampling position.
DravikParams Look( float time )
{
	DravikParams params;
	params.cell = 24.0f;
	params.time = time;
	return params;
}

std::string Joined( const std::vector< std::string >& lines )
{
	std::string text;
	for( const std::string& line : lines )
		text += "  " + line + "\n";
	return text;
}

using FrameTest = support::GLPluginTest;

// A frame as a host sends it when its framebuffer and viewport are already set: code 17
// with the framebuffer named and the input attached.
FFResult ProcessBound( const host::PluginLibrary& plugin, FFInstanceID instance, const host::InputTexture& input, GLuint framebuffer )
{
	FFGLTextureStruct texture = input.Description();
	FFGLTextureStruct* textures[ 1 ] = { &texture };
	const ProcessOpenGLStruct frame = { 1, textures, framebuffer };
	return plugin.ProcessOpenGL( instance, frame );
}

bool ConfigureInstance( const host::PluginLibrary& plugin, FFInstanceID instance, const DravikParams& params, float renderScale )
{
	return support::SetEffectParameters( plugin, instance, params ) &&
		plugin.SetFloatParameter( instance, support::kInertia, 0.0f ) == FF_SUCCESS &&
		plugin.SetFloatParameter( instance, support::kRenderScale, renderScale ) == FF_SUCCESS;
}

// The working size at "50%": half the viewport, rounded half away from zero, at least 16.
int HalfWorkingSize( int viewportSize )
{
	return std::max( 16, int( std::lround( float( viewportSize ) * 0.5f ) ) );
}

// At "50%" the input stabilisation (on by default: "Person" scope, Edge_Smooth above 0)
// keeps its copy of the input at the allocated size capped to the working size, so the
// main pass reads the host's picture resampled once: each texel of the copy is the input
// filtered at that texel's centre, stored in RGBA8 (the straight colour times alpha comes
// back to the same byte for every alpha the test picture holds). Only for a host texture
// without spare allocation, where the copy's texture coordinates and the picture's agree.
orvtest::InputImage StabilisedCopy( const orvtest::InputImage& input, int width, int height )
{
	const DravikModel sampler( input, width, height );
	std::vector< uint8_t > texels( size_t( width ) * size_t( height ) * 4 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const orvtest::Rgba texel = sampler.SourcePM( ( float( x ) + 0.5f ) / float( width ), ( float( y ) + 0.5f ) / float( height ) );
			for( int channel = 0; channel < 4; ++channel )
				texels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 + size_t( channel ) ] =
					uint8_t( std::lround( texel[ size_t( channel ) ] * 255.0f ) );
		}
	}
	return orvtest::InputImage::FromVisible( width, height, texels, width, height );
}

// The blit's picture: `working` stored in the RGBA8 reduced-size target and sampled with
// GL_LINEAR at the pixel centres of a width x height viewport, filtered as llvmpipe filters
// RGBA8 (the model's own input filter, applied to the working picture).
orvtest::ModelImage UpscaleAsBlit( const orvtest::ModelImage& working, int width, int height )
{
	const orvtest::InputImage stored =
		orvtest::InputImage::FromVisible( working.width, working.height, working.ToRgba8(), working.width, working.height );
	const DravikModel sampler( stored, working.width, working.height );
	orvtest::ModelImage image;
	image.width = width;
	image.height = height;
	image.rgba.resize( size_t( width ) * size_t( height ) * 4 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const orvtest::Rgba texel = sampler.SourcePM( ( float( x ) + 0.5f ) / float( width ), ( float( y ) + 0.5f ) / float( height ) );
			std::copy( texel.begin(), texel.end(), &image.rgba[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ] );
		}
	}
	return image;
}

// The picture a correct plugin draws into a width x height viewport: straight from the
// model at full scale (where the stabilised copy, at the allocated size, is the input
// texel for texel); at "50%" the model at the working size, on the stabilised copy when
// the stabilisation runs, stored in RGBA8 and scaled up by the blit.
orvtest::ModelImage Expected( const orvtest::InputImage& input, const DravikParams& params, float renderScale, int width, int height,
	bool stabilised = true )
{
	if( renderScale != support::kScaleHalf )
		return DravikModel( input, width, height ).Render( params );
	const int workingWidth = HalfWorkingSize( width );
	const int workingHeight = HalfWorkingSize( height );
	const orvtest::InputImage copy =
		StabilisedCopy( input, std::min( input.allocatedWidth, workingWidth ), std::min( input.allocatedHeight, workingHeight ) );
	const DravikModel working( stabilised ? copy : input, workingWidth, workingHeight );
	return UpscaleAsBlit( working.Render( params ), width, height );
}

// The blit filters the stored working picture in 8-bit fixed point, so a byte on which the
// model's rounding and the GPU's differ (see kColourTolerance) stays one step off after
// it; a working pixel that sits on a border (see kBorderPixelsAllowed) spreads to the
// four output pixels that sample it.
const float kBlitColourTolerance = 1.5f / 255.0f;
const int kBlitBorderPixelsAllowed = 4 * support::kBorderPixelsAllowed;

::testing::AssertionResult MatchesExpected( const std::vector< uint8_t >& readback, const orvtest::InputImage& input,
	const DravikParams& params, float renderScale, int width, int height, const std::string& name, bool stabilised = true )
{
	const bool half = renderScale == support::kScaleHalf;
	return MatchesModel( readback, width, height, Expected( input, params, renderScale, width, height, stabilised ),
		half ? kBlitColourTolerance : support::kColourTolerance, half ? kBlitBorderPixelsAllowed : support::kBorderPixelsAllowed,
		name );
}

// ---------------------------------------------------------------------------------------
// Frames without input.

// The first frame of an instance, and a later one: the frame fails, the host's framebuffer
// and GL state stay as they were, and the instance goes on drawing when input comes again.
TEST_F( FrameTest, AFrameWithoutInputFailsDrawsNothingAndTheInstanceGoesOn )
{
	host::OutputTarget output;
	support::StructuredInput input;
	std::string error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;
	FFInstanceID instance = Instantiate( kWidth, kHeight );
	ASSERT_NE( instance, nullptr );

	FFGLTextureStruct* noRecord[ 1 ] = { nullptr };
	FFGLTextureStruct texture = input.texture.Description();
	FFGLTextureStruct* textures[ 1 ] = { &texture };
	struct NoInput
	{
		const char* what;
		ProcessOpenGLStruct frame;
	};
	const NoInput cases[] = {
		{ "count 0, no list", { 0, nullptr, output.Framebuffer() } },
		{ "count 0 with a valid list", { 0, textures, output.Framebuffer() } },
		{ "count 1, no list", { 1, nullptr, output.Framebuffer() } },
		{ "count 1, a null record", { 1, noRecord, output.Framebuffer() } },
	};
	// Before any frame has run (nothing created yet) and after one (everything created).
	for( bool afterAFrame : { false, true } )
	{
		if( afterAFrame )
		{
			ASSERT_EQ( Plugin().SetTime( instance, 1.0 ), FF_SUCCESS );
			ASSERT_EQ( Plugin().Process( instance, &input.texture, output ), FF_SUCCESS );
		}
		for( const NoInput& c : cases )
		{
			SCOPED_TRACE( std::string( c.what ) + ( afterAFrame ? ", after a frame" : ", first frame" ) );
			output.Clear( 0.25f, 0.5f, 0.75f, 1.0f );
			const std::vector< uint8_t > before = output.ReadPixels();
			host::ApplyHostDefaults( output.Framebuffer(), 0, 0, kWidth, kHeight );
			const host::GLStateSnapshot hostState = host::GLStateSnapshot::Capture();
			EXPECT_EQ( Plugin().ProcessOpenGL( instance, c.frame ), FF_FAIL );
			const std::vector< std::string > differences = host::Differences( hostState, host::GLStateSnapshot::Capture() );
			EXPECT_TRUE( differences.empty() ) << "after the failed frame:\n" << Joined( differences );
			EXPECT_TRUE( output.ReadPixels() == before ) << "the host's framebuffer was drawn into";
		}
	}

	// Then the output shrinks (code 23) and frames come with input again.
	host::OutputTarget smaller;
	support::StructuredInput smallerInput;
	ASSERT_TRUE( smaller.Create( 96, 64, &error ) ) << error;
	ASSERT_TRUE( smallerInput.Create( 96, 64, 96, 64, &error ) ) << error;
	EXPECT_EQ( Plugin().Resize( instance, smaller.Viewport() ), FF_SUCCESS );
	// White at alpha 0 is no premultiplied colour: a pixel left unwritten shows as invalid.
	smaller.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
	EXPECT_EQ( Plugin().SetTime( instance, 1.5 ), FF_SUCCESS );
	EXPECT_EQ( Plugin().Process( instance, &smallerInput.texture, smaller ), FF_SUCCESS );
	std::string firstInvalid;
	EXPECT_EQ( support::CountInvalidPremultiplied( smaller.ReadPixels(), smaller.Width(), &firstInvalid ), 0u ) << firstInvalid;
	smaller.Release();
	smallerInput.texture.Release();
	output.Release();
	input.texture.Release();
}

// ---------------------------------------------------------------------------------------
// Render scale and viewport.

TEST_F( FrameTest, HalfScaleFillsTheViewportWithTheUpscaledPicture )
{
	struct HalfScaleCase
	{
		const char* what;
		int width;
		int height;
		int allocatedWidth;
		int allocatedHeight;
		bool stabilised; // Edge_Smooth at its default, else 0: the main pass reads the host's texture
	};
	// The working size's aspect differs from the viewport's where the halves round or hit
	// the minimum of 16: only a main pass whose `resolution` is the working size draws the
	// right picture there. With spare allocation the stabilised copy spans the whole
	// allocation at the working size, which the model cannot follow: that case reads the
	// host's texture directly.
	const HalfScaleCase cases[] = {
		{ "160x90, working 80x45, through the stabilised copy", 160, 90, 160, 90, true },
		{ "160x90 from a 256x128 allocation", 160, 90, 256, 128, false },
		{ "161x91, working 81x46", 161, 91, 161, 91, true },
		{ "20x10, working 16x16 (the minimum)", 20, 10, 20, 10, true },
	};
	for( const HalfScaleCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		host::OutputTarget output;
		support::StructuredInput input;
		std::string error;
		ASSERT_TRUE( output.Create( c.width, c.height, &error ) ) << error;
		ASSERT_TRUE( input.Create( c.width, c.height, c.allocatedWidth, c.allocatedHeight, &error ) ) << error;
		FFInstanceID instance = Instantiate( c.width, c.height );
		ASSERT_NE( instance, nullptr );
		const DravikParams params = Look( 4.0f );
		ASSERT_TRUE( ConfigureInstance( Plugin(), instance, params, support::kScaleHalf ) );
		const float edgeSmooth = c.stabilised ? 0.8f : 0.0f;
		ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kEdgeSmooth, edgeSmooth ), FF_SUCCESS );

		// White at alpha 0 is no premultiplied colour: a pixel left unwritten shows as invalid.
		output.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
		ASSERT_TRUE( support::RunStillFrames( Plugin(), instance, input.texture, output, params.time, 1 ) );
		const std::vector< uint8_t > pixels = output.ReadPixels();
		std::string firstUnwritten;
		EXPECT_EQ( support::CountInvalidPremultiplied( pixels, c.width, &firstUnwritten ), 0u ) << firstUnwritten;
		EXPECT_TRUE( MatchesExpected( pixels, input.image, params, support::kScaleHalf, c.width, c.height, c.what, c.stabilised ) );
		// Not the full-size picture: the reduced target was really used.
		const orvtest::ReadbackComparison full = orvtest::CompareWithReadback(
			Expected( input.image, params, support::kScaleFull, c.width, c.height ), pixels.data(), c.width, c.height, kBlitColourTolerance );
		EXPECT_GT( full.beyondTolerance, c.width * c.height / 10 ) << "the picture looks drawn at full size";
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		output.Release();
		input.texture.Release();
	}
}

TEST_F( FrameTest, AViewportInsideALargerFramebufferIsTheOnlyAreaWritten )
{
	const int kFramebufferWidth = 320;
	const int kFramebufferHeight = 180;
	const int kX = 40;
	const int kY = 30;
	host::OutputTarget output;
	support::StructuredInput input;
	std::string error;
	ASSERT_TRUE( output.Create( kFramebufferWidth, kFramebufferHeight, &error ) ) << error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;

	for( float renderScale : { support::kScaleFull, support::kScaleHalf } )
	{
		const std::string what = renderScale == support::kScaleHalf ? "offset viewport at 50%" : "offset viewport at Full";
		SCOPED_TRACE( what );
		FFInstanceID instance = Instantiate( kWidth, kHeight );
		ASSERT_NE( instance, nullptr );
		const DravikParams params = Look( 7.0f );
		ASSERT_TRUE( ConfigureInstance( Plugin(), instance, params, renderScale ) );

		output.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
		glViewport( kX, kY, kWidth, kHeight );
		ASSERT_EQ( Plugin().SetTime( instance, params.time ), FF_SUCCESS );
		ASSERT_EQ( ProcessBound( Plugin(), instance, input.texture, output.Framebuffer() ), FF_SUCCESS );
		GLint viewport[ 4 ] = {};
		glGetIntegerv( GL_VIEWPORT, viewport );
		EXPECT_EQ( std::vector< GLint >( viewport, viewport + 4 ), ( std::vector< GLint >{ kX, kY, kWidth, kHeight } ) );

		const std::vector< uint8_t > pixels = output.ReadPixels();
		int writtenOutside = 0;
		for( int y = 0; y < kFramebufferHeight; ++y )
		{
			for( int x = 0; x < kFramebufferWidth; ++x )
			{
				if( x >= kX && x < kX + kWidth && y >= kY && y < kY + kHeight )
					continue;
				const uint8_t* p = &pixels[ ( size_t( y ) * kFramebufferWidth + size_t( x ) ) * 4 ];
				writtenOutside += ( p[ 0 ] != 255 || p[ 1 ] != 255 || p[ 2 ] != 255 || p[ 3 ] != 0 ) ? 1 : 0;
			}
		}
		EXPECT_EQ( writtenOutside, 0 ) << "pixels written outside the host's viewport";
		const std::vector< uint8_t > inside = support::CropPixels( pixels, kFramebufferWidth, kX, kY, kWidth, kHeight );
		EXPECT_TRUE( MatchesExpected( inside, input.image, params, renderScale, kWidth, kHeight, what ) );
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
	}
	output.Release();
	input.texture.Release();
}

// ---------------------------------------------------------------------------------------
// Instances side by side.

// Two instances of one context at the same working size share one reduced-size target:
// each draws its own picture through it, and when the first goes the second keeps it.
TEST_F( FrameTest, TwoInstancesDrawIndependentlyAndOutliveEachOther )
{
	host::OutputTarget output;
	support::StructuredInput input;
	std::string error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;

	DravikParams red = Look( 4.0f );
	red.palette = 1.0f;
	DravikParams cyan = Look( 4.0f );
	cyan.palette = 2.0f;
	cyan.height = 0.0f;
	FFInstanceID first = Instantiate( kWidth, kHeight );
	FFInstanceID second = Instantiate( kWidth, kHeight );
	ASSERT_NE( first, nullptr );
	ASSERT_NE( second, nullptr );
	ASSERT_TRUE( ConfigureInstance( Plugin(), first, red, support::kScaleHalf ) );
	ASSERT_TRUE( ConfigureInstance( Plugin(), second, cyan, support::kScaleHalf ) );

	auto frame = [ & ]( FFInstanceID instance, const DravikParams& params ) {
		output.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
		EXPECT_TRUE( support::RunStillFrames( Plugin(), instance, input.texture, output, params.time, 1 ) );
		return output.ReadPixels();
	};
	const std::vector< uint8_t > firstPicture = frame( first, red );
	EXPECT_TRUE( MatchesExpected( firstPicture, input.image, red, support::kScaleHalf, kWidth, kHeight, "first instance" ) );
	EXPECT_TRUE( MatchesExpected( frame( second, cyan ), input.image, cyan, support::kScaleHalf, kWidth, kHeight, "second instance" ) );
	EXPECT_TRUE( frame( first, red ) == firstPicture ) << "the second instance's frame changed the first one's picture";

	EXPECT_EQ( Deinstantiate( first ), FF_SUCCESS );
	EXPECT_TRUE( MatchesExpected( frame( second, cyan ), input.image, cyan, support::kScaleHalf, kWidth, kHeight,
		"second instance after the first is gone" ) );
	output.Release();
	input.texture.Release();
}

// ---------------------------------------------------------------------------------------
// The clock.

// The light band is the picture's only clock hand (this effect reads no beat clock): under
// the demo clock its position follows the host time exactly. Each read-back must match
// the model at its own time and not at half a sweep (5 s) later.
TEST_F( FrameTest, TheLightSweepFollowsTheHostClock )
{
	host::OutputTarget output;
	support::StructuredInput input;
	std::string error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;
	FFInstanceID instance = Instantiate( kWidth, kHeight );
	ASSERT_NE( instance, nullptr );
	ASSERT_TRUE( ConfigureInstance( Plugin(), instance, Look( 0.0f ), support::kScaleFull ) );
	const DravikModel model( input.image, kWidth, kHeight );

	struct ClockCase
	{
		const char* what;
		double hostTime;
		float time; // what the program must receive
	};
	// 4095.9 then 4096.1: the demo clock wraps at 4096 s, to about 0.1.
	const ClockCase cases[] = {
		{ "1 s", 1.0, 1.0f },
		{ "3 s", 3.0, 3.0f },
		{ "5.5 s", 5.5, 5.5f },
		{ "8.25 s", 8.25, 8.25f },
		{ "1234.5 s", 1234.5, 1234.5f },
		{ "4095.9 s", 4095.9, 4095.9f },
		{ "4096.1 s, wrapped", 4096.1, 0.1f },
		// A clock that is not a number holds the time where it was.
		{ "NaN, held", std::numeric_limits< double >::quiet_NaN(), 0.1f },
		{ "infinite, held", std::numeric_limits< double >::infinity(), 0.1f },
	};
	for( const ClockCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		EXPECT_EQ( Plugin().SetTime( instance, c.hostTime ), FF_SUCCESS );
		EXPECT_EQ( Plugin().Process( instance, &input.texture, output ), FF_SUCCESS );
		const std::vector< uint8_t > pixels = output.ReadPixels();
		DravikParams params = Look( c.time );
		EXPECT_TRUE( MatchesModel( pixels, kWidth, kHeight, model.Render( params ), support::kColourTolerance,
			support::kBorderPixelsAllowed, std::string( "clock at " ) + c.what ) );
		params.time = c.time + 5.0f;
		const orvtest::ReadbackComparison halfASweepLater =
			orvtest::CompareWithReadback( model.Render( params ), pixels.data(), kWidth, kHeight, support::kColourTolerance );
		EXPECT_GT( halfASweepLater.beyondTolerance, kWidth * kHeight / 20 ) << "the picture does not tell this time from 5 s later";
	}
}

// ---------------------------------------------------------------------------------------
// A lost context.

// A host that loses its context (a device reset, a moved window) ends its instances with
// code 19 while the old context is still current, destroys it and instantiates again in
// a new one, which may well get the old one's handle. The new instance must draw the same
// picture, and in each context code 19 must leave no object of ours behind. This suite
// owns its contexts, so it does not use the shared-context fixture.
class ContextLossTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { support::SuitePlugin::Load(); }
	static void TearDownTestSuite() { support::SuitePlugin::Unload(); }
	static const host::PluginLibrary& Plugin() { return support::SuitePlugin::Get(); }
};

TEST_F( ContextLossTest, ANewContextDrawsTheSamePictureAndCode19LeavesNothing )
{
	ASSERT_TRUE( Plugin().IsLoaded() ) << support::SuitePlugin::Problem();
	const DravikParams params = Look( 4.0f );
	std::vector< uint8_t > pictures[ 2 ];
	for( int round = 0; round < 2; ++round )
	{
		SCOPED_TRACE( round == 0 ? "first context" : "second context" );
		host::HeadlessGLContext context;
		std::string error;
		ASSERT_TRUE( context.Create( &error ) ) << error;
		{
			host::OutputTarget output;
			support::StructuredInput input;
			ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
			ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth, kHeight, &error ) ) << error;
			while( glGetError() != GL_NO_ERROR )
			{
			}
			const support::GLObjectCensus start = support::GLObjectCensus::Take();

			output.Bind();
			FFInstanceID instance = Plugin().InstantiateGL( output.Viewport() );
			ASSERT_NE( instance, nullptr );
			EXPECT_TRUE( ConfigureInstance( Plugin(), instance, params, support::kScaleHalf ) );
			EXPECT_TRUE( support::RunStillFrames( Plugin(), instance, input.texture, output, params.time, 1 ) );
			pictures[ round ] = output.ReadPixels();
			EXPECT_TRUE( MatchesExpected( pictures[ round ], input.image, params, support::kScaleHalf, kWidth, kHeight,
				round == 0 ? "first context" : "second context" ) );
			EXPECT_EQ( Plugin().DeinstantiateGL( instance ), FF_SUCCESS );
			EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
			const support::GLObjectCensus end = support::GLObjectCensus::Take();
			EXPECT_EQ( end, start ) << "after code 19: " << end.Describe() << "\nbefore code 18: " << start.Describe();
		}
		context.Destroy();
	}
	EXPECT_TRUE( pictures[ 1 ] == pictures[ 0 ] ) << "the new context's picture differs from the old one's";
}
} // namespace
