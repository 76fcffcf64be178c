// Fixtures for tests that drive the built plugin as a host does: loaded at run time and
// spoken to through plugMain only.
#pragma once

#include "host/GLObjectCensus.h"
#include "host/HeadlessGLContext.h"
#include "host/PluginLibrary.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace support
{
using host::GLObjectCensus;
} // namespace support

namespace host
{
// How gtest shows a census in a failed comparison.
inline void PrintTo( const GLObjectCensus& census, std::ostream* stream )
{
	*stream << census.Describe();
}
} // namespace host

namespace support
{

// The built plugin as a test program holds it: loaded when a suite starts, code 2 and
// unloaded when it ends, as a host that rescans its plugins does. One plugin at a time: the
// real one, or the memory test plugin (ORV_MEMORY_PLUGIN_PATH) for the suites about it.
class SuitePlugin
{
public:
	static void Load( const char* path = ORV_PLUGIN_PATH );
	static void Unload();
	static const host::PluginLibrary& Get() { return plugin_; }
	// Empty when loaded, else why not.
	static const std::string& Problem() { return problem_; }

private:
	static host::PluginLibrary plugin_;
	static std::string problem_;
};

// Library-level tests: the plugin without a GL context.
class PluginTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { SuitePlugin::Load(); }
	static void TearDownTestSuite() { SuitePlugin::Unload(); }
	void SetUp() override;

	static const host::PluginLibrary& Plugin() { return SuitePlugin::Get(); }
};

// A GL 4.1 core context, one per suite. Every test ends with no GL error pending and as
// many live GL objects as it started with.
class GLContextTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
	void SetUp() override;
	void TearDown() override;
	// Makes the suite's context current again (after a test drew in a context of its own).
	static bool MakeSuiteContextCurrent() { return context_ && context_->MakeCurrent(); }

private:
	static host::HeadlessGLContext* context_;
	static std::string contextError_;
	GLObjectCensus censusBefore_;
};

// The plugin in a GL context, with instance bookkeeping: instances a test leaves alive
// are released before the context's checks run.
class GLPluginTest : public GLContextTest
{
protected:
	static void SetUpTestSuite();
	static void TearDownTestSuite();
	void SetUp() override;
	void TearDown() override;

	static const host::PluginLibrary& Plugin() { return SuitePlugin::Get(); }
	// Code 18 with a viewport of this size; records a test failure and answers null if
	// the plugin refuses.
	FFInstanceID Instantiate( int width = 160, int height = 90 );
	// Code 19; answers its result.
	FFResult Deinstantiate( FFInstanceID instance );

private:
	std::vector< FFInstanceID > instances_;
};

// The same, with the memory test plugin: the test effect that switches on the framework's
// echo history, state memory, pre pass and Studio 3D.
class GLMemoryPluginTest : public GLPluginTest
{
protected:
	static void SetUpTestSuite();
};

// Premultiplied RGBA8: no colour channel above alpha. Answers the number of pixels that
// break it and describes the first one in *first.
size_t CountInvalidPremultiplied( const std::vector< uint8_t >& pixels, int width, std::string* first = nullptr );
// The same for pixels read as floats (from a half-float or float framebuffer, where a NaN
// stays a NaN): every channel finite and 0 <= colour <= alpha <= 1.
size_t CountInvalidPremultiplied( const std::vector< float >& pixels, int width, std::string* first = nullptr );
// Pixels with some coverage (alpha above zero), read as bytes or as floats.
template< typename Channel >
size_t CountCovered( const std::vector< Channel >& pixels )
{
	size_t covered = 0;
	for( size_t i = 3; i < pixels.size(); i += 4 )
		covered += pixels[ i ] > Channel( 0 ) ? 1 : 0;
	return covered;
}
} // namespace support
