// Building a GL program from its texts, with the driver's messages logged: a stage that
// fails to compile is reported with the pass's name and its text with line numbers, so the
// message can be read; a program that fails to link with the driver's log. No sharing here:
// the program registry builds through these and hands the result out.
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

// A shader of `stage` with `source`, its compilation started (0 when none could be made).
// Nothing waits for the driver's compiler here.
GLuint StartStage( GLenum stage, const std::string& source );
// Whether a started stage compiled; logs the driver's message (`errorPrefix` in front, the
// pass's `label` before that) and the numbered text when not.
bool StageCompiled( GLuint shader, const std::string& source, const char* errorPrefix, const char* label );
// A compiled stage, or 0 after logging why not.
GLuint CompileStage( GLenum stage, const std::string& source, const char* errorPrefix, const char* label );
// Whether the program linked; logs the driver's message when not.
bool ProgramLinked( GLuint program, const char* label );

// Compiles and links the texts into a program whose stages are already detached and
// deleted; 0 on a failure (logged), with nothing left behind.
GLuint BuildProgram( const ProgramSources& sources );
} // namespace ffglex
