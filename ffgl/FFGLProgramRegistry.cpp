#include "ffgl/FFGLProgramRegistry.h"

#include "ffgl/FFGLProgramBuild.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstring>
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
	return BuildProgram( sources );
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
