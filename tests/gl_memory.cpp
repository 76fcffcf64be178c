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
#include <limits>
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
	EXPECT_EQ( ffgl::BitsToFloat( Plugin().GetParameterDefault( kStudio3D ).UIntValue ), 0.0f );
	RangeStruct range = {};
	ASSERT_EQ( Plugin().GetParameterRange( kStudio3D, &range, instance_ ), FF_SUCCESS );
	EXPECT_EQ( range.min, 0.0f );
	EXPECT_EQ( range.max, 1.0f );
	char display[ 32 ] = {};
	ASSERT_EQ( Plugin().GetParameterDisplayName( instance_, kStudio3D, display, sizeof( display ) ), FF_SUCCESS );
	EXPECT_STREQ( display, "Studio 3D" );
}

// One frame of an echo run: frame `colour` shown at host time `seconds`; where `bands` is
// set, echoTex0..3 must hold those frames (or, with `ages`, their ages in seconds and the
// count of slots in quarters).
struct EchoFrame
{
	int colour;
	double seconds;
	std::vector< int > bands;
	bool ages = false;
	const char* when = "";
};

// Frames `first` to `last`, `interval` apart from `start`, none of them checked.
std::vector< EchoFrame > EchoFrames( int first, int last, double start, double interval )
{
	std::vector< EchoFrame > frames;
	for( int k = first; k <= last; ++k )
		frames.push_back( { k, start + ( k - first ) * interval, {} } );
	return frames;
}

// Three slots, one every "Delay" (0.1 s by default): the first frame fills them all, then one
// capture whenever the interval has passed, newest first in echoTex0..2 and echoTex3 a copy of
// the oldest. A clock that goes back, and a pause of more than 1.5 s, fill every slot with
// the frame of that moment. "Delay" 0 is the shortest interval, 0.02 s.
TEST_F( MemoryPlugin, EchoesCaptureAtTheirIntervalNewestFirst )
{
	struct Case
	{
		const char* what;
		bool delayZero;
		std::vector< EchoFrame > frames;
	};
	std::vector< Case > cases;
	{
		// At 60 frames a second, every sixth frame captures: after frames 6, 12 and 18 the
		// bands show 18, 12, 6 and 6 again.
		Case c = { "the default Delay at 60 frames a second", false, EchoFrames( 0, 20, 10.0, 1.0 / 60.0 ) };
		c.frames.back().bands = { 18, 12, 6, 6 };
		c.frames.back().when = "frame 20";
		// The same moment again (no capture is due).
		c.frames.push_back( { 20, 10.0 + 20 / 60.0, { 18, 12, 6, 6 }, true, "frame 20 again" } );
		c.frames.push_back( { 30, 10.0 + 5 / 60.0, { 30, 30, 30, 30 }, false, "after the clock went back" } );
		c.frames.push_back( { 31, 10.0 + 11 / 60.0, { 31, 30, 30, 30 }, false, "six frames later" } );
		c.frames.push_back( { 32, 10.0 + 11 / 60.0 + 1.6, { 32, 32, 32, 32 }, false, "after a pause of 1.6 s" } );
		cases.push_back( c );
	}
	{
		// At 30 frames a second every frame captures; from frame 7 on, at 60, 8 and 10
		// capture and 9 and 11 do not.
		Case c = { "Delay 0", true, EchoFrames( 0, 6, 20.0, 1.0 / 30.0 ) };
		for( EchoFrame frame : EchoFrames( 7, 11, 20.0 + 6 / 30.0 + 1 / 60.0, 1.0 / 60.0 ) )
			c.frames.push_back( frame );
		c.frames.back().bands = { 10, 8, 6, 6 };
		c.frames.back().when = "frame 11";
		cases.push_back( c );
	}

	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		if( instance_ )
		{
			ASSERT_EQ( Deinstantiate( instance_ ), FF_SUCCESS );
		}
		instance_ = Instantiate( kWidth, kHeight );
		ASSERT_NE( instance_, nullptr );
		if( c.delayZero )
			Set( kDelay, 0.0f );
		// When each frame was first shown, for the ages.
		std::vector< double > shownAt( 64, -1.0 );
		for( const EchoFrame& frame : c.frames )
		{
			Set( kView, frame.ages ? kViewEchoAge : kViewEcho );
			const Rgba shown = Frame( frame.seconds, FrameColour( frame.colour ) );
			if( shownAt[ size_t( frame.colour ) ] < 0.0 )
				shownAt[ size_t( frame.colour ) ] = frame.seconds;
			for( size_t i = 0; i < frame.bands.size(); ++i )
			{
				const int held = frame.bands[ i ];
				int expected[ 4 ] = {};
				if( frame.ages )
				{
					const double age = frame.seconds - shownAt[ size_t( held ) ];
					expected[ 0 ] = int( std::lround( age * 255.0 ) );
					expected[ 1 ] = int( std::lround( 0.75 * 255.0 ) );
					expected[ 3 ] = 255;
				}
				else
				{
					const Rgba colour = FrameColour( held );
					std::copy( colour.begin(), colour.begin() + 4, expected );
				}
				EXPECT_LE( Difference( PixelAt( shown, BandCentre( int( i ) ), kHeight / 2 ), expected ), 1 )
					<< frame.when << ": echoTex" << i << ( frame.ages ? " should hold the age of frame " : " should hold frame " ) << held;
			}
		}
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
// half-covered strip), against the picture with it off, from one instance: 0.0005 is below
// the step's threshold and a NaN or a negative value reads as off, so they change nothing;
// full strength changes the picture around the subject and keeps every pixel valid.
TEST_F( MemoryPlugin, Studio3DChangesThePictureOnlyAboveItsThreshold )
{
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	struct Case
	{
		float studio3D;
		int leastDifference; // the largest channel difference is at least this
		int mostDifference;  // and at most this
	};
	const Case cases[] = {
		{ 0.0005f, 0, 0 },
		{ kNaN, 0, 0 },
		{ -1.0f, 0, 0 },
		{ 1.0f, 41, 255 },
	};
	Set( kView, kViewSource );
	const Rgba picture = support::StructuredPicture( kWidth, kHeight );
	double seconds = 50.0;
	Rgba off;
	for( int k = 0; k < 4; ++k, seconds += 1.0 / 60.0 )
		off = Frame( seconds, picture );
	for( const Case& c : cases )
	{
		SCOPED_TRACE( testing::Message() << "Studio_3D " << c.studio3D );
		Set( kStudio3D, c.studio3D );
		const int difference = LargestDifference( Frame( seconds, picture ), off, 0, 0, kWidth, kHeight );
		seconds += 1.0 / 60.0;
		EXPECT_GE( difference, c.leastDifference );
		EXPECT_LE( difference, c.mostDifference );
	}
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
