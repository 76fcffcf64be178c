// orvsoak: a host that does everything wrong, for as long as you let it. It loads the built
// plugin through the headless host and speaks to it only through plugMain, the way a live
// host driven by automation, MIDI mappings and OSC scripts would:
//   - instances made, used for a frame or three and destroyed, hundreds of times;
//   - random parameter sets (in range, out of range, NaN, infinities, 1e30, denormals),
//     each drawn on an 8-bit, a half-float and a float host framebuffer;
//   - a resize storm from 1x1 up to 7680x4320, odd sizes, input textures whose allocation
//     is larger than their picture (or whose record makes no sense), offset viewports;
//   - several instances interleaved in two GL contexts;
//   - a context lost without a word to the plugin, and a new one in its place.
// After every frame it checks what a host relies on: the call answered as it should, no GL
// error is left, every pixel inside the viewport is finite and valid premultiplied colour
// and every pixel outside it untouched, the host's GL state is as the host left it; after
// every teardown the live GL objects are back to the host's own; resident memory stays
// flat from round to round. It stops at the first failure, names the parameter set that
// caused it, prints a summary table and exits non-zero.
//
// The tool is split by scenario: bench/soak/Lifecycle.cpp, ParameterSets.cpp, ResizeStorm.cpp
// and Contexts.cpp (interleaved instances, context loss) are the phases of a round;
// Frame.cpp draws one frame and checks it; Values.cpp makes the hostile values; Soak.cpp runs
// the rounds and keeps the tally; Main.cpp reads the command line.
#pragma once

#include "host/GLObjectCensus.h"
#include "host/GLStateSnapshot.h"
#include "host/HeadlessGLContext.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "host/ProcessMemory.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace soak
{
using Clock = std::chrono::steady_clock;

const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;
const double kDefaultSeconds = 60.0;

// Resident memory is read once the allocator has handed its free pages back, so what it keeps
// in reserve after the large frames does not count. It still wanders with the driver's pools:
// the context loss that ends every round hands a whole context's memory back at once, and
// the driver's compiled programs come and go with the instances (seen here over 34 rounds:
// 251 to 347 MiB, flat, where the raw value wandered from 443 to 624 MiB). A leak of one
// instance or one target a round outgrows the tolerance within a long run.
const double kMemoryToleranceMiB = 64.0;
// The baseline is the highest value after rounds 2 to 3. The first round is left out: its
// large frames can leave the pools holding hundreds of MiB more for a while (seen here once:
// 1123 MiB after round 1, 321 after round 2), which would hide a leak for the whole run.
const int kMemoryWarmUpRounds = 3;
// A leak stays: the check fails when the value is above the tolerance after this many rounds
// in a row, not on one round's passing peak.
const int kMemoryRoundsAbove = 2;

// The kinds of failure, in the order of the summary table.
enum Check
{
	kCheckAnswer,
	kCheckGLError,
	kCheckPixels,
	kCheckOutside,
	kCheckHostState,
	kCheckObjects,
	kCheckMemory,
	kCheckCount
};

const char* const kCheckNames[ kCheckCount ] = {
	"code answers",
	"no GL error left",
	"pixels valid premultiplied",
	"outside the viewport untouched",
	"host GL state as left",
	"GL objects back after teardown",
	"resident memory flat",
};

const host::OutputFormat kFormats[] = { host::OutputFormat::kRgba8, host::OutputFormat::kRgba16F, host::OutputFormat::kRgba32F };

// What the host paints its framebuffer with before every frame: a valid premultiplied colour
// that every format holds exactly (multiples of 1/4 are exact in half floats, and 8 bits
// round them the same way every time).
const float kSentinel[ 4 ] = { 0.25f, 0.0f, 0.5f, 0.75f };

// ---------------------------------------------------------------------------------------
// What is going on right now, kept in fixed buffers so that a crash handler can print it.

extern char g_step[ 256 ];
extern char g_parameters[ 2048 ];
void SetStep( const char* format, ... );

using host::ResidentMiB;
using host::SettledResidentMiB;
// Whether standard error is a terminal (the progress line then rewrites itself).
bool IsTerminal();
std::string FloatText( float value );

// A parameter as the host's table lists it.
struct ParameterInfo
{
	std::string name;
	FFUInt32 type = 0;
	float minimum = 0.0f;
	float maximum = 1.0f;
	int options = 0; // option parameters: the number of options
};

// Everything the host sends besides the frame itself.
struct HostValues
{
	std::vector< float > parameters;
	double hostTime = 0.0;
	float bpm = 120.0f;
	float barPhase = 0.0f;
};

class Random
{
public:
	explicit Random( uint64_t seed )
		: engine_( seed )
	{
	}
	// 0 .. n - 1
	int Below( int n ) { return int( engine_() % uint64_t( n ) ); }
	bool Chance( int percent ) { return Below( 100 ) < percent; }
	double Unit() { return std::uniform_real_distribution< double >( 0.0, 1.0 )( engine_ ); }

private:
	std::mt19937_64 engine_;
};

float RandomValue( Random& random, const ParameterInfo& info );
double RandomHostTime( Random& random, double previous );
// The input record a host sends with its texture. Most frames describe the texture
// truthfully; some carry what a confused host reports (no visible size, a visible size
// beyond the allocation, no allocation size).
FFGLTextureStruct InputRecord( Random& random, const host::InputTexture& input, bool hostile, std::string* what );

// Host-owned objects bound around a call, as a busy host leaves them: the plugin must give
// back exactly these, not the defaults.
class BusyHost
{
public:
	void Create()
	{
		glGenVertexArrays( 1, &vertexArray_ );
		glGenBuffers( 1, &buffer_ );
		glGenTextures( kTextureCount, textures_ );
		// Generated names become objects at their first binding: bind them once, so that
		// the host's own census counts them from the start.
		Bind();
		host::ApplyHostDefaults( 0, 0, 0, 1, 1 );
	}
	void Bind() const
	{
		glBindVertexArray( vertexArray_ );
		glBindBuffer( GL_ARRAY_BUFFER, buffer_ );
		const int units[ kTextureCount ] = { 0, 1, 5, 15 };
		for( int i = 0; i < kTextureCount; ++i )
		{
			glActiveTexture( GLenum( GL_TEXTURE0 + units[ i ] ) );
			glBindTexture( GL_TEXTURE_2D, textures_[ i ] );
		}
		glActiveTexture( GL_TEXTURE3 );
	}
	void Release()
	{
		if( !vertexArray_ )
			return;
		glDeleteTextures( kTextureCount, textures_ );
		glDeleteBuffers( 1, &buffer_ );
		glDeleteVertexArrays( 1, &vertexArray_ );
		vertexArray_ = buffer_ = 0;
		std::memset( textures_, 0, sizeof( textures_ ) );
	}

private:
	static const int kTextureCount = 4;
	GLuint vertexArray_ = 0;
	GLuint buffer_ = 0;
	GLuint textures_[ kTextureCount ] = {};
};

// One GL context of the host with the objects it owns itself.
struct HostContext
{
	host::HeadlessGLContext context;
	BusyHost busy;
	host::GLObjectCensus own; // the host's own objects, before any instance

	bool Create( std::string* error )
	{
		if( !context.Create( error ) )
			return false;
		busy.Create();
		while( glGetError() != GL_NO_ERROR )
		{
		}
		own = host::GLObjectCensus::Take();
		return true;
	}
	void Destroy()
	{
		if( context.IsValid() )
		{
			context.MakeCurrent();
			busy.Release();
		}
		context.Destroy();
	}
};

struct Options
{
	double seconds = kDefaultSeconds;
	uint64_t seed = 0;
	bool seedGiven = false;
	bool noLarge = false;
	std::string pluginPath = kDefaultPluginPath;
};

class Soak
{
public:
	Soak( const Options& options, const host::PluginLibrary& plugin )
		: options_( options ), plugin_( plugin ), random_( options.seed )
	{
	}

	int Run();

private:
	// ---- bookkeeping
	bool Failed() const { return failed_; }
	bool TimeIsUp() const { return Elapsed() >= options_.seconds; }
	double Elapsed() const { return std::chrono::duration< double >( Clock::now() - start_ ).count(); }
	void Pass( Check check ) { ++passed_[ check ]; }
	bool Expect( bool condition, Check check, const std::string& detail );
	void Progress( bool force );
	void PrintSummary();

	// ---- parameters
	bool ReadParameterTable();
	void RandomiseValues( HostValues& values, bool all );
	void InRangeValues( HostValues& values );
	std::string Describe( const HostValues& values ) const;
	bool SendValues( FFInstanceID instance, const HostValues& values );

	// ---- one frame and its checks
	bool Frame( FFInstanceID instance, const host::InputTexture* input, host::OutputTarget& output, const FFGLViewportStruct& viewport,
		const HostValues& values, bool hostileInput, bool busyHost, const HostContext& context );
	bool CheckPixels( const host::OutputTarget& output, const FFGLViewportStruct& viewport, bool expectDrawn );
	bool CheckCensus( const host::GLObjectCensus& expected, const char* after );
	FFInstanceID Instantiate( const FFGLViewportStruct& viewport );
	bool Deinstantiate( FFInstanceID instance );

	// ---- the phases of a round
	bool LifecycleCycles( HostContext& context, int count );
	bool ParameterSets( HostContext& context, int count );
	bool ResizeStorm( HostContext& context, bool large );
	bool Interleaved( HostContext& first, HostContext& second );
	bool ContextLoss();
	bool CheckMemory();
	void UploadDemo( host::InputTexture& input, int frameIndex );
	// Demo frame `frameIndex` into `input`, most of the time with values a float pipeline
	// leaves in it (colour above alpha, HDR values, NaN, +inf or -inf), chosen at random.
	void UploadHostilePicture( host::InputTexture& input, int frameIndex );

	const Options& options_;
	const host::PluginLibrary& plugin_;
	Random random_;
	std::vector< ParameterInfo > parameters_;
	int renderScaleIndex_ = -1;
	int inertiaIndex_ = -1;
	Clock::time_point start_;
	Clock::time_point lastProgress_;
	bool terminal_ = false;
	bool failed_ = false;
	std::string failure_;
	long long passed_[ kCheckCount ] = {};
	int failedCheck_ = -1;
	std::vector< uint8_t > demoPixels_;
	std::vector< float > hostilePixels_;
	double lastHostTime_ = 0.0;

	// Figures for the summary.
	int rounds_ = 0;
	long long cycles_ = 0;
	long long frames_ = 0;
	long long framesPerFormat_[ 3 ] = {};
	long long parameterSets_ = 0;
	long long resizes_ = 0;
	long long largeFrames_ = 0;
	long long interleavedFrames_ = 0;
	long long hostileInputFrames_ = 0;
	long long hostilePictures_ = 0;
	long long picturesPerInputFormat_[ 3 ] = {};
	long long contextsLost_ = 0;
	long long contextHandlesReused_ = 0;
	long long deadInstancesReleased_ = 0;
	double phaseSeconds_[ 5 ] = {};
	double residentStart_ = -1.0;
	double residentBaseline_ = -1.0;
	double residentPeak_ = -1.0;
	double residentLast_ = -1.0;
	int roundsAboveAllowed_ = 0;
};
} // namespace soak
