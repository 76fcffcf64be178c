// A GL program owned through the process-wide program registry. Move-only; GL names are
// released by Release() where a context is current, never by the destructor (the
// prototype is destroyed without any context).
#pragma once

#include "ffgl/FFGLProgramRegistry.h"

#include <GL/glew.h>

#include <string>
#include <vector>

namespace ffglex
{
class FFGLShader
{
public:
	FFGLShader() = default;
	~FFGLShader() = default;
	FFGLShader( const FFGLShader& ) = delete;
	FFGLShader& operator=( const FFGLShader& ) = delete;
	FFGLShader( FFGLShader&& other ) noexcept;
	// Releases what this object held first.
	FFGLShader& operator=( FFGLShader&& other ) noexcept;

	// The pass this program serves, named in the driver's messages about it (a text that
	// lives as long as the program, such as a literal).
	void SetLabel( const char* label ) { label_ = label; }

	// Compiles (or takes from the registry) a program for these texts. Releases whatever
	// the object held first. Answers false after logging the driver's message.
	bool Compile( const std::string& vertex, const std::string& fragment );
	bool Compile( const std::string& vertex, const std::string& geometry, const std::string& fragment,
	              const std::vector< std::string >& feedbackOutputs );
	// Where the driver builds programs in the background (ProgramRegistry::
	// DriverBuildsInParallel): takes a registered program for these texts at once, or starts
	// a build and answers without waiting for it. False when nothing could be started.
	// Releases whatever the object held first.
	bool StartCompile( const std::string& vertex, const std::string& fragment );
	// A started build the driver may still be working on; not ready to draw with.
	bool IsBuilding() const { return pending_.program != 0; }
	// Asks the driver whether the started build is over, without waiting.
	bool IsBuildComplete() const;
	// Takes the finished build: true when the program is ready, false (logged) when it failed.
	bool FinishBuild();
	void Release();

	bool IsReady() const { return program_ != 0; }
	GLuint GetGLID() const { return program_; }

	void Use() const { glUseProgram( program_ ); }

	// Uniform locations are looked up by name once and remembered; -1 when the program does
	// not use the uniform (GL then ignores the set).
	GLint FindUniform( const char* name );
	void Set( const char* name, int value );
	void Set( const char* name, float value );
	void Set( const char* name, float x, float y );
	void Set( const char* name, float x, float y, float z );
	void Set( const char* name, float x, float y, float z, float w );

private:
	struct CachedLocation
	{
		std::string name;
		GLint location;
	};

	GLuint program_ = 0;
	// The context the program was acquired in: its registry entry is keyed by it.
	void* context_ = nullptr;
	std::vector< CachedLocation > locations_;
	const char* label_ = nullptr;
	ProgramRegistry::PendingBuild pending_;
	ProgramSources pendingSources_;
};
} // namespace ffglex
