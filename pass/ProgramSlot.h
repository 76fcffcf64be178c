// One pass's program: its name, its texts, and whether it is built or failed to build. Init
// builds its slots at once (a failure fails the instantiation); a feature that needs its
// program only sometimes builds it on first need and, after a failure, never tries again
// until the slot is released (the instance's GPU resources are released).
#pragma once

#include "ffgl/FFGLShader.h"

namespace pass
{
class ProgramSlot
{
public:
	// `vertexText` and `fragmentText` must outlive the slot (embedded texts, or texts the
	// owner assembled at construction and keeps).
	ProgramSlot( const char* passName, const char* vertexText, const char* fragmentText );
	ProgramSlot( const ProgramSlot& ) = delete;
	ProgramSlot& operator=( const ProgramSlot& ) = delete;

	// For programs whose texts are assembled after the slot exists (the effect's state and
	// pre variants, or a reference build running a reference program); the same lifetime
	// rule holds. Takes effect at the next build.
	void SetTexts( const char* vertexText, const char* fragmentText );

	// Compiles now (or takes the registry's program); false and the failed flag on failure.
	bool Build();
	// Builds on first need; false without trying again once a build failed.
	bool EnsureBuilt();
	// Frees the program and forgets a failure (a context must be current).
	void Release();

	bool IsReady() const { return program_.IsReady(); }
	bool Failed() const { return failed_; }
	const char* Name() const { return name_; }
	ffglex::FFGLShader& Program() { return program_; }
	GLuint GetGLID() const { return program_.GetGLID(); }

private:
	const char* name_;
	const char* vertexText_;
	const char* fragmentText_;
	ffglex::FFGLShader program_;
	bool failed_ = false;
};
} // namespace pass
