// The memory passes' targets as the framework makes them, checked on the effect objects
// themselves: sizes and formats of the echo ring, the state pair and the pre target, the
// fixed-size pre target in 32-bit float, and nothing left after the GL resources go.
#include "MemoryTestEffect.h"
#include "effect/VIVI_Dravik.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
// An effect with a pre pass of a fixed 64 x 32: per-cell data that must keep full float
// precision (1000 x uv.x needs more than a half float's 11 bits) and its sign.
const char* const kFixedPreText =
	"vec4 fxPre( vec2 uv ) { return vec4( uv.x * 1000.0, uv.y, -uv.x, 1.0 ); }\n"
	"void main() { fragColor = safePM( vec4( preCell( i_uv / maxUV ).y ) ); }\n";

class FixedPreEffect : public FXBase
{
public:
	FixedPreEffect()
	{
		EnablePre( 0.5f, fx::kDefaultPreBudget, 64, 32 );
		SetupFramework( kFixedPreText, false, 1, 0 );
	}
};

GLint InternalFormat( GLuint texture )
{
	GLint format = 0;
	GLint previous = 0;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous );
	glBindTexture( GL_TEXTURE_2D, texture );
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format );
	glBindTexture( GL_TEXTURE_2D, GLuint( previous ) );
	return format;
}

std::vector< float > ReadTexture( GLuint texture, int width, int height )
{
	std::vector< float > texels( size_t( width ) * height * 4 );
	GLint previous = 0;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous );
	glBindTexture( GL_TEXTURE_2D, texture );
	glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data() );
	glBindTexture( GL_TEXTURE_2D, GLuint( previous ) );
	return texels;
}

class MemoryTargets : public support::GLContextTest
{
protected:
	template< typename Effect >
	bool Frame( Effect& effect, double hostTime )
	{
		FFGLTextureStruct record = input_.Description();
		FFGLTextureStruct* records[] = { &record };
		ProcessOpenGLStruct frame{ 1, records, output_.Framebuffer() };
		effect.SetTime( hostTime );
		output_.Bind();
		return effect.ProcessOpenGL( &frame ) == FF_SUCCESS;
	}

	void SetUp() override
	{
		support::GLContextTest::SetUp();
		if( HasFatalFailure() )
			return;
		ASSERT_TRUE( input_.Create( 160, 90, 256, 128 ) );
		std::vector< uint8_t > pixels( 160 * 90 * 4, 200 );
		input_.Upload( pixels.data() );
		ASSERT_TRUE( output_.Create( 160, 90 ) );
	}

	void TearDown() override
	{
		output_.Release();
		input_.Release();
		support::GLContextTest::TearDown();
	}

	host::InputTexture input_;
	host::OutputTarget output_;
};

// Every stage declares the units of its main-pass inputs itself: in the main program as it
// drew, with every stage of both effects on, no two samplers share a unit and none lies
// beyond the sixteen a GL 4.1 fragment stage is sure to have.
template< typename Effect >
void ExpectDistinctSamplerUnits( Effect& effect, const char* what )
{
	SCOPED_TRACE( what );
	const GLuint program = effect.LastMainProgram();
	ASSERT_NE( program, 0u );
	GLint count = 0;
	glGetProgramiv( program, GL_ACTIVE_UNIFORMS, &count );
	std::map< GLint, std::string > units;
	int samplers = 0;
	for( GLint i = 0; i < count; ++i )
	{
		char name[ 128 ] = {};
		GLint size = 0;
		GLenum type = 0;
		glGetActiveUniform( program, GLuint( i ), sizeof( name ) - 1, nullptr, &size, &type, name );
		// The low-passed inertia field is bound only above four million working pixels.
		if( type != GL_SAMPLER_2D || std::string( name ) == "inertiaField" )
			continue;
		++samplers;
		GLint unit = -1;
		glGetUniformiv( program, glGetUniformLocation( program, name ), &unit );
		EXPECT_GE( unit, 0 ) << name;
		EXPECT_LT( unit, 16 ) << name;
		const auto found = units.emplace( unit, name );
		EXPECT_TRUE( found.second ) << name << " and " << found.first->second << " on unit " << unit;
	}
	EXPECT_GE( samplers, 4 ) << "the main program reads the stages' fields";
}

TEST_F( MemoryTargets, EveryStageBindsTheMainPassOnUnitsOfItsOwn )
{
	const FFGLViewportStruct viewport{ 0, 0, 160, 90 };
	{
		MemoryTestEffect effect;
		effect.UseMainVariants( false );
		ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
		ASSERT_EQ( effect.SetFloatParameter( MemoryTestEffect::kMotionMode, 1.0f ), FF_SUCCESS );
		ASSERT_EQ( effect.SetFloatParameter( MemoryTestEffect::kStudio3D, 1.0f ), FF_SUCCESS );
		for( int i = 0; i < 3; ++i )
			ASSERT_TRUE( Frame( effect, 1.0 + i / 60.0 ) );
		ExpectDistinctSamplerUnits( effect, "the memory test effect" );
		effect.DeInitGL();
	}
	{
		VIVI_Dravik effect;
		effect.UseMainVariants( false );
		ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
		for( int i = 0; i < 3; ++i )
			ASSERT_TRUE( Frame( effect, 1.0 + i / 60.0 ) );
		ExpectDistinctSamplerUnits( effect, "the block-relief effect" );
		effect.DeInitGL();
	}
}

// A fixed size replaces the computed one whatever the output, in RGBA32F: the values come
// back exact to float precision, negative ones included.
TEST_F( MemoryTargets, AFixedPreSizeIsThirtyTwoBitFloat )
{
	const FFGLViewportStruct viewport{ 0, 0, 160, 90 };
	FixedPreEffect effect;
	ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
	ASSERT_TRUE( Frame( effect, 1.0 ) );
	const fx::PrePass& pre = effect.Pre();
	ASSERT_EQ( pre.Size().width, 64 );
	ASSERT_EQ( pre.Size().height, 32 );
	EXPECT_EQ( InternalFormat( pre.Target().GetTextureHandle() ), GL_RGBA32F );
	const std::vector< float > texels = ReadTexture( pre.Target().GetTextureHandle(), 64, 32 );
	for( int y : { 0, 17, 31 } )
		for( int x : { 0, 33, 63 } )
		{
			const float* t = &texels[ ( size_t( y ) * 64 + x ) * 4 ];
			const float u = ( x + 0.5f ) / 64.0f;
			// The quad's interpolated coordinate, divided by maxUV and back: a few ulps.
			EXPECT_NEAR( t[ 0 ], u * 1000.0f, 2e-3f ) << x << ", " << y;
			EXPECT_NEAR( t[ 1 ], ( y + 0.5f ) / 32.0f, 1e-6f ) << x << ", " << y;
			EXPECT_NEAR( t[ 2 ], -u, 1e-6f ) << x << ", " << y;
		}
	effect.DeInitGL();
	EXPECT_EQ( effect.Pre().Size().width, 0 );
	EXPECT_FALSE( effect.Pre().Target().IsValid() );
}

// The test effect at 160 x 90: three RGBA8 echo slots at half the viewport (the fourth slot
// stays uncreated), the RGBA16F state pair at its scale of 0.5, and the RGBA16F pre target
// at the working size, since 90 rows are fewer than 720; at "50%" the pre target follows
// the working size and the others stay. DeInitGL releases them all and forgets the sizes.
TEST_F( MemoryTargets, SizesAndFormatsFollowTheViewportAndTheWorkingSize )
{
	const FFGLViewportStruct viewport{ 0, 0, 160, 90 };
	MemoryTestEffect effect;
	ASSERT_EQ( effect.InitGL( &viewport ), FF_SUCCESS );
	struct Case
	{
		float renderScale;
		pass::Size pre;
	};
	double hostTime = 5.0;
	for( const Case& c : { Case{ 1.0f, { 160, 90 } }, Case{ 3.0f, { 80, 45 } } } )
	{
		SCOPED_TRACE( testing::Message() << "render scale option " << c.renderScale );
		ASSERT_EQ( effect.SetFloatParameter( MemoryTestEffect::kRenderScale, c.renderScale ), FF_SUCCESS );
		for( int i = 0; i < 2; ++i )
			ASSERT_TRUE( Frame( effect, hostTime += 1.0 / 60.0 ) );

		const fx::EchoHistory& echo = effect.Echo();
		EXPECT_EQ( echo.Size().width, 80 );
		EXPECT_EQ( echo.Size().height, 45 );
		for( int slot = 0; slot < fx::EchoHistory::kSlots; ++slot )
		{
			EXPECT_EQ( echo.Slot( slot ).IsValid(), slot < MemoryTestEffect::kEchoFrames ) << "slot " << slot;
			if( echo.Slot( slot ).IsValid() )
			{
				EXPECT_EQ( InternalFormat( echo.Slot( slot ).GetTextureHandle() ), GL_RGBA8 ) << "slot " << slot;
			}
		}
		const fx::StateMemory& state = effect.State();
		EXPECT_EQ( state.Size().width, 80 );
		EXPECT_EQ( state.Size().height, 45 );
		EXPECT_EQ( InternalFormat( state.Newest().GetTextureHandle() ), GL_RGBA16F );
		const fx::PrePass& pre = effect.Pre();
		EXPECT_EQ( pre.Size().width, c.pre.width );
		EXPECT_EQ( pre.Size().height, c.pre.height );
		EXPECT_EQ( InternalFormat( pre.Target().GetTextureHandle() ), GL_RGBA16F );
	}
	effect.DeInitGL();
	EXPECT_EQ( effect.Echo().Size().width, 0 );
	EXPECT_EQ( effect.Echo().Schedule().LastCapture(), -1.0 );
	EXPECT_EQ( effect.State().Size().width, 0 );
	EXPECT_EQ( effect.State().Clock().LastTime(), -1.0 );
	EXPECT_EQ( effect.Pre().Size().width, 0 );
}
} // namespace
