// The headless host's own pieces, which every pixel test trusts: where the input picture
// sits in its allocation, which way up the output is read, which way up a PNG is written,
// and that the GL-state comparison names what changed. An orientation slip here would turn
// every picture comparison built on them upside down without failing anything else.
#include "host/GLStateSnapshot.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PngWriter.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#if defined( __GNUC__ )
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image.h>
#if defined( __GNUC__ )
#pragma GCC diagnostic pop
#endif

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// The fixture's census proves that the host pieces release what they make.
using HostLibraryTest = support::GLContextTest;

// Every pixel distinct: (x, y, x + 10 y, 255).
std::vector< uint8_t > NumberedPicture( int width, int height )
{
	// Rows are appended from y = 0 upward, four bytes per pixel, so the vector holds width *
	// height * 4 bytes; pixel (2, 1) becomes (2, 1, 12, 255), and in a 5 by 3 picture the largest
	// blue value is 4 + 20 = 24.
	std::vector< uint8_t > pixels;
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
			pixels.insert( pixels.end(), { uint8_t( x ), uint8_t( y ), uint8_t( x + 10 * y ), 255 } );
	}
	return pixels;
}

TEST_F( HostLibraryTest, InputPictureSitsBottomLeftInGarbage )
{
	const int kWidth = 5;
	const int kHeight = 3;
	const int kAllocatedWidth = 8;
	const int kAllocatedHeight = 4;
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kAllocatedWidth, kAllocatedHeight, &error ) ) << error;
	input.Upload( NumberedPicture( kWidth, kHeight ).data() );
	const FFGLTextureStruct description = input.Description();
	EXPECT_EQ( description.Width, 5u );
	EXPECT_EQ( description.Height, 3u );
	EXPECT_EQ( description.HardwareWidth, 8u );
	EXPECT_EQ( description.HardwareHeight, 4u );
	EXPECT_EQ( description.Handle, input.Name() );

	// glGetTexImage returns the whole level-0 allocation, so the buffer is sized 8 * 4 * 4 = 128
	// bytes rather than just the 5 by 3 picture.
	std::vector< uint8_t > texels( size_t( kAllocatedWidth ) * kAllocatedHeight * 4 );
	glBindTexture( GL_TEXTURE_2D, input.Name() );
	// Alignment 1 keeps rows from being padded, and it is set back to 4, GL's default, so later
	// code sees the usual packing.
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data() );
	glPixelStorei( GL_PACK_ALIGNMENT, 4 );
	glBindTexture( GL_TEXTURE_2D, 0 );
	for( int y = 0; y < kAllocatedHeight; ++y )
	{
		for( int x = 0; x < kAllocatedWidth; ++x )
		{
			// The read-back keeps the texture's row order, with row 0 first. Texel (6, 2)
			// therefore starts at byte (2 * 8 + 6) * 4 = 88.
			const uint8_t* texel = &texels[ ( size_t( y ) * kAllocatedWidth + size_t( x ) ) * 4 ];
			// The picture fills only the lower-left 5 by 3 corner; every other texel of the 8 by 4
			// allocation must hold the kGarbage colour.
			const bool visible = x < kWidth && y < kHeight;
			const uint8_t expected[ 4 ] = { visible ? uint8_t( x ) : host::InputTexture::kGarbage[ 0 ],
				visible ? uint8_t( y ) : host::InputTexture::kGarbage[ 1 ],
				visible ? uint8_t( x + 10 * y ) : host::InputTexture::kGarbage[ 2 ], visible ? uint8_t( 255 ) : host::InputTexture::kGarbage[ 3 ] };
			for( int c = 0; c < 4; ++c )
				EXPECT_EQ( texel[ c ], expected[ c ] ) << "texel (" << x << ", " << y << ") channel " << c;
		}
	}
}

TEST_F( HostLibraryTest, OutputReadsBackBottomUp )
{
	host::OutputTarget output;
	std::string error;
	ASSERT_TRUE( output.Create( 4, 3, &error ) ) << error;
	// A 4 by 3 target reads back as 48 zero bytes.
	EXPECT_EQ( output.ReadPixels(), std::vector< uint8_t >( 4 * 3 * 4, 0 ) ) << "a new target starts transparent";

	// Paint only the bottom-left pixel (window coordinates start at the bottom left).
	output.Clear( 0.0f, 0.0f, 0.0f, 0.0f );
	// The scissor limits the clear to pixel (0, 0), and the test is turned off right after so
	// later clears cover the whole target.
	glEnable( GL_SCISSOR_TEST );
	glScissor( 0, 0, 1, 1 );
	const GLfloat red[ 4 ] = { 1.0f, 0.0f, 0.0f, 1.0f };
	glClearBufferfv( GL_COLOR, 0, red );
	glDisable( GL_SCISSOR_TEST );

	const std::vector< uint8_t > pixels = output.ReadPixels();
	ASSERT_EQ( pixels.size(), size_t( 4 * 3 * 4 ) );
	// The painted pixel is at the bottom left, and it appears in the first four bytes, so
	// ReadPixels returns its rows bottom-up.
	EXPECT_EQ( std::vector< uint8_t >( pixels.begin(), pixels.begin() + 4 ), ( std::vector< uint8_t >{ 255, 0, 0, 255 } ) );
	// A row is 4 pixels * 4 bytes = 16 bytes, so byte 19 is the alpha of the first pixel in the
	// row above.
	EXPECT_EQ( pixels[ 4 * 4 + 3 ], 0 ) << "the row above stays clear";
	// Each float must equal its byte divided by 255; for example 255 becomes 1.0.
	const std::vector< float > floats = output.ReadPixelsFloat();
	ASSERT_EQ( floats.size(), pixels.size() );
	for( size_t i = 0; i < pixels.size(); ++i )
		EXPECT_FLOAT_EQ( floats[ i ], float( pixels[ i ] ) / 255.0f ) << i;
}

TEST_F( HostLibraryTest, PngIsWrittenTopDownWithStraightAlpha )
{
	// Bottom-up: row 0 is the bottom row. Its second pixel is half-covered red.
	const std::vector< uint8_t > pixels = {
		10, 20, 30, 255, 100, 0, 0, 128, // bottom row
		1, 2, 3, 255, 4, 5, 6, 255,      // top row
	};
	// Putting the process id in the name keeps runs in the same directory from sharing a file.
	const std::string path = "host_library_test_" + std::to_string( getpid() ) + ".png";
	for( host::PngAlpha alpha : { host::PngAlpha::Straight, host::PngAlpha::AsStored } )
	{
		std::string error;
		ASSERT_TRUE( host::WritePng( path, 2, 2, pixels.data(), alpha, &error ) ) << error;
		int width = 0;
		int height = 0;
		int channels = 0;
		// Asking for 4 channels makes stb_image return RGBA whatever the file stores, giving 2 * 2
		// * 4 = 16 bytes.
		stbi_uc* file = stbi_load( path.c_str(), &width, &height, &channels, 4 );
		ASSERT_NE( file, nullptr );
		ASSERT_EQ( width, 2 );
		ASSERT_EQ( height, 2 );
		const std::vector< uint8_t > stored( file, file + 16 );
		stbi_image_free( file );
		// Straight alpha divides the colour by coverage: 100 * 255 / 128 = 199.2, which rounds to
		// 199. AsStored writes 100 unchanged.
		const uint8_t halfRed = alpha == host::PngAlpha::Straight ? 199 : 100; // 100 / (128 / 255), rounded
		// stb_image's first row is the top of the image, so the expected rows are the input rows
		// in reverse order.
		const std::vector< uint8_t > expected = {
			1, 2, 3, 255, 4, 5, 6, 255,             // the file's first row is the top
			10, 20, 30, 255, halfRed, 0, 0, 128,
		};
		EXPECT_EQ( stored, expected );
	}
	std::remove( path.c_str() );
}

TEST_F( HostLibraryTest, MovedAndReleasedObjectsOwnNothing )
{
	host::InputTexture input;
	ASSERT_TRUE( input.Create( 4, 4 ) );
	const unsigned name = input.Name();
	host::InputTexture moved( std::move( input ) );
	// After the move, only `moved` owns the texture. A second Release must do nothing, and
	// glIsTexture shows the name was deleted.
	EXPECT_EQ( input.Name(), 0u );
	EXPECT_EQ( moved.Name(), name );
	moved.Release();
	moved.Release();
	EXPECT_FALSE( glIsTexture( name ) );

	host::OutputTarget output;
	ASSERT_TRUE( output.Create( 4, 4 ) );
	host::OutputTarget other;
	other = std::move( output );
	EXPECT_EQ( output.Framebuffer(), 0u );
	EXPECT_NE( other.Framebuffer(), 0u );
	// The fixture's census checks at the end that `other` freed both of its objects.
	EXPECT_FALSE( host::InputTexture().Create( 4, 4, 3, 4 ) ) << "an allocation smaller than the picture";
}

TEST_F( HostLibraryTest, StateComparisonNamesWhatChanged )
{
	// The same arguments go to ApplyHostDefaults and HostDefaults, so an empty difference list
	// shows that Capture reads back exactly what the defaults set.
	host::ApplyHostDefaults( 0, 0, 0, 32, 32 );
	const host::GLStateSnapshot before = host::GLStateSnapshot::Capture();
	EXPECT_TRUE( host::Differences( host::GLStateSnapshot::HostDefaults( 0, 0, 0, 32, 32 ), before ).empty() );

	GLuint texture = 0;
	glGenTextures( 1, &texture );
	// Three separate kinds of state are changed here: the active unit, a binding on a unit other
	// than 0, and an indexed blend enable. Each one must be named, in the order shown below.
	glActiveTexture( GL_TEXTURE15 );
	glBindTexture( GL_TEXTURE_2D, texture );
	glEnablei( GL_BLEND, 1 );
	const host::GLStateSnapshot after = host::GLStateSnapshot::Capture();
	GLint activeTexture = 0;
	glGetIntegerv( GL_ACTIVE_TEXTURE, &activeTexture );
	// Capture reads bindings unit by unit, so it has to put the active unit back where it found
	// it; otherwise the caller's later texture calls would land on the wrong unit.
	EXPECT_EQ( activeTexture, GL_TEXTURE15 ) << "capturing must not move the active unit";

	const std::vector< std::string > differences = host::Differences( before, after );
	const std::vector< std::string > expected = {
		"active texture unit: 0 -> 15",
		"2D texture on unit 15: 0 -> " + std::to_string( texture ),
		"blend, draw buffer 1: off -> on",
	};
	EXPECT_EQ( differences, expected );

	// Unbinding, deleting and reapplying the defaults leaves the context as the test found it, for
	// the next test and for the fixture's census.
	glBindTexture( GL_TEXTURE_2D, 0 );
	glDeleteTextures( 1, &texture );
	host::ApplyHostDefaults( 0, 0, 0, 32, 32 );
}
} // namespace
