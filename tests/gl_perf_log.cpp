// The diagnostics as a user switches them on from outside the host: "FX_PASS_TIMES" prints
// a line of stage times to the standard error stream every 30 frames, and a "perf_on"
// marker in <USERPROFILE>/Documents/OrvFX/ makes every instance append a line to perf.log
// there every 5 s. The user folder's name is not ASCII, as many are: on Windows the path
// travels from the ANSI environment through UTF-8 to the wide-character file calls.
// The GPU figures are not checked: on llvmpipe they mean nothing.
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace
{
// File names as this system's file calls take them; the separator is the system's own.
#ifdef _WIN32
typedef std::wstring Path;
const wchar_t kSeparator = L'\\';
const Path kUserFolderName = L"Zo\u00EB M\u00FCller";
#else
typedef std::string Path;
const char kSeparator = '/';
const Path kUserFolderName = "Zo\xC3\xAB M\xC3\xBCller";
#endif

Path Join( const Path& folder, const char* name )
{
	return folder + kSeparator + Path( name, name + std::strlen( name ) );
}

bool MakeFolder( const Path& path )
{
#ifdef _WIN32
	return _wmkdir( path.c_str() ) == 0;
#else
	return mkdir( path.c_str(), 0755 ) == 0;
#endif
}

void RemoveFolder( const Path& path )
{
#ifdef _WIN32
	_wrmdir( path.c_str() );
#else
	rmdir( path.c_str() );
#endif
}

std::FILE* OpenFile( const Path& path, const char* mode )
{
#ifdef _WIN32
	const std::string narrow( mode );
	return _wfopen( path.c_str(), std::wstring( narrow.begin(), narrow.end() ).c_str() );
#else
	return std::fopen( path.c_str(), mode );
#endif
}

void RemoveFile( const Path& path )
{
#ifdef _WIN32
	_wremove( path.c_str() );
#else
	std::remove( path.c_str() );
#endif
}

std::vector< std::string > ReadLines( const Path& path )
{
	std::vector< std::string > lines;
	std::FILE* file = OpenFile( path, "rb" );
	if( !file )
		return lines;
	std::string line;
	for( int c = std::fgetc( file ); c != EOF; c = std::fgetc( file ) )
	{
		if( c == '\n' )
		{
			lines.push_back( line );
			line.clear();
		}
		else
			line.push_back( static_cast< char >( c ) );
	}
	if( !line.empty() )
		lines.push_back( line );
	std::fclose( file );
	return lines;
}

void SetVariable( const char* name, const Path& value )
{
#ifdef _WIN32
	// The wide call: the C runtime keeps the narrow environment, which the plugin reads, in
	// the ANSI code page.
	const std::string narrowName( name );
	_wputenv( ( std::wstring( narrowName.begin(), narrowName.end() ) + L"=" + value ).c_str() );
#else
	setenv( name, value.c_str(), 1 );
#endif
}

void UnsetVariable( const char* name )
{
#ifdef _WIN32
	_putenv( ( std::string( name ) + "=" ).c_str() );
#else
	unsetenv( name );
#endif
}

// The settings folders of a made-up user, set up before the test program loads the plugin
// (the plugin reads "FX_PASS_TIMES" once when it loads).
class UserFolders : public ::testing::Environment
{
public:
	static Path root;
	static Path user;
	static Path settings; // <user>/Documents/OrvFX
	static Path documents; // the documents folder the platform reports, without a marker

	void SetUp() override
	{
#ifdef _WIN32
		wchar_t temp[ MAX_PATH + 1 ] = {};
		const DWORD length = GetTempPathW( MAX_PATH, temp );
		root = Path( temp, length ) + L"orv-perf-" + std::to_wstring( _getpid() );
		ASSERT_TRUE( MakeFolder( root ) );
#else
		char pattern[] = "/tmp/orv-perf-XXXXXX";
		ASSERT_NE( mkdtemp( pattern ), nullptr );
		root = pattern;
#endif
		user = root + kSeparator + kUserFolderName;
		ASSERT_TRUE( MakeFolder( user ) );
		ASSERT_TRUE( MakeFolder( Join( user, "Documents" ) ) );
		settings = Join( Join( user, "Documents" ), "OrvFX" );
		ASSERT_TRUE( MakeFolder( settings ) );
		std::FILE* marker = OpenFile( Join( settings, "perf_on" ), "wb" );
		ASSERT_NE( marker, nullptr );
		std::fclose( marker );

		SetVariable( "USERPROFILE", user );
		SetVariable( "PUBLIC", user );
		UnsetVariable( "OneDrive" );
		UnsetVariable( "FX_PERF" );
#ifndef _WIN32
		// The documents folder comes first in the search: keep it away from the real one.
		documents = Join( root, "Unmarked" );
		SetVariable( "XDG_DOCUMENTS_DIR", documents );
#endif
		SetVariable( "FX_PASS_TIMES", Path( 1, Path::value_type( '1' ) ) );
	}

	void TearDown() override
	{
		RemoveFile( Join( settings, "perf_on" ) );
		RemoveFile( Join( settings, "perf.log" ) );
		RemoveFile( Join( root, "stderr.txt" ) );
		RemoveFolder( settings );
		RemoveFolder( Join( user, "Documents" ) );
		RemoveFolder( user );
		RemoveFolder( root );
	}
};
Path UserFolders::root;
Path UserFolders::user;
Path UserFolders::settings;
Path UserFolders::documents;

const ::testing::Environment* const kUserFolders = ::testing::AddGlobalTestEnvironment( new UserFolders );

// The standard error stream redirected into a file for as long as the object lives; the
// plugin shares the C runtime's stream with the test program.
class CapturedStderr
{
public:
	explicit CapturedStderr( const Path& path ) :
		path_( path )
	{
		std::fflush( stderr );
#ifdef _WIN32
		saved_ = _dup( _fileno( stderr ) );
		const int file = _wopen( path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE );
		_dup2( file, _fileno( stderr ) );
		_close( file );
#else
		saved_ = dup( fileno( stderr ) );
		const int file = open( path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644 );
		dup2( file, fileno( stderr ) );
		close( file );
#endif
	}

	// Puts the stream back and answers what was written to it.
	std::vector< std::string > Finish()
	{
		std::fflush( stderr );
#ifdef _WIN32
		_dup2( saved_, _fileno( stderr ) );
		_close( saved_ );
#else
		dup2( saved_, fileno( stderr ) );
		close( saved_ );
#endif
		saved_ = -1;
		return ReadLines( path_ );
	}

	~CapturedStderr()
	{
		if( saved_ >= 0 )
			Finish();
	}

private:
	Path path_;
	int saved_ = -1;
};

class Diagnostics : public support::GLPluginTest
{
protected:
	static const int kSize = 32;

	static void SetUpTestSuite()
	{
		support::GLPluginTest::SetUpTestSuite();
		// The pass-timing queries belong to the process and are never deleted: one frame
		// ahead of every test makes them, so that the tests' object counts see only what an
		// instance owns.
		if( !Plugin().IsLoaded() )
			return;
		Frames frames;
		if( frames.Create() )
		{
			const FFGLViewportStruct viewport = { 0, 0, kSize, kSize };
			if( FFInstanceID instance = Plugin().InstantiateGL( viewport ) )
			{
				CapturedStderr quiet( Join( UserFolders::root, "stderr.txt" ) );
				Plugin().Process( instance, &frames.input, frames.output );
				Plugin().DeinstantiateGL( instance );
			}
		}
		frames.Release();
	}

	struct Frames
	{
		host::InputTexture input;
		host::OutputTarget output;

		bool Create()
		{
			if( !input.Create( kSize, kSize ) || !output.Create( kSize, kSize ) )
				return false;
			input.Upload( support::StructuredPicture( kSize, kSize ).data() );
			return true;
		}
		void Release()
		{
			input.Release();
			output.Release();
		}
	};

	void SetUp() override
	{
		support::GLPluginTest::SetUp();
		if( HasFatalFailure() )
			return;
		ASSERT_TRUE( frames_.Create() );
		instance_ = Instantiate( kSize, kSize );
		ASSERT_NE( instance_, nullptr );
	}

	void TearDown() override
	{
		frames_.Release();
		support::GLPluginTest::TearDown();
	}

	FFResult Frame()
	{
		hostTime_ += 1.0 / 60.0;
		Plugin().SetTime( instance_, hostTime_ );
		return Plugin().Process( instance_, &frames_.input, frames_.output );
	}

	Frames frames_;
	FFInstanceID instance_ = nullptr;
	double hostTime_ = 1.0;
};

TEST_F( Diagnostics, PassTimesReportOneLineEveryThirtyFrames )
{
	CapturedStderr captured( Join( UserFolders::root, "stderr.txt" ) );
	// The frame count is process-wide, so any 30 frames in a row end exactly one report.
	for( int i = 0; i < 30; ++i )
		ASSERT_EQ( Frame(), FF_SUCCESS );
	const std::vector< std::string > lines = captured.Finish();

	int reports = 0;
	for( const std::string& line : lines )
	{
		if( line.compare( 0, 11, "passes ms: " ) != 0 )
			continue;
		++reports;
		double ms[ 8 ] = {};
		char end = 0;
		const int fields = std::sscanf( line.c_str(), "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf debris %lf blit %lf%c",
			&ms[ 0 ], &ms[ 1 ], &ms[ 2 ], &ms[ 3 ], &ms[ 4 ], &ms[ 5 ], &ms[ 6 ], &ms[ 7 ], &end );
		EXPECT_EQ( fields, 8 ) << "every segment, in the frame's order, and nothing after: " << line;
		for( double value : ms )
			EXPECT_GE( value, 0.0 ) << line;
	}
	EXPECT_EQ( reports, 1 ) << lines.size() << " lines on the standard error stream";
}

TEST_F( Diagnostics, PassTimesInAnotherContextUseQueriesOfTheirOwn )
{
	// Query names made in one context are not valid in another: an instance drawing in a
	// second context (a host with two outputs, or a context rebuilt after a loss) must time
	// its stages with queries of that context, and leave no GL error there or here.
	host::HeadlessGLContext second;
	std::string error;
	ASSERT_TRUE( second.Create( &error ) ) << error;
	{
		Frames frames;
		ASSERT_TRUE( frames.Create() );
		const FFGLViewportStruct viewport = { 0, 0, kSize, kSize };
		FFInstanceID other = Plugin().InstantiateGL( viewport );
		ASSERT_NE( other, nullptr );
		CapturedStderr quiet( Join( UserFolders::root, "stderr.txt" ) );
		for( int i = 0; i < 3; ++i )
		{
			hostTime_ += 1.0 / 60.0;
			Plugin().SetTime( other, hostTime_ );
			ASSERT_EQ( Plugin().Process( other, &frames.input, frames.output ), FF_SUCCESS );
			EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) ) << "frame " << i << " in the second context";
		}
		Plugin().DeinstantiateGL( other );
		frames.Release();
	}
	ASSERT_TRUE( MakeSuiteContextCurrent() );
	CapturedStderr quiet( Join( UserFolders::root, "stderr.txt" ) );
	ASSERT_EQ( Frame(), FF_SUCCESS );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) ) << "back in the first context";
}

// The timing queries (the pass times' and the performance log's) belong to the instance: an
// instantiation that timed its frames and then went leaves no query behind.
TEST_F( Diagnostics, TimingQueriesLeaveWithTheInstance )
{
	CapturedStderr quiet( Join( UserFolders::root, "stderr.txt" ) );
	const host::GLObjectCensus before = host::GLObjectCensus::Take();
	const FFGLViewportStruct viewport = { 0, 0, kSize, kSize };
	FFInstanceID other = Plugin().InstantiateGL( viewport );
	ASSERT_NE( other, nullptr );
	for( int i = 0; i < 3; ++i )
	{
		hostTime_ += 1.0 / 60.0;
		Plugin().SetTime( other, hostTime_ );
		ASSERT_EQ( Plugin().Process( other, &frames_.input, frames_.output ), FF_SUCCESS );
	}
	EXPECT_GT( ( host::GLObjectCensus::Take() - before ).queries, 0 ) << "the frames were timed";
	Plugin().DeinstantiateGL( other );
	EXPECT_EQ( ( host::GLObjectCensus::Take() - before ).queries, 0 );
}

TEST_F( Diagnostics, PerfLogWritesALineAfterFiveSecondsIntoTheMarkedFolder )
{
	const Path log = Join( UserFolders::settings, "perf.log" );
	RemoveFile( log );
	{
		CapturedStderr quiet( Join( UserFolders::root, "stderr.txt" ) );
		// Slightly more than one 5-second window of real time, at a gentle frame rate.
		const auto started = std::chrono::steady_clock::now();
		while( std::chrono::steady_clock::now() - started < std::chrono::milliseconds( 5600 ) )
		{
			ASSERT_EQ( Frame(), FF_SUCCESS );
			std::this_thread::sleep_for( std::chrono::milliseconds( 4 ) );
		}
	}
	const std::vector< std::string > lines = ReadLines( log );
	ASSERT_EQ( lines.size(), 1u ) << "one window, one line";
	const std::string& line = lines[ 0 ];

	// "YYYY-MM-DD hh:mm:ss", then the name in 16 columns, the size and the scale.
	ASSERT_GT( line.size(), 19u );
	EXPECT_EQ( line[ 4 ], '-' );
	EXPECT_EQ( line[ 10 ], ' ' );
	EXPECT_EQ( line[ 13 ], ':' );
	const std::string sizeAndScale = std::string( "  " ) + "Orv Dravik      " + "  " + "   32x32   " + " scale 100%  ";
	EXPECT_EQ( line.compare( 19, sizeAndScale.size(), sizeAndScale ), 0 ) << line;

	double fps = 0.0;
	double gpu = 0.0;
	double gpuMax = 0.0;
	double cpu = 0.0;
	double cpuMax = 0.0;
	ASSERT_EQ( std::sscanf( line.c_str() + 19 + sizeAndScale.size(), "%lf fps  gpu %lf ms (max %lf)  cpu %lf ms (max %lf)", &fps, &gpu,
		           &gpuMax, &cpu, &cpuMax ),
		5 )
		<< line;
	EXPECT_GT( fps, 0.0 ) << line;
	EXPECT_TRUE( gpu == -1.0 || gpu >= 0.0 ) << line;
	EXPECT_GE( cpu, 0.0 ) << line;
	EXPECT_GE( cpuMax, cpu ) << line;

#ifndef _WIN32
	// The documents folder was searched first but holds no marker: nothing went there.
	EXPECT_TRUE( ReadLines( Join( Join( UserFolders::documents, "OrvFX" ), "perf.log" ) ).empty() );
#endif
}
} // namespace
