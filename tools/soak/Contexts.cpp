// The last phases of a round: instances in two contexts, and a context lost under live
// instances.
#include "tools/soak/Soak.h"

#include "host/DemoInput.h"

namespace soak
{
// Four instances, two in each of two contexts, drawn in turns: per-context registries and
// shared targets must keep the contexts apart, and instances of one context at one working
// size share a reduced-size target between them.
bool Soak::Interleaved( HostContext& first, HostContext& second )
{
	struct Member
	{
		HostContext* context;
		FFInstanceID instance = nullptr;
		host::OutputTarget output;
		host::InputTexture input;
	};
	Member members[ 4 ];
	std::string error;
	const int width = 96 + 2 * random_.Below( 40 );
	const int height = 16 + random_.Below( 20 );
	for( int m = 0; m < 4; ++m )
	{
		Member& member = members[ m ];
		member.context = m % 2 == 0 ? &first : &second;
		member.context->context.MakeCurrent();
		// Members 0 and 2 share the first context and a size (at "50%", a reduced-size
		// target too); 1 has their size in the second context, 3 another size there.
		const int w = m == 3 ? width + 2 : width;
		if( !Expect( member.output.Create( w, height, kFormats[ m % 3 ], &error ), kCheckAnswer, "host output: " + error ) ||
			!Expect( member.input.Create( w, height, w + 16, height + 8, &error ), kCheckAnswer, "host input: " + error ) )
			return false;
		host::RenderDemoFrame( m * 7, w, height, demoPixels_ );
		member.input.Upload( demoPixels_.data() );
		member.instance = Instantiate( member.output.Viewport() );
		if( !member.instance )
			return false;
	}
	for( int turn = 0; turn < 12 && !failed_; ++turn )
	{
		Member& member = members[ random_.Below( 4 ) ];
		member.context->context.MakeCurrent();
		HostValues values;
		RandomiseValues( values, true );
		// Half the turns at a reduced scale, where instances share their targets.
		if( renderScaleIndex_ >= 0 && random_.Chance( 50 ) )
			values.parameters[ size_t( renderScaleIndex_ ) ] = 3.0f;
		Frame( member.instance, &member.input, member.output, member.output.Viewport(), values, true, random_.Chance( 30 ), *member.context );
		++interleavedFrames_;
	}
	for( Member& member : members )
	{
		member.context->context.MakeCurrent();
		if( !failed_ && member.instance )
			Deinstantiate( member.instance );
		member.output.Release();
		member.input.Release();
	}
	if( failed_ )
		return false;
	second.context.MakeCurrent();
	if( !CheckCensus( second.own, "the interleaved instances (second context)" ) )
		return false;
	first.context.MakeCurrent();
	return CheckCensus( first.own, "the interleaved instances (first context)" );
}

// A context that dies under two instances (a device reset, a host that rebuilds its
// renderer), then a new context with new instances. The host releases the dead instances
// with no context current, as it must once the context is gone; the plugin must not hand
// the new instances anything of the old context, which matters most when the driver gives
// the new context the old one's handle, and must not keep what the old one held.
bool Soak::ContextLoss()
{
	std::string error;
	void* oldHandle = nullptr;
	FFInstanceID dead[ 2 ] = {};
	{
		HostContext doomed;
		if( !Expect( doomed.Create( &error ), kCheckAnswer, "a new host context: " + error ) )
			return false;
		oldHandle = doomed.context.NativeHandle();
		host::OutputTarget output;
		host::InputTexture input;
		if( !Expect( output.Create( 120, 20, kFormats[ random_.Below( 3 ) ], &error ), kCheckAnswer, "host output: " + error ) ||
			!Expect( input.Create( 120, 20, 128, 32, &error ), kCheckAnswer, "host input: " + error ) )
			return false;
		host::RenderDemoFrame( 11, 120, 20, demoPixels_ );
		input.Upload( demoPixels_.data() );
		for( int i = 0; i < 2 && !failed_; ++i )
		{
			FFInstanceID instance = Instantiate( output.Viewport() );
			if( !instance )
				return false;
			HostValues values;
			InRangeValues( values );
			if( renderScaleIndex_ >= 0 )
				values.parameters[ size_t( renderScaleIndex_ ) ] = float( i == 0 ? 3 : 2 );
			Frame( instance, &input, output, output.Viewport(), values, false, false, doomed );
			dead[ i ] = instance;
		}
		if( failed_ )
			return false;
		output.Release();
		input.Release();
		SetStep( "destroying a context under two live instances" );
		doomed.context.Destroy();
		++contextsLost_;
	}
	for( FFInstanceID instance : dead )
	{
		SetStep( "code 19 with no context current, for an instance of a lost context" );
		if( !Expect( plugin_.DeinstantiateGL( instance ) == FF_SUCCESS, kCheckAnswer, "code 19 failed for an instance of a lost context" ) )
			return false;
		++deadInstancesReleased_;
	}

	HostContext rebuilt;
	if( !Expect( rebuilt.Create( &error ), kCheckAnswer, "a rebuilt host context: " + error ) )
		return false;
	contextHandlesReused_ += rebuilt.context.NativeHandle() == oldHandle ? 1 : 0;
	{
		host::OutputTarget output;
		host::InputTexture input;
		if( !Expect( output.Create( 120, 20, kFormats[ random_.Below( 3 ) ], &error ), kCheckAnswer, "host output: " + error ) ||
			!Expect( input.Create( 120, 20, 128, 32, &error ), kCheckAnswer, "host input: " + error ) )
			return false;
		host::RenderDemoFrame( 12, 120, 20, demoPixels_ );
		input.Upload( demoPixels_.data() );
		for( int i = 0; i < 2 && !failed_; ++i )
		{
			FFInstanceID instance = Instantiate( output.Viewport() );
			if( !instance )
				return false;
			for( int f = 0; f < 2 && !failed_; ++f )
			{
				HostValues values;
				RandomiseValues( values, true );
				if( renderScaleIndex_ >= 0 )
					values.parameters[ size_t( renderScaleIndex_ ) ] = float( i == 0 ? 3 : 2 );
				Frame( instance, &input, output, output.Viewport(), values, true, true, rebuilt );
			}
			if( failed_ || !Deinstantiate( instance ) )
				return false;
		}
		output.Release();
		input.Release();
	}
	const bool clean = CheckCensus( rebuilt.own, "the instances of a rebuilt context" );
	rebuilt.Destroy();
	return clean;
}
} // namespace soak
