// The process-wide registry of working-size targets: one record per GL context and size,
// shared by reference count.
#include "fx/SharedTargets.h"
#include "host/HeadlessGLContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace
{
class SharedTargets : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE( context_.Create( &error ) ) << error;
		baseline_ = fx::SharedTargetCount();
	}
	void TearDown() override
	{
		EXPECT_EQ( fx::SharedTargetCount(), baseline_ );
		EXPECT_EQ( glGetError(), static_cast< GLenum >( GL_NO_ERROR ) );
	}

	host::HeadlessGLContext context_;
	size_t baseline_ = 0;
};

TEST_F( SharedTargets, InstancesAtOneSizeShareOneRecord )
{
	fx::SharedTargetSlot first;
	fx::SharedTargetSlot second;
	ASSERT_TRUE( fx::AcquireShared( first, 80, 45 ) );
	ASSERT_TRUE( fx::AcquireShared( second, 80, 45 ) );
	EXPECT_EQ( first.record, second.record );
	EXPECT_EQ( first.record->references, 2 );
	EXPECT_EQ( fx::SharedTargetCount(), baseline_ + 1 );
	EXPECT_EQ( first.Target()->GetWidth(), 80 );
	EXPECT_EQ( first.Target()->GetInternalFormat(), static_cast< GLenum >( GL_RGBA8 ) );

	// Asking again for the size it holds changes nothing.
	fx::SharedTarget* held = first.record;
	ASSERT_TRUE( fx::AcquireShared( first, 80, 45 ) );
	EXPECT_EQ( first.record, held );
	EXPECT_EQ( held->references, 2 );

	// Releasing one keeps the record and its target alive for the other.
	const GLuint framebuffer = held->target.GetFramebuffer().GetGLID();
	fx::ReleaseShared( first );
	EXPECT_TRUE( first.IsEmpty() );
	EXPECT_EQ( held->references, 1 );
	EXPECT_TRUE( glIsFramebuffer( framebuffer ) );

	// The last release deletes the target; releasing an empty slot does nothing.
	fx::ReleaseShared( second );
	fx::ReleaseShared( second );
	EXPECT_FALSE( glIsFramebuffer( framebuffer ) );
}

TEST_F( SharedTargets, AnotherSizeMovesTheReference )
{
	fx::SharedTargetSlot half;
	fx::SharedTargetSlot other;
	ASSERT_TRUE( fx::AcquireShared( half, 80, 45 ) );
	ASSERT_TRUE( fx::AcquireShared( other, 80, 45 ) );
	fx::SharedTarget* halfRecord = half.record;

	// "50%" to "75%": the slot leaves the old record, which lives on for the other holder...
	ASSERT_TRUE( fx::AcquireShared( half, 120, 68 ) );
	EXPECT_NE( half.record, halfRecord );
	EXPECT_EQ( halfRecord->references, 1 );
	EXPECT_EQ( fx::SharedTargetCount(), baseline_ + 2 );

	// ...and is deleted once nobody refers to it.
	ASSERT_TRUE( fx::AcquireShared( other, 120, 68 ) );
	EXPECT_EQ( other.record, half.record );
	EXPECT_EQ( fx::SharedTargetCount(), baseline_ + 1 );
	fx::ReleaseShared( half );
	fx::ReleaseShared( other );
}

TEST_F( SharedTargets, RecordsAreKeyedByContext )
{
	fx::SharedTargetSlot here;
	ASSERT_TRUE( fx::AcquireShared( here, 64, 32 ) );

	host::HeadlessGLContext second;
	std::string error;
	ASSERT_TRUE( second.Create( &error ) ) << error;
	fx::SharedTargetSlot there;
	ASSERT_TRUE( fx::AcquireShared( there, 64, 32 ) );
	EXPECT_NE( here.record, there.record );
	EXPECT_EQ( fx::SharedTargetCount(), baseline_ + 2 );
	fx::ReleaseShared( there );
	second.Destroy();

	ASSERT_TRUE( context_.MakeCurrent() );
	fx::ReleaseShared( here );
}

TEST_F( SharedTargets, ATargetThatCannotBeMadeIsNotRegistered )
{
	fx::SharedTargetSlot slot;
	GLint maxSize = 0;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &maxSize );
	EXPECT_FALSE( fx::AcquireShared( slot, maxSize + 1, 16 ) );
	EXPECT_TRUE( slot.IsEmpty() );
	EXPECT_EQ( fx::SharedTargetCount(), baseline_ );
	while( glGetError() != GL_NO_ERROR )
	{
	}
}
} // namespace
