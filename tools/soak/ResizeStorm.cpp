// The third phase of a round: one instance through a storm of sizes.
#include "tools/soak/Soak.h"

#include <algorithm>

namespace soak
{
// One instance through a storm of sizes: the host framebuffer larger than the viewport with
// the viewport anywhere in it, input textures larger than their picture, code 23 before
// every new size (and sometimes a size that makes no sense).
bool Soak::ResizeStorm( HostContext& context, bool large )
{
	struct Size
	{
		int width;
		int height;
	};
	// The analysis field is 480 wide and as tall as the viewport's aspect makes it: a sliver
	// of a viewport taller than wide costs a field of millions of texels (seconds a frame
	// here), so those come only with the large sizes.
	std::vector< Size > sizes = { { 1, 1 }, { 2, 3 }, { 17, 1 }, { 33, 17 }, { 160, 90 }, { 241, 135 }, { 3, 2 }, { 255, 63 } };
	for( int i = 0; i < 4; ++i )
	{
		const int width = 16 + random_.Below( 300 );
		sizes.push_back( { width, 1 + random_.Below( width ) } );
	}
	if( large )
	{
		// A few large ones: a frame of these takes seconds on llvmpipe.
		sizes.push_back( { 9, 40 } );
		sizes.push_back( { 63, 255 } );
		sizes.push_back( { 1921, 1081 } );
		sizes.push_back( { 3840, 2160 } );
		sizes.push_back( { 7680, 4320 } );
		sizes.push_back( { 5 + random_.Below( 20 ), 5 + random_.Below( 20 ) } );
	}
	std::string error;
	FFInstanceID instance = Instantiate( FFGLViewportStruct{ 0, 0, 64, 36 } );
	if( !instance )
		return false;
	for( const Size& size : sizes )
	{
		if( failed_ )
			break;
		const long long pixels = static_cast< long long >( size.width ) * size.height;
		const bool isLarge = pixels > 2500000;
		// The framebuffer is larger than the viewport, which sits at an offset in it.
		const int marginX = isLarge ? 3 : random_.Below( 24 );
		const int marginY = isLarge ? 2 : random_.Below( 24 );
		const FFGLViewportStruct viewport = { FFUInt32( random_.Below( marginX + 1 ) ), FFUInt32( random_.Below( marginY + 1 ) ),
			FFUInt32( size.width ), FFUInt32( size.height ) };
		host::OutputTarget output;
		const host::OutputFormat format = isLarge ? host::OutputFormat::kRgba8 : kFormats[ random_.Below( 3 ) ];
		if( !Expect( output.Create( size.width + marginX, size.height + marginY, format, &error ), kCheckAnswer, "host output: " + error ) )
			break;
		// The input's picture is the viewport's size or another, in a larger allocation.
		const int inputWidth = random_.Chance( 70 ) ? size.width : 1 + random_.Below( std::min( 4096, size.width * 2 ) );
		const int inputHeight = random_.Chance( 70 ) ? size.height : 1 + random_.Below( std::min( 4096, size.height * 2 ) );
		host::InputTexture input;
		const int padX = isLarge ? 0 : random_.Below( 50 );
		const int padY = isLarge ? 0 : random_.Below( 50 );
		if( !Expect( input.Create( inputWidth, inputHeight, inputWidth + padX, inputHeight + padY, &error ), kCheckAnswer, "host input: " + error ) )
			break;
		UploadDemo( input, random_.Below( 300 ) );

		SetStep( "code 23 to %d x %d", size.width, size.height );
		if( !Expect( plugin_.Resize( instance, viewport ) == FF_SUCCESS, kCheckAnswer, "code 23 refused a viewport" ) )
			break;
		++resizes_;
		const int frames = isLarge ? 1 : 2;
		for( int f = 0; f < frames && !failed_; ++f )
		{
			HostValues values;
			if( isLarge )
				InRangeValues( values );
			else
				RandomiseValues( values, true );
			// The large sizes draw at the scale "Auto" picks for them, which is the point.
			if( isLarge && renderScaleIndex_ >= 0 )
				values.parameters[ size_t( renderScaleIndex_ ) ] = 0.0f;
			Frame( instance, &input, output, viewport, values, !isLarge, random_.Chance( 30 ), context );
			largeFrames_ += isLarge ? 1 : 0;
		}
		input.Release();
		output.Release();
		Progress( false );
	}
	if( failed_ )
		return false;
	if( !Deinstantiate( instance ) )
		return false;
	return CheckCensus( context.own, "the resize storm" );
}
} // namespace soak
