// Once sizes are stable a frame allocates nothing on the heap and creates no GL object:
// a live show runs for hours, and allocations on the render thread cause hitches.
#include "effect/VIVI_Dravik.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// The replacement operators below pair malloc with free; GCC cannot see that through the
// inlined standard containers and warns about a mismatch that is not there.
#if defined( __GNUC__ ) && !defined( __clang__ ) && __GNUC__ >= 11
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Under AddressSanitizer the sanitizer owns the allocation operators; counting is then left
// to the ordinary build.
#if defined( __SANITIZE_ADDRESS__ )
#define ORV_COUNT_ALLOCATIONS 0
#else
#define ORV_COUNT_ALLOCATIONS 1
#endif

namespace
{
std::atomic< bool > g_counting{ false };
std::atomic< long > g_allocations{ 0 };
} // namespace

#if ORV_COUNT_ALLOCATIONS
void* operator new( std::size_t size )
{
	if( g_counting.load( std::memory_order_relaxed ) )
		g_allocations.fetch_add( 1, std::memory_order_relaxed );
	if( void* memory = std::malloc( size ? size : 1 ) )
		return memory;
	throw std::bad_alloc();
}

void operator delete( void* memory ) noexcept
{
	std::free( memory );
}

void operator delete( void* memory, std::size_t ) noexcept
{
	std::free( memory );
}
#endif

namespace
{
class SteadyFrames : public support::GLContextTest
{
};

TEST_F( SteadyFrames, AllocateNothingAndCreateNoGLObjects )
{
	struct Setting
	{
		unsigned int width;
		unsigned int height;
		float renderScale; // option index
		float material;    // option index
	};
	// Full size into the host's framebuffer, "50%" through the shared target and blit, and
	// debris frames at both ("Water" drips even from a still subject, so pieces live).
	const Setting settings[] = { { 160, 90, 1.0f, 0.0f }, { 160, 90, 3.0f, 0.0f }, { 160, 90, 1.0f, 5.0f }, { 160, 90, 3.0f, 3.0f } };
	for( const Setting& setting : settings )
	{
		const FFGLViewportStruct viewport{ 0, 0, setting.width, setting.height };
		VIVI_Dravik effect;
		ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
		ASSERT_EQ( effect.SetFloatParameter( 21, setting.renderScale ), FF_SUCCESS );
		ASSERT_EQ( effect.SetFloatParameter( 15, setting.material ), FF_SUCCESS );
		ASSERT_EQ( effect.SetFloatParameter( 12, 1.0f ), FF_SUCCESS );

		host::InputTexture input;
		ASSERT_TRUE( input.Create( 160, 90, 256, 128 ) );
		std::vector< uint8_t > pixels( 160 * 90 * 4 );
		for( size_t i = 0; i < pixels.size(); i += 4 )
		{
			const uint8_t alpha = ( i / 4 ) % 160 < 100 ? 255 : 0;
			pixels[ i ] = static_cast< uint8_t >( ( i / 4 ) % 256 * alpha / 255 );
			pixels[ i + 1 ] = static_cast< uint8_t >( 90 * alpha / 255 );
			pixels[ i + 2 ] = static_cast< uint8_t >( 40 * alpha / 255 );
			pixels[ i + 3 ] = alpha;
		}
		input.Upload( pixels.data() );
		host::OutputTarget output;
		ASSERT_TRUE( output.Create( 160, 90 ) );
		FFGLTextureStruct record = input.Description();
		FFGLTextureStruct* records[] = { &record };
		ProcessOpenGLStruct frame{ 1, records, output.Framebuffer() };

		double hostTime = 1.0;
		auto process = [ & ] {
			hostTime += 1.0 / 60.0;
			effect.SetTime( hostTime );
			output.Bind();
			return effect.ProcessOpenGL( &frame );
		};
		for( int i = 0; i < 3; ++i )
			ASSERT_EQ( process(), FF_SUCCESS );

		const support::GLObjectCensus before = support::GLObjectCensus::Take();
		g_allocations = 0;
		g_counting = true;
		for( int i = 0; i < 3; ++i )
			process();
		g_counting = false;
		if( ORV_COUNT_ALLOCATIONS )
		{
			EXPECT_EQ( g_allocations.load(), 0 ) << "heap allocations in steady frames at render scale option " << setting.renderScale
			                                     << ", material option " << setting.material;
		}
		EXPECT_EQ( support::GLObjectCensus::Take(), before );

		output.Release();
		input.Release();
		effect.DeInitGL();
	}
}
} // namespace
