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

// Whether a compiled stage built; logs the driver's message and the text when not.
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

// One more user of the program registered for `key` in `context`, or 0. Drops the entries
// of programs this context no longer knows first (see Acquire). Call with the lock held.
GLuint TakeRegistered( void* context, const std::string& key )
{
	std::vector< Entry >& entries = Entries();
	entries.erase( std::remove_if( entries.begin(), entries.end(),
	                               [ & ]( const Entry& entry ) { return entry.context == context && !glIsProgram( entry.program ); } ),
	               entries.end() );
	for( Entry& entry : entries )
	{
		if( entry.context == context && entry.key == key )
		{
			++entry.users;
			return entry.program;
		}
	}
	return 0;
}

// A new entry with one user. Call with the lock held.
GLuint Register( void* context, std::string&& key, GLuint program )
{
	Entry entry;
	entry.context = context;
	entry.key = std::move( key );
	entry.program = program;
	entry.users = 1;
	Entries().push_back( std::move( entry ) );
	return program;
}

// The enum both parallel-compile extensions share.
const GLenum kCompletionStatus = 0x91B1;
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
	const bool linked = ProgramLinked( program, sources.label );
	releaseStages( program );
	if( !linked )
	{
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
		// A context lost without code 19 leaves its entries behind, and a driver may give the
		// next context the same handle, where their names are no programs. Every such entry
		// of this context goes before anything is looked up or built here: a program built
		// now may get a dead entry's name, which would then pass for the dead entry's
		// program. Lookups happen when an instance gets its context or a program is built
		// for new settings, never in a steady frame.
		std::lock_guard< std::mutex > guard( RegistryLock() );
		if( const GLuint registered = TakeRegistered( context, key ) )
			return registered;
	}
	GLuint program = Build( sources );
	if( !program )
		return 0;
	std::lock_guard< std::mutex > guard( RegistryLock() );
	return Register( context, std::move( key ), program );
}

bool ProgramRegistry::DriverBuildsInParallel()
{
	GLint count = 0;
	glGetIntegerv( GL_NUM_EXTENSIONS, &count );
	for( GLint i = 0; i < count; ++i )
	{
		const char* name = reinterpret_cast< const char* >( glGetStringi( GL_EXTENSIONS, static_cast< GLuint >( i ) ) );
		if( name && ( std::strcmp( name, "GL_KHR_parallel_shader_compile" ) == 0 || std::strcmp( name, "GL_ARB_parallel_shader_compile" ) == 0 ) )
			return true;
	}
	return false;
}

bool ProgramRegistry::StartAcquire( const ProgramSources& sources, GLuint* program, PendingBuild* pending )
{
	*program = 0;
	*pending = PendingBuild();
	if( sources.vertex.empty() || sources.fragment.empty() || !sources.geometry.empty() || !sources.feedbackOutputs.empty() )
		return false;
	{
		std::lock_guard< std::mutex > guard( RegistryLock() );
		*program = TakeRegistered( platform::CurrentGLContext(), KeyFor( sources ) );
		if( *program )
			return true;
	}
	// No status is asked for here: asking waits for the driver's compiler.
	pending->stages[ 0 ] = StartStage( GL_VERTEX_SHADER, sources.vertex );
	pending->stages[ 1 ] = StartStage( GL_FRAGMENT_SHADER, sources.fragment );
	pending->program = pending->stages[ 0 ] && pending->stages[ 1 ] ? glCreateProgram() : 0;
	if( !pending->program )
	{
		Abandon( pending );
		return false;
	}
	glAttachShader( pending->program, pending->stages[ 0 ] );
	glAttachShader( pending->program, pending->stages[ 1 ] );
	glLinkProgram( pending->program );
	return true;
}

bool ProgramRegistry::IsBuildComplete( const PendingBuild& pending )
{
	GLint complete = GL_FALSE;
	glGetProgramiv( pending.program, kCompletionStatus, &complete );
	return complete == GL_TRUE;
}

GLuint ProgramRegistry::FinishAcquire( const ProgramSources& sources, PendingBuild* pending )
{
	const bool built = pending->program &&
	                   StageCompiled( pending->stages[ 0 ], sources.vertex, "Vertex Shader error: ", sources.label ) &&
	                   StageCompiled( pending->stages[ 1 ], sources.fragment, "Fragment Shader error: ", sources.label ) &&
	                   ProgramLinked( pending->program, sources.label );
	GLuint program = pending->program;
	pending->program = 0;
	Abandon( pending );
	if( !built )
	{
		if( program )
			glDeleteProgram( program );
		return 0;
	}
	void* context = platform::CurrentGLContext();
	std::string key = KeyFor( sources );
	std::lock_guard< std::mutex > guard( RegistryLock() );
	// Another instance may have registered the same texts while this build ran.
	if( const GLuint registered = TakeRegistered( context, key ) )
	{
		glDeleteProgram( program );
		return registered;
	}
	return Register( context, std::move( key ), program );
}

void ProgramRegistry::Abandon( PendingBuild* pending )
{
	for( GLuint& stage : pending->stages )
	{
		if( stage && pending->program )
			glDetachShader( pending->program, stage );
		if( stage )
			glDeleteShader( stage );
		stage = 0;
	}
	if( pending->program )
		glDeleteProgram( pending->program );
	pending->program = 0;
}

void ProgramRegistry::Release( GLuint program )
{
	Release( program, platform::CurrentGLContext() );
}

void ProgramRegistry::Release( GLuint program, void* context )
{
	if( !program )
		return;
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
	// The name means this program only in its own context. A host that lost the context
	// releases its instances with none current (or another one): the entry goes, so a
	// host that rebuilds its context again and again does not pile entries up, but the
	// name is left alone, since here it may name someone else's program.
	if( deleteProgram && context == platform::CurrentGLContext() && glIsProgram( program ) )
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
