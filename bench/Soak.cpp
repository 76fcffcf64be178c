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
#include "host/DemoInput.h"
#include "host/GLObjectCensus.h"
#include "host/GLStateSnapshot.h"
#include "host/HeadlessGLContext.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace
{
using Clock = std::chrono::steady_clock;

const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;
const double kDefaultSeconds = 60.0;

// Resident memory may wander by what the allocator and the driver keep in their pools: the
// context loss that ends every round hands a whole context's memory back at once (seen here:
// 561 MiB before it in the first round, 401 MiB after), and the driver's compiled programs
// come and go with the instances, so the value after a round wanders by some 40 MiB either
// way (seen here: 350 to 442 MiB over 25 rounds, flat). A leak of one instance or one target
// a round outgrows the tolerance within a long run.
const double kMemoryToleranceMiB = 64.0;
// The baseline is the highest value after the first rounds: the first fills the pools with
// the resize storm's large frames, and a single round can end low, right after a context
// handed its memory back.
const int kMemoryWarmUpRounds = 3;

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

char g_step[ 256 ] = "starting";
char g_parameters[ 2048 ] = "(none yet)";

void SetStep( const char* format, ... )
{
	va_list arguments;
	va_start( arguments, format );
	std::vsnprintf( g_step, sizeof( g_step ), format, arguments );
	va_end( arguments );
}

void WriteRaw( const char* text )
{
#ifdef _WIN32
	_write( 2, text, unsigned( std::strlen( text ) ) );
#else
	ssize_t written = write( 2, text, std::strlen( text ) );
	( void )written;
#endif
}

extern "C" void OnFatalSignal( int signal )
{
	// Only write(): the process is in an unknown state.
	WriteRaw( "\norvsoak: FAILED: the host process died (" );
	WriteRaw( signal == SIGSEGV ? "SIGSEGV" : signal == SIGABRT ? "SIGABRT" : signal == SIGFPE ? "SIGFPE" : "signal" );
	WriteRaw( ") during: " );
	WriteRaw( g_step );
	WriteRaw( "\nparameter set: " );
	WriteRaw( g_parameters );
	WriteRaw( "\n" );
	std::_Exit( 1 );
}

#ifndef _WIN32
extern "C" void OnWatchdog( int )
{
	WriteRaw( "\norvsoak: FAILED: no progress for too long (hang) during: " );
	WriteRaw( g_step );
	WriteRaw( "\nparameter set: " );
	WriteRaw( g_parameters );
	WriteRaw( "\n" );
	std::_Exit( 1 );
}
#endif

// ---------------------------------------------------------------------------------------

double ResidentMiB()
{
#ifdef _WIN32
	PROCESS_MEMORY_COUNTERS counters = {};
	if( !GetProcessMemoryInfo( GetCurrentProcess(), &counters, sizeof( counters ) ) )
		return -1.0;
	return double( counters.WorkingSetSize ) / ( 1024.0 * 1024.0 );
#else
	std::ifstream statm( "/proc/self/statm" );
	long long totalPages = 0;
	long long residentPages = 0;
	if( !( statm >> totalPages >> residentPages ) )
		return -1.0;
	return double( residentPages ) * double( sysconf( _SC_PAGESIZE ) ) / ( 1024.0 * 1024.0 );
#endif
}

bool IsTerminal()
{
#ifdef _WIN32
	return _isatty( 2 ) != 0;
#else
	return isatty( 2 ) != 0;
#endif
}

std::string FloatText( float value )
{
	char text[ 32 ];
	if( std::isnan( value ) )
		std::snprintf( text, sizeof( text ), "%snan", std::signbit( value ) ? "-" : "" );
	else
		std::snprintf( text, sizeof( text ), "%.9g", double( value ) );
	return text;
}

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

// Values no control of a well-behaved host ever sends, but automation does.
const float kHostileValues[] = {
	std::numeric_limits< float >::quiet_NaN(),
	-std::numeric_limits< float >::quiet_NaN(),
	std::numeric_limits< float >::infinity(),
	-std::numeric_limits< float >::infinity(),
	1e30f,
	-1e30f,
	std::numeric_limits< float >::max(),
	-std::numeric_limits< float >::max(),
	1e-40f, // denormal
	-1e-40f,
	std::numeric_limits< float >::denorm_min(),
	0.0f,
	-0.0f,
	1e9f,
	-1e9f,
	65504.0f, // the largest half float
	-1.0f,
};

float RandomValue( Random& random, const ParameterInfo& info )
{
	const int kind = random.Below( 100 );
	if( kind < 45 )
	{
		if( info.options > 0 )
			return float( random.Below( info.options ) ) + ( random.Chance( 20 ) ? float( random.Unit() ) : 0.0f );
		return info.minimum + float( random.Unit() ) * ( info.maximum - info.minimum );
	}
	if( kind < 60 )
	{
		// Out of range, by up to ten spans on either side.
		const float span = info.options > 0 ? float( info.options ) : std::max( 1e-3f, info.maximum - info.minimum );
		const float beyond = span * float( 10.0 * random.Unit() ) + 1e-3f;
		const float low = info.options > 0 ? 0.0f : info.minimum;
		const float high = info.options > 0 ? float( info.options - 1 ) : info.maximum;
		return random.Chance( 50 ) ? low - beyond : high + beyond;
	}
	return kHostileValues[ random.Below( int( sizeof( kHostileValues ) / sizeof( kHostileValues[ 0 ] ) ) ) ];
}

double RandomHostTime( Random& random, double previous )
{
	const int kind = random.Below( 100 );
	if( kind < 70 )
		return previous + 1.0 / 60.0;
	if( kind < 80 )
		return previous - random.Unit(); // a clock that goes back
	if( kind < 85 )
		return previous; // a clock that stands still
	const double hostile[] = { std::numeric_limits< double >::quiet_NaN(), std::numeric_limits< double >::infinity(),
		-std::numeric_limits< double >::infinity(), 1e300, -1e300, 4095.99, 1e-310 };
	return hostile[ random.Below( int( sizeof( hostile ) / sizeof( hostile[ 0 ] ) ) ) ];
}

// The input record a host sends with its texture. Most frames describe the texture
// truthfully; some carry what a confused host reports (no visible size, a visible size
// beyond the allocation, no allocation size).
FFGLTextureStruct InputRecord( Random& random, const host::InputTexture& input, bool hostile, std::string* what )
{
	FFGLTextureStruct record = input.Description();
	*what = "";
	if( !hostile || !random.Chance( 30 ) )
		return record;
	switch( random.Below( 6 ) )
	{
	case 0:
		record.Width = 0;
		*what = "Width 0";
		break;
	case 1:
		record.Height = 0;
		*what = "Height 0";
		break;
	case 2:
		record.Width = record.HardwareWidth * 2 + 1;
		*what = "Width beyond HardwareWidth";
		break;
	case 3:
		record.HardwareWidth = 0;
		record.HardwareHeight = 0;
		*what = "Hardware size 0";
		break;
	case 4:
		record.Width = 0xFFFFFFFFu;
		record.Height = 0xFFFFFFFFu;
		*what = "visible size 0xFFFFFFFF";
		break;
	default:
		record.HardwareHeight = record.Height / 2;
		*what = "HardwareHeight below Height";
		break;
	}
	return record;
}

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
	long long contextsLost_ = 0;
	long long contextHandlesReused_ = 0;
	long long deadInstancesReleased_ = 0;
	double phaseSeconds_[ 5 ] = {};
	double residentStart_ = -1.0;
	double residentBaseline_ = -1.0;
	double residentPeak_ = -1.0;
	double residentLast_ = -1.0;
};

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

bool Soak::ReadParameterTable()
{
	const FFUInt32 count = plugin_.GetNumParameters();
	if( count == 0 || count > 1000 )
		return false;
	for( FFUInt32 index = 0; index < count; ++index )
	{
		ParameterInfo info;
		const char* name = plugin_.GetParameterName( index );
		info.name = name ? name : "?";
		info.type = plugin_.GetParameterType( index );
		RangeStruct range = { 0.0f, 1.0f };
		plugin_.GetParameterRange( index, &range );
		info.minimum = range.min;
		info.maximum = range.max;
		if( info.type == FF_TYPE_OPTION )
			info.options = int( plugin_.GetNumParameterElements( index ) );
		if( info.name == "Render_Scale" )
			renderScaleIndex_ = int( index );
		if( info.name == "Inertia" )
			inertiaIndex_ = int( index );
		parameters_.push_back( info );
	}
	return true;
}

void Soak::RandomiseValues( HostValues& values, bool all )
{
	values.parameters.resize( parameters_.size(), 0.0f );
	for( size_t i = 0; i < parameters_.size(); ++i )
	{
		if( all || random_.Chance( 30 ) )
			values.parameters[ i ] = RandomValue( random_, parameters_[ i ] );
	}
	lastHostTime_ = RandomHostTime( random_, std::isfinite( lastHostTime_ ) && std::fabs( lastHostTime_ ) < 1e6 ? lastHostTime_ : 0.0 );
	values.hostTime = lastHostTime_;
	values.bpm = random_.Chance( 80 ) ? 60.0f + float( random_.Below( 120 ) ) : RandomValue( random_, ParameterInfo() ) * 1e3f;
	values.barPhase = random_.Chance( 80 ) ? float( random_.Unit() ) : RandomValue( random_, ParameterInfo() );
}

void Soak::InRangeValues( HostValues& values )
{
	values.parameters.resize( parameters_.size(), 0.0f );
	for( size_t i = 0; i < parameters_.size(); ++i )
	{
		const ParameterInfo& info = parameters_[ i ];
		values.parameters[ i ] = info.options > 0 ? float( random_.Below( info.options ) )
		                                          : info.minimum + float( random_.Unit() ) * ( info.maximum - info.minimum );
	}
	lastHostTime_ += 1.0 / 60.0;
	values.hostTime = lastHostTime_;
	values.bpm = 120.0f;
	values.barPhase = float( random_.Unit() );
}

std::string Soak::Describe( const HostValues& values ) const
{
	std::string text;
	for( size_t i = 0; i < parameters_.size() && i < values.parameters.size(); ++i )
		text += parameters_[ i ].name + "=" + FloatText( values.parameters[ i ] ) + " ";
	char extra[ 128 ];
	std::snprintf( extra, sizeof( extra ), "| host time %.17g, bpm %s, bar phase %s", values.hostTime, FloatText( values.bpm ).c_str(),
		FloatText( values.barPhase ).c_str() );
	return text + extra;
}

bool Soak::SendValues( FFInstanceID instance, const HostValues& values )
{
	std::snprintf( g_parameters, sizeof( g_parameters ), "%s", Describe( values ).c_str() );
	for( size_t i = 0; i < values.parameters.size(); ++i )
	{
		SetStep( "code 8, parameter %zu (%s) = %s", i, parameters_[ i ].name.c_str(), FloatText( values.parameters[ i ] ).c_str() );
		if( !Expect( plugin_.SetFloatParameter( instance, FFUInt32( i ), values.parameters[ i ] ) == FF_SUCCESS, kCheckAnswer,
				"code 8 refused parameter " + parameters_[ i ].name + " = " + FloatText( values.parameters[ i ] ) ) )
			return false;
	}
	SetStep( "code 20 (host time) and code 38 (beat)" );
	if( !Expect( plugin_.SetTime( instance, values.hostTime ) == FF_SUCCESS, kCheckAnswer, "code 20 refused a host time" ) )
		return false;
	return Expect( plugin_.SetBeatInfo( instance, values.bpm, values.barPhase ) == FF_SUCCESS, kCheckAnswer, "code 38 refused beat information" );
}

FFInstanceID Soak::Instantiate( const FFGLViewportStruct& viewport )
{
	SetStep( "code 18 with viewport (%u, %u, %u x %u)", viewport.x, viewport.y, viewport.width, viewport.height );
	FFInstanceID instance = plugin_.InstantiateGL( viewport );
	char detail[ 128 ];
	std::snprintf( detail, sizeof( detail ), "code 18 failed for the viewport (%u, %u, %u x %u)", viewport.x, viewport.y, viewport.width,
		viewport.height );
	if( !Expect( instance != nullptr, kCheckAnswer, detail ) )
		return nullptr;
	Expect( glGetError() == GL_NO_ERROR, kCheckGLError, "a GL error left by code 18" );
	return instance;
}

bool Soak::Deinstantiate( FFInstanceID instance )
{
	SetStep( "code 19" );
	if( !Expect( plugin_.DeinstantiateGL( instance ) == FF_SUCCESS, kCheckAnswer, "code 19 failed" ) )
		return false;
	return Expect( glGetError() == GL_NO_ERROR, kCheckGLError, "a GL error left by code 19" );
}

bool Soak::CheckCensus( const host::GLObjectCensus& expected, const char* after )
{
	const host::GLObjectCensus now = host::GLObjectCensus::Take();
	return Expect( now == expected, kCheckObjects,
		std::string( "after " ) + after + ": live GL objects " + now.Describe() + "; the host's own: " + expected.Describe() );
}

bool Soak::CheckPixels( const host::OutputTarget& output, const FFGLViewportStruct& viewport, bool expectDrawn )
{
	// An 8-bit target is read as bytes: the same values in a quarter of the memory, which
	// counts at 7680x4320.
	const bool bytes = output.Format() == host::OutputFormat::kRgba8;
	const std::vector< uint8_t > bytePixels = bytes ? output.ReadPixels() : std::vector< uint8_t >();
	const std::vector< float > floatPixels = bytes ? std::vector< float >() : output.ReadPixelsFloat();
	const int width = output.Width();
	const int height = output.Height();
	float sentinel[ 4 ];
	for( int c = 0; c < 4; ++c )
		sentinel[ c ] = output.Format() == host::OutputFormat::kRgba8 ? std::round( kSentinel[ c ] * 255.0f ) / 255.0f : kSentinel[ c ];
	const long long x0 = viewport.x;
	const long long y0 = viewport.y;
	const long long x1 = x0 + viewport.width;
	const long long y1 = y0 + viewport.height;
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const size_t at = ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4;
			float p[ 4 ];
			for( int c = 0; c < 4; ++c )
				p[ c ] = bytes ? float( bytePixels[ at + size_t( c ) ] ) / 255.0f : floatPixels[ at + size_t( c ) ];
			const bool inside = expectDrawn && x >= x0 && x < x1 && y >= y0 && y < y1;
			char detail[ 256 ];
			if( inside )
			{
				const float a = p[ 3 ];
				bool valid = std::isfinite( a ) && a >= 0.0f && a <= 1.0f;
				for( int c = 0; c < 3 && valid; ++c )
					valid = std::isfinite( p[ c ] ) && p[ c ] >= 0.0f && p[ c ] <= a;
				if( valid )
					continue;
				std::snprintf( detail, sizeof( detail ), "%s %dx%d, viewport (%u, %u, %u x %u): pixel (%d, %d) = (%s, %s, %s, %s) is not valid premultiplied colour",
					host::OutputFormatName( output.Format() ), width, height, viewport.x, viewport.y, viewport.width, viewport.height, x, y,
					FloatText( p[ 0 ] ).c_str(), FloatText( p[ 1 ] ).c_str(), FloatText( p[ 2 ] ).c_str(), FloatText( p[ 3 ] ).c_str() );
				return Expect( false, kCheckPixels, detail );
			}
			bool untouched = true;
			for( int c = 0; c < 4; ++c )
				untouched = untouched && std::fabs( p[ c ] - sentinel[ c ] ) < 1e-6f;
			if( untouched )
				continue;
			std::snprintf( detail, sizeof( detail ), "%s %dx%d, viewport (%u, %u, %u x %u): pixel (%d, %d) %s was changed to (%s, %s, %s, %s)",
				host::OutputFormatName( output.Format() ), width, height, viewport.x, viewport.y, viewport.width, viewport.height, x, y,
				expectDrawn ? "outside the viewport" : "of a frame that must draw nothing", FloatText( p[ 0 ] ).c_str(), FloatText( p[ 1 ] ).c_str(),
				FloatText( p[ 2 ] ).c_str(), FloatText( p[ 3 ] ).c_str() );
			return Expect( false, kCheckOutside, detail );
		}
	}
	Pass( kCheckPixels );
	Pass( kCheckOutside );
	return true;
}

bool Soak::Frame( FFInstanceID instance, const host::InputTexture* input, host::OutputTarget& output, const FFGLViewportStruct& viewport,
	const HostValues& values, bool hostileInput, bool busyHost, const HostContext& context )
{
	if( !SendValues( instance, values ) )
		return false;

	output.Clear( kSentinel[ 0 ], kSentinel[ 1 ], kSentinel[ 2 ], kSentinel[ 3 ] );
	host::ApplyHostDefaults( output.Framebuffer(), int( viewport.x ), int( viewport.y ), int( viewport.width ), int( viewport.height ) );
	if( busyHost )
		context.busy.Bind();
	while( glGetError() != GL_NO_ERROR )
	{
	}

	FFGLTextureStruct texture = {};
	FFGLTextureStruct* textures[ 1 ] = { &texture };
	ProcessOpenGLStruct frame = {};
	frame.HostFBO = output.Framebuffer();
	std::string inputWhat;
	if( input )
	{
		texture = InputRecord( random_, *input, hostileInput, &inputWhat );
		frame.numInputTextures = 1;
		frame.inputTextures = textures;
		if( !inputWhat.empty() )
			++hostileInputFrames_;
	}
	char where[ 200 ];
	std::snprintf( where, sizeof( where ), "code 17 into %s %dx%d, viewport (%u, %u, %u x %u), %s%s%s", host::OutputFormatName( output.Format() ),
		output.Width(), output.Height(), viewport.x, viewport.y, viewport.width, viewport.height, input ? "input " : "no input",
		input ? ( std::to_string( input->Width() ) + "x" + std::to_string( input->Height() ) + " in " + std::to_string( input->AllocatedWidth() ) +
					"x" + std::to_string( input->AllocatedHeight() ) )
				  .c_str()
			  : "",
		inputWhat.empty() ? "" : ( ", record: " + inputWhat ).c_str() );
	SetStep( "%s", where );

	const host::GLStateSnapshot before = host::GLStateSnapshot::Capture();
	const FFResult result = plugin_.ProcessOpenGL( instance, frame );
	++frames_;
	for( size_t f = 0; f < 3; ++f )
		framesPerFormat_[ f ] += kFormats[ f ] == output.Format() ? 1 : 0;

	const FFResult expected = input ? FF_SUCCESS : FF_FAIL;
	if( !Expect( result == expected, kCheckAnswer, std::string( where ) + ": answered " + std::to_string( result ) + ", expected " +
			std::to_string( expected ) ) )
		return false;
	const GLenum error = glGetError();
	if( !Expect( error == GL_NO_ERROR, kCheckGLError, std::string( where ) + ": GL error " + std::to_string( error ) + " left pending" ) )
		return false;
	const std::vector< std::string > differences = host::Differences( before, host::GLStateSnapshot::Capture() );
	std::string changed;
	for( const std::string& difference : differences )
		changed += "\n  " + difference;
	if( !Expect( differences.empty(), kCheckHostState, std::string( where ) + ": the host's GL state changed:" + changed ) )
		return false;
	if( !CheckPixels( output, viewport, input != nullptr ) )
	{
		failure_ = std::string( where ) + ":\n  " + failure_;
		return false;
	}
	Progress( false );
	return true;
}

// The demo picture into the input's visible part. Large pictures are drawn at an eighth of
// their size and enlarged, since drawing the demo at 7680x4320 takes longer on the CPU than
// the plugin takes on llvmpipe.
void Soak::UploadDemo( host::InputTexture& input, int frameIndex )
{
	const int width = input.Width();
	const int height = input.Height();
	if( static_cast< long long >( width ) * height <= 1000000 )
	{
		host::RenderDemoFrame( frameIndex, width, height, demoPixels_ );
		input.Upload( demoPixels_.data() );
		return;
	}
	const int smallWidth = std::max( 1, width / 8 );
	const int smallHeight = std::max( 1, height / 8 );
	std::vector< uint8_t > small;
	host::RenderDemoFrame( frameIndex, smallWidth, smallHeight, small );
	demoPixels_.resize( size_t( width ) * size_t( height ) * 4 );
	for( int y = 0; y < height; ++y )
	{
		const uint8_t* row = &small[ size_t( std::min( smallHeight - 1, y / 8 ) ) * size_t( smallWidth ) * 4 ];
		for( int x = 0; x < width; ++x )
			std::memcpy( &demoPixels_[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ], row + size_t( std::min( smallWidth - 1, x / 8 ) ) * 4, 4 );
	}
	input.Upload( demoPixels_.data() );
}

// ---------------------------------------------------------------------------------------
// The phases of a round.

// Instances that live for a frame or three. Most share the context with a long-lived
// instance (programs come from the registry, as in a host with several clips of the
// effect); every fourth cycle starts from an empty registry and compiles everything.
bool Soak::LifecycleCycles( HostContext& context, int count )
{
	host::InputTexture input;
	std::string error;
	const int inputWidth = 64 + random_.Below( 64 );
	const int inputHeight = 16 + random_.Below( 32 );
	if( !Expect( input.Create( inputWidth, inputHeight, inputWidth + random_.Below( 40 ), inputHeight + random_.Below( 40 ), &error ), kCheckAnswer,
			"host input: " + error ) )
		return false;
	host::RenderDemoFrame( random_.Below( 300 ), inputWidth, inputHeight, demoPixels_ );
	input.Upload( demoPixels_.data() );
	const host::GLObjectCensus hostOwn = host::GLObjectCensus::Take();

	FFInstanceID anchor = nullptr;
	for( int cycle = 0; cycle < count && !failed_; ++cycle )
	{
		const bool fromScratch = cycle % 4 == 0;
		if( fromScratch && anchor )
		{
			if( !Deinstantiate( anchor ) || !CheckCensus( hostOwn, "the long-lived instance's code 19" ) )
				return false;
			anchor = nullptr;
		}
		const host::GLObjectCensus before = host::GLObjectCensus::Take();
		// Viewports of every shape a host may send at code 18, the degenerate ones included.
		FFGLViewportStruct viewport = { 0, 0, FFUInt32( 16 + random_.Below( 200 ) ), FFUInt32( 1 + random_.Below( 40 ) ) };
		if( random_.Chance( 10 ) )
			viewport.width = 0;
		if( random_.Chance( 10 ) )
			viewport.height = 0;
		if( random_.Chance( 5 ) )
			viewport = { 0, 0, 7680, 4320 };
		FFInstanceID instance = Instantiate( viewport );
		if( !instance )
			return false;
		host::OutputTarget output;
		const host::OutputFormat format = kFormats[ random_.Below( 3 ) ];
		const int outputWidth = 8 + random_.Below( 120 );
		const int outputHeight = 4 + random_.Below( 40 );
		if( !Expect( output.Create( outputWidth, outputHeight, format, &error ), kCheckAnswer, "host output: " + error ) )
			return false;
		const int frames = 1 + random_.Below( 3 );
		for( int f = 0; f < frames && !failed_; ++f )
		{
			HostValues values;
			RandomiseValues( values, true );
			const FFGLViewportStruct drawn = output.Viewport();
			Frame( instance, random_.Chance( 90 ) ? &input : nullptr, output, drawn, values, true, random_.Chance( 50 ), context );
		}
		output.Release();
		if( failed_ )
			return false;
		if( !Deinstantiate( instance ) || !CheckCensus( before, "an instance's code 19" ) )
			return false;
		++cycles_;
		if( !anchor )
		{
			anchor = Instantiate( FFGLViewportStruct{ 0, 0, 160, 90 } );
			if( !anchor )
				return false;
		}
		if( TimeIsUp() && rounds_ > 1 )
			break;
	}
	if( anchor && !Deinstantiate( anchor ) )
		return false;
	input.Release();
	return CheckCensus( context.own, "the lifecycle cycles" );
}

// Random parameter sets on one long-lived instance, each drawn on the three formats, so a
// value that leaves a NaN in a temporal target shows in the frames after it too.
bool Soak::ParameterSets( HostContext& context, int count )
{
	// Wide outputs keep the 480-wide analysis field at its smallest height (16): the field
	// passes dominate a frame on llvmpipe, and the parameters reach every pass at any size.
	struct Shape
	{
		int width;
		int height;
	};
	const Shape shapes[] = { { 480, 16 }, { 241, 7 }, { 160, 90 }, { 97, 13 }, { 320, 20 } };
	const Shape shape = shapes[ random_.Chance( 70 ) ? 0 : random_.Below( 5 ) ];
	std::string error;
	host::InputTexture input;
	const int allocatedWidth = shape.width + ( random_.Chance( 50 ) ? random_.Below( 64 ) : 0 );
	const int allocatedHeight = shape.height + ( random_.Chance( 50 ) ? random_.Below( 64 ) : 0 );
	if( !Expect( input.Create( shape.width, shape.height, allocatedWidth, allocatedHeight, &error ), kCheckAnswer, "host input: " + error ) )
		return false;
	host::OutputTarget outputs[ 3 ];
	for( int f = 0; f < 3; ++f )
	{
		if( !Expect( outputs[ f ].Create( shape.width, shape.height, kFormats[ f ], &error ), kCheckAnswer, "host output: " + error ) )
			return false;
	}
	const FFGLViewportStruct viewport = outputs[ 0 ].Viewport();
	FFInstanceID instance = Instantiate( viewport );
	if( !instance )
		return false;
	for( int set = 0; set < count && !failed_; ++set )
	{
		host::RenderDemoFrame( set, shape.width, shape.height, demoPixels_ );
		input.Upload( demoPixels_.data() );
		HostValues values;
		RandomiseValues( values, set % 3 == 0 );
		for( int f = 0; f < 3 && !failed_; ++f )
			Frame( instance, &input, outputs[ f ], viewport, values, false, random_.Chance( 30 ), context );
		++parameterSets_;
		if( TimeIsUp() && rounds_ > 1 )
			break;
	}
	if( failed_ )
		return false;
	if( !Deinstantiate( instance ) )
		return false;
	for( host::OutputTarget& output : outputs )
		output.Release();
	input.Release();
	return CheckCensus( context.own, "the parameter sets" );
}

// One instance through a storm of sizes: the host framebuffer larger than the viewport with
// the viewport anywhere in it, input textures larger than their picture, code 23 before
// every new size (and sometimes a size that makes no sense).
bool Soak::ResizeStorm( HostContext& context, bool large )
{
	struct Size
	{
		int width;
		int height;
	};
	// The analysis field is 480 wide and as tall as the viewport's aspect makes it: a sliver
	// of a viewport taller than wide costs a field of millions of texels (seconds a frame
	// here), so those come only with the large sizes.
	std::vector< Size > sizes = { { 1, 1 }, { 2, 3 }, { 17, 1 }, { 33, 17 }, { 160, 90 }, { 241, 135 }, { 3, 2 }, { 255, 63 } };
	for( int i = 0; i < 4; ++i )
	{
		const int width = 16 + random_.Below( 300 );
		sizes.push_back( { width, 1 + random_.Below( width ) } );
	}
	if( large )
	{
		// A few large ones: a frame of these takes seconds on llvmpipe.
		sizes.push_back( { 9, 40 } );
		sizes.push_back( { 63, 255 } );
		sizes.push_back( { 1921, 1081 } );
		sizes.push_back( { 3840, 2160 } );
		sizes.push_back( { 7680, 4320 } );
		sizes.push_back( { 5 + random_.Below( 20 ), 5 + random_.Below( 20 ) } );
	}
	std::string error;
	FFInstanceID instance = Instantiate( FFGLViewportStruct{ 0, 0, 64, 36 } );
	if( !instance )
		return false;
	for( const Size& size : sizes )
	{
		if( failed_ )
			break;
		const long long pixels = static_cast< long long >( size.width ) * size.height;
		const bool isLarge = pixels > 2500000;
		// The framebuffer is larger than the viewport, which sits at an offset in it.
		const int marginX = isLarge ? 3 : random_.Below( 24 );
		const int marginY = isLarge ? 2 : random_.Below( 24 );
		const FFGLViewportStruct viewport = { FFUInt32( random_.Below( marginX + 1 ) ), FFUInt32( random_.Below( marginY + 1 ) ),
			FFUInt32( size.width ), FFUInt32( size.height ) };
		host::OutputTarget output;
		const host::OutputFormat format = isLarge ? host::OutputFormat::kRgba8 : kFormats[ random_.Below( 3 ) ];
		if( !Expect( output.Create( size.width + marginX, size.height + marginY, format, &error ), kCheckAnswer, "host output: " + error ) )
			break;
		// The input's picture is the viewport's size or another, in a larger allocation.
		const int inputWidth = random_.Chance( 70 ) ? size.width : 1 + random_.Below( std::min( 4096, size.width * 2 ) );
		const int inputHeight = random_.Chance( 70 ) ? size.height : 1 + random_.Below( std::min( 4096, size.height * 2 ) );
		host::InputTexture input;
		const int padX = isLarge ? 0 : random_.Below( 50 );
		const int padY = isLarge ? 0 : random_.Below( 50 );
		if( !Expect( input.Create( inputWidth, inputHeight, inputWidth + padX, inputHeight + padY, &error ), kCheckAnswer, "host input: " + error ) )
			break;
		UploadDemo( input, random_.Below( 300 ) );

		SetStep( "code 23 to %d x %d", size.width, size.height );
		if( !Expect( plugin_.Resize( instance, viewport ) == FF_SUCCESS, kCheckAnswer, "code 23 refused a viewport" ) )
			break;
		++resizes_;
		const int frames = isLarge ? 1 : 2;
		for( int f = 0; f < frames && !failed_; ++f )
		{
			HostValues values;
			if( isLarge )
				InRangeValues( values );
			else
				RandomiseValues( values, true );
			// The large sizes draw at the scale "Auto" picks for them, which is the point.
			if( isLarge && renderScaleIndex_ >= 0 )
				values.parameters[ size_t( renderScaleIndex_ ) ] = 0.0f;
			Frame( instance, &input, output, viewport, values, !isLarge, random_.Chance( 30 ), context );
			largeFrames_ += isLarge ? 1 : 0;
		}
		input.Release();
		output.Release();
		Progress( false );
	}
	if( failed_ )
		return false;
	if( !Deinstantiate( instance ) )
		return false;
	return CheckCensus( context.own, "the resize storm" );
}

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

bool Soak::CheckMemory()
{
	residentLast_ = ResidentMiB();
	if( residentLast_ < 0.0 )
		return true;
	residentPeak_ = std::max( residentPeak_, residentLast_ );
	if( rounds_ <= kMemoryWarmUpRounds )
	{
		residentBaseline_ = std::max( residentBaseline_, residentLast_ );
		return true;
	}
	char detail[ 200 ];
	std::snprintf( detail, sizeof( detail ), "resident memory after round %d is %.1f MiB, %.1f MiB above the %.1f MiB of rounds 1 to %d (allowed: %.0f MiB)",
		rounds_, residentLast_, residentLast_ - residentBaseline_, residentBaseline_, kMemoryWarmUpRounds, kMemoryToleranceMiB );
	return Expect( residentLast_ <= residentBaseline_ + kMemoryToleranceMiB, kCheckMemory, detail );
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
	std::printf( "%-34s %10lld\n", "interleaved frames in two contexts", interleavedFrames_ );
	std::printf( "%-34s %10lld  (handle reused %lld times; %lld instances released after the loss)\n", "contexts lost and rebuilt",
		contextsLost_, contextHandlesReused_, deadInstancesReleased_ );
	if( residentLast_ >= 0.0 )
		std::printf( "%-34s start %.0f MiB, rounds 1 to %d at most %.0f MiB, last %.0f MiB, peak %.0f MiB\n", "resident memory",
			residentStart_, kMemoryWarmUpRounds, residentBaseline_, residentLast_, residentPeak_ );
	if( seconds > 0.0 )
		std::printf( "%-34s %10.1f\n", "frames a second", double( frames_ ) / seconds );
	std::printf( "%-34s cycles %.0f, parameter sets %.0f, resize storm %.0f, interleaved %.0f, context loss %.0f\n", "seconds per phase",
		phaseSeconds_[ 0 ], phaseSeconds_[ 1 ], phaseSeconds_[ 2 ], phaseSeconds_[ 3 ], phaseSeconds_[ 4 ] );
}

int Soak::Run()
{
	start_ = Clock::now();
	lastProgress_ = start_ - std::chrono::hours( 1 );
	terminal_ = IsTerminal();
	residentStart_ = ResidentMiB();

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
		auto timed = [ this ]( int phase, const std::function< bool() >& work ) {
			const Clock::time_point begin = Clock::now();
			const bool ok = work();
			phaseSeconds_[ phase ] += std::chrono::duration< double >( Clock::now() - begin ).count();
			return ok;
		};
		timed( 0, [ & ] { return LifecycleCycles( first, 12 ); } ) && timed( 1, [ & ] { return ParameterSets( first, 30 ); } ) &&
			timed( 2, [ & ] { return ResizeStorm( first, rounds_ == 1 && !options_.noLarge ); } ) &&
			timed( 3, [ & ] { return Interleaved( first, second ); } ) && timed( 4, [ & ] { return ContextLoss(); } );
		first.context.MakeCurrent();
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
		std::printf( "again: orvsoak --seed %llu --seconds %.0f\n", static_cast< unsigned long long >( options_.seed ), options_.seconds );
		return 1;
	}
	std::printf( "\norvsoak: passed\n" );
	return 0;
}

void Usage( FILE* stream )
{
	std::fprintf( stream,
		"usage: orvsoak [--seconds S] [--seed N] [--no-large] [plugin]\n"
		"  --seconds S  how long to keep going (default %.0f); the first round always runs whole\n"
		"  --seed N     the random sequence (default: from the clock; printed, so a failure can\n"
		"               be run again)\n"
		"  --no-large   leave out the large sizes (1921x1081 to 7680x4320) of the resize storm\n"
		"  plugin       default %s\n"
		"Exits 0 when every check held, 1 at the first failure (with the parameter set that caused\n"
		"it), 2 for a usage error, 3 when the plugin or a GL context is missing.\n",
		kDefaultSeconds, kDefaultPluginPath );
}

bool ParseOptions( int argc, char** argv, Options* options )
{
	bool pluginGiven = false;
	for( int i = 1; i < argc; ++i )
	{
		const std::string argument = argv[ i ];
		const bool hasValue = i + 1 < argc;
		char* end = nullptr;
		if( argument == "--seconds" && hasValue )
		{
			options->seconds = std::strtod( argv[ ++i ], &end );
			if( !end || *end || !( options->seconds >= 0.0 ) || options->seconds > 1e7 )
				return false;
		}
		else if( argument == "--seed" && hasValue )
		{
			options->seed = std::strtoull( argv[ ++i ], &end, 10 );
			if( !end || *end )
				return false;
			options->seedGiven = true;
		}
		else if( argument == "--no-large" )
			options->noLarge = true;
		else if( argument.compare( 0, 1, "-" ) != 0 && !pluginGiven )
		{
			options->pluginPath = argument;
			pluginGiven = true;
		}
		else
		{
			std::fprintf( stderr, "orvsoak: cannot use \"%s\"\n", argument.c_str() );
			return false;
		}
	}
	return true;
}
} // namespace

int main( int argc, char** argv )
{
	for( int i = 1; i < argc; ++i )
	{
		if( std::strcmp( argv[ i ], "-h" ) == 0 || std::strcmp( argv[ i ], "--help" ) == 0 )
		{
			Usage( stdout );
			return 0;
		}
	}
	Options options;
	if( !ParseOptions( argc, argv, &options ) )
	{
		Usage( stderr );
		return 2;
	}
	if( !options.seedGiven )
		options.seed = uint64_t( std::chrono::system_clock::now().time_since_epoch().count() ) % 1000000007ull;

	std::signal( SIGSEGV, OnFatalSignal );
	std::signal( SIGABRT, OnFatalSignal );
	std::signal( SIGFPE, OnFatalSignal );
#ifndef _WIN32
	// A hang is a failure too; generous, since the large frames take seconds each.
	std::signal( SIGALRM, OnWatchdog );
	alarm( unsigned( std::min( 1e6, options.seconds * 2.0 + 900.0 ) ) );
#endif

	host::PluginLibrary plugin;
	std::string error;
	if( !plugin.Load( options.pluginPath, &error ) )
	{
		std::fprintf( stderr, "orvsoak: %s\n", error.c_str() );
		return 3;
	}
	if( !plugin.GetInfo() || plugin.Initialise() != FF_SUCCESS )
	{
		std::fprintf( stderr, "orvsoak: %s answers no information record or refuses code 34\n", options.pluginPath.c_str() );
		return 3;
	}
	int status = 0;
	{
		Soak soak( options, plugin );
		status = soak.Run();
	}
	SetStep( "code 2" );
	plugin.Deinitialise();
	return status;
}
