// The framework's memory passes and Studio 3D as a host meets them, through plugMain only:
// the memory test plugin (OrvTestMemory) switches on the echo history (three frames, one
// every 0.1 s), the state memory (two passes a frame at half the viewport), the pre pass and
// Studio 3D, and shows each result on its own through its "View" parameter, so a read-back
// shows what the main program received.
#include "host/GLStateSnapshot.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

const int kWidth = 160;
const int kHeight = 90;

// Parameter indices as the test plugin lists them: its eight, then the framework's 15.
enum Index : FFUInt32
{
	kView = 0,
	kDelay = 1,
	kMotionMode = 8,
	kMotion = 9,
	kStudio3D = 12,
	kRenderScale = 22,
	kParameterCount = 23,
};

// "View" options.
const float kViewAll = 0.0f;
const float kViewSource = 1.0f;
const float kViewEcho = 2.0f;
const float kViewEchoAge = 3.0f;
const float kViewState = 4.0f;
const float kViewPre = 5.0f;

using Rgba = std::vector< uint8_t >;

Rgba Flat( uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255 )
{
	Rgba pixels( size_t( kWidth ) * kHeight * 4 );
	for( size_t i = 0; i < pixels.size(); i += 4 )
	{
		pixels[ i ] = r;
		pixels[ i + 1 ] = g;
		pixels[ i + 2 ] = b;
		pixels[ i + 3 ] = a;
	}
	return pixels;
}

// Frame k's input: a colour no other frame of a test has.
Rgba FrameColour( int k )
{
	return Flat( uint8_t( 10 + 7 * k ), uint8_t( 240 - 5 * k ), uint8_t( 60 + 3 * k ) );
}

const uint8_t* PixelAt( const Rgba& pixels, int x, int y )
{
	return &pixels[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
}

// The largest channel difference between a pixel and an expected RGBA.
int Difference( const uint8_t* pixel, const int expected[ 4 ] )
{
	int largest = 0;
	for( int c = 0; c < 4; ++c )
		largest = std::max( largest, std::abs( int( pixel[ c ] ) - expected[ c ] ) );
	return largest;
}

int LargestDifference( const Rgba& a, const Rgba& b, int x0, int y0, int x1, int y1 )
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

// The centre of echo band i (the views split the picture into four bands, echoTex0 first).
int BandCentre( int i )
{
	return kWidth / 8 + i * kWidth / 4;
}

class MemoryPlugin : public support::GLMemoryPluginTest
{
protected:
	void SetUp() override
	{
		support::GLMemoryPluginTest::SetUp();
		if( HasFatalFailure() )
			return;
		std::string error;
		ASSERT_TRUE( output_.Create( kWidth, kHeight, &error ) ) << error;
		ASSERT_TRUE( input_.Create( kWidth, kHeight, 256, 128, &error ) ) << error;
		instance_ = Instantiate( kWidth, kHeight );
		ASSERT_NE( instance_, nullptr );
	}

	void TearDown() override
	{
		output_.Release();
		input_.Release();
		support::GLMemoryPluginTest::TearDown();
	}

	void Set( FFUInt32 index, float value ) { EXPECT_EQ( Plugin().SetFloatParameter( instance_, index, value ), FF_SUCCESS ); }

	// One frame at host time `seconds`; the read-back.
	Rgba Frame( double seconds, const Rgba& picture )
	{
		input_.Upload( picture.data() );
		EXPECT_EQ( Plugin().SetTime( instance_, seconds ), FF_SUCCESS );
		EXPECT_EQ( Plugin().Process( instance_, &input_, output_ ), FF_SUCCESS );
		Rgba pixels = output_.ReadPixels();
		std::string first;
		EXPECT_EQ( support::CountInvalidPremultiplied( pixels, kWidth, &first ), 0u ) << first;
		return pixels;
	}

	host::OutputTarget output_;
	host::InputTexture input_;
	FFInstanceID instance_ = nullptr;
};

// The effect's eight, the four motion parameters, then "Studio_3D" before the other ten.
TEST_F( MemoryPlugin, ListsTwentyThreeParametersWithStudio3DAfterTheMotionControls )
{
	ASSERT_EQ( Plugin().GetNumParameters(), FFUInt32( kParameterCount ) );
	const char* const names[ kParameterCount ] = { "View", "Delay", "Wave", "Echo_Mix", "Trail", "Glow", "Pre_Mix", "Mix",
		"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Studio_3D", "Debris", "Collide", "Ground", "Material",
		"Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key", "Render_Scale" };
	for( FFUInt32 index = 0; index < kParameterCount; ++index )
	{
		const char* name = Plugin().GetParameterName( index );
		ASSERT_NE( name, nullptr ) << index;
		EXPECT_EQ( std::string( name, strnlen( name, 16 ) ), names[ index ] ) << index;
	}
	EXPECT_EQ( host::BitsToFloat( Plugin().GetParameterDefault( kStudio3D ).UIntValue ), 0.0f );
	RangeStruct range = {};
	ASSERT_EQ( Plugin().GetParameterRange( kStudio3D, &range, instance_ ), FF_SUCCESS );
	EXPECT_EQ( range.min, 0.0f );
	EXPECT_EQ( range.max, 1.0f );
	char display[ 32 ] = {};
	ASSERT_EQ( Plugin().GetParameterDisplayName( instance_, kStudio3D, display, sizeof( display ) ), FF_SUCCESS );
	EXPECT_STREQ( display, "Studio 3D" );
}

// Three slots, 0.1 s apart at 60 frames a second: the first frame fills them all, then one
// every sixth frame. After frames 6, 12 and 18, echoTex0..3 show frames 18, 12, 6 and 6
// again, and their ages count from those frames. A clock that goes back, and a pause of
// more than 1.5 s, fill every slot with the frame of that moment.
TEST_F( MemoryPlugin, EchoesCaptureEverySixthFrameNewestFirst )
{
	const double start = 10.0;
	Set( kView, kViewEcho );
	Rgba shown;
	for( int k = 0; k <= 20; ++k )
		shown = Frame( start + k / 60.0, FrameColour( k ) );

	auto expectBands = [ & ]( const Rgba& pixels, const int frames[ 4 ], const char* when ) {
		for( int i = 0; i < 4; ++i )
		{
			const Rgba colour = FrameColour( frames[ i ] );
			const int expected[ 4 ] = { colour[ 0 ], colour[ 1 ], colour[ 2 ], colour[ 3 ] };
			EXPECT_LE( Difference( PixelAt( pixels, BandCentre( i ), kHeight / 2 ), expected ), 1 )
				<< when << ": echoTex" << i << " should hold frame " << frames[ i ];
		}
	};
	const int newestFirst[ 4 ] = { 18, 12, 6, 6 };
	expectBands( shown, newestFirst, "frame 20" );

	// The same moment again (no capture is due): the ages in seconds, the count in quarters.
	Set( kView, kViewEchoAge );
	shown = Frame( start + 20 / 60.0, FrameColour( 20 ) );
	for( int i = 0; i < 4; ++i )
	{
		const double age = ( 20 - newestFirst[ i ] ) / 60.0;
		const int expected[ 4 ] = { int( std::lround( age * 255.0 ) ), int( std::lround( 0.75 * 255.0 ) ), 0, 255 };
		EXPECT_LE( Difference( PixelAt( shown, BandCentre( i ), kHeight / 2 ), expected ), 1 ) << "echoAge[" << i << "]";
	}

	Set( kView, kViewEcho );
	const int back[ 4 ] = { 30, 30, 30, 30 };
	shown = Frame( start + 5 / 60.0, FrameColour( 30 ) );
	expectBands( shown, back, "after the clock went back" );

	const int oneMore[ 4 ] = { 31, 30, 30, 30 };
	shown = Frame( start + 11 / 60.0, FrameColour( 31 ) );
	expectBands( shown, oneMore, "six frames later" );

	const int paused[ 4 ] = { 32, 32, 32, 32 };
	shown = Frame( start + 11 / 60.0 + 1.6, FrameColour( 32 ) );
	expectBands( shown, paused, "after a pause of 1.6 s" );
}

// "Delay" sets the interval: at 0 the shortest, 0.02 s. At 30 frames a second every frame
// captures and the bands hold the last three frames; at 60, every other frame does.
TEST_F( MemoryPlugin, DelayZeroCapturesAtTheShortestInterval )
{
	Set( kView, kViewEcho );
	Set( kDelay, 0.0f );
	Rgba shown;
	for( int k = 0; k <= 6; ++k )
		shown = Frame( 20.0 + k / 30.0, FrameColour( k ) );
	// 60 frames a second from frame 7 on: 8 and 10 capture, 9 and 11 do not.
	for( int k = 7; k <= 11; ++k )
		shown = Frame( 20.0 + 6 / 30.0 + ( k - 6 ) / 60.0, FrameColour( k ) );
	const int frames[ 4 ] = { 10, 8, 6, 6 };
	for( int i = 0; i < 4; ++i )
	{
		const Rgba colour = FrameColour( frames[ i ] );
		const int expected[ 4 ] = { colour[ 0 ], colour[ 1 ], colour[ 2 ], colour[ 3 ] };
		EXPECT_LE( Difference( PixelAt( shown, BandCentre( i ), kHeight / 2 ), expected ), 1 ) << "echoTex" << i;
	}
}

// The state memory as its fxState writes it: red counts the passes (1/128 each), green is
// stateDt x 15, blue the last pass's stateIter / 2. Two passes a frame, each reading the
// other's output: after n frames red is 2n / 128, and the main pass reads the newest. It
// starts empty; a pause of more than a second empties it again and sets stateDt to 1/60.
TEST_F( MemoryPlugin, StatePassesChainAndAPauseClearsTheMemory )
{
	Set( kView, kViewState );
	const Rgba picture = FrameColour( 3 );
	auto expectState = [ & ]( const Rgba& pixels, int frames, float dt, const char* when ) {
		const int expected[ 4 ] = { int( std::lround( 2.0 * frames / 128.0 * 255.0 ) ), int( std::lround( dt * 15.0f * 255.0f ) ),
			128, 255 };
		// Green and blue sit on a half step (0.25 x 255, 0.5 x 255): one step either way.
		EXPECT_LE( Difference( PixelAt( pixels, kWidth / 2, kHeight / 2 ), expected ), 1 )
			<< when << ": " << int( PixelAt( pixels, kWidth / 2, kHeight / 2 )[ 0 ] ) << ", "
			<< int( PixelAt( pixels, kWidth / 2, kHeight / 2 )[ 1 ] ) << ", " << int( PixelAt( pixels, kWidth / 2, kHeight / 2 )[ 2 ] );
	};

	double seconds = 30.0;
	expectState( Frame( seconds, picture ), 1, 1.0f / 60.0f, "first frame" );
	for( int n = 2; n <= 6; ++n )
	{
		seconds += 1.0 / 30.0;
		const Rgba shown = Frame( seconds, picture );
		if( n == 6 )
			expectState( shown, 6, 1.0f / 30.0f, "sixth frame, 1/30 s apart" );
	}

	seconds += 2.0;
	expectState( Frame( seconds, picture ), 1, 1.0f / 60.0f, "after a pause of 2 s" );
	seconds += 1.0 / 30.0;
	expectState( Frame( seconds, picture ), 2, 1.0f / 30.0f, "the frame after" );
}

// The pre pass's ramp (red along x, green along y) arrives filtered at every pixel, and its
// negative blue survives the float target (the view shows it negated).
TEST_F( MemoryPlugin, PreTextureReachesTheMainPassWithItsNegativeValues )
{
	Set( kView, kViewPre );
	Rgba shown;
	for( int k = 0; k < 2; ++k )
		shown = Frame( 40.0 + k / 60.0, FrameColour( k ) );
	for( int y : { 5, 44, 80 } )
		for( int x : { 3, 79, 150 } )
		{
			const int expected[ 4 ] = { int( std::lround( ( x + 0.5 ) / kWidth * 255.0 ) ),
				int( std::lround( ( y + 0.5 ) / kHeight * 255.0 ) ),
				128, 255 };
			EXPECT_LE( Difference( PixelAt( shown, x, y ), expected ), 1 ) << "pixel " << x << ", " << y;
		}
}

// Studio 3D on the test picture (a subject disc on a gradient, a transparent and a
// half-covered strip): 0.0005 is below the step's threshold and changes nothing; full
// strength changes the picture around the subject and keeps every pixel valid.
TEST_F( MemoryPlugin, Studio3DBelowItsThresholdChangesNothing )
{
	Set( kView, kViewSource );
	const Rgba picture = support::StructuredPicture( kWidth, kHeight );
	Rgba off;
	for( int k = 0; k < 4; ++k )
		off = Frame( 50.0 + k / 60.0, picture );
	Set( kStudio3D, 0.0005f );
	const Rgba below = Frame( 50.0 + 4 / 60.0, picture );
	EXPECT_EQ( LargestDifference( below, off, 0, 0, kWidth, kHeight ), 0 );
	Set( kStudio3D, 1.0f );
	const Rgba full = Frame( 50.0 + 5 / 60.0, picture );
	EXPECT_GT( LargestDifference( full, off, 0, 0, kWidth, kHeight ), 40 );
}

// Everything in one main program: the reveal step ("Motion"), the 3D step and every memory
// input (units 0, 1, 3, 4, 5, 6, 8, 9 to 12), at full size and through the reduced-size
// target. A host that bound textures on every unit and left another unit active gets all of
// it back; a still corner shows the source, a moving square the effect.
TEST_F( MemoryPlugin, RevealThreeDAndMemoryTogetherLeaveTheHostsStateAlone )
{
	std::vector< GLuint > hostTextures( host::GLStateSnapshot::kTextureUnits );
	glGenTextures( GLsizei( hostTextures.size() ), hostTextures.data() );
	Set( kMotionMode, 1.0f );
	Set( kMotion, 1.0f );
	Set( kStudio3D, 1.0f );
	Set( kView, kViewAll );
	auto square = []( int x ) {
		Rgba pixels = Flat( 60, 80, 90, 200 );
		for( int y = 30; y < 54; ++y )
			for( int column = x; column < x + 24; ++column )
			{
				uint8_t* p = &pixels[ ( size_t( y ) * kWidth + column ) * 4 ];
				p[ 0 ] = 250;
				p[ 1 ] = 240;
				p[ 2 ] = 60;
				p[ 3 ] = 255;
			}
		return pixels;
	};

	double seconds = 60.0;
	for( float renderScale : { 1.0f, 3.0f } ) // "Full", "50%"
	{
		SCOPED_TRACE( renderScale == 1.0f ? "\"Full\"" : "\"50%\"" );
		Set( kRenderScale, renderScale );
		host::ApplyHostDefaults( output_.Framebuffer(), 0, 0, kWidth, kHeight );
		for( int unit = 0; unit < host::GLStateSnapshot::kTextureUnits; ++unit )
		{
			glActiveTexture( GLenum( GL_TEXTURE0 + unit ) );
			glBindTexture( GL_TEXTURE_2D, hostTextures[ size_t( unit ) ] );
		}
		glActiveTexture( GL_TEXTURE9 );
		const host::GLStateSnapshot hostState = host::GLStateSnapshot::Capture();

		Rgba shown;
		Rgba picture;
		for( int step = 0; step < 8; ++step )
		{
			picture = square( 40 + ( step < 4 ? 0 : 6 * ( step - 3 ) ) );
			seconds += 1.0 / 30.0;
			input_.Upload( picture.data() );
			ASSERT_EQ( Plugin().SetTime( instance_, seconds ), FF_SUCCESS );
			ASSERT_EQ( Plugin().Process( instance_, &input_, output_ ), FF_SUCCESS );
			const std::vector< std::string > differences = host::Differences( hostState, host::GLStateSnapshot::Capture() );
			EXPECT_TRUE( differences.empty() ) << differences.front();
		}
		shown = output_.ReadPixels();
		std::string first;
		EXPECT_EQ( support::CountInvalidPremultiplied( shown, kWidth, &first ), 0u ) << first;
		// The square moved 6 px a frame to 64..88; the stage far from it stands still.
		EXPECT_GT( LargestDifference( shown, picture, 62, 30, 90, 54 ), 20 ) << "the moving square shows the effect";
		EXPECT_LE( LargestDifference( shown, picture, 0, 0, 20, 12 ), 1 ) << "a still corner shows the source";
		// A new host state for the next setting: back to the defaults first.
		host::ApplyHostDefaults( output_.Framebuffer(), 0, 0, kWidth, kHeight );
	}
	glDeleteTextures( GLsizei( hostTextures.size() ), hostTextures.data() );
}

// Code 19 after frames that made every target (ring, state pair, pre target, reveal pair,
// reduced-size target) leaves no GL object of ours behind.
TEST_F( MemoryPlugin, EverythingIsReleasedAfterDeinstantiation )
{
	ASSERT_EQ( Deinstantiate( instance_ ), FF_SUCCESS );
	instance_ = nullptr;
	const support::GLObjectCensus before = support::GLObjectCensus::Take();
	FFInstanceID instance = Instantiate( kWidth, kHeight );
	ASSERT_NE( instance, nullptr );
	for( FFUInt32 index : { FFUInt32( kMotionMode ), FFUInt32( kMotion ), FFUInt32( kStudio3D ) } )
		ASSERT_EQ( Plugin().SetFloatParameter( instance, index, 1.0f ), FF_SUCCESS );
	const Rgba picture = support::StructuredPicture( kWidth, kHeight );
	input_.Upload( picture.data() );
	for( int k = 0; k < 4; ++k )
	{
		// Full size, then "50%" (the reduced-size target, and the pre target at the new
		// working size).
		ASSERT_EQ( Plugin().SetFloatParameter( instance, kRenderScale, k < 2 ? 1.0f : 3.0f ), FF_SUCCESS );
		ASSERT_EQ( Plugin().SetTime( instance, 70.0 + k / 60.0 ), FF_SUCCESS );
		ASSERT_EQ( Plugin().Process( instance, &input_, output_ ), FF_SUCCESS );
	}
	EXPECT_NE( support::GLObjectCensus::Take(), before );
	ASSERT_EQ( Deinstantiate( instance ), FF_SUCCESS );
	EXPECT_EQ( support::GLObjectCensus::Take(), before );
}
} // namespace
