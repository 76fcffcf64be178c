// Sanity of the CPU model of the block-relief picture, before it is trusted as the
// reference for the plugin's read-back: the board's geometry, the coverage threshold, the
// input given back at Mix 0 and the rule that the first block found in a row wins.
#include "support/DravikModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using orvtest::DravikModel;
using orvtest::DravikParams;
using orvtest::InputImage;
using orvtest::ModelImage;
using orvtest::Rgba;

// At this time the light band's centre sits at x - 0.4 y = 1.598, at least 0.598 away from
// every point of the picture, where it adds less than 1e-10: the blocks' own colours show.
const float kBandAway = 9.99f;

DravikParams Board()
{
	DravikParams params;
	params.time = kBandAway;
	return params;
}

// "Cell" counts pixels of a 1080-high frame: this many picture heights.
float CellOf( float pictureHeights )
{
	return 1080.0f * pictureHeights;
}

bool IsValidPremultiplied( const Rgba& c )
{
	for( float v : c )
	{
		if( !std::isfinite( v ) )
			return false;
	}
	return c[ 3 ] >= 0.0f && c[ 3 ] <= 1.0f && c[ 0 ] >= 0.0f && c[ 1 ] >= 0.0f && c[ 2 ] >= 0.0f && c[ 0 ] <= c[ 3 ]
		&& c[ 1 ] <= c[ 3 ] && c[ 2 ] <= c[ 3 ];
}

TEST( DravikModel, HeightZeroDrawsFlatCentreBrightSquaresSeventyTwoPercentOfTheCell )
{
	// One cell per picture height (180 pixels): the square on the cell centred at (0.5, 0.5)
	// spans 0.72 x 180 = 129.6 pixels along each axis, 129 or 130 pixel centres. The wave
	// moves whole columns, so it changes neither run.
	const int width = 320;
	const int height = 180;
	const float grey = 128.0f / 255.0f;
	DravikModel model( InputImage::Uniform( width, height, { { 128, 128, 128, 255 } } ), width, height );
	DravikParams params = Board();
	params.height = 0.0f;
	params.cell = CellOf( 1.0f );
	ModelImage image = model.Render( params );

	int rowRun = 0;
	int columnRun = 0;
	for( int i = 0; i < height; ++i )
	{
		rowRun += image.At( i, height / 2 )[ 3 ] == 1.0f;
		columnRun += image.At( height / 2, i )[ 3 ] == 1.0f;
	}
	EXPECT_GE( rowRun, 129 );
	EXPECT_LE( rowRun, 130 );
	EXPECT_GE( columnRun, 129 );
	EXPECT_LE( columnRun, 130 );

	// Only top faces: grey x 1.1 at a square's centre down to x 0.85 at its rim; every
	// pixel is either fully covered or left transparent, though the input is opaque.
	EXPECT_NEAR( image.At( height / 2, height / 2 )[ 0 ], grey * 1.1f, 0.005f );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const Rgba c = image.At( x, y );
			ASSERT_TRUE( c[ 3 ] == 0.0f || c[ 3 ] == 1.0f ) << "at (" << x << ", " << y << ")";
			if( c[ 3 ] == 1.0f )
			{
				ASSERT_GE( c[ 0 ], grey * 0.85f - 1e-4f ) << "at (" << x << ", " << y << ")";
			}
		}
	}
	const float rimLeft = image.At( 90 - 64, height / 2 )[ 0 ];
	EXPECT_NEAR( rimLeft, grey * 0.85f, 0.005f );
}

TEST( DravikModel, CellsBelowTenPercentCoverageRaiseNoBlock )
{
	struct Case
	{
		uint8_t alpha;
		bool blocks;
	};
	// 25/255 is just below 0.1, 26/255 just above.
	const Case cases[] = { { 0, false }, { 25, false }, { 26, true }, { 255, true } };
	const int width = 160;
	const int height = 90;
	for( const Case& c : cases )
	{
		const uint8_t grey = static_cast< uint8_t >( c.alpha / 2 );
		DravikModel model( InputImage::Uniform( width, height, { { grey, grey, grey, c.alpha } } ), width, height );
		ModelImage image = model.Render( Board() );
		float maxAlpha = 0.0f;
		for( int y = 0; y < height; ++y )
		{
			for( int x = 0; x < width; ++x )
				maxAlpha = std::max( maxAlpha, image.At( x, y )[ 3 ] );
		}
		EXPECT_EQ( maxAlpha, c.blocks ? 1.0f : 0.0f ) << "input alpha " << int( c.alpha );
	}
}

TEST( DravikModel, MixZeroIsTheInputAsItIs )
{
	// The band crosses the picture's middle at time 3.5 and the wave is at its strongest
	// there; at Mix 0 neither may show, nor the frame line (it belongs to the effect).
	const int width = 160;
	const int height = 90;
	const Rgba input = { { 102.0f / 255.0f, 51.0f / 255.0f, 26.0f / 255.0f, 128.0f / 255.0f } };
	DravikModel model( InputImage::Uniform( width, height, { { 102, 51, 26, 128 } } ), width, height );
	DravikParams params;
	params.mix = 0.0f;
	params.time = 3.5f;
	params.box = 1.0f;
	ModelImage image = model.Render( params );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const Rgba c = image.At( x, y );
			for( int channel = 0; channel < 4; ++channel )
				ASSERT_NEAR( c[ channel ], input[ channel ], 1e-6f ) << x << ", " << y;
		}
	}
}

TEST( DravikModel, SidewaysBoardKeepsTheFirstBlockFoundInARow )
{
	// At "Angle" 0 or 180 the blocks lean sideways, all candidates of a pixel lie in one row
	// and the first block hit (the one standing on the pixel) wins over a neighbour leaning
	// over it. Columns of cells alternate yellow and cyan, both tall enough (0.1 and 0.08
	// picture heights of lean) to bridge the 0.056 gap between squares and reach into the
	// neighbour's square.
	const int width = 320;
	const int height = 180;
	const float aspect = static_cast< float >( width ) / height;
	const float cs = 0.2f;
	const float hs = cs * 0.36f;
	auto columnOf = [ cs ]( float px ) { return static_cast< int >( std::floor( px / cs ) ); };
	auto pictureX = [ aspect ]( int x ) { return ( static_cast< float >( x ) + 0.5f ) / width * aspect; };

	std::vector< uint8_t > picture( static_cast< size_t >( width ) * height * 4 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const bool yellow = columnOf( pictureX( x ) ) % 2 == 0;
			uint8_t* p = &picture[ ( static_cast< size_t >( y ) * width + x ) * 4 ];
			p[ 0 ] = yellow ? 255 : 0;
			p[ 1 ] = 255;
			p[ 2 ] = yellow ? 0 : 255;
			p[ 3 ] = 255;
		}
	}
	DravikModel model( InputImage::FromVisible( width, height, picture, width, height ), width, height );

	struct Case
	{
		float angle;
		int gapOwner; // which cell covers the gap right of cell k: k + gapOwner
	};
	for( const Case& c : { Case{ 0.0f, 0 }, Case{ 180.0f, 1 } } )
	{
		DravikParams params = Board();
		params.cell = CellOf( cs );
		params.height = 1.0f;
		params.gamma = 1.0f;
		params.angle = c.angle;
		ModelImage image = model.Render( params );

		int overlapChecked = 0;
		for( int y = 0; y < height; ++y )
		{
			const float py = ( static_cast< float >( y ) + 0.5f ) / height;
			if( std::fabs( py - ( std::floor( py / cs ) + 0.5f ) * cs ) > 0.5f * hs )
				continue; // near a row boundary the wave decides
			for( int x = 0; x < width; ++x )
			{
				const int k = columnOf( pictureX( x ) );
				if( k < 1 || k > 7 )
					continue; // neighbours outside the picture read its edge colour
				const float dx = pictureX( x ) - ( static_cast< float >( k ) + 0.5f ) * cs;
				int expected;
				if( std::fabs( dx ) < 0.9f * hs )
					expected = k;
				else if( dx > 1.1f * hs )
					expected = k + c.gapOwner;
				else if( dx < -1.1f * hs )
					expected = k - 1 + c.gapOwner;
				else
					continue;
				// Inside its own square, but within reach of the neighbour leaning over it.
				if( expected == k && ( c.angle == 0.0f ? dx < -0.65f * hs : dx > 0.65f * hs ) )
					++overlapChecked;

				const Rgba got = image.At( x, y );
				ASSERT_EQ( got[ 3 ], 1.0f ) << "angle " << c.angle << " at (" << x << ", " << y << ")";
				const bool yellow = got[ 0 ] > 0.05f && got[ 2 ] < 0.01f;
				const bool cyan = got[ 0 ] < 0.01f && got[ 2 ] > 0.05f;
				ASSERT_TRUE( expected % 2 == 0 ? yellow : cyan )
					<< "angle " << c.angle << " at (" << x << ", " << y << ") expected cell column " << expected;
			}
		}
		EXPECT_GT( overlapChecked, 0 ) << "angle " << c.angle;
	}
}

TEST( DravikModel, WildParametersStillGiveValidPremultipliedPixels )
{
	// Parameters reach the program unclamped; the model must end every pixel the way the
	// program's guards do, or it cannot serve as the reference for such values.
	const int width = 80;
	const int height = 45;
	std::vector< uint8_t > picture( static_cast< size_t >( width ) * height * 4 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			uint8_t* p = &picture[ ( static_cast< size_t >( y ) * width + x ) * 4 ];
			const uint8_t alpha = x > width / 2 ? 0 : static_cast< uint8_t >( 40 + 5 * y );
			p[ 0 ] = static_cast< uint8_t >( alpha * x / width );
			p[ 1 ] = static_cast< uint8_t >( alpha / 2 );
			p[ 2 ] = alpha;
			p[ 3 ] = alpha;
		}
	}
	DravikModel model( InputImage::FromVisible( width, height, picture, 128, 64, { { 255, 0, 255, 255 } } ), width, height );

	const float nan = std::numeric_limits< float >::quiet_NaN();
	const float inf = std::numeric_limits< float >::infinity();
	const float wild[] = { nan, inf, -inf, 1e30f, -1e30f, 0.0f, -1.0f };
	struct Field
	{
		const char* name;
		float DravikParams::*member;
	};
	const Field fields[] = { { "Palette", &DravikParams::palette }, { "Cell", &DravikParams::cell },
		{ "Height", &DravikParams::height }, { "Angle", &DravikParams::angle }, { "Gamma", &DravikParams::gamma },
		{ "Box", &DravikParams::box }, { "Mix", &DravikParams::mix }, { "time", &DravikParams::time } };
	for( const Field& field : fields )
	{
		for( float value : wild )
		{
			DravikParams params;
			params.palette = 1.0f; // a palette that can exceed 1 before the clamps
			params.*field.member = value;
			ModelImage image = model.Render( params );
			ASSERT_FALSE( image.Empty() );
			for( int y = 0; y < height; ++y )
			{
				for( int x = 0; x < width; ++x )
				{
					ASSERT_TRUE( IsValidPremultiplied( image.At( x, y ) ) )
						<< field.name << " = " << value << " at (" << x << ", " << y << ")";
				}
			}
		}
	}
}
} // namespace
