// The few services the plugin needs from the operating system, behind one small interface:
// the current GL context's key, loading GL entry points, debugger output, environment,
// folders, files and local time. Windows and Linux each have one implementation file.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace platform
{
// The native handle of the GL context current on this thread (HGLRC on Windows; on Linux
// the EGL or GLX context, whichever API the host used), or null when none is current.
// Per-context registries are keyed by it.
void* CurrentGLContext();

// Loads the GL entry points beyond 1.1 once per process and remembers the result: after a
// failure every later call answers false without trying again.
bool LoadGLEntryPoints();

// A diagnostic line for a developer: the debugger output (Windows) and standard output.
void DebugMessage( const char* text );

// The environment variable's value; false when it is not set.
bool GetEnvironment( const char* name, std::string* value );

// The user's documents folder in UTF-8 (empty when unknown).
std::string DocumentsFolder();

// Path conversion for wide-character file APIs. On Linux paths are UTF-8 already.
std::wstring Utf8ToWide( const std::string& text );
std::string WideToUtf8( const std::wstring& text );

// The character between folder names in the paths we build ('\\' on Windows, '/' on Linux).
extern const char kPathSeparator;

// A file name as the file system takes it: UTF-16 on Windows, the UTF-8 bytes on Linux.
// Converting once and keeping the result lets a caller test or open the same file again
// without building text each time.
#ifdef _WIN32
typedef std::wstring FileName;
#else
typedef std::string FileName;
#endif
FileName ToFileName( const std::string& utf8Path );

// Whether the file system reports an entry of that name.
bool PathExists( const FileName& name );

// Opens the file for appending in binary mode, creating it when missing; null on failure.
std::FILE* OpenForAppend( const FileName& name );

// `when` as local date and time; false when the C runtime cannot convert it.
bool LocalTime( std::time_t when, std::tm* out );
} // namespace platform
