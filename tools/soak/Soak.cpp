// The rounds, the tally of checks and the summary.
#include "tools/soak/Soak.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace soak
{
// Fixed-size global buffers, so the signal handlers can print them without allocating. The initial
// texts show when nothing has run yet.
char g_step[ 256 ] = "starting";
char g_parameters[ 2048 ] = "(none yet)";

// Formats like printf, and silently truncates to 255 characters plus the terminator.
void SetStep( const char* format, ... )
{
	va_list arguments;
	va_start( arguments, format );
	std::vsnprintf( g_step, sizeof( g_step ), format, arguments );
	va_end( arguments );
}

// Checks stderr, where the progress lines go, to choose between rewriting one line and printing
// separate lines.
bool IsTerminal()
{
#ifdef _WIN32
	return _isatty( 2 ) != 0;
#else
	return isatty( 2 ) != 0;
#endif
}


// Every passing condition adds to that check's tally. Only the first failure is kept: later
// failures still return false, but they do not replace failedCheck_ or failure_. failed_ then
// stops the phase loops.
bool Soak::Expect( bool condition, Check check, const std::string& detail )
{
	if( condition )
	{
		Pass( check );
		return true;
	}
	if( !failed_ )
	{
		failed_ = true;
		failedCheck_ = check;
		failure_ = detail;
	}
	return false;
}

// Unless forced, it prints at most every 0.25 seconds on a terminal and every 10 seconds
// otherwise. On a terminal, \r and padding to 150 columns overwrite the previous line, even a
// longer one.
void Soak::Progress( bool force )
{
	const Clock::time_point now = Clock::now();
	const double sinceLast = std::chrono::duration< double >( now - lastProgress_ ).count();
	if( !force && sinceLast < ( terminal_ ? 0.25 : 10.0 ) )
		return;
	lastProgress_ = now;
	char line[ 256 ];
	std::snprintf( line, sizeof( line ), "[%5.0f s / %.0f s] round %d  cycles %lld  parameter sets %lld  frames %lld  resizes %lld  contexts lost %lld  RSS %.0f MiB",
		Elapsed(), options_.seconds, rounds_, cycles_, parameterSets_, frames_, resizes_, contextsLost_, ResidentMiB() );
	if( terminal_ )
		std::fprintf( stderr, "\r%-150s", line );
	else
		std::fprintf( stderr, "%s\n", line );
	std::fflush( stderr );
}

// A negative reading means resident memory is unavailable, and the check is skipped. Round 1 is
// ignored. Rounds 2 to kMemoryWarmUpRounds raise the baseline to their highest reading. After
// that, consecutive rounds above baseline plus tolerance are counted, and any round within the
// limit resets the count to 0. For example, with a baseline of 200 MiB and a tolerance of 50 MiB,
// 251 MiB counts one and 249 MiB resets the count. Reaching kMemoryRoundsAbove fails.
bool Soak::CheckMemory()
{
	const double previous = residentLast_;
	residentLast_ = SettledResidentMiB();
	if( residentLast_ < 0.0 )
		return true;
	residentPeak_ = std::max( residentPeak_, residentLast_ );
	if( rounds_ <= kMemoryWarmUpRounds )
	{
		if( rounds_ > 1 )
			residentBaseline_ = std::max( residentBaseline_, residentLast_ );
		return true;
	}
	const double allowed = residentBaseline_ + kMemoryToleranceMiB;
	roundsAboveAllowed_ = residentLast_ > allowed ? roundsAboveAllowed_ + 1 : 0;
	if( roundsAboveAllowed_ < kMemoryRoundsAbove )
	{
		Pass( kCheckMemory );
		return true;
	}
	char detail[ 240 ];
	std::snprintf( detail, sizeof( detail ),
		"resident memory after rounds %d and %d is %.1f and %.1f MiB, more than %.0f MiB above the %.1f MiB of rounds 2 to %d",
		rounds_ - 1, rounds_, previous, residentLast_, kMemoryToleranceMiB, residentBaseline_, kMemoryWarmUpRounds );
	return Expect( false, kCheckMemory, detail );
}

void Soak::PrintSummary()
{
	if( terminal_ )
		std::fprintf( stderr, "\n" );
	const double seconds = Elapsed();
	std::printf( "\norvsoak: %s\n", options_.pluginPath.c_str() );
	std::printf( "seed %llu, %.1f s of %.0f s, %d round%s\n\n", static_cast< unsigned long long >( options_.seed ), seconds, options_.seconds,
		rounds_, rounds_ == 1 ? "" : "s" );
	std::printf( "%-34s %10s %8s\n", "check", "passed", "failed" );
	for( int check = 0; check < kCheckCount; ++check )
		std::printf( "%-34s %10lld %8d\n", kCheckNames[ check ], passed_[ check ], failedCheck_ == check ? 1 : 0 );
	std::printf( "\n%-34s %10lld\n", "instantiate/process/destroy cycles", cycles_ );
	std::printf( "%-34s %10lld  (RGBA8 %lld, RGBA16F %lld, RGBA32F %lld)\n", "frames", frames_, framesPerFormat_[ 0 ], framesPerFormat_[ 1 ],
		framesPerFormat_[ 2 ] );
	std::printf( "%-34s %10lld  (each on the three formats)\n", "random parameter sets", parameterSets_ );
	std::printf( "%-34s %10lld  (%lld large frames)\n", "resizes", resizes_, largeFrames_ );
	std::printf( "%-34s %10lld\n", "frames with a hostile input record", hostileInputFrames_ );
	std::printf( "%-34s %10lld  (%lld hostile; RGBA8 %lld, RGBA16F %lld, RGBA32F %lld)\n", "input pictures of parameter sets",
		picturesPerInputFormat_[ 0 ] + picturesPerInputFormat_[ 1 ] + picturesPerInputFormat_[ 2 ], hostilePictures_,
		picturesPerInputFormat_[ 0 ], picturesPerInputFormat_[ 1 ], picturesPerInputFormat_[ 2 ] );
	std::printf( "%-34s %10lld\n", "interleaved frames in two contexts", interleavedFrames_ );
	std::printf( "%-34s %10lld  (handle reused %lld times; %lld instances released after the loss)\n", "contexts lost and rebuilt",
		contextsLost_, contextHandlesReused_, deadInstancesReleased_ );
	// A negative value means resident memory could not be read, and the line is left out.
	if( residentLast_ >= 0.0 )
		std::printf( "%-34s start %.0f MiB, rounds 2 to %d at most %.0f MiB, last %.0f MiB, peak %.0f MiB\n", "resident memory",
			residentStart_, kMemoryWarmUpRounds, residentBaseline_, residentLast_, residentPeak_ );
	if( seconds > 0.0 )
		std::printf( "%-34s %10.1f\n", "frames a second", double( frames_ ) / seconds );
	std::printf( "%-34s cycles %.0f, parameter sets %.0f, resize storm %.0f, interleaved %.0f, context loss %.0f\n", "seconds per phase",
		phaseSeconds_[ 0 ], phaseSeconds_[ 1 ], phaseSeconds_[ 2 ], phaseSeconds_[ 3 ], phaseSeconds_[ 4 ] );
}

// Returns 3 when the plugin lists no parameters or a GL context cannot be created. Otherwise it
// returns 1 after the first failed check and 0 when every round passed.
int Soak::Run()
{
	start_ = Clock::now();
	// Setting the last progress an hour back makes the first unforced Progress call print at once.
	lastProgress_ = start_ - std::chrono::hours( 1 );
	terminal_ = IsTerminal();
	residentStart_ = SettledResidentMiB();

	if( !ReadParameterTable() )
	{
		std::fprintf( stderr, "orvsoak: the plugin lists no parameters\n" );
		return 3;
	}
	std::string error;
	HostContext first;
	HostContext second;
	if( !first.Create( &error ) || !second.Create( &error ) )
	{
		std::fprintf( stderr, "orvsoak: no GL context: %s\n", error.c_str() );
		return 3;
	}
	std::printf( "orvsoak: seed %llu, %.0f s, GL %s on %s\n", static_cast< unsigned long long >( options_.seed ), options_.seconds,
		reinterpret_cast< const char* >( glGetString( GL_VERSION ) ), reinterpret_cast< const char* >( glGetString( GL_RENDERER ) ) );
	std::fflush( stdout );

	// Rounds until the time is up; the first always runs whole, so a short run still tries
	// every kind of abuse once.
	while( !failed_ && ( rounds_ == 0 || !TimeIsUp() ) )
	{
		++rounds_;
		first.context.MakeCurrent();
		// Adds the phase's wall time to its total, whether the phase succeeds or fails.
		auto timed = [ this ]( int phase, const std::function< bool() >& work ) {
			const Clock::time_point begin = Clock::now();
			const bool ok = work();
			phaseSeconds_[ phase ] += std::chrono::duration< double >( Clock::now() - begin ).count();
			return ok;
		};
		// The && chain skips the remaining phases of a round once one returns false. The large
		// resize sizes run only in round 1, and not at all with --no-large.
		timed( 0, [ & ] { return LifecycleCycles( first, 12 ); } ) && timed( 1, [ & ] { return ParameterSets( first, 30 ); } ) &&
			timed( 2, [ & ] { return ResizeStorm( first, rounds_ == 1 && !options_.noLarge ); } ) &&
			timed( 3, [ & ] { return Interleaved( first, second ); } ) && timed( 4, [ & ] { return ContextLoss(); } );
		// Phases make other contexts current, so the first context is made current again before
		// the memory check and the next round.
		first.context.MakeCurrent();
		// Memory is only measured after a round in which no check failed.
		if( !failed_ )
			CheckMemory();
		Progress( true );
	}
	second.Destroy();
	first.Destroy();

	PrintSummary();
	if( failed_ )
	{
		std::printf( "\norvsoak: FAILED (%s): %s\n", kCheckNames[ failedCheck_ ], failure_.c_str() );
		std::printf( "parameter set: %s\n", g_parameters );
		// Prints the seed and duration, so the failing run can be repeated.
		std::printf( "again: orvsoak --seed %llu --seconds %.0f\n", static_cast< unsigned long long >( options_.seed ), options_.seconds );
		return 1;
	}
	std::printf( "\norvsoak: passed\n" );
	return 0;
}
} // namespace soak
