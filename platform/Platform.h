// The few services the plugin needs from the operating system, behind one small interface:
// the current GL context's key, loading GL entry points, debugger output, environment and
// folders. Windows and Linux each have one implementation file.
#pragma once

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
} // namespace platform
