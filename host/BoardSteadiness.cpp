/*
 * Measures how much a plugin's output changes, frame to frame, outside a moving subject.
 * MeasureSteadiness runs the demo glide through a new plugin instance with Inertia set and reads
 * back every output frame. For each frame past skipFrames it compares that frame with the previous
 * output over two masks from RingOutsideSubject: a band at ringInner..ringOuter pixels from the
 * subject of both input frames, and everything 200 pixels or more away. The masks rest on an exact
 * two-pass distance transform, columns then rows. MeanChangeInRing gives the per-pair change, and
 * the sums are averaged over the measured pairs.
 */
#include "host/BoardSteadiness.h"

#include "host/DemoInput.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace host
{
namespace
{
// Passed as the far mask's outer bound, it leaves that mask with no practical upper limit: a frame
// with no subject pixel has distances near 1e10, still below it.
const float kFar = 1e20f;

// One row of the exact squared distance transform (lower envelope of parabolas): `f` holds
// 0 at a subject pixel and kFar elsewhere, or the column pass's results.
void SquaredDistances( const std::vector< float >& f, std::vector< float >& d, std::vector< int >& v, std::vector< float >& z )
{
	// v holds the indices of the parabolas on the lower envelope and z their boundaries, so z
	// needs n + 1 entries.
	const int n = static_cast< int >( f.size() );
	int k = 0;
	v[ 0 ] = 0;
	z[ 0 ] = -std::numeric_limits< float >::infinity();
	z[ 1 ] = std::numeric_limits< float >::infinity();
	auto intersection = [ & ]( int q, int p ) {
		return ( ( f[ size_t( q ) ] + float( q ) * float( q ) ) - ( f[ size_t( p ) ] + float( p ) * float( p ) ) ) / ( 2.0f * float( q - p ) );
	};
	for( int q = 1; q < n; ++q )
	{
		// z[ 0 ] is minus infinity, so the search stops at k = 0 at the latest.
		float s = intersection( q, v[ size_t( k ) ] );
		// Drops parabolas that the new one hides. Example: f = { 0, kFar, kFar } gives d = { 0, 1,
		// 4 }.
		while( s <= z[ size_t( k ) ] )
		{
			--k;
			s = intersection( q, v[ size_t( k ) ] );
		}
		++k;
		v[ size_t( k ) ] = q;
		z[ size_t( k ) ] = s;
		z[ size_t( k ) + 1 ] = std::numeric_limits< float >::infinity();
	}
	k = 0;
	for( int q = 0; q < n; ++q )
	{
		// Walks the envelope boundaries to find the parabola that is lowest at q.
		while( z[ size_t( k ) + 1 ] < float( q ) )
			++k;
		const int p = v[ size_t( k ) ];
		d[ size_t( q ) ] = float( q - p ) * float( q - p ) + f[ size_t( p ) ];
	}
}

std::vector< float > DistanceToSubject( const std::vector< uint8_t >& a, const std::vector< uint8_t >& b, int width, int height )
{
	std::vector< float > grid( size_t( width ) * size_t( height ) );
	for( size_t i = 0; i < grid.size(); ++i )
		grid[ i ] = ( a[ i * 4 + 3 ] > 128 || b[ i * 4 + 3 ] > 128 ) ? 0.0f : kFar;
	const size_t longest = static_cast< size_t >( std::max( width, height ) );
	std::vector< float > f( longest );
	std::vector< float > d( longest );
	std::vector< float > z( longest + 1 );
	std::vector< int > v( longest );
	// Only f and d are resized, because SquaredDistances sizes its work by f; v and z keep the
	// longest length.
	f.resize( size_t( height ) );
	d.resize( size_t( height ) );
	for( int x = 0; x < width; ++x )
	{
		for( int y = 0; y < height; ++y )
			f[ size_t( y ) ] = grid[ size_t( y ) * size_t( width ) + size_t( x ) ];
		SquaredDistances( f, d, v, z );
		for( int y = 0; y < height; ++y )
			grid[ size_t( y ) * size_t( width ) + size_t( x ) ] = d[ size_t( y ) ];
	}
	f.resize( size_t( width ) );
	d.resize( size_t( width ) );
	for( int y = 0; y < height; ++y )
	{
		// The row pass takes the column pass's squared distances as its input, which makes the
		// result the full 2D distance.
		std::copy_n( &grid[ size_t( y ) * size_t( width ) ], width, f.begin() );
		SquaredDistances( f, d, v, z );
		for( int x = 0; x < width; ++x )
			grid[ size_t( y ) * size_t( width ) + size_t( x ) ] = std::sqrt( d[ size_t( x ) ] );
	}
	return grid;
}

bool FindParameter( const PluginLibrary& plugin, const char* name, FFUInt32* index )
{
	const FFUInt32 count = plugin.GetNumParameters();
	// A count equal to FF_FAIL is a failure code and yields no parameters.
	for( FFUInt32 i = 0; count != FF_FAIL && i < count; ++i )
	{
		const char* candidate = plugin.GetParameterName( i );
		if( candidate && std::string( candidate ) == name )
		{
			*index = i;
			return true;
		}
	}
	return false;
}
} // namespace

std::vector< uint8_t > RingOutsideSubject( const std::vector< uint8_t >& pictureA, const std::vector< uint8_t >& pictureB, int width,
                                           int height, float inner, float outer )
{
	const std::vector< float > distance = DistanceToSubject( pictureA, pictureB, width, height );
	std::vector< uint8_t > ring( distance.size() );
	for( size_t i = 0; i < ring.size(); ++i )
		ring[ i ] = distance[ i ] >= inner && distance[ i ] <= outer ? 1 : 0;
	return ring;
}

double MeanChangeInRing( const std::vector< uint8_t >& a, const std::vector< uint8_t >& b, const std::vector< uint8_t >& ring )
{
	double sum = 0.0;
	size_t count = 0;
	for( size_t i = 0; i < ring.size(); ++i )
	{
		if( !ring[ i ] )
			continue;
		for( size_t channel = 0; channel < 3; ++channel )
			sum += std::abs( int( a[ i * 4 + channel ] ) - int( b[ i * 4 + channel ] ) );
		count += 3;
	}
	return count ? sum / double( count ) : 0.0;
}

bool MeasureSteadiness( const PluginLibrary& plugin, const SteadinessRun& run, Steadiness* result, std::string* error )
{
	*result = Steadiness();
	FFUInt32 inertiaIndex = 0;
	if( !FindParameter( plugin, "Inertia", &inertiaIndex ) )
	{
		*error = "the plugin has no parameter \"Inertia\"";
		return false;
	}
	InputTexture input;
	OutputTarget output;
	if( !input.Create( run.width, run.height, error ) || !output.Create( run.width, run.height, error ) )
		return false;
	const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
	if( !instance )
	{
		*error = "code 18 (instantiate GL) failed";
		return false;
	}
	// A refused parameter skips the frame loop, but the instance is still deinstantiated.
	bool ok = plugin.SetFloatParameter( instance, inertiaIndex, run.inertia ) == FF_SUCCESS;
	if( !ok )
		*error = "code 8 (set parameter) refused Inertia";

	std::vector< uint8_t > picture;
	std::vector< uint8_t > previousPicture;
	std::vector< uint8_t > previousOutput;
	int pairs = 0;
	for( int frame = 0; ok && frame < run.frames; ++frame )
	{
		RenderDemoFrame( frame, run.width, run.height, picture, DemoMotion::kGlide, run.speed );
		input.Upload( picture.data() );
		ok = plugin.SetTime( instance, frame / kDemoFrameRate ) == FF_SUCCESS && plugin.Process( instance, &input, output ) == FF_SUCCESS;
		if( !ok )
		{
			*error = "code 17 (process) failed at frame " + std::to_string( frame );
			break;
		}
		std::vector< uint8_t > pixels = output.ReadPixels();
		// Needs the previous buffers, which the swaps below fill from frame 0 onwards. Example:
		// skipFrames 8 and frames 32 measure frames 9..31, which is 23 pairs.
		if( frame > run.skipFrames )
		{
			const std::vector< uint8_t > ring = RingOutsideSubject( previousPicture, picture, run.width, run.height, run.ringInner, run.ringOuter );
			const std::vector< uint8_t > far = RingOutsideSubject( previousPicture, picture, run.width, run.height, 200.0f, kFar );
			result->ringChange += MeanChangeInRing( previousOutput, pixels, ring );
			result->farChange += MeanChangeInRing( previousOutput, pixels, far );
			++pairs;
		}
		// The swaps move this frame into the previous buffers without copying them;
		// RenderDemoFrame then refills picture.
		previousPicture.swap( picture );
		previousOutput.swap( pixels );
	}
	if( pairs > 0 )
	{
		result->ringChange /= pairs;
		result->farChange /= pairs;
	}
	// A failure here is reported only when no earlier call failed, so the first error message is
	// kept.
	if( plugin.DeinstantiateGL( instance ) != FF_SUCCESS && ok )
	{
		*error = "code 19 (deinstantiate GL) failed";
		ok = false;
	}
	input.Release();
	output.Release();
	return ok;
}
} // namespace host
