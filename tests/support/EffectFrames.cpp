/*
 * Shared helpers for the picture tests. The demo-clock environment sets its variable before any
 * test runs, so the plugin's `time` follows the host clock. StructuredInput::Create builds the
 * test picture and puts it both into a GL input texture and into the model's view of that texture.
 * SetEffectParameters and RunStillFrames then drive the plugin. MatchesModel checks a read-back
 * against a model render, and on failure it writes both pictures as PNG files.
 */
#include "support/EffectFrames.h"

#include "host/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace support
{
void DemoClockEnvironment::SetUp()
{
#ifdef _WIN32
	_putenv_s( "FX_DEMO_CLOCK", "1" );
#else
	setenv( "FX_DEMO_CLOCK", "1", 1 );
#endif
}

float DemoClockTime( double hostSeconds )
{
	// Host seconds wrap at 4096: 10.0 stays 10.0, while 5000.5 becomes 904.5.
	return static_cast< float >( std::fmod( hostSeconds, 4096.0 ) );
}

std::vector< uint8_t > StructuredPicture( int width, int height )
{
	std::vector< uint8_t > pixels( size_t( width ) * size_t( height ) * 4 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const float u = ( float( x ) + 0.5f ) / float( width );
			const float v = ( float( y ) + 0.5f ) / float( height );
			// Distances in picture heights, so the disc stays round whatever the aspect.
			const float aspect = float( width ) / float( height );
			const float dx = ( u - 0.55f ) * aspect;
			const float dy = v - 0.45f;
			const float radius = std::sqrt( dx * dx + dy * dy );

			float red = u;
			float green = v;
			float blue = 0.5f * ( 1.0f - u ) + 0.25f * v;
			int alpha = 255;
			// Inside radius 0.08 the pixel is black (height 0); out to 0.25 it is one fixed bright
			// colour; beyond that the gradient shows.
			if( radius < 0.08f )
				red = green = blue = 0.0f;
			else if( radius < 0.25f )
			{
				red = 0.9f;
				green = 0.78f;
				blue = 0.47f;
			}
			// Coverage by column: fully transparent left of u 0.12, then 128 up to 0.24. The
			// top-right corner gets 20 (about 0.078), which is below the 0.1 block threshold.
			if( u < 0.12f )
				alpha = 0;
			else if( u < 0.24f )
				alpha = 128;
			else if( u > 0.82f && v > 0.78f )
				alpha = 20;

			uint8_t* p = &pixels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ];
			const float coverage = float( alpha ) / 255.0f;
			// Each colour is premultiplied by coverage and rounded. Red 0.9 at alpha 128 gives 0.9
			// × 0.502 × 255 = 115.2, stored as 115.
			p[ 0 ] = uint8_t( std::lround( std::min( red, 1.0f ) * coverage * 255.0f ) );
			p[ 1 ] = uint8_t( std::lround( std::min( green, 1.0f ) * coverage * 255.0f ) );
			p[ 2 ] = uint8_t( std::lround( std::min( blue, 1.0f ) * coverage * 255.0f ) );
			p[ 3 ] = uint8_t( alpha );
		}
	}
	return pixels;
}

bool StructuredInput::Create( int width, int height, int allocatedWidth, int allocatedHeight, std::string* error )
{
	if( !texture.Create( width, height, allocatedWidth, allocatedHeight, error ) )
		return false;
	const std::vector< uint8_t > picture = StructuredPicture( width, height );
	texture.Upload( picture.data() );
	// The model gets the same bytes, with its default garbage fill outside the visible part, so
	// linear filtering at the right and top edges matches the texture.
	image = orvtest::InputImage::FromVisible( width, height, picture, allocatedWidth, allocatedHeight );
	return true;
}

bool SetEffectParameters( const host::PluginLibrary& plugin, FFInstanceID instance, const orvtest::DravikParams& params )
{
	// The order must follow ParameterIndex from kPalette to kMix, because index i goes to kPalette
	// + i. `time` is not sent here.
	const float values[] = { params.palette, params.cell, params.height, params.angle, params.gamma, params.box, params.volume3D,
		params.mix };
	for( FFUInt32 index = 0; index < 8; ++index )
	{
		if( plugin.SetFloatParameter( instance, kPalette + index, values[ index ] ) != FF_SUCCESS )
			return false;
	}
	return true;
}

bool RunStillFrames( const host::PluginLibrary& plugin, FFInstanceID instance, const host::InputTexture& input,
	host::OutputTarget& output, double lastHostTime, int count )
{
	for( int frame = 0; frame < count; ++frame )
	{
		// Frame i runs at lastHostTime − (count − 1 − i)/60. For count 3 and a last time of 1.0,
		// that gives 0.9667, 0.9833 and 1.0. A count of zero runs nothing and returns true.
		const double seconds = lastHostTime - double( count - 1 - frame ) / 60.0;
		if( plugin.SetTime( instance, seconds ) != FF_SUCCESS )
			return false;
		if( plugin.Process( instance, &input, output ) != FF_SUCCESS )
			return false;
	}
	return true;
}

namespace
{
std::string PictureFileName( const std::string& name, const char* what )
{
	std::string file = name;
	for( char& c : file )
	{
		// Every character other than a letter, digit, '_' or '-' becomes '_', so "a/b c" turns
		// into "a_b_c".
		const bool plain = ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || ( c >= '0' && c <= '9' ) || c == '_' || c == '-';
		if( !plain )
			c = '_';
	}
	return ::testing::TempDir() + file + "_" + what + ".png";
}
} // namespace

::testing::AssertionResult MatchesModel( const std::vector< uint8_t >& readback, int width, int height,
	const orvtest::ModelImage& model, float tolerance, int allowedPixels, const std::string& name )
{
	// This size check comes first because CompareWithReadback reads width × height × 4 bytes from
	// the pointer without knowing the buffer's length.
	if( readback.size() != size_t( width ) * size_t( height ) * 4 )
		return ::testing::AssertionFailure() << name << ": read-back of " << readback.size() << " bytes for " << width << "x" << height;
	const orvtest::ReadbackComparison comparison = orvtest::CompareWithReadback( model, readback.data(), width, height, tolerance );
	if( !comparison.sizeMismatch && comparison.beyondTolerance <= allowedPixels )
		return ::testing::AssertionSuccess();

	const std::string pluginFile = PictureFileName( name, "plugin" );
	const std::string modelFile = PictureFileName( name, "model" );
	host::WritePng( pluginFile, width, height, readback.data(), host::PngAlpha::AsStored );
	// An empty model (parameters not covered) writes no model PNG, but the message still names
	// that path.
	if( !model.Empty() )
		host::WritePng( modelFile, model.width, model.height, model.ToRgba8().data(), host::PngAlpha::AsStored );
	return ::testing::AssertionFailure() << name << ": " << comparison.Describe() << " (allowed " << allowedPixels
	                                     << " pixels beyond " << tolerance * 255.0f << "/255)\n  pictures: " << pluginFile << ", "
	                                     << modelFile;
}

std::vector< uint8_t > CropPixels( const std::vector< uint8_t >& pixels, int fullWidth, int x, int y, int width, int height )
{
	std::vector< uint8_t > crop( size_t( width ) * size_t( height ) * 4 );
	for( int row = 0; row < height; ++row )
	{
		// The rectangle must lie inside the source; rows are copied without bounds checks.
		const size_t from = ( size_t( y + row ) * size_t( fullWidth ) + size_t( x ) ) * 4;
		std::copy( pixels.begin() + std::ptrdiff_t( from ), pixels.begin() + std::ptrdiff_t( from + size_t( width ) * 4 ),
			crop.begin() + std::ptrdiff_t( size_t( row ) * size_t( width ) * 4 ) );
	}
	return crop;
}
} // namespace support
