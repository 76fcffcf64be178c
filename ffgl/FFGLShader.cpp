#include "ffgl/FFGLShader.h"

#include "ffgl/FFGLProgramRegistry.h"

#include <cstring>
#include <utility>

namespace ffglex
{
FFGLShader::FFGLShader( FFGLShader&& other ) noexcept :
	program_( other.program_ ),
	locations_( std::move( other.locations_ ) ),
	label_( other.label_ )
{
	other.program_ = 0;
	other.locations_.clear();
}

FFGLShader& FFGLShader::operator=( FFGLShader&& other ) noexcept
{
	if( this != &other )
	{
		FreeGLResources();
		program_ = other.program_;
		label_ = other.label_;
		locations_ = std::move( other.locations_ );
		other.program_ = 0;
		other.locations_.clear();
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
	FreeGLResources();
	if( vertex.empty() || ( fragment.empty() && feedbackOutputs.empty() ) )
		return false;
	ProgramSources sources{ vertex, geometry, fragment, feedbackOutputs, label_ };
	program_ = ProgramRegistry::Acquire( sources );
	return program_ != 0;
}

void FFGLShader::FreeGLResources()
{
	if( program_ )
		ProgramRegistry::Release( program_ );
	program_ = 0;
	locations_.clear();
}

GLint FFGLShader::FindUniform( const char* name )
{
	if( !program_ || !name )
		return -1;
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
