/*
 * Times the frame's GPU stages with one time-elapsed query per segment, kept in process-wide
 * state. OpenSegment ends the running query and begins one on the segment's slot of the caller's
 * QuerySet. FinishPassTiming ends the last query and reads every used slot into the per-segment
 * sums. Every kReportFrames frames, Report prints the averages and clears the sums. The segment
 * observer is called from both entry points whether or not timing is on.
 */
#include "fx/PassTiming.h"

#include "platform/Platform.h"

#include <GL/glew.h>

#include <cstdio>

namespace fx
{
namespace
{
const int kReportFrames = 30;

// Decided once when the library loads; a variable set later is never seen.
const bool g_passTimingOn = platform::GetEnvironment( "FX_PASS_TIMES", nullptr );

struct PassTimingState
{
	// The queries of the frame being timed, and its open segment.
	ffglex::QuerySet* current = nullptr;
	int openSegment = -1;
	const char* names[ kMaxSegments ] = {};
	bool used[ kMaxSegments ] = {};
	double sumsMs[ kMaxSegments ] = {};
	long long finishedFrames = 0;
};

PassTimingState g_timing;

SegmentObserver g_observer = nullptr;
void* g_observerUser = nullptr;

void EndOpenSegment()
{
	if( g_timing.openSegment < 0 )
		return;
	glEndQuery( GL_TIME_ELAPSED );
	g_timing.openSegment = -1;
}

void Report()
{
	char line[ 512 ];
	// Appending stops once snprintf's returned length reaches the buffer's end, so a long line is
	// printed as far as it fits.
	int length = std::snprintf( line, sizeof( line ), "passes ms:" );
	for( int segment = 0; segment < kMaxSegments && length > 0 && length < int( sizeof( line ) ); ++segment )
	{
		if( !g_timing.names[ segment ] )
			continue;
		// Each sum is divided by kReportFrames, not by the frames the segment ran in. A segment
		// timed in 15 of 30 frames at 3 ms each prints 1.500.
		length += std::snprintf( line + length, sizeof( line ) - size_t( length ), " %s %.3f", g_timing.names[ segment ],
		                         g_timing.sumsMs[ segment ] / kReportFrames );
	}
	std::fprintf( stderr, "%s\n", line );
	std::fflush( stderr );
	for( double& sum : g_timing.sumsMs )
		sum = 0.0;
}
} // namespace

bool PassTimingOn()
{
	return g_passTimingOn;
}

void SetSegmentObserver( SegmentObserver observer, void* user )
{
	g_observer = observer;
	g_observerUser = user;
}

void OpenSegment( ffglex::QuerySet& queries, int index, const char* name )
{
	if( g_observer )
		g_observer( name, g_observerUser );
	if( !g_passTimingOn || index < 0 || index >= kMaxSegments )
		return;
	// The query set is made on first need with room for every segment. If that fails, the segment
	// goes untimed.
	if( !queries.IsValid() && !queries.Create( kMaxSegments ) )
		return;
	EndOpenSegment();
	g_timing.current = &queries;
	// The query runs on the slot of this segment's index, so FinishPassTiming can read results
	// back per index.
	glBeginQuery( GL_TIME_ELAPSED, queries.Name( index ) );
	g_timing.names[ index ] = name;
	g_timing.used[ index ] = true;
	g_timing.openSegment = index;
}

void FinishPassTiming()
{
	if( g_observer )
		g_observer( nullptr, g_observerUser );
	if( !g_passTimingOn || !g_timing.current )
		return;
	EndOpenSegment();
	const ffglex::QuerySet& queries = *g_timing.current;
	g_timing.current = nullptr;
	for( int segment = 0; segment < kMaxSegments; ++segment )
	{
		if( !g_timing.used[ segment ] )
			continue;
		GLuint64 nanoseconds = 0;
		// GL_QUERY_RESULT waits for the GPU. Nanoseconds become milliseconds, and clearing used
		// leaves the next frame to read only its own slots.
		glGetQueryObjectui64v( queries.Name( segment ), GL_QUERY_RESULT, &nanoseconds );
		g_timing.sumsMs[ segment ] += static_cast< double >( nanoseconds ) / 1000000.0;
		g_timing.used[ segment ] = false;
	}
	++g_timing.finishedFrames;
	if( g_timing.finishedFrames % kReportFrames == 0 )
		Report();
}
} // namespace fx
