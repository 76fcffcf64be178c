// The first phase of a round: instances that live for a frame or three.
#include "tools/soak/Soak.h"

#include "host/DemoInput.h"

namespace soak
{
// Instances that live for a frame or three. Most share the context with a long-lived
// instance (programs come from the registry, as in a host with several clips of the
// effect); every fourth cycle starts from an empty registry and compiles everything.
bool Soak::LifecycleCycles( HostContext& context, int count )
{
	host::InputTexture input;
	std::string error;
	const int inputWidth = 64 + random_.Below( 64 );
	const int inputHeight = 16 + random_.Below( 32 );
	if( !Expect( input.Create( inputWidth, inputHeight, inputWidth + random_.Below( 40 ), inputHeight + random_.Below( 40 ), &error ), kCheckAnswer,
			"host input: " + error ) )
		return false;
	host::RenderDemoFrame( random_.Below( 300 ), inputWidth, inputHeight, demoPixels_ );
	input.Upload( demoPixels_.data() );
	const host::GLObjectCensus hostOwn = host::GLObjectCensus::Take();

	FFInstanceID anchor = nullptr;
	for( int cycle = 0; cycle < count && !failed_; ++cycle )
	{
		const bool fromScratch = cycle % 4 == 0;
		if( fromScratch && anchor )
		{
			if( !Deinstantiate( anchor ) || !CheckCensus( hostOwn, "the long-lived instance's code 19" ) )
				return false;
			anchor = nullptr;
		}
		const host::GLObjectCensus before = host::GLObjectCensus::Take();
		// Viewports of every shape a host may send at code 18, the degenerate ones included.
		FFGLViewportStruct viewport = { 0, 0, FFUInt32( 16 + random_.Below( 200 ) ), FFUInt32( 1 + random_.Below( 40 ) ) };
		if( random_.Chance( 10 ) )
			viewport.width = 0;
		if( random_.Chance( 10 ) )
			viewport.height = 0;
		if( random_.Chance( 5 ) )
			viewport = { 0, 0, 7680, 4320 };
		FFInstanceID instance = Instantiate( viewport );
		if( !instance )
			return false;
		host::OutputTarget output;
		const host::OutputFormat format = kFormats[ random_.Below( 3 ) ];
		const int outputWidth = 8 + random_.Below( 120 );
		const int outputHeight = 4 + random_.Below( 40 );
		if( !Expect( output.Create( outputWidth, outputHeight, format, &error ), kCheckAnswer, "host output: " + error ) )
			return false;
		const int frames = 1 + random_.Below( 3 );
		for( int f = 0; f < frames && !failed_; ++f )
		{
			HostValues values;
			RandomiseValues( values, true );
			const FFGLViewportStruct drawn = output.Viewport();
			Frame( instance, random_.Chance( 90 ) ? &input : nullptr, output, drawn, values, true, random_.Chance( 50 ), context );
		}
		output.Release();
		if( failed_ )
			return false;
		if( !Deinstantiate( instance ) || !CheckCensus( before, "an instance's code 19" ) )
			return false;
		++cycles_;
		if( !anchor )
		{
			anchor = Instantiate( FFGLViewportStruct{ 0, 0, 160, 90 } );
			if( !anchor )
				return false;
		}
		if( TimeIsUp() && rounds_ > 1 )
			break;
	}
	if( anchor && !Deinstantiate( anchor ) )
		return false;
	input.Release();
	return CheckCensus( context.own, "the lifecycle cycles" );
}
} // namespace soak
