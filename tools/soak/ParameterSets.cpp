// The second phase of a round: random parameter sets on the three host formats, fed by an
// input texture in any of the three formats, most often holding hostile values.
#include "tools/soak/Soak.h"

namespace soak
{
// Random parameter sets on one long-lived instance, each drawn on the three formats, so a
// value that leaves a NaN in a temporal target shows in the frames after it too.
bool Soak::ParameterSets( HostContext& context, int count )
{
	// Wide outputs keep the 480-wide analysis field at its smallest height (16): the field
	// passes dominate a frame on llvmpipe, and the parameters reach every pass at any size.
	struct Shape
	{
		int width;
		int height;
	};
	const Shape shapes[] = { { 480, 16 }, { 241, 7 }, { 160, 90 }, { 97, 13 }, { 320, 20 } };
	const Shape shape = shapes[ random_.Chance( 70 ) ? 0 : random_.Below( 5 ) ];
	std::string error;
	host::InputTexture input;
	const int allocatedWidth = shape.width + ( random_.Chance( 50 ) ? random_.Below( 64 ) : 0 );
	const int allocatedHeight = shape.height + ( random_.Chance( 50 ) ? random_.Below( 64 ) : 0 );
	const host::OutputFormat inputFormat = kFormats[ random_.Below( 3 ) ];
	if( !Expect( input.Create( shape.width, shape.height, allocatedWidth, allocatedHeight, inputFormat, &error ), kCheckAnswer,
			"host input: " + error ) )
		return false;
	host::OutputTarget outputs[ 3 ];
	for( int f = 0; f < 3; ++f )
	{
		if( !Expect( outputs[ f ].Create( shape.width, shape.height, kFormats[ f ], &error ), kCheckAnswer, "host output: " + error ) )
			return false;
	}
	const FFGLViewportStruct viewport = outputs[ 0 ].Viewport();
	FFInstanceID instance = Instantiate( viewport );
	if( !instance )
		return false;
	for( int set = 0; set < count && !failed_; ++set )
	{
		UploadHostilePicture( input, set );
		HostValues values;
		RandomiseValues( values, set % 3 == 0 );
		for( int f = 0; f < 3 && !failed_; ++f )
			Frame( instance, &input, outputs[ f ], viewport, values, false, random_.Chance( 30 ), context );
		++parameterSets_;
		if( TimeIsUp() && rounds_ > 1 )
			break;
	}
	if( failed_ )
		return false;
	if( !Deinstantiate( instance ) )
		return false;
	for( host::OutputTarget& output : outputs )
		output.Release();
	input.Release();
	return CheckCensus( context.own, "the parameter sets" );
}
} // namespace soak
