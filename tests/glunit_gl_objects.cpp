// The kit's GL object classes in a real context: every kind is created whole, released twice
// harmlessly, moved (the source left empty) and move-assigned over a live object (which
// releases what it held first), and released with another context current deletes nothing
// there. The census of live GL objects proves each step.
#include "GlslSources.h"
#include "ffgl/FFGLRenderTarget.h"
#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "ffgl/FFGLTexture.h"
#include "host/GLObjectCensus.h"
#include "host/HeadlessGLContext.h"
#include "platform/Platform.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using host::GLObjectCensus;

// One row of the table per kind: how to create one, and how many GL objects of which kind
// one holds (beyond what the fixture made for it).
struct TextureRgba8
{
	using Object = ffglex::Texture2D;
	static bool Create( Object& object ) { return object.Create( 40, 20, GL_RGBA8 ); }
	static void Release( Object& object ) { object.Release(); }
	static bool Valid( const Object& object ) { return object.IsValid() && glIsTexture( object.GetGLID() ); }
	static GLObjectCensus Holds()
	{
		GLObjectCensus census;
		census.textures = 1;
		return census;
	}
};

// The debris's piece state: 96 x 1 floats, read texel by texel.
struct TextureStateFloat
{
	using Object = ffglex::Texture2D;
	static bool Create( Object& object ) { return object.Create( 96, 1, GL_RGBA32F, { GL_NEAREST, GL_CLAMP_TO_EDGE } ); }
	static void Release( Object& object ) { object.Release(); }
	static bool Valid( const Object& object ) { return object.IsValid() && glIsTexture( object.GetGLID() ) && object.GetWidth() == 96; }
	static GLObjectCensus Holds() { return TextureRgba8::Holds(); }
};

struct TextureInteger
{
	using Object = ffglex::Texture2D;
	static bool Create( Object& object ) { return object.Create( 8, 8, GL_RGBA32UI, { GL_NEAREST, GL_CLAMP_TO_EDGE } ); }
	static void Release( Object& object ) { object.Release(); }
	static bool Valid( const Object& object ) { return object.IsValid() && glIsTexture( object.GetGLID() ); }
	static GLObjectCensus Holds() { return TextureRgba8::Holds(); }
};

struct RenderTarget
{
	using Object = ffglex::RenderTarget;
	static bool Create( Object& object ) { return object.Create( 40, 20, GL_RGBA16F ); }
	static void Release( Object& object ) { object.Release(); }
	static bool Valid( const Object& object )
	{
		return object.IsValid() && glIsFramebuffer( object.GetFramebuffer().GetGLID() ) && glIsTexture( object.GetTextureHandle() );
	}
	static GLObjectCensus Holds()
	{
		GLObjectCensus census;
		census.textures = 1;
		census.framebuffers = 1;
		return census;
	}
};

struct Program
{
	using Object = ffglex::FFGLShader;
	// Texts of their own each time: the registry would hand out one program for equal ones.
	static bool Create( Object& object )
	{
		static int made = 0;
		return object.Compile( kGlsl_quad_vertex, std::string( kGlsl_copy ) + "\n// " + std::to_string( made++ ) + "\n" );
	}
	static void Release( Object& object ) { object.Release(); }
	static bool Valid( const Object& object ) { return object.IsReady() && glIsProgram( object.GetGLID() ); }
	static GLObjectCensus Holds()
	{
		GLObjectCensus census;
		census.programs = 1;
		return census;
	}
};

// The full-target quad: a vertex array and its buffer (not movable: one per instance).
struct ScreenQuad
{
	using Object = ffglex::FFGLScreenQuad;
	static bool Create( Object& object ) { return object.Initialise(); }
	static void Release( Object& object ) { object.Release(); }
	static bool Valid( const Object& object ) { return object.IsReady(); }
	static GLObjectCensus Holds()
	{
		GLObjectCensus census;
		census.buffers = 1;
		census.vertexArrays = 1;
		return census;
	}
};

class GLObjectsTest
{
public:
	static host::HeadlessGLContext& Context()
	{
		static host::HeadlessGLContext context;
		static bool created = false;
		if( !created )
		{
			std::string error;
			created = context.Create( &error ) && platform::LoadGLEntryPoints();
		}
		return context;
	}
};

template< typename Kind >
class GLObjectLifetime : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE( GLObjectsTest::Context().MakeCurrent() );
		before_ = GLObjectCensus::Take();
	}
	void TearDown() override
	{
		EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
		EXPECT_EQ( GLObjectCensus::Take(), before_ ) << GLObjectCensus::Take().Describe();
	}
	GLObjectCensus Live() const { return GLObjectCensus::Take() - before_; }
	static GLObjectCensus Times( GLObjectCensus census, int n )
	{
		GLObjectCensus total;
		for( int i = 0; i < n; ++i )
		{
			total.textures += census.textures;
			total.framebuffers += census.framebuffers;
			total.programs += census.programs;
		}
		return total;
	}

	GLObjectCensus before_;
};

using Kinds = ::testing::Types< TextureRgba8, TextureStateFloat, TextureInteger, RenderTarget, Program >;
TYPED_TEST_SUITE( GLObjectLifetime, Kinds );

TYPED_TEST( GLObjectLifetime, CreateReleaseMoveAndMoveAssign )
{
	using Object = typename TypeParam::Object;

	// Create: whole, or nothing. A second create on a held object fails and keeps it.
	Object first;
	ASSERT_TRUE( TypeParam::Create( first ) );
	EXPECT_TRUE( TypeParam::Valid( first ) );
	EXPECT_EQ( this->Live(), TypeParam::Holds() );

	// Move: the destination holds, the source is empty; releasing the empty source does
	// nothing to the moved object.
	Object second( std::move( first ) );
	EXPECT_TRUE( TypeParam::Valid( second ) );
	EXPECT_FALSE( TypeParam::Valid( first ) );
	TypeParam::Release( first );
	EXPECT_TRUE( TypeParam::Valid( second ) );
	EXPECT_EQ( this->Live(), TypeParam::Holds() );

	// Move-assign over a live object releases what it held first.
	Object third;
	ASSERT_TRUE( TypeParam::Create( third ) );
	EXPECT_EQ( this->Live(), this->Times( TypeParam::Holds(), 2 ) );
	third = std::move( second );
	EXPECT_TRUE( TypeParam::Valid( third ) );
	EXPECT_FALSE( TypeParam::Valid( second ) );
	EXPECT_EQ( this->Live(), TypeParam::Holds() );

	// Release twice: the second does nothing.
	TypeParam::Release( third );
	TypeParam::Release( third );
	EXPECT_FALSE( TypeParam::Valid( third ) );
	EXPECT_EQ( this->Live(), GLObjectCensus() );
}

// A host that lost our context (or switched to another of its own) has instances released
// with another context current. Names count from 1 in every context, so the numbers our
// objects hold very likely name the other context's own objects there: a release must
// forget them, never delete them. Each kind is made in a first context, the second context
// makes several of its own, and the release in the second leaves its census untouched;
// the first context still holds the forgotten objects, which go with it.
template< typename Kind >
class GLObjectContexts : public ::testing::Test
{
};

using KindsWithQuad = ::testing::Types< TextureRgba8, TextureStateFloat, TextureInteger, RenderTarget, Program, ScreenQuad >;
TYPED_TEST_SUITE( GLObjectContexts, KindsWithQuad );

TYPED_TEST( GLObjectContexts, ReleasedWhileAnotherContextIsCurrentDeletesNothingThere )
{
	using Object = typename TypeParam::Object;
	host::HeadlessGLContext first;
	host::HeadlessGLContext second;
	std::string error;
	ASSERT_TRUE( first.Create( &error ) ) << error;
	ASSERT_TRUE( platform::LoadGLEntryPoints() );
	const GLObjectCensus firstBefore = GLObjectCensus::Take();
	Object object;
	ASSERT_TRUE( TypeParam::Create( object ) );

	ASSERT_TRUE( second.Create( &error ) ) << error;
	const GLObjectCensus secondBefore = GLObjectCensus::Take();
	Object secondsOwn[ 3 ];
	for( Object& own : secondsOwn )
		ASSERT_TRUE( TypeParam::Create( own ) );
	const GLObjectCensus secondWithOwn = GLObjectCensus::Take();
	TypeParam::Release( object );
	EXPECT_EQ( GLObjectCensus::Take(), secondWithOwn ) << "the second context lost objects of its own";
	for( Object& own : secondsOwn )
	{
		EXPECT_TRUE( TypeParam::Valid( own ) );
		TypeParam::Release( own );
	}
	EXPECT_EQ( GLObjectCensus::Take(), secondBefore );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
	second.Destroy();

	ASSERT_TRUE( first.MakeCurrent() );
	EXPECT_EQ( GLObjectCensus::Take() - firstBefore, TypeParam::Holds() );
	first.Destroy();
}

class Framebuffers : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE( GLObjectsTest::Context().MakeCurrent() );
		before_ = GLObjectCensus::Take();
		for( ffglex::Texture2D& texture : textures_ )
			ASSERT_TRUE( texture.Create( 24, 12, GL_RGBA32F, { GL_NEAREST, GL_CLAMP_TO_EDGE } ) );
	}
	void TearDown() override
	{
		for( ffglex::Texture2D& texture : textures_ )
			texture.Release();
		EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
		EXPECT_EQ( GLObjectCensus::Take(), before_ ) << GLObjectCensus::Take().Describe();
	}

	ffglex::Texture2D textures_[ 5 ];
	GLObjectCensus before_;
};

TEST_F( Framebuffers, FourTargetsDrawnAtOnceAndReleasedTwice )
{
	ffglex::Framebuffer framebuffer;
	ASSERT_EQ( framebuffer.Create( { &textures_[ 0 ], &textures_[ 1 ], &textures_[ 2 ], &textures_[ 3 ] }, "four" ),
	           ffglex::FramebufferStatus::kComplete );
	EXPECT_TRUE( glIsFramebuffer( framebuffer.GetGLID() ) );
	EXPECT_EQ( framebuffer.GetColorCount(), 4 );
	EXPECT_EQ( framebuffer.GetWidth(), 24 );
	EXPECT_EQ( ( GLObjectCensus::Take() - before_ ).framebuffers, 1 );

	// A second create keeps what it holds; a clear reaches every attachment.
	EXPECT_EQ( framebuffer.Create( { &textures_[ 4 ] } ), ffglex::FramebufferStatus::kAlreadyCreated );
	framebuffer.Clear();
	for( int i = 0; i < 4; ++i )
	{
		float texel[ 4 ] = { 9.0f, 9.0f, 9.0f, 9.0f };
		glBindTexture( GL_TEXTURE_2D, textures_[ i ].GetGLID() );
		std::vector< float > texels( 24 * 12 * 4, 9.0f );
		glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data() );
		glBindTexture( GL_TEXTURE_2D, 0 );
		std::copy( texels.end() - 4, texels.end(), texel );
		EXPECT_EQ( texel[ 3 ], 0.0f ) << "attachment " << i;
	}

	ffglex::Framebuffer moved;
	moved = std::move( framebuffer );
	EXPECT_FALSE( framebuffer.IsValid() );
	EXPECT_TRUE( moved.IsOwned() );
	moved.Release();
	moved.Release();
	EXPECT_EQ( ( GLObjectCensus::Take() - before_ ).framebuffers, 0 );
}

TEST_F( Framebuffers, WhatCannotBeCompleteLeavesNothing )
{
	ffglex::Texture2D other;
	ASSERT_TRUE( other.Create( 8, 8, GL_RGBA32F ) );
	const ffglex::Texture2D* five[] = { &textures_[ 0 ], &textures_[ 1 ], &textures_[ 2 ], &textures_[ 3 ], &textures_[ 4 ] };
	const ffglex::Texture2D empty;
	struct Case
	{
		const char* what;
		ffglex::FramebufferStatus status;
		std::vector< const ffglex::Texture2D* > colors;
	};
	const Case cases[] = {
		{ "no attachment", ffglex::FramebufferStatus::kNoObject, {} },
		{ "five attachments", ffglex::FramebufferStatus::kNoObject, { five, five + 5 } },
		{ "an empty texture", ffglex::FramebufferStatus::kNoObject, { &textures_[ 0 ], &empty } },
		{ "sizes that differ", ffglex::FramebufferStatus::kNoObject, { &textures_[ 0 ], &other } },
	};
	for( const Case& c : cases )
	{
		ffglex::Framebuffer framebuffer;
		EXPECT_EQ( framebuffer.Create( c.colors.data(), int( c.colors.size() ) ), c.status ) << c.what;
		EXPECT_FALSE( framebuffer.IsValid() ) << c.what;
	}
	other.Release();
	EXPECT_EQ( ( GLObjectCensus::Take() - before_ ).framebuffers, 0 );
}

TEST_F( Framebuffers, AWrappedHostFramebufferIsNeverDeleted )
{
	ffglex::RenderTarget host;
	ASSERT_TRUE( host.Create( 32, 16, GL_RGBA8 ) );
	const GLint viewport[ 4 ] = { 4, 2, 20, 10 };
	{
		ffglex::Framebuffer wrapped;
		wrapped.Wrap( host.GetFramebuffer().GetGLID(), viewport );
		EXPECT_TRUE( wrapped.IsValid() );
		EXPECT_FALSE( wrapped.IsOwned() );
		EXPECT_EQ( wrapped.GetViewport()[ 0 ], 4 );
		EXPECT_EQ( wrapped.GetHeight(), 10 );
		ffglex::Framebuffer moved( std::move( wrapped ) );
		moved.Release();
		moved.Release();
	}
	EXPECT_TRUE( glIsFramebuffer( host.GetFramebuffer().GetGLID() ) );
	host.Release();
}
} // namespace
