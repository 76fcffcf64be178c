#include "ffgl/FFGLProgramRegistry.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <mutex>

namespace ffglex
{
namespace
{
struct Entry
{
	void* context = nullptr;
	std::string key;
	GLuint program = 0;
	int users = 0;
};

std::mutex& RegistryLock()
{
	static std::mutex lock;
	return lock;
}

std::vector< Entry >& Entries()
{
	static std::vector< Entry > entries;
	return entries;
}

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

GLuint CompileStage( GLenum stage, const std::string& source, const char* errorPrefix, const char* label )
{
	GLuint shader = glCreateShader( stage );
	if( !shader )
		return 0;
	const char* text = source.c_str();
	glShaderSource( shader, 1, &text, nullptr );
	glCompileShader( shader );
	GLint compiled = GL_FALSE;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &compiled );
	if( compiled != GL_TRUE )
	{
		std::string message = PassPrefix( label ) + errorPrefix + ShaderLog( shader );
		platform::DebugMessage( message.c_str() );
		LogNumberedSource( source );
		glDeleteShader( shader );
		return 0;
	}
	return shader;
}
} // namespace

std::string ProgramRegistry::KeyFor( const ProgramSources& sources )
{
	std::string key;
	key.reserve( sources.vertex.size() + sources.geometry.size() + sources.fragment.size() + 16 );
	key += sources.vertex;
	key += '\1';
	key += sources.geometry;
	key += '\1';
	key += sources.fragment;
	key += '\1';
	for( const std::string& name : sources.feedbackOutputs )
	{
		key += name;
		key += '\2';
	}
	return key;
}

GLuint ProgramRegistry::Build( const ProgramSources& sources )
{
	GLuint stages[ 3 ] = { 0, 0, 0 };
	int count = 0;
	auto releaseStages = [ & ]( GLuint program ) {
		for( int i = 0; i < count; ++i )
		{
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
	if( !sources.feedbackOutputs.empty() )
	{
		std::vector< const char* > names;
		for( const std::string& name : sources.feedbackOutputs )
			names.push_back( name.c_str() );
		glTransformFeedbackVaryings( program, static_cast< GLsizei >( names.size() ), names.data(), GL_INTERLEAVED_ATTRIBS );
	}
	glLinkProgram( program );
	GLint linked = GL_FALSE;
	glGetProgramiv( program, GL_LINK_STATUS, &linked );
	releaseStages( program );
	if( linked != GL_TRUE )
	{
		std::string message = PassPrefix( sources.label ) + "Fragment Shader error: " + ProgramLog( program );
		platform::DebugMessage( message.c_str() );
		glDeleteProgram( program );
		return 0;
	}
	return program;
}

GLuint ProgramRegistry::Acquire( const ProgramSources& sources )
{
	void* context = platform::CurrentGLContext();
	std::string key = KeyFor( sources );
	{
		std::lock_guard< std::mutex > guard( RegistryLock() );
		for( Entry& entry : Entries() )
		{
			// An entry whose program died with its context is never handed out again.
			if( entry.context == context && entry.key == key && glIsProgram( entry.program ) )
			{
				++entry.users;
				return entry.program;
			}
		}
	}
	GLuint program = Build( sources );
	if( !program )
		return 0;
	std::lock_guard< std::mutex > guard( RegistryLock() );
	Entry entry;
	entry.context = context;
	entry.key = std::move( key );
	entry.program = program;
	entry.users = 1;
	Entries().push_back( std::move( entry ) );
	return program;
}

void ProgramRegistry::Release( GLuint program )
{
	if( !program )
		return;
	void* context = platform::CurrentGLContext();
	bool deleteProgram = false;
	{
		std::lock_guard< std::mutex > guard( RegistryLock() );
		std::vector< Entry >& entries = Entries();
		auto found = std::find_if( entries.begin(), entries.end(), [ & ]( const Entry& entry ) {
			return entry.program == program && entry.context == context;
		} );
		if( found == entries.end() )
			return;
		if( --found->users > 0 )
			return;
		entries.erase( found );
		deleteProgram = true;
	}
	if( deleteProgram && glIsProgram( program ) )
		glDeleteProgram( program );
}

size_t ProgramRegistry::EntryCount()
{
	std::lock_guard< std::mutex > guard( RegistryLock() );
	return Entries().size();
}

int ProgramRegistry::UserCount( GLuint program )
{
	void* context = platform::CurrentGLContext();
	std::lock_guard< std::mutex > guard( RegistryLock() );
	for( const Entry& entry : Entries() )
	{
		if( entry.program == program && entry.context == context )
			return entry.users;
	}
	return 0;
}
} // namespace ffglex
