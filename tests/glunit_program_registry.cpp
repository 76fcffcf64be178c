// The program registry when a context was lost without code 19: the entries of the dead
// context stay behind under its handle, and a driver may hand the next context the same
// handle. Here the loss is made by deleting a registered program behind the registry's back,
// which is what the new context sees of it: a name that is no program, or, once the driver
// reuses the name, a program built since.
#include "GlslSources.h"
#include "ffgl/FFGLProgramRegistry.h"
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

} // namespace
