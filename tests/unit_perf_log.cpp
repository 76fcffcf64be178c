// The performance log's decisions without GL: the line it writes, the folders it searches
// and when it searches them again. The clock, the environment and the file system are fakes.
#include "fx/PerfLog.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Each part is followed by the separator, so { "docs", "x" } gives "docs", separator, "x",
// separator, and a marker name can be appended directly.
std::string Folder( const std::vector< std::string >& parts )
{
	std::string folder;
	for( size_t i = 0; i < parts.size(); ++i )
		folder += parts[ i ] + platform::kPathSeparator;
	return folder;
}

// A little system the decision can be pointed at: variables, marker files and a clock.
struct FakeSystem
{
	std::map< std::string, std::string > variables;
	std::string documents;
	std::set< platform::FileName > files;
	double now = 100.0;
	// Counts calls to documentsFolder, so a test can tell how often the shell folder was looked
	// up.
	int documentsAsked = 0;

	void AddMarker( const std::string& folder ) { files.insert( platform::ToFileName( folder + "perf_on" ) ); }

	// A variable that is present but empty still returns true. value may be null when only
	// presence matters.
	bool Lookup( const char* name, std::string* value ) const
	{
		const auto found = variables.find( name );
		if( found == variables.end() )
			return false;
		if( value )
			*value = found->second;
		return true;
	}

	// The lambdas capture this, so the FakeSystem must outlive what is built from it. Later
	// changes to now, files or variables are seen by the next call.
	fx::PerfLogSystem System()
	{
		fx::PerfLogSystem system;
		system.monotonicSeconds = [ this ] { return now; };
		system.getEnvironment = [ this ]( const char* name, std::string* value ) { return Lookup( name, value ); };
		system.documentsFolder = [ this ] {
			++documentsAsked;
			return documents;
		};
		system.pathExists = [ this ]( const platform::FileName& name ) { return files.count( name ) != 0; };
		return system;
	}
};

TEST( PerfLogLine, FormatsEveryField )
{
	struct LineCase
	{
		int width;
		int height;
		float scale;
		fx::PerfWindow window;
		double now;
		const char* expected;
	};
	// 300 frames over 5 s (start 10, now 15) read as 60.0 fps, and a CPU total of 600 ms gives
	// 2.00 ms per frame.
	fx::PerfWindow sixtyFps;
	sixtyFps.start = 10.0;
	sixtyFps.frames = 300;
	sixtyFps.cpuTotalMs = 600.0;
	sixtyFps.cpuMaxMs = 3.25;
	fx::PerfWindow sampled = sixtyFps;
	// With 4 GPU samples totalling 10 ms, the average is 2.50. A window without samples prints
	// -1.00.
	sampled.gpuSamples = 4;
	sampled.gpuTotalMs = 10.0;
	sampled.gpuMaxMs = 4.5;
	// With start and now both 0, the line reads 0.0 fps and 0.00 ms.
	fx::PerfWindow empty; // a window that closes the instant it opens
	const LineCase cases[] = {
		{ 1920, 1080, 1.0f, sixtyFps, 15.0,
		  "2024-03-05 07:08:09  Orv Dravik         1920x1080  scale 100%   60.0 fps  gpu  -1.00 ms (max   0.00)  cpu  2.00 ms (max  3.25)\n" },
		{ 32, 32, 0.5f, sampled, 15.0,
		  "2024-03-05 07:08:09  Orv Dravik           32x32    scale  50%   60.0 fps  gpu   2.50 ms (max   4.50)  cpu  2.00 ms (max  3.25)\n" },
		{ 7680, 4320, 0.75f, empty, 0.0,
		  "2024-03-05 07:08:09  Orv Dravik         7680x4320  scale  75%    0.0 fps  gpu  -1.00 ms (max   0.00)  cpu  0.00 ms (max  0.00)\n" },
	};
	for( const LineCase& c : cases )
	{
		char line[ 256 ];
		// The returned length is the length of the text written, newline included.
		const size_t length = fx::FormatPerfLine( line, sizeof( line ), "2024-03-05 07:08:09", "Orv Dravik", c.width, c.height, c.scale, c.window, c.now );
		EXPECT_EQ( std::string( line ), c.expected );
		EXPECT_EQ( length, std::string( c.expected ).size() );
	}
}

TEST( PerfLogLine, StaysBoundedAndEndsTheLine )
{
	fx::PerfWindow window;
	window.frames = 1;
	window.cpuTotalMs = 1e300; // a clock gone wild must not overrun the buffer
	window.cpuMaxMs = 1e300;
	char line[ 64 ];
	// Filling the buffer with 'x' first means the checks below pass only if the function itself
	// wrote the newline and the terminator.
	std::memset( line, 'x', sizeof( line ) );
	const size_t length = fx::FormatPerfLine( line, sizeof( line ), "2024-03-05 07:08:09", "Orv Dravik", 1, 1, 1.0f, window, 0.0 );
	// The overflowing line is cut to the buffer size minus one, with the newline kept as the last
	// character before the terminator.
	EXPECT_EQ( length, sizeof( line ) - 1 );
	EXPECT_EQ( line[ sizeof( line ) - 1 ], '\0' );
	EXPECT_EQ( line[ sizeof( line ) - 2 ], '\n' );
}

TEST( PerfLogLine, TimeStampIsLocalDateAndTime )
{
	char stamp[ 32 ];
	fx::FormatTimeStamp( std::time( nullptr ), stamp, sizeof( stamp ) );
	const std::string text( stamp );
	ASSERT_EQ( text.size(), 19u ) << text;
	for( size_t i = 0; i < text.size(); ++i )
	{
		// The layout is four digits, dash, two digits, dash, two digits, space, then three
		// two-digit groups split by colons: 19 characters.
		const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
		if( expected == '0' )
			EXPECT_TRUE( text[ i ] >= '0' && text[ i ] <= '9' ) << text;
		else
			EXPECT_EQ( text[ i ], expected ) << text;
	}
	char tiny[ 5 ];
	fx::FormatTimeStamp( std::time( nullptr ), tiny, sizeof( tiny ) );
	// A 5-byte buffer still comes back terminated within its size.
	EXPECT_LT( std::strlen( tiny ), sizeof( tiny ) );
}

TEST( PerfLogFolders, CandidatesInSearchOrder )
{
	FakeSystem system;
	// FX_PERF is present but adds no folder. Each of the other three variables, plus the documents
	// argument, adds one folder.
	system.variables = { { "OneDrive", "cloud" }, { "USERPROFILE", "home" }, { "PUBLIC", "public" }, { "FX_PERF", "" } };
	std::vector< std::string > folders;
	for( const fx::PerfCandidate& candidate : fx::BuildPerfCandidates( "docs", [ & ]( const char* n, std::string* v ) { return system.Lookup( n, v ); } ) )
	{
		folders.push_back( candidate.folder );
		// Each candidate's marker is the file perf_on inside its folder.
		EXPECT_EQ( candidate.marker, platform::ToFileName( candidate.folder + "perf_on" ) );
	}
	const std::vector< std::string > expected = { Folder( { "docs", "OrvFX" } ), Folder( { "cloud", "Documents", "OrvFX" } ),
		Folder( { "home", "Documents", "OrvFX" } ), Folder( { "public", "Documents", "OrvFX" } ) };
	EXPECT_EQ( folders, expected );

	// Only the sources that are known make folders; an empty variable names none.
	system.variables = { { "OneDrive", "" }, { "PUBLIC", "public" } };
	folders.clear();
	for( const fx::PerfCandidate& candidate : fx::BuildPerfCandidates( "", [ & ]( const char* n, std::string* v ) { return system.Lookup( n, v ); } ) )
		folders.push_back( candidate.folder );
	EXPECT_EQ( folders, std::vector< std::string >{ Folder( { "public", "Documents", "OrvFX" } ) } );
}

TEST( PerfLogDecision, MarkerOrVariableChoosesTheFolder )
{
	const std::string documents = Folder( { "docs", "OrvFX" } );
	const std::string cloud = Folder( { "cloud", "Documents", "OrvFX" } );
	const std::string home = Folder( { "home", "Documents", "OrvFX" } );
	struct DecisionCase
	{
		const char* name;
		bool perfVariable;
		std::vector< std::string > markers;
		bool on;
		std::string folder;
	};
	const DecisionCase cases[] = {
		{ "nothing asked", false, {}, false, "" },
		{ "marker in the second folder", false, { cloud }, true, cloud },
		{ "the first marked folder wins", false, { home, cloud }, true, cloud },
		{ "FX_PERF without a marker", true, {}, true, documents },
		{ "FX_PERF and a marker", true, { home }, true, home },
	};
	for( const DecisionCase& c : cases )
	{
		FakeSystem system;
		system.documents = "docs";
		system.variables = { { "OneDrive", "cloud" }, { "USERPROFILE", "home" } };
		if( c.perfVariable )
			system.variables[ "FX_PERF" ] = "1";
		for( const std::string& folder : c.markers )
			system.AddMarker( folder );
		fx::PerfLogDecision decision( system.System() );
		decision.Consult( system.now );
		EXPECT_EQ( decision.On(), c.on ) << c.name;
		EXPECT_EQ( decision.Folder(), c.folder ) << c.name;
	}

	// FX_PERF with no folder known at all: the log goes to the current directory.
	FakeSystem bare;
	bare.variables = { { "FX_PERF", "1" } };
	fx::PerfLogDecision decision( bare.System() );
	decision.Consult( bare.now );
	EXPECT_TRUE( decision.On() );
	EXPECT_EQ( decision.Folder(), "" );
}

TEST( PerfLogDecision, RescansEveryThreeSecondsAndWhenTheClockWentBack )
{
	FakeSystem system;
	system.documents = "docs";
	const std::string folder = Folder( { "docs", "OrvFX" } );
	fx::PerfLogDecision decision( system.System() );

	decision.Consult( 3600.0 );
	EXPECT_FALSE( decision.On() );
	system.AddMarker( folder );
	// Scans happen at 3600, 3603 and 5.0. A consult less than 3 s after a scan reuses the result,
	// while exactly 3 s later it scans again.
	decision.Consult( 3602.9 ); // the last scan is recent: the marker is not seen yet
	EXPECT_FALSE( decision.On() );
	decision.Consult( 3603.0 );
	EXPECT_TRUE( decision.On() );

	// With the marker removed, the log stays on until the next scan actually runs.
	system.files.clear();
	decision.Consult( 3600.0 ); // back by 3 s: the scan due at 3606 is within 10 s, kept
	EXPECT_TRUE( decision.On() );
	decision.Consult( 5.0 ); // back by an hour: the cached scan time lies far ahead
	EXPECT_FALSE( decision.On() );

	// The shell was asked for the documents folder once, whatever the rescans.
	EXPECT_EQ( system.documentsAsked, 1 );
}
} // namespace
