#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <GL/glew.h>
#include <sys/stat.h>
#include <wchar.h>
#include <windows.h>

namespace platform
{
namespace
{
std::wstring ConvertToWide( const std::string& text, UINT codePage, DWORD flags )
{
	if( text.empty() )
		return std::wstring();
	int count = MultiByteToWideChar( codePage, flags, text.data(), static_cast< int >( text.size() ), nullptr, 0 );
	if( count <= 0 )
		return std::wstring();
	std::wstring out( static_cast< size_t >( count ), L'\0' );
	MultiByteToWideChar( codePage, flags, text.data(), static_cast< int >( text.size() ), &out[ 0 ], count );
	return out;
}
} // namespace

const char kPathSeparator = '\\';

void* CurrentGLContext()
{
	return reinterpret_cast< void* >( wglGetCurrentContext() );
}

void DebugMessage( const char* text )
{
	if( !text )
		return;
	OutputDebugStringA( text );
	OutputDebugStringA( "\n" );
	WriteStandardOutputLine( text );
}

std::string DocumentsFolder()
{
	// shell32 is loaded on demand so that hosts which never ask pay nothing for it.
	typedef HRESULT( WINAPI * GetFolderPathFn )( HWND, int, HANDLE, DWORD, LPWSTR );
	HMODULE shell = LoadLibraryA( "shell32.dll" );
	if( !shell )
		return std::string();
	std::string result;
	auto getFolderPath = reinterpret_cast< GetFolderPathFn >( reinterpret_cast< void* >( GetProcAddress( shell, "SHGetFolderPathW" ) ) );
	if( getFolderPath )
	{
		const int kPersonal = 0x0005; // CSIDL_PERSONAL: the documents folder
		wchar_t path[ MAX_PATH + 1 ] = {};
		if( SUCCEEDED( getFolderPath( nullptr, kPersonal, nullptr, 0, path ) ) )
		{
			path[ MAX_PATH ] = L'\0';
			result = WideToUtf8( path );
		}
	}
	FreeLibrary( shell );
	return result;
}

std::wstring Utf8ToWide( const std::string& text )
{
	std::wstring wide = ConvertToWide( text, CP_UTF8, MB_ERR_INVALID_CHARS );
	// Not valid UTF-8: the text came from an ANSI API, so read it in the ANSI code page.
	if( wide.empty() && !text.empty() )
		wide = ConvertToWide( text, CP_ACP, 0 );
	return wide;
}

std::string WideToUtf8( const std::wstring& text )
{
	if( text.empty() )
		return std::string();
	int count = WideCharToMultiByte( CP_UTF8, 0, text.data(), static_cast< int >( text.size() ), nullptr, 0, nullptr, nullptr );
	if( count <= 0 )
		return std::string();
	std::string out( static_cast< size_t >( count ), '\0' );
	WideCharToMultiByte( CP_UTF8, 0, text.data(), static_cast< int >( text.size() ), &out[ 0 ], count, nullptr, nullptr );
	return out;
}
FileName ToFileName( const std::string& utf8Path )
{
	return Utf8ToWide( utf8Path );
}

bool PathExists( const FileName& name )
{
	struct _stat64 status;
	return !name.empty() && _wstat64( name.c_str(), &status ) == 0;
}

std::FILE* OpenForAppend( const FileName& name )
{
	// The wide open: the narrow one would read the name in the ANSI code page and lose
	// every character outside it (a user folder named in another script).
	return name.empty() ? nullptr : _wfopen( name.c_str(), L"ab" );
}

bool LocalTime( std::time_t when, std::tm* out )
{
	return out && localtime_s( out, &when ) == 0;
}
} // namespace platform
