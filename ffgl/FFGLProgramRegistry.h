// Process-wide registry of linked GL programs, keyed by GL context and source texts, so
// that every instance in one context that asks for identical texts shares one program.
// One lock guards the list; it is never held while compiling.
#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

namespace ffglex
{
struct ProgramSources
{
	std::string vertex;
	std::string geometry;
	std::string fragment;
	std::vector< std::string > feedbackOutputs;
	// The pass the program serves, named in every message about it; not part of the key.
	const char* label = nullptr;
};

class ProgramRegistry
{
public:
	// Hands out a linked program for the sources in the current context: a registered
	// one (one more user) or a freshly compiled one. Answers 0 on a compile or link
	// failure, after logging the driver's message.
	static GLuint Acquire( const ProgramSources& sources );
	// One user fewer; the last user deletes the program.
	static void Release( GLuint program );

	// For tests and diagnostics: entries and users for a program in the current context.
	static size_t EntryCount();
	static int UserCount( GLuint program );

	static std::string KeyFor( const ProgramSources& sources );
	// Compiles and links without the registry (answers 0 on failure, logged).
	static GLuint Build( const ProgramSources& sources );
};
} // namespace ffglex
