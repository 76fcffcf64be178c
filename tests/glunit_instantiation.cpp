// GL instantiation of effect objects in one context: the main program is compiled once and
// shared through the program registry, and a program that does not build leaves nothing.
#include "effect/VIVI_Dravik.h"
#include "ffgl/FFGLProgramRegistry.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
class BrokenEffect : public FXBase
{
public:
	BrokenEffect() { SetupFramework( "void main() { fragColor = this is not glsl; }", false, 0, 0 ); }
};

class Instantiation : public support::GLContextTest
{
protected:
	const FFGLViewportStruct viewport_{ 0, 0, 160, 90 };
};

TEST_F( Instantiation, TwoInstancesShareTheirPrograms )
{
	const size_t entriesBefore = ffglex::ProgramRegistry::EntryCount();
	auto first = std::make_unique< VIVI_Dravik >();
	ASSERT_EQ( first->InitGL( &viewport_ ), FF_SUCCESS );
	const size_t entriesWithOne = ffglex::ProgramRegistry::EntryCount();
	ASSERT_GT( entriesWithOne, entriesBefore );
	const support::GLObjectCensus withOne = support::GLObjectCensus::Take();

	auto second = std::make_unique< VIVI_Dravik >();
	ASSERT_EQ( second->InitGL( &viewport_ ), FF_SUCCESS );
	// Nothing new compiled or linked: every program of the second instance is a registered one.
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesWithOne );
	const support::GLObjectCensus withTwo = support::GLObjectCensus::Take();
	EXPECT_EQ( withTwo.programs, withOne.programs );
	EXPECT_EQ( withTwo.shaders, withOne.shaders );

	// Destroying the first leaves the second's programs alive.
	first->DeInitGL();
	first.reset();
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesWithOne );
	EXPECT_EQ( support::GLObjectCensus::Take().programs, withOne.programs );

	second->DeInitGL();
	second.reset();
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesBefore );
}

TEST_F( Instantiation, ABrokenEffectTextFailsAndLeavesNothing )
{
	const size_t entriesBefore = ffglex::ProgramRegistry::EntryCount();
	BrokenEffect broken;
	EXPECT_EQ( broken.InitGL( &viewport_ ), FF_FAIL );
	broken.DeInitGL(); // what the instantiation does after a failure; must be harmless
	EXPECT_EQ( ffglex::ProgramRegistry::EntryCount(), entriesBefore );
	// The fixture checks that the census is back where it started.
}
} // namespace
