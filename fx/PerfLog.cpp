/*
 * Decides whether performance logging is on and, while it is, appends a line of frame rate, GPU
 * time and CPU time per window to a log in a settings folder. PerfLogDecision rescans once
 * kPerfCheckSeconds have passed. Logging is on when FX_PERF is set or a marker file exists in a
 * candidate folder. The log goes to the first folder with a marker, else to the first candidate.
 * PerfLog measures each frame between StartPerfSample and FinishPerfSample: CPU time from the
 * monotonic clock, and GPU time from a ring of timestamp query pairs read without stalling. When a
 * window's time is up, its line is written and a new window begins.
 */
#include "fx/PerfLog.h"

#include "ffgl/FFGLPluginInfo.h"
#include "platform/SettingsFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace fx
{
namespace
{
const char kMarkerName[] = "perf_on";
const char kLogName[] = "perf.log";

double SteadySeconds()
{
	const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
	return static_cast< double >( std::chrono::duration_cast< std::chrono::nanoseconds >( sinceEpoch ).count() ) / 1e9;
}

PerfCandidate MakeCandidate( const std::string& folder )
{
	PerfCandidate candidate;
	candidate.folder = folder;
	// The marker name is appended directly to the folder text, with no separator added.
	candidate.marker = platform::ToFileName( folder + kMarkerName );
	return candidate;
}
} // namespace

PerfLogSystem PerfLogSystem::Native()
{
	PerfLogSystem system;
	// Wires the platform's clock, environment, documents folder and path check. Another
	// PerfLogSystem can be passed to PerfLogDecision instead.
	system.monotonicSeconds = SteadySeconds;
	system.getEnvironment = platform::GetEnvironment;
	system.documentsFolder = platform::DocumentsFolder;
	system.pathExists = platform::PathExists;
	return system;
}

std::vector< PerfCandidate > BuildPerfCandidates( const std::string& documentsFolder,
	const std::function< bool( const char* name, std::string* value ) >& getEnvironment )
{
	std::vector< PerfCandidate > candidates;
	for( const std::string& folder : platform::SettingsFolders( documentsFolder, getEnvironment, "OrvFX" ) )
		candidates.push_back( MakeCandidate( folder ) );
	return candidates;
}

PerfLogDecision::PerfLogDecision( PerfLogSystem system ) :
	system_( std::move( system ) )
{
}

void PerfLogDecision::Consult( double now )
{
	// Also rescans when the next scan lies more than kPerfClockBackSeconds ahead, which happens
	// when the clock has gone back.
	if( now >= nextScan_ || nextScan_ > now + kPerfClockBackSeconds )
		Rescan( now );
}

void PerfLogDecision::Rescan( double now )
{
	nextScan_ = now + kPerfCheckSeconds;
	// The candidates are kept once there are any; the shell is asked for the documents
	// folder only once per process.
	if( candidates_.empty() )
	{
		if( !documentsAsked_ && system_.documentsFolder )
			documentsFolder_ = system_.documentsFolder();
		documentsAsked_ = true;
		candidates_ = BuildPerfCandidates( documentsFolder_, system_.getEnvironment );
	}

	// The environment switch is read again on every rescan, and a marker found below turns logging
	// on even without it.
	on_ = system_.getEnvironment && system_.getEnvironment( "FX_PERF", nullptr );
	folder_.clear();
	bool folderTaken = false;
	for( const PerfCandidate& candidate : candidates_ )
	{
		if( system_.pathExists && system_.pathExists( candidate.marker ) )
		{
			on_ = true;
			folder_ = candidate.folder;
			folderTaken = true;
			break;
		}
	}
	// With FX_PERF set and no marker, the first candidate folder takes the log. With no
	// candidates, folder_ stays empty and the log path is just the log's name.
	if( on_ && !folderTaken && !candidates_.empty() )
		folder_ = candidates_.front().folder;
}

PerfLogDecision& SharedPerfLogDecision()
{
	// A function-local static, made on first use and shared by every PerfLog built without its own
	// decision.
	static PerfLogDecision decision( PerfLogSystem::Native() );
	return decision;
}

void PerfWindow::Begin( double now )
{
	*this = PerfWindow();
	start = now;
	nextWrite = now + kPerfWindowSeconds;
}

size_t FormatPerfLine( char* buffer, size_t capacity, const char* timeStamp, const char* pluginName, int width, int height,
	float renderScale, const PerfWindow& window, double now )
{
	if( !buffer || capacity == 0 )
		return 0;
	// Elapsed time is floored at 1 ms, the GPU average is -1 when no sample arrived, and the CPU
	// average divides by at least one frame. For example, 60 frames over 2 s print 30.0 fps.
	const double seconds = std::max( now - window.start, 0.001 );
	const double gpuAverage = window.gpuSamples > 0 ? window.gpuTotalMs / window.gpuSamples : -1.0;
	const double cpuAverage = window.cpuTotalMs / std::max( window.frames, 1 );
	const int written = std::snprintf( buffer, capacity,
		"%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms (max %5.2f)\n",
		timeStamp ? timeStamp : "", pluginName ? pluginName : "", width, height, static_cast< double >( renderScale ) * 100.0,
		window.frames / seconds, gpuAverage, window.gpuMaxMs, cpuAverage, window.cpuMaxMs );
	if( written < 0 )
	{
		buffer[ 0 ] = '\0';
		return 0;
	}
	if( static_cast< size_t >( written ) < capacity )
		return static_cast< size_t >( written );
	// Cut short: the line still ends where a reader of the log expects it to.
	if( capacity >= 2 )
		buffer[ capacity - 2 ] = '\n';
	// On truncation, snprintf has filled capacity-1 characters plus the terminator. The last of
	// those characters becomes the newline, so capacity-1 is the length written.
	return capacity - 1;
}

void FormatTimeStamp( std::time_t when, char* buffer, size_t capacity )
{
	if( !buffer || capacity == 0 )
		return;
	std::tm local{};
	// Falls back to a stamp of zeros when the local time can't be had or the stamp doesn't fit.
	if( !platform::LocalTime( when, &local ) || std::strftime( buffer, capacity, "%Y-%m-%d %H:%M:%S", &local ) == 0 )
		std::snprintf( buffer, capacity, "%s", "0000-00-00 00:00:00" );
}

PerfLog::PerfLog( PerfLogDecision* decision ) :
	decision_( decision )
{
}

PerfLogDecision& PerfLog::Decision()
{
	return decision_ ? *decision_ : SharedPerfLogDecision();
}

void PerfLog::StartPerfSample()
{
	PerfLogDecision& decision = Decision();
	const double now = decision.Now();
	// The decision is consulted only every kPerfCheckSeconds. Between checks, an inactive log
	// returns at once.
	if( now >= nextCheck_ )
	{
		nextCheck_ = now + kPerfCheckSeconds;
		decision.Consult( now );
		folder_ = decision.Folder();
		if( !decision.On() )
		{
			// Switched off: the window is dropped without a last line.
			active_ = false;
			return;
		}
		if( !active_ )
		{
			// A window starts only when logging turns on, so one that stays on keeps accumulating
			// until its write time.
			window_.Begin( now );
			active_ = true;
		}
	}
	else if( !active_ )
	{
		return;
	}

	frameStart_ = now;
	if( !EnsureQueries() )
		return;
	CollectGpuSamples();
	// Begin stamps occupy slots 0 to kPairs-1 and end stamps the next kPairs slots. The begin is
	// written only when the pair is free, the same check FinishPerfSample makes before writing the
	// end.
	if( !pending_[ currentPair_ ] )
		glQueryCounter( queries_.Name( currentPair_ ), GL_TIMESTAMP );
}

bool PerfLog::EnsureQueries()
{
	if( queries_.IsValid() )
		return true;
	if( !queries_.Create( 2 * kPairs ) )
		return false;
	std::fill( pending_, pending_ + kPairs, false );
	currentPair_ = 0;
	return true;
}

void PerfLog::CollectGpuSamples()
{
	// Results arrive a few frames late; asking for availability never stalls the frame.
	for( int pair = 0; pair < kPairs; ++pair )
	{
		if( !pending_[ pair ] )
			continue;
		GLint available = 0;
		// Only the end stamp's availability is asked, and both results are then read together.
		glGetQueryObjectiv( queries_.Name( kPairs + pair ), GL_QUERY_RESULT_AVAILABLE, &available );
		if( !available )
			continue;
		GLuint64 begin = 0;
		GLuint64 end = 0;
		glGetQueryObjectui64v( queries_.Name( pair ), GL_QUERY_RESULT, &begin );
		glGetQueryObjectui64v( queries_.Name( kPairs + pair ), GL_QUERY_RESULT, &end );
		pending_[ pair ] = false;
		// A pair whose end is not after its begin is freed without adding a sample.
		if( end <= begin )
			continue;
		const double milliseconds = static_cast< double >( end - begin ) / 1000000.0;
		window_.gpuTotalMs += milliseconds;
		window_.gpuMaxMs = std::max( window_.gpuMaxMs, milliseconds );
		++window_.gpuSamples;
	}
}

void PerfLog::FinishPerfSample( int viewportWidth, int viewportHeight, float renderScale )
{
	if( !active_ )
		return;
	const double now = Decision().Now();
	// A pair still pending here means the GPU is four frames behind: this frame goes
	// without a GPU sample rather than waiting.
	if( queries_.IsValid() && !pending_[ currentPair_ ] )
	{
		glQueryCounter( queries_.Name( kPairs + currentPair_ ), GL_TIMESTAMP );
		pending_[ currentPair_ ] = true;
		// The ring moves on only after a pair is closed. When the pair was still pending, the next
		// frame tries the same index.
		currentPair_ = ( currentPair_ + 1 ) % kPairs;
	}

	// Spans from StartPerfSample's clock reading to here. A frame started at 10.000 s and finished
	// at 10.012 s adds 12 ms.
	const double cpuMs = ( now - frameStart_ ) * 1000.0;
	window_.cpuTotalMs += cpuMs;
	window_.cpuMaxMs = std::max( window_.cpuMaxMs, cpuMs );
	++window_.frames;

	if( now < window_.nextWrite )
		return;
	// Written before Begin clears the window, because the line reads its totals.
	WriteLine( viewportWidth, viewportHeight, renderScale, now );
	window_.Begin( now );
}

void PerfLog::WriteLine( int viewportWidth, int viewportHeight, float renderScale, double now )
{
	char timeStamp[ 32 ];
	FormatTimeStamp( std::time( nullptr ), timeStamp, sizeof( timeStamp ) );
	// The identity's name field need not be terminated when the name fills it.
	char pluginName[ 17 ] = {};
	if( const CFFGLPluginInfo* info = GetRegisteredPluginInfo() )
		std::memcpy( pluginName, info->GetPluginInfo()->PluginName, 16 );
	char line[ 512 ];
	const size_t length = FormatPerfLine( line, sizeof( line ), timeStamp, pluginName, viewportWidth, viewportHeight, renderScale, window_, now );

	// A folder that is missing or read-only loses the line; the next comes a window later.
	std::FILE* file = platform::OpenForAppend( platform::ToFileName( folder_ + kLogName ) );
	if( !file )
		return;
	std::fwrite( line, 1, length, file );
	// The file is opened and closed for each line, so nothing stays open between windows.
	std::fclose( file );
}

void PerfLog::Release()
{
	queries_.Release();
	// The window and the active state are kept. The next StartPerfSample makes the queries again
	// through EnsureQueries.
	std::fill( pending_, pending_ + kPairs, false );
	currentPair_ = 0;
}
} // namespace fx
