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

// Query names made in one GL context mean nothing in another, so each context gets its own
// set: the host may render instances in several contexts, or rebuild one after a loss. A set
// is never deleted (the instance that made it may go while others keep timing); a handful of
// contexts covers any host, and past that the oldest set's slot is taken over.
const int kMaxContexts = 8;

struct ContextQueries
{
	void* context = nullptr;
	GLuint queries[ kSegmentCount ] = {};
};

struct PassTimingState
{
	ContextQueries contexts[ kMaxContexts ];
	int contextCount = 0;
	int nextReplaced = 0;
	// The set of the frame being timed, and its open segment.
	ContextQueries* current = nullptr;
	int openSegment = -1;
	bool used[ kSegmentCount ] = {};
	double sumsMs[ kSegmentCount ] = {};
	long long finishedFrames = 0;
};

PassTimingState g_timing;

ContextQueries* QueriesOfCurrentContext()
{
	void* context = platform::CurrentGLContext();
	for( int i = 0; i < g_timing.contextCount; ++i )
	{
		if( g_timing.contexts[ i ].context == context )
			return &g_timing.contexts[ i ];
	}
	if( !glGenQueries || !glBeginQuery || !glEndQuery || !glGetQueryObjectui64v )
		return nullptr;
	ContextQueries* slot = nullptr;
	if( g_timing.contextCount < kMaxContexts )
		slot = &g_timing.contexts[ g_timing.contextCount++ ];
	else
	{
		// The names of the context taken over stay in that context (if it still lives).
		slot = &g_timing.contexts[ g_timing.nextReplaced ];
		g_timing.nextReplaced = ( g_timing.nextReplaced + 1 ) % kMaxContexts;
	}
	slot->context = context;
	glGenQueries( kSegmentCount, slot->queries );
	return slot;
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
	if( !g_passTimingOn || segment < 0 || segment >= kSegmentCount )
		return;
	if( !g_timing.current )
		g_timing.current = QueriesOfCurrentContext();
	if( !g_timing.current )
		return;
	EndOpenSegment();
	glBeginQuery( GL_TIME_ELAPSED, g_timing.current->queries[ segment ] );
	g_timing.used[ segment ] = true;
	g_timing.openSegment = segment;
}

void FinishPassTiming()
{
	if( !g_passTimingOn || !g_timing.current )
		return;
	EndOpenSegment();
	// The next frame may be another context's: it looks its set up again.
	const ContextQueries* set = g_timing.current;
	g_timing.current = nullptr;
	for( int segment = 0; segment < kSegmentCount; ++segment )
	{
		if( !g_timing.used[ segment ] )
			continue;
		GLuint64 nanoseconds = 0;
		glGetQueryObjectui64v( set->queries[ segment ], GL_QUERY_RESULT, &nanoseconds );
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
