// The operating-system layer on the platform it was built for: the per-context key against
// the host's own contexts, path conversion of text no ASCII path has, the documents folder,
// and diagnostic lines reaching both the debugger output (Windows) and standard output.
#include "host/HeadlessGLContext.h"
#include "platform/Platform.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace
{
// Every registry of programs and shared targets is keyed by the current context: the key
// must be the host's handle itself, follow whichever context is current and be null when
// none is.
TEST( PlatformTest, ContextKeyIsTheCurrentHostContext )
{
	host::HeadlessGLContext first;
	host::HeadlessGLContext second;
	std::string error;
	ASSERT_TRUE( first.Create( &error ) ) << error;
	ASSERT_TRUE( second.Create( &error ) ) << error;
	ASSERT_NE( first.NativeHandle(), second.NativeHandle() );

	ASSERT_TRUE( first.MakeCurrent() );
	EXPECT_EQ( platform::CurrentGLContext(), first.NativeHandle() );
	ASSERT_TRUE( second.MakeCurrent() );
	EXPECT_EQ( platform::CurrentGLContext(), second.NativeHandle() );
	second.ReleaseCurrent();
	EXPECT_EQ( platform::CurrentGLContext(), nullptr );
	ASSERT_TRUE( first.MakeCurrent() );
	EXPECT_EQ( platform::CurrentGLContext(), first.NativeHandle() );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
}

// Folder names as users have them: accents, Cyrillic, Japanese, and a character outside
// the Basic Multilingual Plane (a UTF-16 surrogate pair on Windows).
// The conversion must not depend on the process locale: hosts run in whatever locale they
// were started in, and a test program starts in "C".
TEST( PlatformTest, NonAsciiPathsSurviveTheRoundTrip )
{
	struct Case
	{
		const char* utf8;
		const wchar_t* wide;
	};
	const Case cases[] = {
		{ "", L"" },
		{ "C:\\Users\\Public\\Documents\\OrvFX\\", L"C:\\Users\\Public\\Documents\\OrvFX\\" },
		{ "C:\\Users\\Zo\xC3\xAB M\xC3\xBCller\\Documents", L"C:\\Users\\Zo\u00EB M\u00FCller\\Documents" },
		{ "D:\\\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B\\perf.log",
		  L"D:\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B\\perf.log" },
		{ "\xE3\x83\x89\xE3\x82\xAD\xE3\x83\xA5\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88", L"\u30C9\u30AD\u30E5\u30E1\u30F3\u30C8" },
		{ "clips \xF0\x9F\x8E\xAC", L"clips \U0001F3AC" },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.utf8 );
		EXPECT_EQ( platform::Utf8ToWide( c.utf8 ), std::wstring( c.wide ) );
		EXPECT_EQ( platform::WideToUtf8( c.wide ), std::string( c.utf8 ) );
	}
}

#ifdef _WIN32
// Text that is not UTF-8 came from an ANSI API and is read in the ANSI code page. The
// expected text is known for Western European Windows (and Wine's default), code page 1252.
TEST( PlatformTest, InvalidUtf8IsReadInTheAnsiCodePage )
{
	if( GetACP() != 1252 )
		GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1252";
	EXPECT_EQ( platform::Utf8ToWide( "C:\\Caf\xE9\\perf.log" ), std::wstring( L"C:\\Caf\u00E9\\perf.log" ) );
}

// The folder comes from the shell as UTF-16 and leaves as UTF-8: converted back, it must
// name a folder that exists, which a lost or mangled character would not.
TEST( PlatformTest, DocumentsFolderIsAnExistingFolder )
{
	const std::string folder = platform::DocumentsFolder();
	ASSERT_FALSE( folder.empty() );
	EXPECT_EQ( folder.find( '\0' ), std::string::npos );
	const DWORD attributes = GetFileAttributesW( platform::Utf8ToWide( folder ).c_str() );
	ASSERT_NE( attributes, INVALID_FILE_ATTRIBUTES ) << folder;
	EXPECT_NE( attributes & FILE_ATTRIBUTE_DIRECTORY, 0u ) << folder;
}

// Without a debugger, OutputDebugStringA raises a debug-print exception that the system
// handles itself; a vectored handler sees it first and collects the text.
const DWORD kDebugPrint = 0x40010006;     // DBG_PRINTEXCEPTION_C
const DWORD kDebugPrintWide = 0x4001000A; // DBG_PRINTEXCEPTION_WIDE_C (its ANSI copy is item 3)
std::string g_debuggerOutput;

LONG CALLBACK CollectDebuggerOutput( EXCEPTION_POINTERS* exception )
{
	const EXCEPTION_RECORD* record = exception->ExceptionRecord;
	if( record->ExceptionCode == kDebugPrint && record->NumberParameters >= 2 )
		g_debuggerOutput += reinterpret_cast< const char* >( record->ExceptionInformation[ 1 ] );
	else if( record->ExceptionCode == kDebugPrintWide && record->NumberParameters >= 4 )
		g_debuggerOutput += reinterpret_cast< const char* >( record->ExceptionInformation[ 3 ] );
	return EXCEPTION_CONTINUE_SEARCH;
}
#else
// Linux has no documents folder of its own: HOME/Documents (or XDG_DOCUMENTS_DIR), and
// nothing at all without HOME, in which case the settings folders from the environment are
// all that remain.
TEST( PlatformTest, DocumentsFolderFollowsHomeAndIsEmptyWithoutIt )
{
	const char* home = std::getenv( "HOME" );
	ASSERT_NE( home, nullptr );
	const std::string savedHome = home;
	const std::string folder = platform::DocumentsFolder();
	EXPECT_FALSE( folder.empty() );
	EXPECT_EQ( folder.front(), '/' );

	unsetenv( "HOME" );
	EXPECT_EQ( platform::DocumentsFolder(), "" );
	setenv( "HOME", savedHome.c_str(), 1 );
}
#endif

TEST( PlatformTest, DebugMessageReachesStandardOutputAndTheDebugger )
{
	const char* const kLine = "Fragment Shader error: 0:12(3): error: syntax error";
#ifdef _WIN32
	g_debuggerOutput.clear();
	void* handler = AddVectoredExceptionHandler( 1, CollectDebuggerOutput );
	ASSERT_NE( handler, nullptr );
#endif
	testing::internal::CaptureStdout();
	platform::DebugMessage( kLine );
	platform::DebugMessage( nullptr );
	std::string printed = testing::internal::GetCapturedStdout();
	// A text-mode stream on Windows may write the line end as CR LF.
	printed.erase( std::remove( printed.begin(), printed.end(), '\r' ), printed.end() );
	EXPECT_EQ( printed, std::string( kLine ) + "\n" );
#ifdef _WIN32
	RemoveVectoredExceptionHandler( handler );
	EXPECT_EQ( g_debuggerOutput, std::string( kLine ) + "\n" );
#endif
}
} // namespace
