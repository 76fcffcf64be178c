/*
 * Defines the fixtures' shared state and checks: one plugin library and one headless GL context
 * live in statics for a whole suite, created before the plugin is loaded and deleted after it is
 * unloaded. Each GL test first drains pending GL errors and takes a census of live GL objects. At
 * teardown it releases the instances it still tracks and compares the census again. Two helpers
 * count pixels that break premultiplied alpha in byte or float readbacks.
 */
#include "support/PluginFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace support
{
host::PluginLibrary SuitePlugin::plugin_;
std::string SuitePlugin::problem_;

void SuitePlugin::Load( const char* path )
{
	problem_.clear();
	// An already loaded plugin is kept and leaves problem_ empty; a failed load that gave no
	// reason still gets one, so tests never report an empty cause.
	if( !plugin_.IsLoaded() && !plugin_.Load( path, &problem_ ) && problem_.empty() )
		problem_ = std::string( "cannot load " ) + path;
}

void SuitePlugin::Unload()
{
	// Code 2 goes only to a loaded plugin; Unload is still called either way.
	if( plugin_.IsLoaded() )
		plugin_.Deinitialise();
	plugin_.Unload();
}

void PluginTest::SetUp()
{
	ASSERT_TRUE( Plugin().IsLoaded() ) << SuitePlugin::Problem();
}

host::HeadlessGLContext* GLContextTest::context_ = nullptr;
std::string GLContextTest::contextError_;

void GLContextTest::SetUpTestSuite()
{
	context_ = new host::HeadlessGLContext;
	// On failure the context is dropped but contextError_ keeps the reason, which every test's
	// SetUp then reports.
	if( !context_->Create( &contextError_ ) )
	{
		delete context_;
		context_ = nullptr;
	}
}

void GLContextTest::TearDownTestSuite()
{
	delete context_;
	context_ = nullptr;
}

void GLContextTest::SetUp()
{
	ASSERT_NE( context_, nullptr ) << contextError_;
	ASSERT_TRUE( context_->MakeCurrent() );
	// Drains every error already pending, so TearDown's check blames only errors this test leaves.
	while( glGetError() != GL_NO_ERROR )
	{
	}
	censusBefore_ = GLObjectCensus::Take();
}

void GLContextTest::TearDown()
{
	// Without a context SetUp has already failed the test, and no GL call may be made.
	if( !context_ )
		return;
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) ) << "a GL error is left pending";
	const GLObjectCensus after = GLObjectCensus::Take();
	EXPECT_EQ( after, censusBefore_ ) << "GL objects before: " << censusBefore_.Describe() << "\nGL objects after:  " << after.Describe();
}

void GLPluginTest::SetUpTestSuite()
{
	GLContextTest::SetUpTestSuite();
	SuitePlugin::Load();
}

void GLMemoryPluginTest::SetUpTestSuite()
{
	GLContextTest::SetUpTestSuite();
	SuitePlugin::Load( ORV_MEMORY_PLUGIN_PATH );
}

void GLPluginTest::TearDownTestSuite()
{
	// Code 2 and the unload come while the context still exists, as in a host that
	// unloads its plugins before it tears down its renderer.
	SuitePlugin::Unload();
	GLContextTest::TearDownTestSuite();
}

void GLPluginTest::SetUp()
{
	GLContextTest::SetUp();
	// An ASSERT failing inside the base SetUp returns only from that function, so this test must
	// stop here itself.
	if( HasFatalFailure() )
		return;
	ASSERT_TRUE( Plugin().IsLoaded() ) << SuitePlugin::Problem();
}

void GLPluginTest::TearDown()
{
	// Instances are released before the base TearDown, or their GL objects would show up as a
	// census difference.
	for( FFInstanceID instance : instances_ )
		EXPECT_EQ( Plugin().DeinstantiateGL( instance ), FF_SUCCESS );
	instances_.clear();
	GLContextTest::TearDown();
}

FFInstanceID GLPluginTest::Instantiate( int width, int height )
{
	const FFGLViewportStruct viewport = { 0, 0, FFUInt32( width ), FFUInt32( height ) };
	FFInstanceID instance = Plugin().InstantiateGL( viewport );
	if( !instance )
		ADD_FAILURE() << "code 18 failed for a " << width << "x" << height << " viewport";
	else
		instances_.push_back( instance );
	return instance;
}

FFResult GLPluginTest::Deinstantiate( FFInstanceID instance )
{
	// Removes every copy from the tracking list so TearDown does not release it twice; code 19 is
	// sent even for an untracked instance.
	instances_.erase( std::remove( instances_.begin(), instances_.end(), instance ), instances_.end() );
	return Plugin().DeinstantiateGL( instance );
}

size_t CountInvalidPremultiplied( const std::vector< uint8_t >& pixels, int width, std::string* first )
{
	size_t invalid = 0;
	// A trailing partial pixel (fewer than 4 channels) is ignored.
	for( size_t i = 0; i + 3 < pixels.size(); i += 4 )
	{
		const uint8_t alpha = pixels[ i + 3 ];
		// For example (200, 100, 50, 180) counts, because red 200 is above alpha 180.
		if( pixels[ i ] <= alpha && pixels[ i + 1 ] <= alpha && pixels[ i + 2 ] <= alpha )
			continue;
		if( invalid == 0 && first )
		{
			const size_t pixel = i / 4;
			char text[ 128 ];
			// The flat index becomes x = pixel % width, y = pixel / width: at width 160, pixel 170
			// is (10, 1).
			std::snprintf( text, sizeof( text ), "pixel (%zu, %zu) = (%u, %u, %u, %u)", pixel % size_t( width ),
				pixel / size_t( width ), pixels[ i ], pixels[ i + 1 ], pixels[ i + 2 ], alpha );
			*first = text;
		}
		++invalid;
	}
	return invalid;
}

size_t CountInvalidPremultiplied( const std::vector< float >& pixels, int width, std::string* first )
{
	size_t invalid = 0;
	for( size_t i = 0; i + 3 < pixels.size(); i += 4 )
	{
		const float alpha = pixels[ i + 3 ];
		// Written so that a NaN fails every comparison and counts.
		bool valid = alpha >= 0.0f && alpha <= 1.0f;
		for( size_t k = 0; k < 3; ++k )
			valid = valid && pixels[ i + k ] >= 0.0f && pixels[ i + k ] <= alpha;
		if( valid )
			continue;
		if( invalid == 0 && first )
		{
			const size_t pixel = i / 4;
			char text[ 160 ];
			std::snprintf( text, sizeof( text ), "pixel (%zu, %zu) = (%g, %g, %g, %g)", pixel % size_t( width ), pixel / size_t( width ),
				double( pixels[ i ] ), double( pixels[ i + 1 ] ), double( pixels[ i + 2 ] ), double( alpha ) );
			*first = text;
		}
		++invalid;
	}
	return invalid;
}
} // namespace support
