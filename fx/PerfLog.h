// The performance log: while the user asks for it (the environment variable "FX_PERF" or a
// marker file "perf_on" in a settings folder), every instance appends one line every 5 s to
// "perf.log" in that folder with its output size, render scale, frame rate and GPU and CPU
// time per frame. It never waits for the GPU, and with the log off a frame costs a clock
// reading.
#pragma once

#include "ffgl/FFGLQuerySet.h"

#include "platform/Platform.h"

#include <GL/glew.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace fx
{
const double kPerfWindowSeconds = 5.0;
const double kPerfCheckSeconds = 3.0;
// A cached scan time further ahead than this means the clock went back.
const double kPerfClockBackSeconds = 10.0;

// What the log asks of the system; the tests put fakes in its place.
struct PerfLogSystem
{
	std::function< double() > monotonicSeconds;
	std::function< bool( const char* name, std::string* value ) > getEnvironment;
	std::function< std::string() > documentsFolder;
	std::function< bool( const platform::FileName& name ) > pathExists;

	// The operating system's services.
	static PerfLogSystem Native();
};

// A settings folder that may hold the marker and the log.
struct PerfCandidate
{
	std::string folder; // UTF-8, ends in the path separator
	platform::FileName marker; // folder + "perf_on", converted once
};

// The settings folders "OrvFX" in their search order (platform::SettingsFolders), each with
// its marker's name.
std::vector< PerfCandidate > BuildPerfCandidates( const std::string& documentsFolder,
	const std::function< bool( const char* name, std::string* value ) >& getEnvironment );

// The process-wide answer to "is the log wanted, and where", rescanned at most every 3 s.
class PerfLogDecision
{
public:
	explicit PerfLogDecision( PerfLogSystem system );

	// Brings the decision up to date at `now`: rescans when the last scan is 3 s old or
	// lies more than 10 s ahead (the clock went back).
	void Consult( double now );
	bool On() const { return on_; }
	// Empty when no candidate folder is known: the log then goes to the current directory.
	const std::string& Folder() const { return folder_; }
	double Now() const { return system_.monotonicSeconds(); }

private:
	void Rescan( double now );

	PerfLogSystem system_;
	bool documentsAsked_ = false;
	std::string documentsFolder_;
	std::vector< PerfCandidate > candidates_;
	bool on_ = false;
	std::string folder_;
	double nextScan_ = 0.0;
};

// The decision every instance of the process shares.
PerfLogDecision& SharedPerfLogDecision();

// One measuring window of an instance.
struct PerfWindow
{
	double start = 0.0;
	double nextWrite = 0.0;
	double cpuTotalMs = 0.0;
	double cpuMaxMs = 0.0;
	double gpuTotalMs = 0.0;
	double gpuMaxMs = 0.0;
	int frames = 0;
	int gpuSamples = 0;

	void Begin( double now );
};

// The log line of a window that closes at `now`, always terminated and ending in a line
// break, even when cut to `capacity`. Answers the length written.
size_t FormatPerfLine( char* buffer, size_t capacity, const char* timeStamp, const char* pluginName, int width, int height,
	float renderScale, const PerfWindow& window, double now );

// "YYYY-MM-DD hh:mm:ss" in local time, always terminated.
void FormatTimeStamp( std::time_t when, char* buffer, size_t capacity );

// An instance's part: its copy of the decision, its window and its GPU timestamp queries.
class PerfLog
{
public:
	explicit PerfLog( PerfLogDecision* decision = nullptr );

	// After the host viewport is read, before the analysis stage.
	void StartPerfSample();
	// At the end of a frame that got past the field targets.
	void FinishPerfSample( int viewportWidth, int viewportHeight, float renderScale );
	// With the context current: deletes the queries. The instance stays active and makes
	// new ones on its next frame.
	void Release();

	bool Active() const { return active_; }

private:
	static const int kPairs = 4;

	PerfLogDecision& Decision();
	bool EnsureQueries();
	void CollectGpuSamples();
	void WriteLine( int viewportWidth, int viewportHeight, float renderScale, double now );

	PerfLogDecision* decision_;
	bool active_ = false;
	double nextCheck_ = 0.0;
	std::string folder_;
	// Pair i: its frame's begin timestamp at i, its end at kPairs + i.
	ffglex::QuerySet queries_;
	bool pending_[ kPairs ] = {};
	int currentPair_ = 0;
	double frameStart_ = 0.0;
	PerfWindow window_;
};
} // namespace fx
