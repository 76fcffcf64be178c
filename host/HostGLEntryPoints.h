// The host's own GL entry points, loaded through GLEW once its context is current.
#pragma once

#include <string>

namespace host
{
// Answers false with a readable reason in *error.
bool LoadHostGLEntryPoints( std::string* error );

// Sets a variable of this process's environment (the plugin reads some at load time).
void SetEnvironment( const char* name, const char* value );
} // namespace host
