// One frame as a host draws it, and everything checked after it.
#include "tools/soak/Soak.h"

#include "host/DemoInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soak
{
// Records the step before the call, so a crash inside code 18 is reported with this viewport.
// Returns nullptr when the plugin gives no instance. A GL error left pending afterwards is
// recorded as a failure, but the instance is still returned.
FFInstanceID Soak::Instantiate( const FFGLViewportStruct& viewport )
{
	SetStep( "code 18 with viewport (%u, %u, %u x %u)", viewport.x, viewport.y, viewport.width, viewport.height );
	FFInstanceID instance = plugin_.InstantiateGL( viewport );
	char detail[ 128 ];
	std::snprintf( detail, sizeof( detail ), "code 18 failed for the viewport (%u, %u, %u x %u)", viewport.x, viewport.y, viewport.width,
		viewport.height );
	if( !Expect( instance != nullptr, kCheckAnswer, detail ) )
		return nullptr;
	Expect( glGetError() == GL_NO_ERROR, kCheckGLError, "a GL error left by code 18" );
	return instance;
}

// Returns false when code 19 answers anything but FF_SUCCESS, or when it leaves a GL error
// pending.
bool Soak::Deinstantiate( FFInstanceID instance )
{
	SetStep( "code 19" );
	if( !Expect( plugin_.DeinstantiateGL( instance ) == FF_SUCCESS, kCheckAnswer, "code 19 failed" ) )
		return false;
	return Expect( glGetError() == GL_NO_ERROR, kCheckGLError, "a GL error left by code 19" );
}

// Counts the live GL objects now and compares the count with one taken earlier. On a mismatch, the
// failure text holds both counts, so a leak or an extra deletion shows by kind.
bool Soak::CheckCensus( const host::GLObjectCensus& expected, const char* after )
{
	const host::GLObjectCensus now = host::GLObjectCensus::Take();
	return Expect( now == expected, kCheckObjects,
		std::string( "after " ) + after + ": live GL objects " + now.Describe() + "; the host's own: " + expected.Describe() );
}

// Walks every pixel of the whole target, not only the viewport, and stops at the first bad one.
// Inside the viewport of a frame that must draw, a pixel must be valid premultiplied colour: alpha
// finite in 0 to 1, and each colour finite in 0 to alpha. Every other pixel must still hold the
// sentinel the target was cleared to. Both checks are counted as passed once per frame, not once
// per pixel.
bool Soak::CheckPixels( const host::OutputTarget& output, const FFGLViewportStruct& viewport, bool expectDrawn )
{
	// An 8-bit target is read as bytes: the same values in a quarter of the memory, which
	// counts at 7680x4320.
	const bool bytes = output.Format() == host::OutputFormat::kRgba8;
	const std::vector< uint8_t > bytePixels = bytes ? output.ReadPixels() : std::vector< uint8_t >();
	const std::vector< float > floatPixels = bytes ? std::vector< float >() : output.ReadPixelsFloat();
	const int width = output.Width();
	const int height = output.Height();
	float sentinel[ 4 ];
	// An 8-bit target stores the cleared sentinel quantised to steps of 1/255, so the expected
	// value is quantised the same way. For example, 0.5 becomes round(127.5) = 128, which reads
	// back as 128/255 ≈ 0.50196.
	for( int c = 0; c < 4; ++c )
		sentinel[ c ] = output.Format() == host::OutputFormat::kRgba8 ? std::round( kSentinel[ c ] * 255.0f ) / 255.0f : kSentinel[ c ];
	// The bounds are widened to long long, so x + width cannot wrap around in 32-bit unsigned
	// arithmetic. For example, x 10 and width 4 give x1 = 14, so columns 10 to 13 are inside.
	const long long x0 = viewport.x;
	const long long y0 = viewport.y;
	const long long x1 = x0 + viewport.width;
	const long long y1 = y0 + viewport.height;
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			// Pixels are tightly packed RGBA rows, so pixel (x, y) starts at (y * width + x) * 4.
			const size_t at = ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4;
			float p[ 4 ];
			for( int c = 0; c < 4; ++c )
				p[ c ] = bytes ? float( bytePixels[ at + size_t( c ) ] ) / 255.0f : floatPixels[ at + size_t( c ) ];
			// When expectDrawn is false, nothing counts as inside, so every pixel must be the
			// sentinel.
			const bool inside = expectDrawn && x >= x0 && x < x1 && y >= y0 && y < y1;
			char detail[ 256 ];
			if( inside )
			{
				const float a = p[ 3 ];
				// std::isfinite rejects NaN and both infinities before the range tests, since a
				// comparison with NaN would be false in both directions.
				bool valid = std::isfinite( a ) && a >= 0.0f && a <= 1.0f;
				for( int c = 0; c < 3 && valid; ++c )
					valid = std::isfinite( p[ c ] ) && p[ c ] >= 0.0f && p[ c ] <= a;
				if( valid )
					continue;
				std::snprintf( detail, sizeof( detail ), "%s %dx%d, viewport (%u, %u, %u x %u): pixel (%d, %d) = (%s, %s, %s, %s) is not valid premultiplied colour",
					host::OutputFormatName( output.Format() ), width, height, viewport.x, viewport.y, viewport.width, viewport.height, x, y,
					FloatText( p[ 0 ] ).c_str(), FloatText( p[ 1 ] ).c_str(), FloatText( p[ 2 ] ).c_str(), FloatText( p[ 3 ] ).c_str() );
				return Expect( false, kCheckPixels, detail );
			}
			bool untouched = true;
			for( int c = 0; c < 4; ++c )
				untouched = untouched && std::fabs( p[ c ] - sentinel[ c ] ) < 1e-6f;
			if( untouched )
				continue;
			std::snprintf( detail, sizeof( detail ), "%s %dx%d, viewport (%u, %u, %u x %u): pixel (%d, %d) %s was changed to (%s, %s, %s, %s)",
				host::OutputFormatName( output.Format() ), width, height, viewport.x, viewport.y, viewport.width, viewport.height, x, y,
				expectDrawn ? "outside the viewport" : "of a frame that must draw nothing", FloatText( p[ 0 ] ).c_str(), FloatText( p[ 1 ] ).c_str(),
				FloatText( p[ 2 ] ).c_str(), FloatText( p[ 3 ] ).c_str() );
			return Expect( false, kCheckOutside, detail );
		}
	}
	Pass( kCheckPixels );
	Pass( kCheckOutside );
	return true;
}

// Sends the values, clears the target to the sentinel, applies the host's default state for the
// viewport, optionally binds the busy state, and drains old GL errors. It then snapshots the GL
// state and calls code 17. After the call it checks, in order, the answer, the pending GL errors,
// any change to the host's state, and the pixels. The first check that fails ends the frame with
// false.
bool Soak::Frame( FFInstanceID instance, const host::InputTexture* input, host::OutputTarget& output, const FFGLViewportStruct& viewport,
	const HostValues& values, bool hostileInput, bool busyHost, const HostContext& context )
{
	if( !SendValues( instance, values ) )
		return false;

	output.Clear( kSentinel[ 0 ], kSentinel[ 1 ], kSentinel[ 2 ], kSentinel[ 3 ] );
	host::ApplyHostDefaults( output.Framebuffer(), int( viewport.x ), int( viewport.y ), int( viewport.width ), int( viewport.height ) );
	if( busyHost )
		context.busy.Bind();
	// glGetError returns one flag per call, so it is called until it returns none. Otherwise an
	// error left by the host's own setup would be blamed on the plugin.
	while( glGetError() != GL_NO_ERROR )
	{
	}

	FFGLTextureStruct texture = {};
	// The frame record takes an array of texture pointers, so the single texture is passed through
	// a one-element array.
	FFGLTextureStruct* textures[ 1 ] = { &texture };
	ProcessOpenGLStruct frame = {};
	frame.HostFBO = output.Framebuffer();
	std::string inputWhat;
	if( input )
	{
		// With hostileInput set, InputRecord may damage the record. When it does, it describes the
		// damage in inputWhat, and that frame is counted as hostile.
		texture = InputRecord( random_, *input, hostileInput, &inputWhat );
		frame.numInputTextures = 1;
		frame.inputTextures = textures;
		if( !inputWhat.empty() )
			++hostileInputFrames_;
	}
	char where[ 200 ];
	// This description goes to SetStep, for a crash report, and is put in front of every failure
	// text of this frame.
	std::snprintf( where, sizeof( where ), "code 17 into %s %dx%d, viewport (%u, %u, %u x %u), %s%s%s", host::OutputFormatName( output.Format() ),
		output.Width(), output.Height(), viewport.x, viewport.y, viewport.width, viewport.height, input ? "input " : "no input",
		input ? ( std::to_string( input->Width() ) + "x" + std::to_string( input->Height() ) + " in " + std::to_string( input->AllocatedWidth() ) +
					"x" + std::to_string( input->AllocatedHeight() ) )
				  .c_str()
			  : "",
		inputWhat.empty() ? "" : ( ", record: " + inputWhat ).c_str() );
	SetStep( "%s", where );

	const host::GLStateSnapshot before = host::GLStateSnapshot::Capture();
	const FFResult result = plugin_.ProcessOpenGL( instance, frame );
	++frames_;
	// Adds one to the counter of whichever of the three formats matches the target.
	for( size_t f = 0; f < 3; ++f )
		framesPerFormat_[ f ] += kFormats[ f ] == output.Format() ? 1 : 0;

	// A frame with an input texture must succeed. One without an input texture must answer
	// FF_FAIL.
	const FFResult expected = input ? FF_SUCCESS : FF_FAIL;
	if( !Expect( result == expected, kCheckAnswer, std::string( where ) + ": answered " + std::to_string( result ) + ", expected " +
			std::to_string( expected ) ) )
		return false;
	const GLenum error = glGetError();
	if( !Expect( error == GL_NO_ERROR, kCheckGLError, std::string( where ) + ": GL error " + std::to_string( error ) + " left pending" ) )
		return false;
	const std::vector< std::string > differences = host::Differences( before, host::GLStateSnapshot::Capture() );
	std::string changed;
	for( const std::string& difference : differences )
		changed += "\n  " + difference;
	if( !Expect( differences.empty(), kCheckHostState, std::string( where ) + ": the host's GL state changed:" + changed ) )
		return false;
	// A frame without input must leave the whole target at the sentinel.
	if( !CheckPixels( output, viewport, input != nullptr ) )
	{
		// The pixel check's text does not describe the input or its record, so the full frame
		// description is put in front of it.
		failure_ = std::string( where ) + ":\n  " + failure_;
		return false;
	}
	Progress( false );
	return true;
}

// Picks the ordinary picture outright when Chance(25) holds; otherwise it picks any of the six
// contents, the ordinary one included. The demo frame is rendered as bytes, turned into float
// pixels with that content, and uploaded as floats. The hostile pictures and the input formats
// used are tallied for the summary.
void Soak::UploadHostilePicture( host::InputTexture& input, int frameIndex )
{
	const host::InputContent contents[] = { host::InputContent::kOrdinary, host::InputContent::kColourAboveAlpha, host::InputContent::kAboveOne,
		host::InputContent::kNaN, host::InputContent::kPlusInfinity, host::InputContent::kMinusInfinity };
	const host::InputContent content = contents[ random_.Chance( 25 ) ? 0 : random_.Below( 6 ) ];
	host::RenderDemoFrame( frameIndex, input.Width(), input.Height(), demoPixels_ );
	host::HostilePixels( demoPixels_, input.Width(), content, hostilePixels_ );
	input.UploadFloat( hostilePixels_.data() );
	hostilePictures_ += content != host::InputContent::kOrdinary ? 1 : 0;
	for( int f = 0; f < 3; ++f )
		picturesPerInputFormat_[ f ] += input.Format() == kFormats[ f ] ? 1 : 0;
}

// The demo picture into the input's visible part. Large pictures are drawn at an eighth of
// their size and enlarged, since drawing the demo at 7680x4320 takes longer on the CPU than
// the plugin takes on llvmpipe.
void Soak::UploadDemo( host::InputTexture& input, int frameIndex )
{
	const int width = input.Width();
	const int height = input.Height();
	// Up to 1,000,000 pixels the demo is drawn at full size. For example, 1000x1000 is drawn
	// directly, but 1001x1000 takes the reduced path.
	if( static_cast< long long >( width ) * height <= 1000000 )
	{
		host::RenderDemoFrame( frameIndex, width, height, demoPixels_ );
		input.Upload( demoPixels_.data() );
		return;
	}
	// For example, 1920x1080 is drawn at 240x135, and each small pixel fills an 8x8 block. The max
	// keeps a side of 1 to 7 pixels from becoming 0.
	const int smallWidth = std::max( 1, width / 8 );
	const int smallHeight = std::max( 1, height / 8 );
	std::vector< uint8_t > small;
	host::RenderDemoFrame( frameIndex, smallWidth, smallHeight, small );
	demoPixels_.resize( size_t( width ) * size_t( height ) * 4 );
	for( int y = 0; y < height; ++y )
	{
		// The min clamps the sides that are not multiples of eight. For width 1921, the small
		// width is 240, so column 1920 maps to 240 and is clamped to 239; rows are clamped the
		// same way.
		const uint8_t* row = &small[ size_t( std::min( smallHeight - 1, y / 8 ) ) * size_t( smallWidth ) * 4 ];
		for( int x = 0; x < width; ++x )
			std::memcpy( &demoPixels_[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ], row + size_t( std::min( smallWidth - 1, x / 8 ) ) * 4, 4 );
	}
	input.Upload( demoPixels_.data() );
}
} // namespace soak
