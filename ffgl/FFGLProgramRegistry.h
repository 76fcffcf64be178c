// Process-wide registry of linked GL programs, keyed by GL context and source texts, so
// that every instance in one context that asks for identical texts shares one program, and
// the builds it starts in the background where the driver compiles in parallel. One lock
// guards the list; it is never held while compiling. The building itself and its messages
// are FFGLProgramBuild's.
#pragma once

#include "ffgl/FFGLProgramBuild.h"

#include <GL/glew.h>

#include <string>
#include <vector>

namespace ffglex
{
class ProgramRegistry
{
public:
	// Hands out a linked program for the sources in the current context: a registered
	// one (one more user) or a freshly compiled one. Answers 0 on a compile or link
	// failure, after logging the driver's message.
	static GLuint Acquire( const ProgramSources& sources );
	// One user fewer; the last user deletes the program. `context` is the context the
	// program was acquired in (the current one when not given): when it is not current the
	// entry still goes, but the program is not deleted (its name means nothing here).
	static void Release( GLuint program );
	static void Release( GLuint program, void* context );

	// For tests and diagnostics: entries and users for a program in the current context.
	static size_t EntryCount();
	static int UserCount( GLuint program );

	// A build the driver runs in the background (GL_KHR_parallel_shader_compile or
	// GL_ARB_parallel_shader_compile): started without waiting for its result, finished once
	// the driver reports it complete. Until then the program may not be used.
	struct PendingBuild
	{
		GLuint program = 0;
		GLuint stages[ 2 ] = { 0, 0 };
	};
	// Whether the current context's driver offers either extension.
	static bool DriverBuildsInParallel();
	// Takes a registered program for the sources at once (true, *program set), or starts a
	// build of the vertex and fragment texts into *pending (true, *program 0). False when
	// nothing could be started.
	static bool StartAcquire( const ProgramSources& sources, GLuint* program, PendingBuild* pending );
	// The driver's answer to GL_COMPLETION_STATUS for a started build.
	static bool IsBuildComplete( const PendingBuild& pending );
	// Checks the finished build (logging the driver's message on failure) and registers it,
	// or takes a program registered for the same sources meanwhile. Answers the program, or
	// 0 on failure; *pending is empty afterwards.
	static GLuint FinishAcquire( const ProgramSources& sources, PendingBuild* pending );
	// Drops a build that is no longer wanted; *pending is empty afterwards.
	static void Abandon( PendingBuild* pending );

	static std::string KeyFor( const ProgramSources& sources );
	// Compiles and links without the registry (BuildProgram: 0 on failure, logged).
	static GLuint Build( const ProgramSources& sources );
};
} // namespace ffglex
