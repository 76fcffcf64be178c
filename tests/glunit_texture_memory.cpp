// What the benchmark's GPU memory figures stand on: the host's measure of a texture reads
// every level's size and bits per texel from the driver, and every texture an instance holds
// is listed by exactly one stage of its frame's table, whatever the settings make (debris
// with and without glows, the subject from motion, the reveal, a reduced render scale, the
// memory passes), so the figures by stage add up to what a host counts.
#include "MemoryTestEffect.h"
#include "effect/VIVI_Dravik.h"
#include "ffgl/FFGLTexture.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/TextureMemory.h"
#include "pass/TextureList.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
class TextureMemory : public support::GLContextTest
{
};

TEST_F( TextureMemory, MeasureReadsSizeAndChannelBitsOfEveryLevel )
{
	struct Case
	{
		GLenum format;
		int bits;
	};
	for( const Case& format : { Case{ GL_RGBA8, 32 }, Case{ GL_RGBA16F, 64 }, Case{ GL_R16F, 16 }, Case{ GL_RGBA32F, 128 },
		     Case{ GL_R32F, 32 } } )
	{
		SCOPED_TRACE( testing::Message() << "format 0x" << std::hex << format.format );
		ffglex::Texture2D texture;
		ASSERT_TRUE( texture.Create( 40, 20, format.format ) );
		const host::TextureSize size = host::MeasureTexture( texture.GetGLID() );
		EXPECT_TRUE( size.known );
		EXPECT_EQ( size.width, 40 );
		EXPECT_EQ( size.height, 20 );
		EXPECT_EQ( size.levels, 1 );
		EXPECT_EQ( size.bitsPerTexel, format.bits );
		EXPECT_EQ( size.bytes, 40LL * 20 * format.bits / 8 );
		texture.Release();
	}

	// A mipmapped texture counts every level (8 x 4, 4 x 2, 2 x 1, 1 x 1); the 2D binding
	// is given back.
	GLuint mipmapped = 0;
	glGenTextures( 1, &mipmapped );
	glBindTexture( GL_TEXTURE_2D, mipmapped );
	for( int level = 0; level < 4; ++level )
		glTexImage2D( GL_TEXTURE_2D, level, GL_RGBA8, 8 >> level, 4 >> level > 0 ? 4 >> level : 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr );
	glBindTexture( GL_TEXTURE_2D, 0 );
	const host::TextureSize size = host::MeasureTexture( mipmapped );
	EXPECT_EQ( size.levels, 4 );
	EXPECT_EQ( size.bytes, ( 32 + 8 + 2 + 1 ) * 4 );
	GLint bound = -1;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &bound );
	EXPECT_EQ( bound, 0 );
	glDeleteTextures( 1, &mipmapped );

	// A name that is no texture is not measured.
	EXPECT_FALSE( host::MeasureTexture( mipmapped ).known );
	EXPECT_FALSE( host::MeasureTexture( 0 ).known );
}

// After frames of `effect` at 160 x 90 with `settings` (index, value), the textures that are
// new in the context are exactly those its stages list, each once.
template< typename Effect >
void ExpectStagesListEveryTexture( std::initializer_list< std::pair< unsigned int, float > > settings )
{
	host::InputTexture input;
	ASSERT_TRUE( input.Create( 160, 90, 256, 128 ) );
	host::OutputTarget output;
	ASSERT_TRUE( output.Create( 160, 90 ) );
	const std::vector< GLuint > before = host::LiveTextures();

	const FFGLViewportStruct viewport{ 0, 0, 160, 90 };
	Effect effect;
	ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
	for( const auto& setting : settings )
		ASSERT_EQ( effect.SetFloatParameter( setting.first, setting.second ), FF_SUCCESS );
	// A subject that moves every frame, so that the motion passes have something to follow
	// and the debris something to break off.
	std::vector< uint8_t > pixels( 160 * 90 * 4 );
	FFGLTextureStruct record = input.Description();
	FFGLTextureStruct* records[] = { &record };
	ProcessOpenGLStruct frame{ 1, records, output.Framebuffer() };
	for( int i = 0; i < 6; ++i )
	{
		for( size_t p = 0; p < pixels.size(); p += 4 )
		{
			const int column = int( p / 4 ) % 160;
			const uint8_t alpha = column > 20 * i && column < 60 + 20 * i ? 255 : 0;
			pixels[ p ] = alpha;
			pixels[ p + 1 ] = uint8_t( column * alpha / 255 );
			pixels[ p + 2 ] = 0;
			pixels[ p + 3 ] = alpha;
		}
		input.Upload( pixels.data() );
		effect.SetTime( 1.0 + i / 20.0 );
		output.Bind();
		ASSERT_EQ( effect.ProcessOpenGL( &frame ), FF_SUCCESS );
	}

	std::vector< GLuint > listed;
	for( int stage = 0; stage < effect.StageCount(); ++stage )
	{
		pass::TextureList textures;
		effect.ListStageTextures( stage, textures );
		EXPECT_FALSE( textures.Overflowed() ) << effect.StageName( stage );
		for( int i = 0; i < textures.Count(); ++i )
		{
			listed.push_back( textures.At( i ).texture );
			EXPECT_TRUE( host::MeasureTexture( textures.At( i ).texture ).known ) << effect.StageName( stage ) << ": " << textures.At( i ).label;
		}
	}
	std::sort( listed.begin(), listed.end() );
	EXPECT_EQ( std::adjacent_find( listed.begin(), listed.end() ), listed.end() ) << "a texture listed twice";
	listed.erase( std::unique( listed.begin(), listed.end() ), listed.end() );
	EXPECT_EQ( listed, host::NewTextures( before, host::LiveTextures() ) );

	effect.DeInitGL();
	output.Release();
	input.Release();
}

TEST_F( TextureMemory, StagesListEveryTextureOfTheInstance )
{
	// Indices of the block-relief effect as a host lists them.
	const unsigned int motionMode = 8, debris = 12, material = 15, maskSource = 19, renderScale = 21;
	const float solid = 3.0f, sparks = 9.0f, half = 3.0f;
	{
		SCOPED_TRACE( "defaults" );
		ExpectStagesListEveryTexture< VIVI_Dravik >( {} );
	}
	{
		SCOPED_TRACE( "the subject from motion, the effect only where it moves, half scale" );
		ExpectStagesListEveryTexture< VIVI_Dravik >( { { maskSource, 2.0f }, { motionMode, 1.0f }, { renderScale, half } } );
	}
	{
		SCOPED_TRACE( "Solid debris" );
		ExpectStagesListEveryTexture< VIVI_Dravik >( { { material, solid }, { debris, 1.0f } } );
	}
	{
		SCOPED_TRACE( "Sparks debris (glows), half scale" );
		ExpectStagesListEveryTexture< VIVI_Dravik >( { { material, sparks }, { debris, 1.0f }, { renderScale, half } } );
	}
	{
		SCOPED_TRACE( "the memory passes, the reveal and Studio 3D" );
		ExpectStagesListEveryTexture< MemoryTestEffect >( { { MemoryTestEffect::kMotionMode, 1.0f }, { MemoryTestEffect::kMotion, 1.0f },
			{ MemoryTestEffect::kStudio3D, 1.0f } } );
	}
}
} // namespace
