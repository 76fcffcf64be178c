/*
 * Wraps one registry-owned program. Compile acquires it at once, while StartCompile,
 * IsBuildComplete and FinishBuild acquire it in steps. Release hands it back together with the
 * context it was acquired in. Uniform locations are cached for the held program and cleared with
 * it.
 */
#include "ffgl/FFGLShader.h"

#include "ffgl/FFGLProgramRegistry.h"
#include "platform/Platform.h"

#include <cstring>
#include <utility>

namespace ffglex
{
FFGLShader::FFGLShader( FFGLShader&& other ) noexcept :
	program_( other.program_ ),
	context_( other.context_ ),
	locations_( std::move( other.locations_ ) ),
	label_( other.label_ ),
	pending_( other.pending_ ),
	pendingSources_( std::move( other.pendingSources_ ) )
{
	// Emptying the source keeps its Release from returning the same registry entry a second time.
	other.program_ = 0;
	other.context_ = nullptr;
	other.locations_.clear();
	other.pending_ = ProgramRegistry::PendingBuild();
}

FFGLShader& FFGLShader::operator=( FFGLShader&& other ) noexcept
{
	if( this != &other )
	{
		// Gives back what this object held before taking over the other's program.
		Release();
		program_ = other.program_;
		context_ = other.context_;
		label_ = other.label_;
		locations_ = std::move( other.locations_ );
		pending_ = other.pending_;
		pendingSources_ = std::move( other.pendingSources_ );
		other.program_ = 0;
		other.context_ = nullptr;
		other.locations_.clear();
		other.pending_ = ProgramRegistry::PendingBuild();
	}
	return *this;
}

bool FFGLShader::Compile( const std::string& vertex, const std::string& fragment )
{
	return Compile( vertex, std::string(), fragment, {} );
}

bool FFGLShader::Compile( const std::string& vertex, const std::string& geometry, const std::string& fragment,
                          const std::vector< std::string >& feedbackOutputs )
{
	Release();
	// A vertex stage is required, and so is a fragment stage unless feedback outputs are captured
	// instead.
	if( vertex.empty() || ( fragment.empty() && feedbackOutputs.empty() ) )
		return false;
	ProgramSources sources{ vertex, geometry, fragment, feedbackOutputs, label_ };
	program_ = ProgramRegistry::Acquire( sources );
	// The context is kept only when a program was acquired; Release passes it to the registry
	// along with the program.
	context_ = program_ ? platform::CurrentGLContext() : nullptr;
	return program_ != 0;
}

bool FFGLShader::StartCompile( const std::string& vertex, const std::string& fragment )
{
	Release();
	pendingSources_ = ProgramSources{ vertex, std::string(), fragment, {}, label_ };
	GLuint registered = 0;
	if( !ProgramRegistry::StartAcquire( pendingSources_, &registered, &pending_ ) )
		return false;
	// registered holds whatever StartAcquire filled in, which stays 0 while a build is still
	// pending.
	program_ = registered;
	context_ = platform::CurrentGLContext();
	return true;
}

bool FFGLShader::IsBuildComplete() const
{
	return IsBuilding() && ProgramRegistry::IsBuildComplete( pending_ );
}

bool FFGLShader::FinishBuild()
{
	// Without a pending build there is nothing to take, so the answer is whether a program is
	// already held.
	if( !IsBuilding() )
		return IsReady();
	program_ = ProgramRegistry::FinishAcquire( pendingSources_, &pending_ );
	context_ = program_ ? platform::CurrentGLContext() : nullptr;
	// The sources are needed only until the build is taken.
	pendingSources_ = ProgramSources();
	return program_ != 0;
}

void FFGLShader::Release()
{
	// A build no one will use; its names are this context's (a context lost under it took
	// them along, and the names mean nothing in another).
	if( IsBuilding() && context_ == platform::CurrentGLContext() )
		ProgramRegistry::Abandon( &pending_ );
	pending_ = ProgramRegistry::PendingBuild();
	if( program_ )
		ProgramRegistry::Release( program_, context_ );
	program_ = 0;
	context_ = nullptr;
	locations_.clear();
}

GLint FFGLShader::FindUniform( const char* name )
{
	if( !program_ || !name )
		return -1;
	// A linear search over the names asked for so far; a miss queries GL once and caches the
	// answer, -1 included, so an unused uniform is not looked up again on every frame.
	for( const CachedLocation& cached : locations_ )
	{
		if( std::strcmp( cached.name.c_str(), name ) == 0 )
			return cached.location;
	}
	GLint location = glGetUniformLocation( program_, name );
	locations_.push_back( CachedLocation{ name, location } );
	return location;
}

void FFGLShader::Set( const char* name, int value )
{
	GLint location = FindUniform( name );
	// glUniform sets values on the program currently in use, so the caller must make this one
	// current first, with Use or a scoped binding.
	if( location >= 0 )
		glUniform1i( location, value );
}

void FFGLShader::Set( const char* name, float value )
{
	GLint location = FindUniform( name );
	if( location >= 0 )
		glUniform1f( location, value );
}

void FFGLShader::Set( const char* name, float x, float y )
{
	GLint location = FindUniform( name );
	if( location >= 0 )
		glUniform2f( location, x, y );
}

void FFGLShader::Set( const char* name, float x, float y, float z )
{
	GLint location = FindUniform( name );
	if( location >= 0 )
		glUniform3f( location, x, y, z );
}

void FFGLShader::Set( const char* name, float x, float y, float z, float w )
{
	GLint location = FindUniform( name );
	if( location >= 0 )
		glUniform4f( location, x, y, z, w );
}
} // namespace ffglex
