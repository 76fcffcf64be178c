// The program registry when a context was lost without code 19: the entries of the dead
// context stay behind under its handle, and a driver may hand the next context the same
// handle. Here the loss is made by deleting a registered program behind the registry's back,
// which is what the new context sees of it: a name that is no program, or, once the driver
// reuses the name, a program built since.
#include "GlslSources.h"
#include "ffgl/FFGLProgramRegistry.h"
#include "ffgl/FFGLShader.h"
#include "host/HeadlessGLContext.h"
#include "platform/Platform.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
ffglex::ProgramSources CopyProgramMarked( const char* mark )
{
	ffglex::ProgramSources sources;
	sources.vertex = kGlsl_quad_vertex;
	sources.fragment = std::string( kGlsl_copy ) + "\n// " + mark + "\n";
	sources.label = mark;
	return sources;
}

class ProgramRegistryTest : public support::GLContextTest
{
};

TEST_F( ProgramRegistryTest, AnEntryWhoseProgramDiedIsDroppedNotHandedOut )
{
	const size_t entriesBefore = ffglex::ProgramRegistry::EntryCount();
	const ffglex::ProgramSources first = CopyProgramMarked( "first" );
	const ffglex::ProgramSources second = CopyProgramMarked( "second" );

	const GLuint lost = ffglex::ProgramRegistry::Acquire( first );
	ASSERT_NE( lost, 0u );
	glDeleteProgram( lost );

	// The next program built in this context may well get the dead one's name.
	const GLuint other = ffglex::ProgramRegistry::Acquire( second );
	ASSERT_NE( other, 0u );
	// The first texts again: a program of their own, not the other texts' one under a name
	// the stale entry still holds, and the stale entry gone.
	const GLuint again = ffglex::ProgramRegistry::Acquire( first );
	ASSERT_NE( again, 0u );
	EXPECT_NE( again, other );
	EXPECT_TRUE( glIsProgram( again ) );
	EXPECT_EQ( ffglex::ProgramRegistry::UserCount( other ), 1 );
	EXPECT_EQ( ffglex::ProgramRegistry::UserCount( again ), 1 );
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesBefore + 2 );

	ffglex::ProgramRegistry::Release( other );
	ffglex::ProgramRegistry::Release( again );
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesBefore );
}

// A host that lost its context releases its instances with another context current (or
// none). Their programs' entries must go, or every lost context leaves its program texts in
// the registry for the life of the process; their names must not be deleted, since in the
// current context the same number may name someone else's program.
TEST( ProgramRegistryContexts, AProgramReleasedInAnotherContextLeavesNoEntryAndDeletesNothing )
{
	host::HeadlessGLContext first;
	host::HeadlessGLContext second;
	std::string error;
	ASSERT_TRUE( first.Create( &error ) ) << error;
	ASSERT_TRUE( platform::LoadGLEntryPoints() );
	const size_t entriesBefore = ffglex::ProgramRegistry::EntryCount();
	ffglex::FFGLShader shader;
	ASSERT_TRUE( shader.Compile( kGlsl_quad_vertex, std::string( kGlsl_copy ) + "\n// lost with its context\n" ) );
	const GLuint program = shader.GetGLID();
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesBefore + 1 );

	ASSERT_TRUE( second.Create( &error ) ) << error;
	// The second context's own programs; names count from 1 in each context, so one of
	// them likely has the first context's number.
	GLuint secondsOwn[ 4 ] = {};
	for( GLuint& own : secondsOwn )
		own = glCreateProgram();
	shader.Release();
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesBefore );
	for( GLuint own : secondsOwn )
	{
		EXPECT_TRUE( glIsProgram( own ) ) << "the second context's program " << own << " was deleted";
		glDeleteProgram( own );
	}
	second.Destroy();

	ASSERT_TRUE( first.MakeCurrent() );
	EXPECT_TRUE( glIsProgram( program ) );
	glDeleteProgram( program );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
}
} // namespace
