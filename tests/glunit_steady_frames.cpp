// Once sizes are stable a frame allocates nothing on the heap and creates no GL object:
// a live show runs for hours, and allocations on the render thread cause hitches.
#include "MemoryTestEffect.h"
#include "effect/VIVI_Dravik.h"
#include "ffgl/FFGLDispatch.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <cstdlib>
#include <new>
#include <utility>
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
protected:
	// Frames of `effect` at a 160 x 90 viewport, with the parameters `settings` sends
	// (index, value) and "Render_Scale" at `renderScaleIndex` set to "Full" and then "50%"
	// (the shared target and the blit): after ten frames to create everything (the main
	// program for settings that held for eight frames among it), three more must allocate
	// nothing and create no GL object.
	template< typename Effect >
	void ExpectSteadyFrames( unsigned int renderScaleIndex, std::initializer_list< std::pair< unsigned int, float > > settings )
	{
		for( float renderScale : { 1.0f, 3.0f } )
		{
			SCOPED_TRACE( testing::Message() << "render scale option " << renderScale );
			const FFGLViewportStruct viewport{ 0, 0, 160, 90 };
			Effect effect;
			ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
			ASSERT_EQ( effect.SetFloatParameter( renderScaleIndex, renderScale ), FF_SUCCESS );
			for( const auto& setting : settings )
				ASSERT_EQ( effect.SetFloatParameter( setting.first, setting.second ), FF_SUCCESS );

			host::InputTexture input;
			ASSERT_TRUE( input.Create( 160, 90, 256, 128 ) );
			std::vector< uint8_t > pixels( 160 * 90 * 4 );
			host::OutputTarget output;
			ASSERT_TRUE( output.Create( 160, 90 ) );
			FFGLTextureStruct record = input.Description();
			FFGLTextureStruct* records[] = { &record };
			ProcessOpenGLStruct frame{ 1, records, output.Framebuffer() };

			// A subject that moves a little every frame, so the motion and reveal passes
			// and the echo captures have work to do.
			int shift = 0;
			double hostTime = 1.0;
			auto process = [ & ] {
				for( size_t i = 0; i < pixels.size(); i += 4 )
				{
					const size_t column = ( i / 4 ) % 160;
					const uint8_t alpha = column < size_t( 100 + shift ) ? 255 : 0;
					pixels[ i ] = static_cast< uint8_t >( ( column + size_t( shift ) * 7 ) % 256 * alpha / 255 );
					pixels[ i + 1 ] = static_cast< uint8_t >( 90 * alpha / 255 );
					pixels[ i + 2 ] = static_cast< uint8_t >( 40 * alpha / 255 );
					pixels[ i + 3 ] = alpha;
				}
				input.Upload( pixels.data() );
				shift = ( shift + 3 ) % 40;
				hostTime += 1.0 / 20.0;
				effect.SetTime( hostTime );
				output.Bind();
				// Through the kit's dispatch, as a host's code 17 comes: the guard around the
				// host's GL state is part of every frame.
				FFMixed code17;
				code17.PointerValue = &frame;
				return ffgl::Dispatch( FF_PROCESS_OPENGL, code17, static_cast< CFFGLPlugin* >( &effect ) ).UIntValue;
			};
			for( int i = 0; i < 10; ++i )
				ASSERT_EQ( process(), FF_SUCCESS );

			const support::GLObjectCensus before = support::GLObjectCensus::Take();
			g_allocations = 0;
			g_counting = true;
			for( int i = 0; i < 3; ++i )
				process();
			g_counting = false;
			if( ORV_COUNT_ALLOCATIONS )
			{
				EXPECT_EQ( g_allocations.load(), 0 ) << "heap allocations in steady frames";
			}
			EXPECT_EQ( support::GLObjectCensus::Take(), before );

			output.Release();
			input.Release();
			effect.DeInitGL();
		}
	}
};

TEST_F( SteadyFrames, AllocateNothingAndCreateNoGLObjects )
{
	ExpectSteadyFrames< VIVI_Dravik >( 21, {} );
}

// Debris frames ("Debris" 1) while pieces break off the moving subject: "Solid", and
// "Water", whose drips also leave the still parts; and "Solid" with the subject taken from
// motion ("Mask_Source" "Motion"), whose passes run every frame.
TEST_F( SteadyFrames, DebrisFramesAllocateNothing )
{
	for( float source : { 0.0f, 2.0f } )
	{
		for( float material : { 3.0f, 5.0f } )
		{
			if( source > 1.0f && material != 3.0f )
				continue;
			SCOPED_TRACE( testing::Message() << "material option " << material << ", mask source " << source );
			ExpectSteadyFrames< VIVI_Dravik >( 21, { { 15, material }, { 12, 1.0f }, { 19, source } } );
		}
	}
}

// The memory test effect with everything on: echo captures (one every 0.1 s, the frames
// come 0.05 s apart), two state passes, the pre pass, "Motion" with its reveal pass and
// Studio 3D.
TEST_F( SteadyFrames, MemoryPassesRevealAnd3DAllocateNothing )
{
	ExpectSteadyFrames< MemoryTestEffect >( MemoryTestEffect::kRenderScale,
		{ { MemoryTestEffect::kMotionMode, 1.0f }, { MemoryTestEffect::kMotion, 1.0f }, { MemoryTestEffect::kStudio3D, 1.0f } } );
}
} // namespace
