/*
 * Compiles shader stages and links them into a GL program, writing the driver's log through
 * platform::DebugMessage on each failure. StartStage and StageCompiled split one compile into a
 * start and a later status check; CompileStage joins them, and BuildProgram uses it for each stage
 * before linking. On a failure BuildProgram deletes the objects it created before returning 0.
 */
#include "ffgl/FFGLProgramBuild.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ffglex
{
namespace
{
// The failing text with line numbers, so a compile message "0:123(4)" can be read.
void LogNumberedSource( const std::string& source )
{
	std::string numbered;
	int line = 1;
	size_t start = 0;
	while( start <= source.size() )
	{
		size_t end = source.find( '\n', start );
		if( end == std::string::npos )
			end = source.size();
		char prefix[ 16 ];
		std::snprintf( prefix, sizeof( prefix ), "%5d: ", line++ );
		numbered += prefix;
		numbered.append( source, start, end - start );
		numbered += '\n';
		start = end + 1;
	}
	platform::DebugMessage( numbered.c_str() );
}

std::string ShaderLog( GLuint shader )
{
	GLint length = 0;
	glGetShaderiv( shader, GL_INFO_LOG_LENGTH, &length );
	// At least one byte, so &log[0] is valid when the driver reports a length of 0; cutting at the
	// first NUL then drops the terminator and leaves an empty string when there is no log.
	std::string log( static_cast< size_t >( std::max( length, 1 ) ), '\0' );
	glGetShaderInfoLog( shader, length, nullptr, &log[ 0 ] );
	log.resize( std::strlen( log.c_str() ) );
	return log;
}

std::string ProgramLog( GLuint program )
{
	GLint length = 0;
	glGetProgramiv( program, GL_INFO_LOG_LENGTH, &length );
	std::string log( static_cast< size_t >( std::max( length, 1 ) ), '\0' );
	glGetProgramInfoLog( program, length, nullptr, &log[ 0 ] );
	log.resize( std::strlen( log.c_str() ) );
	return log;
}

// "<pass>: " in front of a message about a named pass's program.
std::string PassPrefix( const char* label )
{
	return label && *label ? std::string( label ) + ": " : std::string();
}

} // namespace

GLuint StartStage( GLenum stage, const std::string& source )
{
	GLuint shader = glCreateShader( stage );
	if( !shader )
		return 0;
	const char* text = source.c_str();
	glShaderSource( shader, 1, &text, nullptr );
	glCompileShader( shader );
	return shader;
}

bool StageCompiled( GLuint shader, const std::string& source, const char* errorPrefix, const char* label )
{
	GLint compiled = GL_FALSE;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &compiled );
	if( compiled == GL_TRUE )
		return true;
	std::string message = PassPrefix( label ) + errorPrefix + ShaderLog( shader );
	platform::DebugMessage( message.c_str() );
	LogNumberedSource( source );
	return false;
}

GLuint CompileStage( GLenum stage, const std::string& source, const char* errorPrefix, const char* label )
{
	GLuint shader = StartStage( stage, source );
	// A 0 from StartStage is passed on as is; only a shader that exists is checked, and deleted
	// when it did not compile.
	if( shader && !StageCompiled( shader, source, errorPrefix, label ) )
	{
		glDeleteShader( shader );
		return 0;
	}
	return shader;
}

bool ProgramLinked( GLuint program, const char* label )
{
	GLint linked = GL_FALSE;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	if( linked == GL_TRUE )
		return true;
	std::string message = PassPrefix( label ) + "Fragment Shader error: " + ProgramLog( program );
	platform::DebugMessage( message.c_str() );
	return false;
}

GLuint BuildProgram( const ProgramSources& sources )
{
	// At most vertex, geometry and fragment; count is how many have compiled, so releaseStages
	// touches only those.
	GLuint stages[ 3 ] = { 0, 0, 0 };
	int count = 0;
	auto releaseStages = [ & ]( GLuint program ) {
		for( int i = 0; i < count; ++i )
		{
			// Before a program exists there is nothing to detach from, so early failures pass 0
			// and only delete.
			if( program )
				glDetachShader( program, stages[ i ] );
			glDeleteShader( stages[ i ] );
		}
	};

	stages[ count ] = CompileStage( GL_VERTEX_SHADER, sources.vertex, "Vertex Shader error: ", sources.label );
	if( !stages[ count ] )
		return 0;
	++count;
	if( !sources.geometry.empty() )
	{
		stages[ count ] = CompileStage( GL_GEOMETRY_SHADER, sources.geometry, "Geometry Shader error: ", sources.label );
		if( !stages[ count ] )
		{
			releaseStages( 0 );
			return 0;
		}
		++count;
	}
	if( !sources.fragment.empty() )
	{
		stages[ count ] = CompileStage( GL_FRAGMENT_SHADER, sources.fragment, "Fragment Shader error: ", sources.label );
		if( !stages[ count ] )
		{
			releaseStages( 0 );
			return 0;
		}
		++count;
	}

	GLuint program = glCreateProgram();
	if( !program )
	{
		releaseStages( 0 );
		return 0;
	}
	for( int i = 0; i < count; ++i )
		glAttachShader( program, stages[ i ] );
	// Feedback outputs must be named before glLinkProgram, since GL applies them at link time; the
	// pointers stay valid while sources is alive.
	if( !sources.feedbackOutputs.empty() )
	{
		std::vector< const char* > names;
		for( const std::string& name : sources.feedbackOutputs )
			names.push_back( name.c_str() );
		glTransformFeedbackVaryings( program, static_cast< GLsizei >( names.size() ), names.data(), GL_INTERLEAVED_ATTRIBS );
	}
	glLinkProgram( program );
	const bool linked = ProgramLinked( program, sources.label );
	// Stages are detached and deleted whether or not the link worked; a linked program keeps its
	// executable without them.
	releaseStages( program );
	if( !linked )
	{
		glDeleteProgram( program );
		return 0;
	}
	return program;
}
} // namespace ffglex
