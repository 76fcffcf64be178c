// The effect's picture as a host receives it: the built plugin loaded at run time, driven
// through plugMain on a still input, its read-back held against the CPU model of the block
// relief (DravikModel) for a table of parameter sets; and valid premultiplied output for
// any value a host control can send.
#include "host/DemoInput.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using orvtest::DravikModel;
using orvtest::DravikParams;
using support::MatchesModel;

const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

const float kInf = std::numeric_limits< float >::infinity();
const float kNaN = std::numeric_limits< float >::quiet_NaN();

using PictureTest = support::GLPluginTest;

// One parameter set and the frames that lead to its picture.
struct PictureCase
{
	const char* what;
	DravikParams params;  // `time` is the host time of the compared (last) frame
	float inertia = 0.0f; // 0 leaves the sampling position alone whatever the physics holds
	int frames = 1;
	int width = 160;
	int height = 90;
	int allocatedWidth = 0; // 0: the allocation is the picture's size
	int allocatedHeight = 0;
};

// Sweep positions: at 4 s the band's centre runs through the middle of the picture, at
// 9.99 s it lies off the picture (the blocks' own colours show), at 7 s it grazes the
// lower right corner.
DravikParams At( float time )
{
	DravikParams params;
	params.time = time;
	return params;
}

std::vector< PictureCase > PictureCases()
{
	std::vector< PictureCase > cases;
	auto add = [ &cases ]( const char* what, DravikParams params ) {
		PictureCase c;
		c.what = what;
		c.params = params;
		cases.push_back( c );
		return &cases.back();
	};
	add( "defaults, the band across the middle", At( 4.0f ) );
	add( "defaults, the band off the picture", At( 9.99f ) );
	{
		DravikParams p = At( 4.0f );
		p.height = 0.0f;
		add( "Height 0: flat centre-bright squares", p );
	}
	for( float angle : { 0.0f, 180.0f } )
	{
		DravikParams p = At( 7.0f );
		p.angle = angle;
		add( angle == 0.0f ? "Angle 0: one row per pixel, first hit wins" : "Angle 180: one row per pixel, first hit wins", p );
	}
	{
		DravikParams p = At( 9.99f );
		p.angle = 90.0f;
		p.height = 1.0f;
		add( "Angle 90 at full Height: tall columns, lower rows in front", p );
	}
	const char* palettes[] = { "Palette Source", "Palette Red", "Palette Cyan", "Palette White" };
	for( int palette = 0; palette < 4; ++palette )
	{
		DravikParams p = At( 9.99f );
		p.palette = float( palette );
		add( palettes[ palette ], p );
	}
	{
		DravikParams p = At( 9.99f );
		p.palette = 2.4f;
		add( "Palette 2.4 rounds to Cyan", p );
	}
	for( float gamma : { 0.3f, 3.0f } )
	{
		DravikParams p = At( 4.0f );
		p.gamma = gamma;
		add( gamma < 1.0f ? "Gamma 0.3: dark cells stand tall" : "Gamma 3: only bright cells stand", p );
	}
	{
		DravikParams p = At( 7.0f );
		p.box = 1.0f;
		add( "Box 1: the frame line over blocks and gaps", p );
	}
	{
		DravikParams p = At( 4.0f );
		p.mix = 0.0f;
		add( "Mix 0: the input as it is, neither waved nor lit", p );
	}
	{
		DravikParams p = At( 4.0f );
		p.mix = 0.5f;
		p.box = 0.5f;
		add( "Mix 0.5 with Box 0.5", p );
	}
	// Cell pitch against the pixel grid: a pixel centre (y + 0.5) / H lies on a cell border
	// k x Cell / 1080 when 540 (2y + 1) / (H x Cell) is whole. At 90 high Cell 3 and 30 do
	// that along whole rows and columns (every such pixel a coin toss between two cells);
	// at 96 high an integer Cell never does.
	for( float cell : { 3.0f, 30.0f } )
	{
		DravikParams p = At( 4.0f );
		p.cell = cell;
		PictureCase* c = add( cell < 10.0f ? "Cell 3 at 160x96" : "Cell 30 at 160x96", p );
		c->height = 96;
	}
	{
		DravikParams p = At( 4.0f );
		p.cell = 20.0f;
		PictureCase* c = add( "160x90 visible in a 256x128 allocation, garbage outside", p );
		c->allocatedWidth = 256;
		c->allocatedHeight = 128;
	}
	{
		// The default Inertia after still frames: a still picture gives the physics nothing
		// to follow, so the displacement is zero and the picture is the pure look.
		DravikParams p = At( 4.0f );
		p.cell = 20.0f;
		PictureCase* c = add( "default Inertia 1 after five still frames", p );
		c->inertia = 1.0f;
		c->frames = 5;
	}
	return cases;
}

TEST_F( PictureTest, OutputMatchesTheModel )
{
	// Holds the compiled programs between the short-lived instances of the cases.
	FFInstanceID keeper = Instantiate( 160, 90 );
	ASSERT_NE( keeper, nullptr );

	std::map< std::pair< int, int >, std::unique_ptr< host::OutputTarget > > outputs;
	std::map< std::vector< int >, std::unique_ptr< support::StructuredInput > > inputs;
	for( const PictureCase& c : PictureCases() )
	{
		SCOPED_TRACE( c.what );
		std::string error;
		std::unique_ptr< host::OutputTarget >& output = outputs[ { c.width, c.height } ];
		if( !output )
		{
			output.reset( new host::OutputTarget );
			ASSERT_TRUE( output->Create( c.width, c.height, &error ) ) << error;
		}
		const int allocatedWidth = c.allocatedWidth ? c.allocatedWidth : c.width;
		const int allocatedHeight = c.allocatedHeight ? c.allocatedHeight : c.height;
		std::unique_ptr< support::StructuredInput >& input = inputs[ { c.width, c.height, allocatedWidth, allocatedHeight } ];
		if( !input )
		{
			input.reset( new support::StructuredInput );
			ASSERT_TRUE( input->Create( c.width, c.height, allocatedWidth, allocatedHeight, &error ) ) << error;
		}

		FFInstanceID instance = Instantiate( c.width, c.height );
		ASSERT_NE( instance, nullptr );
		ASSERT_TRUE( support::SetEffectParameters( Plugin(), instance, c.params ) );
		ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kInertia, c.inertia ), FF_SUCCESS );
		output->Clear( 0.0f, 0.0f, 0.0f, 0.0f );
		ASSERT_TRUE( support::RunStillFrames( Plugin(), instance, input->texture, *output, c.params.time, c.frames ) );

		DravikParams modelled = c.params;
		modelled.time = support::DemoClockTime( c.params.time );
		const DravikModel model( input->image, c.width, c.height );
		EXPECT_TRUE( MatchesModel( output->ReadPixels(), c.width, c.height, model.Render( modelled ), support::kColourTolerance,
			support::kBorderPixelsAllowed, c.what ) );
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
	}
	for( auto& output : outputs )
		output.second->Release();
	for( auto& input : inputs )
		input.second->texture.Release();
}

// Mix 0 is the host's picture, byte for byte: no wave, no light band, no lag, no stabilised
// outline, no render scale and no debris. The demo's dancer on its translucent stage (a
// keyed picture) and over the opaque wall, moving, the frames at 5 a second from 3.4 s,
// compared where the band crosses the middle (4.0 s), just after the arm's throw has broken
// pieces off (5.2 s), where the band grazes a corner (7.0 s) and where it is off the picture
// and the dancer jumps (7.2 s). A moving dancer gives the body physics a displacement to lag
// the effect by, and the default Edge_Smooth a stabilised copy whose alpha trails a moving
// edge by a few frames. On a float framebuffer the output is checked valid as stored and
// read back in bytes like the rest. A picture in a larger allocation (the host's loud padding
// beside it) must come back without any of the padding.
TEST_F( PictureTest, MixZeroGivesTheInputBackAtAnyTime )
{
	const float kHalfScale = support::kScaleHalf;
	const float kSolid = 3.0f;
	const float kMotionSource = 2.0f;
	struct Case
	{
		const char* what;
		host::DemoScene scene;
		std::vector< std::pair< FFUInt32, float > > params;
		host::OutputFormat format;
		bool padded = false;
	};
	const host::OutputFormat k8 = host::OutputFormat::kRgba8;
	const Case cases[] = {
		{ "opaque wall, defaults", host::DemoScene::kWall, {}, k8 },
		{ "keyed stage, defaults", host::DemoScene::kStage, {}, k8 },
		{ "keyed stage, Edge_Smooth 0", host::DemoScene::kStage, { { support::kEdgeSmooth, 0.0f } }, k8 },
		{ "keyed stage, Render_Scale 50%", host::DemoScene::kStage, { { support::kRenderScale, kHalfScale } }, k8 },
		{ "keyed stage, debris Solid", host::DemoScene::kStage, { { support::kMaterial, kSolid }, { support::kDebris, 1.0f } }, k8 },
		{ "opaque wall, Mask_Source Motion, debris Solid, Render_Scale 50%", host::DemoScene::kWall,
		  { { support::kMaskSource, kMotionSource }, { support::kMaterial, kSolid }, { support::kDebris, 1.0f }, { support::kRenderScale, kHalfScale } },
		  k8 },
		{ "keyed stage, debris Solid, on a float framebuffer", host::DemoScene::kStage,
		  { { support::kMaterial, kSolid }, { support::kDebris, 1.0f } }, host::OutputFormat::kRgba32F },
		{ "opaque wall in a larger allocation, on a half-float framebuffer", host::DemoScene::kWall, {}, host::OutputFormat::kRgba16F, true },
	};
	const int width = 160;
	const int height = 90;
	std::string error;
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		host::InputTexture input;
		ASSERT_TRUE( input.Create( width, height, c.padded ? 256 : width, c.padded ? 128 : height, &error ) ) << error;
		host::OutputTarget output;
		ASSERT_TRUE( output.Create( width, height, c.format, &error ) ) << error;
		FFInstanceID instance = Instantiate( width, height );
		ASSERT_NE( instance, nullptr );
		ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kMix, 0.0f ), FF_SUCCESS );
		for( const auto& param : c.params )
			ASSERT_EQ( Plugin().SetFloatParameter( instance, param.first, param.second ), FF_SUCCESS );
		std::vector< uint8_t > picture;
		for( int frame = 0; frame <= 19; ++frame )
		{
			const double seconds = 3.4 + frame / 5.0;
			host::RenderDemoAt( seconds, width, height, picture, host::DemoMotion::kThrow, 1.0f, c.scene );
			input.Upload( picture.data() );
			ASSERT_EQ( Plugin().SetTime( instance, seconds ), FF_SUCCESS );
			output.Clear( 1.0f, 0.0f, 1.0f, 1.0f );
			ASSERT_EQ( Plugin().Process( instance, &input, output ), FF_SUCCESS );
			if( frame != 3 && frame != 9 && frame != 18 && frame != 19 )
				continue;
			const std::vector< uint8_t > pixels = output.ReadPixels();
			size_t differing = 0;
			for( size_t i = 0; i < pixels.size(); ++i )
				differing += pixels[ i ] != picture[ i ] ? 1 : 0;
			EXPECT_EQ( differing, 0u ) << "at " << seconds << " s";
			if( c.format != k8 )
			{
				std::string first;
				EXPECT_EQ( support::CountInvalidPremultiplied( output.ReadPixelsFloat(), width, &first ), 0u ) << first;
			}
		}
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		output.Release();
		input.Release();
	}
}

// At Mix 0 a float input that is not a valid premultiplied colour (colour above alpha,
// values past 1, NaN, infinities) comes back as the read every pass makes of it: non-finite
// channels 0, alpha clamped to 0..1, colour to 0..alpha; exactly that on a float
// framebuffer, valid on a half-float one.
TEST_F( PictureTest, MixZeroMakesAnInvalidInputValid )
{
	const int width = 96;
	const int height = 60;
	std::vector< uint8_t > picture;
	host::RenderDemoAt( 4.0, width, height, picture, host::DemoMotion::kThrow, 1.0f, host::DemoScene::kStage );
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( input.Create( width, height, width, height, host::OutputFormat::kRgba32F, &error ) ) << error;
	const host::InputContent contents[] = { host::InputContent::kColourAboveAlpha, host::InputContent::kAboveOne, host::InputContent::kNaN,
		                                    host::InputContent::kPlusInfinity, host::InputContent::kMinusInfinity };
	for( host::OutputFormat format : { host::OutputFormat::kRgba32F, host::OutputFormat::kRgba16F } )
	{
		host::OutputTarget output;
		ASSERT_TRUE( output.Create( width, height, format, &error ) ) << error;
		for( host::InputContent content : contents )
		{
			SCOPED_TRACE( std::string( host::InputContentName( content ) ) + " on " + host::OutputFormatName( format ) );
			std::vector< float > pixels;
			host::HostilePixels( picture, width, content, pixels );
			input.UploadFloat( pixels.data() );
			FFInstanceID instance = Instantiate( width, height );
			ASSERT_NE( instance, nullptr );
			ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kMix, 0.0f ), FF_SUCCESS );
			for( int frame = 0; frame < 2; ++frame )
			{
				ASSERT_EQ( Plugin().SetTime( instance, 4.0 + frame / 10.0 ), FF_SUCCESS );
				output.Clear( 1.0f, 0.0f, 1.0f, 1.0f );
				ASSERT_EQ( Plugin().Process( instance, &input, output ), FF_SUCCESS );
			}
			const std::vector< float > shown = output.ReadPixelsFloat();
			std::string first;
			EXPECT_EQ( support::CountInvalidPremultiplied( shown, width, &first ), 0u ) << first;
			if( format == host::OutputFormat::kRgba32F )
			{
				size_t differing = 0;
				for( size_t i = 0; i < pixels.size(); i += 4 )
				{
					float c[ 4 ];
					for( int k = 0; k < 4; ++k )
						c[ k ] = std::isfinite( pixels[ i + k ] ) ? pixels[ i + k ] : 0.0f;
					const float a = std::min( 1.0f, std::max( 0.0f, c[ 3 ] ) );
					for( int k = 0; k < 3; ++k )
						differing += shown[ i + k ] != std::min( a, std::max( 0.0f, c[ k ] ) ) ? 1 : 0;
					differing += shown[ i + 3 ] != a ? 1 : 0;
				}
				EXPECT_EQ( differing, 0u );
			}
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		output.Release();
	}
	input.Release();
}

// Host controls send anything, and every pixel of every frame must still be a valid
// premultiplied colour, and written: each frame draws over a colour that is not
// premultiplied. The frames take turns on an 8-bit, a half-float and a float host
// framebuffer, read back as stored: a NaN that 8 bits turn into 0 stays a NaN in the other
// two. Two schedules over one table of values:
//  - a fresh instance per value, every parameter at it: the first frame creates every
//    target under that value, the second runs the temporal passes on what the first left;
//  - one instance through every mix: frame k sets parameter i to value (i + k) mod n, so
//    over n frames every parameter meets every value, each time among other hostile
//    values, and a NaN that a frame leaves in a temporal target meets the later frames
//    too. A last frame at the defaults must be valid as well.
TEST_F( PictureTest, HostileValuesGiveValidPremultipliedPixels )
{
	const int kWidth = 160;
	const int kHeight = 90;
	// -1 and -2.5 are negative option indices; 1, 2.5 and 3 pick real options ("Red",
	// "Cyan" and "White"; "Full", "75%" and "50%" scale; debris on with "Auto" and other
	// materials).
	const std::vector< float > values = { kNaN, kInf, -kInf, 1e30f, -1e30f, -1.0f, -2.5f, 1.0f, 2.5f, 3.0f, 1e-30f };
	const size_t count = values.size();

	struct Schedule
	{
		const char* what;
		bool instancePerValue;
		int allocatedWidth;
		int allocatedHeight;
	};
	const Schedule schedules[] = {
		{ "a fresh instance per value, the picture filling its texture", true, kWidth, kHeight },
		{ "one instance through every mix, the picture inside a larger allocation", false, 256, 128 },
	};
	// Holds the compiled programs between the short-lived instances below.
	FFInstanceID keeper = Instantiate( kWidth, kHeight );
	ASSERT_NE( keeper, nullptr );
	for( const Schedule& schedule : schedules )
	{
		SCOPED_TRACE( schedule.what );
		const host::OutputFormat formats[] = { host::OutputFormat::kRgba8, host::OutputFormat::kRgba16F, host::OutputFormat::kRgba32F };
		host::OutputTarget outputs[ 3 ];
		support::StructuredInput input;
		std::string error;
		for( int f = 0; f < 3; ++f )
			ASSERT_TRUE( outputs[ f ].Create( kWidth, kHeight, formats[ f ], &error ) ) << error;
		ASSERT_TRUE( input.Create( kWidth, kHeight, schedule.allocatedWidth, schedule.allocatedHeight, &error ) ) << error;
		int framesDrawn = 0;
		auto expectValidFrame = [ & ]( FFInstanceID instance, double seconds, const std::string& what ) {
			host::OutputTarget& output = outputs[ framesDrawn++ % 3 ];
			// White at alpha 0: a pixel the frame leaves unwritten shows as invalid.
			output.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
			EXPECT_EQ( Plugin().SetTime( instance, seconds ), FF_SUCCESS );
			EXPECT_EQ( Plugin().Process( instance, &input.texture, output ), FF_SUCCESS ) << what;
			std::string firstInvalid;
			EXPECT_EQ( support::CountInvalidPremultiplied( output.ReadPixelsFloat(), kWidth, &firstInvalid ), 0u )
				<< what << ", " << host::OutputFormatName( output.Format() ) << ": " << firstInvalid;
		};

		if( schedule.instancePerValue )
		{
			for( float value : values )
			{
				const std::string what = "every parameter = " + std::to_string( value );
				FFInstanceID instance = Instantiate( kWidth, kHeight );
				ASSERT_NE( instance, nullptr );
				for( FFUInt32 index = 0; index < support::kParameterCount; ++index )
					EXPECT_EQ( Plugin().SetFloatParameter( instance, index, value ), FF_SUCCESS ) << what;
				for( double seconds : { 1.0, 1.02 } )
					expectValidFrame( instance, seconds, what );
				EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
			}
		}
		else
		{
			FFInstanceID instance = Instantiate( kWidth, kHeight );
			ASSERT_NE( instance, nullptr );
			for( size_t frame = 0; frame < count; ++frame )
			{
				std::string assignment = "frame " + std::to_string( frame ) + ":";
				for( FFUInt32 index = 0; index < support::kParameterCount; ++index )
				{
					const float value = values[ ( index + frame ) % count ];
					ASSERT_EQ( Plugin().SetFloatParameter( instance, index, value ), FF_SUCCESS );
					assignment += " " + std::string( Plugin().GetParameterName( index ) ) + "=" + std::to_string( value );
				}
				expectValidFrame( instance, 100.0 + double( frame ) / 60.0, assignment );
			}
			for( FFUInt32 index = 0; index < support::kParameterCount; ++index )
				ASSERT_EQ( Plugin().SetFloatParameter( instance, index, ffgl::BitsToFloat( Plugin().GetParameterDefault( index ).UIntValue ) ),
					FF_SUCCESS );
			expectValidFrame( instance, 100.0 + double( count ) / 60.0, "every parameter back at its default" );
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		for( host::OutputTarget& output : outputs )
			output.Release();
		input.texture.Release();
	}
}

// A host that hands over colour above alpha (an effect before us that broke premultiplication,
// or a float pipeline running hot) gets exactly the picture of that input with its colour
// clamped to alpha: the read makes it valid before any pass sees it, so the block colours,
// the cell table's straight colour (colour / alpha) and the mask all see the clamped one.
// Read through the stabilised copy and straight from the host's texture. Bars of coverage
// 1 and 0.4: red and green above 1 everywhere (so a filtered read of the hot input, clamped
// after filtering, is exactly the filtered clamped input), blue below every alpha.
TEST_F( PictureTest, AColourAboveAlphaDrawsAsTheColourClampedToAlpha )
{
	const int kWidth = 160;
	const int kHeight = 90;
	std::vector< float > hot( size_t( kWidth ) * kHeight * 4 );
	std::vector< float > clamped( hot.size() );
	for( int y = 0; y < kHeight; ++y )
		for( int x = 0; x < kWidth; ++x )
		{
			const float alpha = ( x / 12 ) % 2 == 0 ? 1.0f : 0.4f;
			const float colour[ 3 ] = { 2.5f, 1.0f + float( y ) / kHeight, 0.3f * float( x ) / kWidth };
			float* h = &hot[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
			float* c = &clamped[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
			for( int k = 0; k < 3; ++k )
			{
				h[ k ] = colour[ k ];
				c[ k ] = std::min( colour[ k ], alpha );
			}
			h[ 3 ] = c[ 3 ] = alpha;
		}
	auto render = [ & ]( const std::vector< float >& pixels, float edgeSmooth ) {
		std::vector< float > picture;
		std::string error;
		host::InputTexture input;
		host::OutputTarget output;
		if( !input.Create( kWidth, kHeight, kWidth, kHeight, host::OutputFormat::kRgba32F, &error ) ||
		    !output.Create( kWidth, kHeight, host::OutputFormat::kRgba32F, &error ) )
		{
			ADD_FAILURE() << error;
			return picture;
		}
		input.UploadFloat( pixels.data() );
		FFInstanceID instance = Instantiate( kWidth, kHeight );
		EXPECT_NE( instance, nullptr );
		if( instance )
		{
			EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kEdgeSmooth, edgeSmooth ), FF_SUCCESS );
		}
		for( int frame = 0; instance && frame < 3; ++frame )
		{
			EXPECT_EQ( Plugin().SetTime( instance, 4.0 + frame / 60.0 ), FF_SUCCESS );
			EXPECT_EQ( Plugin().Process( instance, &input, output ), FF_SUCCESS );
		}
		picture = output.ReadPixelsFloat();
		if( instance )
		{
			EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		}
		output.Release();
		input.Release();
		return picture;
	};
	// Edge_Smooth 0.8 (the default) stabilises the input, 0 leaves it unstabilised.
	for( float edgeSmooth : { 0.8f, 0.0f } )
	{
		SCOPED_TRACE( testing::Message() << "Edge_Smooth " << edgeSmooth );
		const std::vector< float > fromHot = render( hot, edgeSmooth );
		const std::vector< float > fromClamped = render( clamped, edgeSmooth );
		ASSERT_EQ( fromHot.size(), fromClamped.size() );
		size_t differing = 0;
		for( size_t i = 0; i < fromHot.size(); ++i )
			differing += fromHot[ i ] != fromClamped[ i ] ? 1 : 0;
		EXPECT_EQ( differing, 0u ) << "of " << fromHot.size() << " channels";
	}
}

// The relief lights the subject as a body from the upper left (light direction (-0.45,
// 0.55, 0.7), x right, y up, z towards the viewer). A grey subject disc with a soft rim
// rises from its outline to a plateau: on its left and upper flanks the surface faces the
// light and brightens, on its right and lower flanks it turns away. Each pixel's colour at
// Volume_3D 1 is held against its own colour at 0, so the blocks' pattern drops out.
TEST_F( PictureTest, ReliefLightsTheSubjectFromTheUpperLeft )
{
	const int kWidth = 160;
	const int kHeight = 90;
	const float aspect = float( kWidth ) / float( kHeight );
	// Distances in picture heights from the centre: opaque within 0.2, fading to nothing
	// at 0.4.
	const float kPlateau = 0.2f;
	const float kOutline = 0.4f;
	auto radiusAt = [ & ]( float x, float y ) { return std::hypot( ( x / kHeight - 0.5f * aspect ), y / kHeight - 0.5f ); };
	std::vector< uint8_t > picture( size_t( kWidth ) * kHeight * 4 );
	for( int y = 0; y < kHeight; ++y )
	{
		for( int x = 0; x < kWidth; ++x )
		{
			const float r = radiusAt( x + 0.5f, y + 0.5f );
			const float alpha = std::min( 1.0f, std::max( 0.0f, ( kOutline - r ) / ( kOutline - kPlateau ) ) );
			const uint8_t a = uint8_t( std::lround( alpha * 255.0f ) );
			const uint8_t grey = uint8_t( std::lround( 0.5f * alpha * 255.0f ) );
			uint8_t* p = &picture[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
			p[ 0 ] = p[ 1 ] = p[ 2 ] = grey;
			p[ 3 ] = a;
		}
	}
	host::OutputTarget output;
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( output.Create( kWidth, kHeight, &error ) ) << error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, &error ) ) << error;
	input.Upload( picture.data() );
	FFInstanceID instance = Instantiate( kWidth, kHeight );
	ASSERT_NE( instance, nullptr );
	// Flat blocks, so every pixel shows its own cell; the band off the picture.
	DravikParams params = At( 9.99f );
	params.height = 0.0f;
	params.cell = 20.0f;
	ASSERT_TRUE( support::SetEffectParameters( Plugin(), instance, params ) );
	ASSERT_EQ( Plugin().SetFloatParameter( instance, support::kInertia, 0.0f ), FF_SUCCESS );

	auto frame = [ & ]( float volume ) {
		EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kVolume3D, volume ), FF_SUCCESS );
		EXPECT_TRUE( support::RunStillFrames( Plugin(), instance, input, output, params.time, 3 ) );
		return output.ReadPixels();
	};
	const std::vector< uint8_t > flat = frame( 0.0f );
	const std::vector< uint8_t > lit = frame( 1.0f );

	// Mean brightness gain on each flank: pixels between the plateau and the outline within
	// 40 degrees of the flank's direction, where the block is covered at both amounts.
	struct Flank
	{
		const char* name;
		float angle; // degrees counter-clockwise from +x
		double gain = 0.0;
		int pixels = 0;
	};
	Flank flanks[] = { { "left", 180.0f }, { "upper", 90.0f }, { "right", 0.0f }, { "lower", 270.0f } };
	for( int y = 0; y < kHeight; ++y )
	{
		for( int x = 0; x < kWidth; ++x )
		{
			const float r = radiusAt( x + 0.5f, y + 0.5f );
			const size_t i = ( size_t( y ) * kWidth + size_t( x ) ) * 4;
			if( r < kPlateau || r > kOutline || flat[ i + 3 ] < 255 || lit[ i + 3 ] < 255 || flat[ i ] < 20 )
				continue;
			const float angle = std::atan2( ( y + 0.5f ) / kHeight - 0.5f, ( x + 0.5f ) / kHeight - 0.5f * aspect ) * 57.29578f;
			for( Flank& flank : flanks )
			{
				const float off = std::fabs( std::remainder( angle - flank.angle, 360.0f ) );
				if( off > 40.0f )
					continue;
				flank.gain += double( lit[ i ] + lit[ i + 1 ] + lit[ i + 2 ] ) / double( flat[ i ] + flat[ i + 1 ] + flat[ i + 2 ] );
				++flank.pixels;
			}
		}
	}
	// Seen: about 1.15 and 1.25 on the lit flanks, 0.65 and 0.6 on the others (the
	// outline's occlusion darkens all four a little); a relief lit from any other quarter
	// puts at least one flank on the wrong side of 1.
	for( Flank& flank : flanks )
	{
		ASSERT_GT( flank.pixels, 100 ) << flank.name;
		flank.gain /= flank.pixels;
	}
	EXPECT_GT( flanks[ 0 ].gain, 1.05 ) << "the left flank faces the light";
	EXPECT_GT( flanks[ 1 ].gain, 1.05 ) << "the upper flank faces the light";
	EXPECT_LT( flanks[ 2 ].gain, 0.95 ) << "the right flank turns away from it";
	EXPECT_LT( flanks[ 3 ].gain, 0.95 ) << "the lower flank turns away from it";
	input.Release();
	output.Release();
}
} // namespace
