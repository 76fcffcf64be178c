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

// One set of queries for the process: they are never deleted, because the instance that
// made them may go while others keep timing.
struct PassTimingState
{
	bool created = false;
	GLuint queries[ kSegmentCount ] = {};
	int openSegment = -1;
	bool used[ kSegmentCount ] = {};
	double sumsMs[ kSegmentCount ] = {};
	long long finishedFrames = 0;
};

PassTimingState g_timing;

bool EnsureQueries()
{
	if( g_timing.created )
		return true;
	if( !glGenQueries || !glBeginQuery || !glEndQuery || !glGetQueryObjectui64v )
		return false;
	glGenQueries( kSegmentCount, g_timing.queries );
	g_timing.created = true;
	return true;
}

void EndOpenSegment()
{
	if( g_timing.openSegment < 0 )
		return;
	glEndQuery( GL_TIME_ELAPSED );
	g_timing.openSegment = -1;
}
} // namespace

bool PassTimingOn()
{
	return g_passTimingOn;
}

void OpenSegment( int segment )
{
	if( !g_passTimingOn || segment < 0 || segment >= kSegmentCount || !EnsureQueries() )
		return;
	EndOpenSegment();
	glBeginQuery( GL_TIME_ELAPSED, g_timing.queries[ segment ] );
	g_timing.used[ segment ] = true;
	g_timing.openSegment = segment;
}

void FinishPassTiming()
{
	if( !g_passTimingOn || !g_timing.created )
		return;
	EndOpenSegment();
	for( int segment = 0; segment < kSegmentCount; ++segment )
	{
		if( !g_timing.used[ segment ] )
			continue;
		GLuint64 nanoseconds = 0;
		glGetQueryObjectui64v( g_timing.queries[ segment ], GL_QUERY_RESULT, &nanoseconds );
		g_timing.sumsMs[ segment ] += static_cast< double >( nanoseconds ) / 1000000.0;
		g_timing.used[ segment ] = false;
	}
	++g_timing.finishedFrames;
	if( g_timing.finishedFrames % kReportFrames != 0 )
		return;
	const double* sums = g_timing.sumsMs;
	std::fprintf( stderr, "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f debris %.3f\n",
	              sums[ kSegmentStab ] / kReportFrames, sums[ kSegmentFields ] / kReportFrames, sums[ kSegmentHistory ] / kReportFrames,
	              sums[ kSegmentPre ] / kReportFrames, sums[ kSegmentState ] / kReportFrames, sums[ kSegmentMain ] / kReportFrames,
	              sums[ kSegmentBlit ] / kReportFrames, sums[ kSegmentDebris ] / kReportFrames );
	std::fflush( stderr );
	for( double& sum : g_timing.sumsMs )
		sum = 0.0;
}
} // namespace fx
