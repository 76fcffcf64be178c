/*
 * Holds two studies that run after the timing table. PrintSteadiness leaves the measuring to
 * host::MeasureSteadiness and prints, per speed, the ring change with Inertia 1 and with Inertia
 * 0, their ratio, and the far change. PrintDebrisSeen drives two plugin instances side by side at
 * 960x540 on the throw demo, one at defaults and one with Solid debris. It compares their pixels
 * frame by frame, and on the same frames it times both instances and the pass-through copy.
 */
#include "tools/bench/Studies.h"

#include "host/BoardSteadiness.h"
#include "host/DemoInput.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench
{
int PrintSteadiness( const host::PluginLibrary& plugin )
{
	std::printf( "\nBoard steadiness, demo at 960x540, default parameters, frames 9..31; mean change 0..255\n" );
	std::printf( "%-7s %16s %16s %7s %14s\n", "speed", "ring, Inertia 1", "ring, Inertia 0", "ratio", "far, Inertia 1" );
	for( float speed : { 1.0f, 3.0f, 6.0f, 10.0f } )
	{
		host::SteadinessRun run;
		run.speed = speed;
		host::Steadiness withInertia;
		host::Steadiness without;
		std::string error;
		// The comma expression sets inertia to 0 only after the first run succeeds, so the two
		// runs differ in inertia alone; if the first run fails, the second is skipped.
		const bool measured = host::MeasureSteadiness( plugin, run, &withInertia, &error ) &&
			( run.inertia = 0.0f, host::MeasureSteadiness( plugin, run, &without, &error ) );
		if( !measured )
		{
			Fail( error );
			return 1;
		}
		std::printf( "%-7.0f %16.2f %16.2f %7.2f %14.2f\n", double( speed ), withInertia.ringChange, without.ringChange,
			without.ringChange > 0.0 ? withInertia.ringChange / without.ringChange : 0.0, withInertia.farChange );
		std::fflush( stdout );
	}
	return 0;
}

int PrintDebrisSeen( const host::PluginLibrary& plugin, PassThrough& copy )
{
	const int width = 960;
	const int height = 540;
	const int frames = 36;
	std::string error;
	host::InputTexture input;
	host::OutputTarget outputs[ 2 ];
	if( !input.Create( width, height, &error ) || !outputs[ 0 ].Create( width, height, &error ) ||
		!outputs[ 1 ].Create( width, height, &error ) )
	{
		Fail( error );
		return 1;
	}
	const FFGLViewportStruct viewport = outputs[ 0 ].Viewport();
	// Both instances share one viewport. outputs[0] takes the instance left at defaults,
	// outputs[1] the debris one.
	const FFInstanceID instances[ 2 ] = { plugin.InstantiateGL( viewport ), plugin.InstantiateGL( viewport ) };
	int status = 0;
	if( !instances[ 0 ] || !instances[ 1 ] )
	{
		Fail( "code 18 (instantiate GL) failed at 960x540" );
		status = 1;
	}
	else
	{
		// Only instances[1] gets debris, so the two outputs differ by what the debris draws.
		plugin.SetFloatParameter( instances[ 1 ], kMaterialIndex, kSolid );
		plugin.SetFloatParameter( instances[ 1 ], kDebrisIndex, 1.0f );
		std::printf( "\nDebris seen on the throw demo, %dx%d, Material Solid and Debris 1 against None: pixels changed\n"
			"by more than 8/255, per frame (30 a second):\n", width, height );
		std::vector< double > times[ 3 ];
		long long changedTotal = 0;
		std::vector< uint8_t > picture;
		for( int frame = 0; frame < frames && status == 0; ++frame )
		{
			host::RenderDemoFrame( frame, width, height, picture, host::DemoMotion::kThrow );
			input.Upload( picture.data() );
			// The copy writes into outputs[0], and instances[0] then draws over it, so the copy
			// serves here only for timing.
			times[ 2 ].push_back( TimeMilliseconds( [ & ] { copy.Draw( input, outputs[ 0 ] ); } ) );
			for( int which = 0; which < 2; ++which )
			{
				plugin.SetTime( instances[ which ], frame / host::kDemoFrameRate );
				FFResult answer = FF_SUCCESS;
				times[ which ].push_back( TimeMilliseconds( [ & ] { answer = plugin.Process( instances[ which ], &input, outputs[ which ] ); } ) );
				if( answer != FF_SUCCESS )
				{
					Fail( "code 17 (process) failed" );
					status = 1;
				}
			}
			const std::vector< uint8_t > without = outputs[ 0 ].ReadPixels();
			const std::vector< uint8_t > with = outputs[ 1 ].ReadPixels();
			long long changed = 0;
			// Walks the RGBA texels. A pixel counts once if any of its four channels differs by
			// more than 8; for example, alpha 10 against 0 counts.
			for( size_t i = 0; i + 3 < with.size(); i += 4 )
			{
				bool differs = false;
				for( size_t k = 0; k < 4; ++k )
					differs = differs || std::abs( int( with[ i + k ] ) - int( without[ i + k ] ) ) > 8;
				changed += differs ? 1 : 0;
			}
			changedTotal += changed;
			std::printf( " %2d:%5.2f%%", frame, 100.0 * double( changed ) / double( width * height ) );
			// Nine frames per line, plus a line break after the last frame.
			if( frame % 9 == 8 || frame + 1 == frames )
				std::printf( "\n" );
		}
		if( status == 0 )
		{
			// The medians are floored at 1e-3 ms, so the multiples stay finite.
			const double copyMs = std::max( Median( times[ 2 ] ), 1e-3 );
			std::printf( "over the %d frames: %.2f%% of the pixels; a frame without debris %.1f ms (%.1fx the copy), with\n"
				"debris %.1f ms (%.1fx, %.2fx the frame without)\n", frames,
				100.0 * double( changedTotal ) / ( double( width ) * height * frames ), Median( times[ 0 ] ), Median( times[ 0 ] ) / copyMs,
				Median( times[ 1 ] ), Median( times[ 1 ] ) / copyMs, Median( times[ 1 ] ) / std::max( Median( times[ 0 ] ), 1e-3 ) );
		}
	}
	// Each instance that was created is released, even when the other one or a frame failed.
	for( FFInstanceID instance : instances )
	{
		if( instance && plugin.DeinstantiateGL( instance ) != FF_SUCCESS )
		{
			Fail( "code 19 (deinstantiate GL) failed" );
			status = 1;
		}
	}
	outputs[ 0 ].Release();
	outputs[ 1 ].Release();
	input.Release();
	std::fflush( stdout );
	return status;
}
} // namespace bench
