// The debris driven directly in a headless GL 4.1 core context: planted and spawned pieces
// read back from the 96 x 1 float state textures, and the render read back from a float
// "host" framebuffer. The subject is a disc in a hand-made mask field, its body velocity a
// hand-made physics field, so every situation below is scripted exactly.
//
// The render draws each piece over its own reach only. The render it replaced, which visited
// for every output pixel the pieces listed for its cell of a coarse grid, is kept in
// tests/fixtures as the reference program (debris_binned_*.glsl): both must give the same
// picture.
#include "GlslSources.h"
#include "debris/Debris.h"
#include "debris/DebrisMaterials.h"
#include "pass/PassDraw.h"
#include "platform/Platform.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The working size, also the size of the hand-made fields: not square, so an aspect
// applied on the wrong axis shows.
const int kWidth = 160;
const int kHeight = 90;
const float kAspect = float( kWidth ) / float( kHeight );
const int kPieces = debris::Debris::kPieces;

// "Material" option indices.
const float kFragment = 2.0f;
const float kSolid = 3.0f;
const float kWater = 5.0f;
const float kViscous = 6.0f;
const float kGasFire = 7.0f;
const float kLight = 8.0f;
const float kSparks = 9.0f;
const float kSandDust = 10.0f;
const float kDigital = 11.0f;
const int kSolidRow = 1;

const float kNaN = std::numeric_limits< float >::quiet_NaN();
const float kInf = std::numeric_limits< float >::infinity();

// One piece as the four state texels hold it.
struct Piece
{
	float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
	float life = 0.0f, grav = 0.0f, ang = 0.0f, spin = 0.0f;
	float size = 0.0f, sd = 0.0f, spawned = 0.0f, lifeS = 0.0f;
	float z = 0.0f, vz = 0.0f, tilt = 0.0f, tspd = 0.0f;

	bool Finite() const
	{
		for( float v : { x, y, vx, vy, life, grav, ang, spin, size, sd, spawned, lifeS, z, vz, tilt, tspd } )
			if( !std::isfinite( v ) )
				return false;
		return true;
	}
};

// A living "Solid" piece of middle size at rest, flat, facing the camera.
Piece LivingPiece( float x, float y )
{
	Piece p;
	p.x = x;
	p.y = y;
	p.life = 1.0f;
	p.grav = 4.9f;
	p.size = 0.021f;
	p.sd = 10.0f;
	p.lifeS = 1.0f;
	return p;
}

// The subject: a disc in aspect space, mask 1 inside with the wide blur falling from 1 to 0
// across the outline over a few hundredths of a picture height.
const float kDiscX = 0.5f;
const float kDiscY = 0.5f;
const float kDiscRadius = 0.3f;

float DiscDistance( float u, float v )
{
	const float dx = ( u - kDiscX ) * kAspect;
	const float dy = v - kDiscY;
	return std::sqrt( dx * dx + dy * dy ) - kDiscRadius;
}

float WideBlur( float u, float v )
{
	return 0.5f - 0.5f * std::tanh( DiscDistance( u, v ) / 0.03f );
}

std::string ReadFixture( const char* name )
{
	std::ifstream file( std::string( ORV_FIXTURE_DIR ) + "/" + name, std::ios::binary );
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

// The reference render: per frame, a pass lists for each cell of a 64 x 64 grid over the
// output the pieces that can touch it, then one pass over every output pixel visits the
// pieces of its cell. It reads the debris's current state and atlas, with the uniforms the
// debris gives its own render.
class BinnedReference
{
public:
	static const int kColumns = 64;
	static const int kRows = 64;
	static const int kShapes = 9;

	BinnedReference() :
		common_( ReadFixture( "debris_binned_common.glsl" ) ),
		binText_( common_ + ReadFixture( "debris_binned_bins.glsl" ) ),
		binProgram_( "reference debris bins", kGlsl_quad_vertex, binText_.c_str() )
	{
		const std::string render = ReadFixture( "debris_binned_render.glsl" );
		for( int shape = 0; shape < kShapes; ++shape )
		{
			renderTexts_[ shape ] = common_ + "#define DEBRIS_SHAPE " + std::to_string( shape ) + "\n" + render;
			renderPrograms_[ shape ].reset(
				new pass::ProgramSlot( "reference debris render", kGlsl_quad_vertex, renderTexts_[ shape ].c_str() ) );
		}
	}

	bool Create()
	{
		const ffglex::TextureSampling exact{ GL_NEAREST, GL_CLAMP_TO_EDGE };
		return binText_.find( "void main()" ) != std::string::npos && renderTexts_[ 0 ].find( "void main()" ) != std::string::npos &&
		       bins_.Create( kColumns, kRows, GL_RGBA32UI, exact ) &&
		       binTarget_.Create( { &bins_ } ) == ffglex::FramebufferStatus::kComplete;
	}

	void Release()
	{
		binTarget_.Release();
		bins_.Release();
		host_.Release();
		binProgram_.Release();
		for( auto& slot : renderPrograms_ )
			slot->Release();
	}

	// The picture with the debris's pieces into `frame`'s host framebuffer and viewport.
	void Render( const debris::Debris& debris, const pass::FrameContext& frame )
	{
		const debris::Material& material = debris::kMaterials[ debris.MaterialRow() ];
		pass::ProgramSlot& renderProgram = *renderPrograms_[ material.mShape ];
		ASSERT_TRUE( binProgram_.EnsureBuilt() && renderProgram.EnsureBuilt() );
		const float columns = float( kColumns );
		const float rows = float( kRows );
		const float aspect = debris.Aspect();
		pass::DrawPass( binTarget_, binProgram_, *frame.quad,
		                { { "s0Tex", debris.StateTexture( 0 ), 0 },
		                  { "s1Tex", debris.StateTexture( 1 ), 1 },
		                  { "s2Tex", debris.StateTexture( 2 ), 2 },
		                  { "s3Tex", debris.StateTexture( 3 ), 3 } },
		                [&]( ffglex::FFGLShader& program )
		                {
			                program.Set( "binCount", columns, rows );
			                program.Set( "lastDt", debris.TimeStep() );
			                program.Set( "aspect", aspect );
			                program.Set( "mStretch", material.mStretch );
			                program.Set( "mExpand", material.mExpand );
			                program.Set( "mFlutA", material.mFlutA );
		                } );
		host_.Wrap( frame.hostFramebuffer, frame.hostViewport );
		pass::DrawPass( host_, renderProgram, *frame.quad,
		                { { "fxTex", frame.debrisPicture, 0 },
		                  { "atlasTex", debris.AtlasTexture(), 1 },
		                  { "s0Tex", debris.StateTexture( 0 ), 2 },
		                  { "s1Tex", debris.StateTexture( 1 ), 3 },
		                  { "s2Tex", debris.StateTexture( 2 ), 4 },
		                  { "s3Tex", debris.StateTexture( 3 ), 5 },
		                  { "binTex", bins_.GetGLID(), 6 } },
		                [&]( ffglex::FFGLShader& program )
		                {
			                program.Set( "binCount", columns, rows );
			                program.Set( "lastDt", debris.TimeStep() );
			                program.Set( "aspect", aspect );
			                program.Set( "ptime", debris.Clock() );
			                program.Set( "mLife", material.mLife );
			                program.Set( "mStretch", material.mStretch );
			                program.Set( "mExpand", material.mExpand );
			                program.Set( "mTwinkle", material.mTwinkle );
			                program.Set( "mAdditive", material.mAdditive );
			                program.Set( "mQuant", material.mQuant );
			                program.Set( "mFlutA", material.mFlutA );
			                program.Set( "mFlutW", material.mFlutW );
		                } );
	}

private:
	const std::string common_;
	const std::string binText_;
	std::string renderTexts_[ kShapes ];
	pass::ProgramSlot binProgram_;
	std::unique_ptr< pass::ProgramSlot > renderPrograms_[ kShapes ];
	ffglex::Texture2D bins_;
	ffglex::Framebuffer binTarget_;
	ffglex::Framebuffer host_;
};

// Where the render draws: a "host" framebuffer of `width` x `height` (by default the
// working size, so every output pixel is one picture texel, unfiltered) and the viewport
// within it.
struct HostLayout
{
	int width = kWidth;
	int height = kHeight;
	GLint viewport[ 4 ] = { 0, 0, kWidth, kHeight };
};

class DebrisTest : public support::GLContextTest
{
protected:
	void SetUp() override
	{
		support::GLContextTest::SetUp();
		ASSERT_TRUE( platform::LoadGLEntryPoints() );
		ASSERT_TRUE( quad_.Initialise() );
		maskField_ = CreateTexture( kWidth, kHeight, GL_RGBA32F );
		physicsField_ = CreateTexture( kWidth, kHeight, GL_RGBA32F );
		picture_ = CreateTexture( kWidth, kHeight, GL_RGBA8 );
		SetSubject( true );
		SetBodyVelocity( 0.0f, 0.0f );
		ASSERT_TRUE( Prepare( Frame( kSolid, 1.0f ) ) );
		ASSERT_TRUE( debris_.Ready() );
		FillPicture( []( float, float ) { return std::array< float, 4 >{ 0.8f, 0.5f, 0.2f, 1.0f }; } );
	}

	void TearDown() override
	{
		if( reference_ )
			reference_->Release();
		debris_.Clean();
		quad_.Release();
		glDeleteTextures( 1, &maskField_ );
		glDeleteTextures( 1, &physicsField_ );
		glDeleteTextures( 1, &picture_ );
		support::GLContextTest::TearDown();
	}

	static GLuint CreateTexture( int width, int height, GLenum format )
	{
		GLuint texture = 0;
		glGenTextures( 1, &texture );
		glBindTexture( GL_TEXTURE_2D, texture );
		glTexImage2D( GL_TEXTURE_2D, 0, static_cast< GLint >( format ), width, height, 0, GL_RGBA, GL_FLOAT, nullptr );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
		glBindTexture( GL_TEXTURE_2D, 0 );
		return texture;
	}

	static void Upload( GLuint texture, int width, int height, GLenum type, const void* data )
	{
		glBindTexture( GL_TEXTURE_2D, texture );
		glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
		glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, type, data );
		glBindTexture( GL_TEXTURE_2D, 0 );
	}

	static std::vector< float > ReadFloats( GLuint texture, int width, int height )
	{
		std::vector< float > texels( size_t( width ) * size_t( height ) * 4 );
		glBindTexture( GL_TEXTURE_2D, texture );
		glPixelStorei( GL_PACK_ALIGNMENT, 1 );
		glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data() );
		glBindTexture( GL_TEXTURE_2D, 0 );
		return texels;
	}

	// The mask field of the disc (present) or of an empty picture.
	void SetSubject( bool present )
	{
		std::vector< float > texels( size_t( kWidth ) * kHeight * 4 );
		for( int y = 0; y < kHeight; ++y )
		{
			for( int x = 0; x < kWidth; ++x )
			{
				const float u = ( float( x ) + 0.5f ) / kWidth;
				const float v = ( float( y ) + 0.5f ) / kHeight;
				const float d = DiscDistance( u, v );
				float* t = &texels[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
				t[ 0 ] = present && d < 0.0f ? 1.0f : 0.0f;
				t[ 1 ] = present ? 0.5f - 0.5f * std::tanh( d / 0.01f ) : 0.0f;
				t[ 2 ] = present ? WideBlur( u, v ) : 0.0f;
				t[ 3 ] = 0.5f;
			}
		}
		Upload( maskField_, kWidth, kHeight, GL_FLOAT, texels.data() );
	}

	// The body's velocity in uv/s everywhere (the physics field holds it / 1.6).
	void SetBodyVelocity( float vx, float vy )
	{
		std::vector< float > texels( size_t( kWidth ) * kHeight * 4 );
		for( size_t i = 0; i < texels.size(); i += 4 )
		{
			texels[ i ] = vx / 1.6f;
			texels[ i + 1 ] = vy / 1.6f;
		}
		Upload( physicsField_, kWidth, kHeight, GL_FLOAT, texels.data() );
	}

	// The effect's picture, as the main pass leaves it in the debris colour target:
	// premultiplied RGBA8 from uv.
	template< typename Colour >
	void FillPicture( Colour colour )
	{
		pictureTexels_.assign( size_t( kWidth ) * kHeight * 4, 0 );
		for( int y = 0; y < kHeight; ++y )
		{
			for( int x = 0; x < kWidth; ++x )
			{
				const std::array< float, 4 > c = colour( ( float( x ) + 0.5f ) / kWidth, ( float( y ) + 0.5f ) / kHeight );
				for( int k = 0; k < 4; ++k )
					pictureTexels_[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 + size_t( k ) ] =
						static_cast< uint8_t >( std::lround( std::min( 1.0f, std::max( 0.0f, c[ size_t( k ) ] ) ) * 255.0f ) );
			}
		}
		Upload( picture_, kWidth, kHeight, GL_UNSIGNED_BYTE, pictureTexels_.data() );
	}

	std::vector< Piece > ReadPieces() const
	{
		std::vector< float > s[ 4 ];
		for( int k = 0; k < 4; ++k )
			s[ k ] = ReadFloats( debris_.StateTexture( k ), kPieces, 1 );
		std::vector< Piece > pieces( kPieces );
		for( int i = 0; i < kPieces; ++i )
		{
			const float* a = &s[ 0 ][ size_t( i ) * 4 ];
			const float* b = &s[ 1 ][ size_t( i ) * 4 ];
			const float* c = &s[ 2 ][ size_t( i ) * 4 ];
			const float* d = &s[ 3 ][ size_t( i ) * 4 ];
			pieces[ size_t( i ) ] = Piece{ a[ 0 ], a[ 1 ], a[ 2 ], a[ 3 ], b[ 0 ], b[ 1 ], b[ 2 ], b[ 3 ],
				                           c[ 0 ], c[ 1 ], c[ 2 ], c[ 3 ], d[ 0 ], d[ 1 ], d[ 2 ], d[ 3 ] };
		}
		return pieces;
	}

	// Plants these pieces in slots 0.. of the current state; every other slot is free.
	void PlantPieces( const std::vector< Piece >& planted )
	{
		std::vector< float > s[ 4 ];
		for( auto& texels : s )
			texels.assign( size_t( kPieces ) * 4, 0.0f );
		for( size_t i = 0; i < planted.size(); ++i )
		{
			const Piece& p = planted[ i ];
			const float values[ 4 ][ 4 ] = { { p.x, p.y, p.vx, p.vy },
				                             { p.life, p.grav, p.ang, p.spin },
				                             { p.size, p.sd, p.spawned, p.lifeS },
				                             { p.z, p.vz, p.tilt, p.tspd } };
			for( int k = 0; k < 4; ++k )
				std::copy( values[ k ], values[ k ] + 4, &s[ k ][ i * 4 ] );
		}
		for( int k = 0; k < 4; ++k )
			Upload( debris_.StateTexture( k ), kPieces, 1, GL_FLOAT, s[ k ].data() );
	}

	// A debris frame at the working size; the parameters at their defaults but "Material"
	// and "Debris" (0: nothing spawns, only planted pieces move), decided as BeginFrame
	// decides them ("Auto" is "Solid").
	pass::FrameContext Frame( float material, float amount = 0.0f ) const
	{
		pass::FrameContext frame;
		frame.working = pass::Size{ kWidth, kHeight };
		frame.settings.material = material;
		frame.settings.debris = amount;
		frame.debrisOn = debris::DebrisRuns( material, amount );
		frame.materialRow = debris::ChooseMaterial( material, kSolidRow ).row;
		frame.settings.collide = 1.0f;
		frame.settings.ground = 1.0f;
		frame.inertia = 1.0f;
		frame.analysis.maskField = maskField_;
		frame.analysis.physicsField = physicsField_;
		frame.timeStep = 1.0f / 60.0f;
		frame.debrisPicture = picture_;
		frame.quad = &quad_;
		return frame;
	}

	// The debris' preparation for `frame` (a copy: it publishes its decision there).
	bool Prepare( pass::FrameContext frame ) { return debris_.EnsureTargets( frame ); }

	void Steps( const pass::FrameContext& frame, int count )
	{
		for( int i = 0; i < count; ++i )
			debris_.Simulate( frame );
	}

	// The render into a float "host" framebuffer (cleared to 0.3 grey first); answers its RGBA
	// floats, the whole framebuffer. reference: the kept binned render instead of the
	// debris's own.
	std::vector< float > RenderToHost( pass::FrameContext frame, GLenum format = GL_RGBA32F, bool reference = false,
	                                   const HostLayout& host = HostLayout() )
	{
		// As in a frame: the preparation builds the render programs of the frame's shape and
		// makes the layers at the host's viewport.
		pass::FrameContext preparation = frame;
		preparation.debrisOn = true;
		std::copy( host.viewport, host.viewport + 4, preparation.hostViewport );
		EXPECT_TRUE( debris_.EnsureTargets( preparation ) && debris_.Ready() );
		GLuint texture = 0;
		GLuint framebuffer = 0;
		glGenTextures( 1, &texture );
		glBindTexture( GL_TEXTURE_2D, texture );
		glTexImage2D( GL_TEXTURE_2D, 0, static_cast< GLint >( format ), host.width, host.height, 0, GL_RGBA, GL_FLOAT, nullptr );
		glBindTexture( GL_TEXTURE_2D, 0 );
		glGenFramebuffers( 1, &framebuffer );
		glBindFramebuffer( GL_FRAMEBUFFER, framebuffer );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0 );
		glClearColor( 0.3f, 0.3f, 0.3f, 0.3f );
		glClear( GL_COLOR_BUFFER_BIT );
		glClearColor( 0.0f, 0.0f, 0.0f, 0.0f );
		frame.hostFramebuffer = framebuffer;
		std::copy( host.viewport, host.viewport + 4, frame.hostViewport );
		glViewport( host.viewport[ 0 ], host.viewport[ 1 ], host.viewport[ 2 ], host.viewport[ 3 ] );
		if( reference )
		{
			if( !reference_ )
			{
				reference_.reset( new BinnedReference );
				EXPECT_TRUE( reference_->Create() ) << "the reference program's fixtures are missing";
			}
			reference_->Render( debris_, frame );
		}
		else
			debris_.Render( frame );
		glViewport( 0, 0, kWidth, kHeight );
		glBindFramebuffer( GL_FRAMEBUFFER, 0 );
		std::vector< float > pixels = ReadFloats( texture, host.width, host.height );
		glDeleteFramebuffers( 1, &framebuffer );
		glDeleteTextures( 1, &texture );
		return pixels;
	}

	// The current atlas: piece 0's tile all of `colour` (RGBA8, premultiplied), the others
	// transparent.
	void FillFirstTile( const std::array< uint8_t, 4 >& colour )
	{
		std::vector< uint8_t > atlas( size_t( debris::Debris::kAtlasWidth ) * debris::Debris::kAtlasHeight * 4, 0 );
		for( int y = 0; y < 32; ++y )
			for( int x = 0; x < 32; ++x )
				std::copy( colour.begin(), colour.end(), &atlas[ ( size_t( y ) * debris::Debris::kAtlasWidth + size_t( x ) ) * 4 ] );
		Upload( debris_.AtlasTexture(), debris::Debris::kAtlasWidth, debris::Debris::kAtlasHeight, GL_UNSIGNED_BYTE, atlas.data() );
	}

	// The picture texel at output pixel (x, y), clamped to valid premultiplied colour.
	std::array< float, 4 > PictureClamped( int x, int y ) const
	{
		const uint8_t* t = &pictureTexels_[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
		const float a = t[ 3 ] / 255.0f;
		return { std::min( t[ 0 ] / 255.0f, a ), std::min( t[ 1 ] / 255.0f, a ), std::min( t[ 2 ] / 255.0f, a ), a };
	}

	ffglex::FFGLScreenQuad quad_;
	debris::Debris debris_;
	std::unique_ptr< BinnedReference > reference_;
	GLuint maskField_ = 0;
	GLuint physicsField_ = 0;
	GLuint picture_ = 0;
	std::vector< uint8_t > pictureTexels_;
};

const float* PixelAt( const std::vector< float >& pixels, int x, int y )
{
	return &pixels[ ( size_t( y ) * kWidth + size_t( x ) ) * 4 ];
}

// Every pixel finite, 0 <= colour <= alpha <= 1.
size_t CountInvalid( const std::vector< float >& pixels )
{
	size_t invalid = 0;
	for( size_t i = 0; i < pixels.size(); i += 4 )
	{
		const float a = pixels[ i + 3 ];
		bool ok = std::isfinite( a ) && a >= 0.0f && a <= 1.0f;
		for( int k = 0; k < 3; ++k )
			ok = ok && std::isfinite( pixels[ i + size_t( k ) ] ) && pixels[ i + size_t( k ) ] >= 0.0f && pixels[ i + size_t( k ) ] <= a;
		invalid += ok ? 0 : 1;
	}
	return invalid;
}

std::vector< Piece > Living( const std::vector< Piece >& pieces )
{
	std::vector< Piece > living;
	for( const Piece& p : pieces )
		if( p.life > 0.0f )
			living.push_back( p );
	return living;
}

// ---------------------------------------------------------------------------------------
// Spawning

TEST_F( DebrisTest, AFastSubjectSpawnsOnItsOutlineWithItsMomentum )
{
	// The body sweeps right at 1 uv/s: every new piece takes that momentum (0.7..1.3 of
	// 1.2 x the body's velocity, more than the largest pop or scatter against it), and pops
	// outwards, which is all there is of its vertical speed.
	SetBodyVelocity( 1.0f, 0.0f );
	debris_.Simulate( Frame( kSolid, 1.0f ) );
	const std::vector< Piece > born = Living( ReadPieces() );
	ASSERT_GT( born.size(), 20u ) << "a free slot spawns with probability 0.6 here";
	const debris::Material& solid = debris::kMaterials[ kSolidRow ];
	for( const Piece& p : born )
	{
		SCOPED_TRACE( "piece at " + std::to_string( p.x ) + ", " + std::to_string( p.y ) );
		EXPECT_EQ( p.life, 1.0f );
		EXPECT_EQ( p.spawned, 1.0f );
		EXPECT_LE( std::fabs( WideBlur( p.x, p.y ) - 0.5f ), 0.33f ) << "off the outline";
		EXPECT_GT( p.vx, 0.2f );
		const float dy = p.y - kDiscY;
		const float dx = ( p.x - kDiscX ) * kAspect;
		if( std::fabs( dy ) > 0.9f * std::sqrt( dx * dx + dy * dy ) )
		{
			EXPECT_GT( p.vy * dy, 0.0f ) << "the pop points out of the body";
		}
		EXPECT_EQ( p.z, -0.06f ) << "born just in front of the picture";
		EXPECT_TRUE( p.grav >= solid.mG * 0.8f - 1e-5f && p.grav <= solid.mG * 1.2f + 1e-5f ) << p.grav;
		EXPECT_TRUE( p.size >= solid.mSizeMin * 0.4f - 1e-6f && p.size <= solid.mSizeMax * 2.0f + 1e-6f ) << p.size;
		EXPECT_TRUE( p.lifeS >= 0.6f && p.lifeS <= 1.4f ) << p.lifeS;
		EXPECT_TRUE( p.sd >= 0.0f && p.sd <= 97.0f ) << p.sd;
	}

	// The next frame nobody is new any more; the living carry on.
	SetBodyVelocity( 0.0f, 0.0f );
	debris_.Simulate( Frame( kSolid, 1.0f ) );
	for( const Piece& p : ReadPieces() )
		EXPECT_EQ( p.spawned, 0.0f );
}

TEST_F( DebrisTest, GravityAtBirthFollowsTheMaterial )
{
	struct Case
	{
		float material;
		float lo;
		float hi;
	};
	// "Fragment" floats (each piece draws 0.02..0.14), "Gas Fire" rises, "Sparks" falls at
	// 2.2 x (0.8..1.2).
	const Case cases[] = { { kFragment, 0.02f, 0.14f }, { kGasFire, -1.08f, -0.72f }, { kSparks, 1.76f, 2.64f } };
	SetBodyVelocity( 1.0f, 0.0f );
	for( const Case& c : cases )
	{
		PlantPieces( {} );
		debris_.Simulate( Frame( c.material, 1.0f ) );
		const std::vector< Piece > born = Living( ReadPieces() );
		ASSERT_FALSE( born.empty() ) << c.material;
		for( const Piece& p : born )
			EXPECT_TRUE( p.grav >= c.lo - 1e-5f && p.grav <= c.hi + 1e-5f ) << "material " << c.material << ": " << p.grav;
	}
}

TEST_F( DebrisTest, AStillSubjectSpawnsOnlyDripsAndOnlyFromLiquids )
{
	struct Case
	{
		float material;
		bool drips;
	};
	const Case cases[] = { { kSolid, false }, { kFragment, false }, { kSparks, false }, { kWater, true }, { kViscous, true } };
	for( const Case& c : cases )
	{
		PlantPieces( {} );
		int born = 0;
		for( int frame = 0; frame < 8; ++frame )
		{
			debris_.Simulate( Frame( c.material, 1.0f ) );
			for( const Piece& p : ReadPieces() )
			{
				if( p.spawned == 0.0f )
					continue;
				++born;
				// A drip starts slowly downwards, from an underside, at the body's depth.
				EXPECT_EQ( p.vx, 0.0f );
				EXPECT_EQ( p.vy, -0.05f );
				EXPECT_EQ( p.vz, 0.0f );
				EXPECT_EQ( p.z, -0.06f );
				EXPECT_LT( p.y, kDiscY ) << "a drip hangs from the underside";
			}
		}
		if( c.drips )
			EXPECT_GT( born, 0 ) << "material " << c.material;
		else
			EXPECT_EQ( born, 0 ) << "material " << c.material;
	}
}

// Two things about a piece at birth. It starts just in front of the picture (z -0.06, in
// front by the render's rule), drips too: this effect's picture is opaque almost everywhere,
// and a piece born in its plane was hidden until its depth speed carried it out. And its
// size and the direction of its depth speed are drawn independently: a piece flying at the
// camera is as big, on the whole, as one flying away. Over a few hundred births per
// material, in a table of materials that pop in depth, the sizes' logarithm is uncorrelated
// with the depth speed (one draw for both correlates them at about 0.9), and the mean sizes
// towards and away from the camera are alike.
TEST_F( DebrisTest, APieceIsBornInFrontWithASizeOfItsOwn )
{
	SetBodyVelocity( 1.0f, 0.0f );
	for( float material : { kSolid, kFragment, kSparks } )
	{
		SCOPED_TRACE( "material " + std::to_string( int( material ) ) );
		std::vector< double > logSizes;
		std::vector< double > depthSpeeds;
		for( int frame = 0; frame < 12; ++frame )
		{
			// Every slot free again: each frame is a fresh draw.
			PlantPieces( {} );
			debris_.Simulate( Frame( material, 1.0f ) );
			for( const Piece& p : Living( ReadPieces() ) )
			{
				EXPECT_EQ( p.z, -0.06f );
				logSizes.push_back( std::log( double( p.size ) ) );
				depthSpeeds.push_back( p.vz );
			}
		}
		ASSERT_GT( logSizes.size(), 300u );
		const double n = double( logSizes.size() );
		double meanSize = 0.0, meanSpeed = 0.0;
		for( size_t k = 0; k < logSizes.size(); ++k )
		{
			meanSize += logSizes[ k ] / n;
			meanSpeed += depthSpeeds[ k ] / n;
		}
		double covariance = 0.0, sizeSpread = 0.0, speedSpread = 0.0;
		double towards = 0.0, away = 0.0;
		int towardsCount = 0, awayCount = 0;
		for( size_t k = 0; k < logSizes.size(); ++k )
		{
			covariance += ( logSizes[ k ] - meanSize ) * ( depthSpeeds[ k ] - meanSpeed );
			sizeSpread += ( logSizes[ k ] - meanSize ) * ( logSizes[ k ] - meanSize );
			speedSpread += ( depthSpeeds[ k ] - meanSpeed ) * ( depthSpeeds[ k ] - meanSpeed );
			( depthSpeeds[ k ] < 0.0 ? towards : away ) += std::exp( logSizes[ k ] );
			( depthSpeeds[ k ] < 0.0 ? towardsCount : awayCount ) += 1;
		}
		const double correlation = covariance / std::sqrt( sizeSpread * speedSpread );
		// 0.15 is over three standard errors of a correlation of nothing over 300 pairs.
		EXPECT_LT( std::fabs( correlation ), 0.15 );
		ASSERT_GT( towardsCount, 50 );
		ASSERT_GT( awayCount, 50 );
		EXPECT_NEAR( ( towards / towardsCount ) / ( away / awayCount ), 1.0, 0.2 ) << "mean size towards / away from the camera";
	}
}

TEST_F( DebrisTest, NothingSpawnsWhereTheEffectIsNotDrawn )
{
	// Coverage below 0.6 at the birthplace: a piece would carry an empty patch.
	FillPicture( []( float, float ) { return std::array< float, 4 >{ 0.3f, 0.3f, 0.3f, 0.55f }; } );
	SetBodyVelocity( 1.0f, 0.0f );
	Steps( Frame( kSolid, 1.0f ), 3 );
	EXPECT_TRUE( Living( ReadPieces() ).empty() );
}

// ---------------------------------------------------------------------------------------
// Flight and collisions

TEST_F( DebrisTest, OnePieceFollowsTheClosedFormAtAnyFrameRate )
{
	// Drag and gravity integrated exactly: v(t) = gv + (v0 - gv) e^(-t/tau) and
	// x(t) = x0 + gv t + (v0 - gv) tau (1 - e^(-t/tau)), with tau = mTau x size / mid size
	// and gv = (0, -grav tau). "Collide" 0 leaves the flight alone.
	const debris::Material& solid = debris::kMaterials[ kSolidRow ];
	const float sizeMid = 0.5f * ( solid.mSizeMin + solid.mSizeMax );
	Piece start = LivingPiece( 0.3f, 0.8f );
	start.vx = 0.4f;
	start.vy = 0.5f;
	start.size = sizeMid * 1.5f;
	start.lifeS = 1.2f;
	const double tau = solid.mTau * 1.5;
	const double gv = -start.grav * tau;
	const double seconds = 0.5;

	for( int framesPerSecond : { 60, 30, 240 } )
	{
		PlantPieces( { start } );
		pass::FrameContext frame = Frame( kSolid );
		frame.settings.collide = 0.0f;
		frame.timeStep = 1.0f / float( framesPerSecond );
		Steps( frame, int( seconds * framesPerSecond ) );
		const Piece p = ReadPieces()[ 0 ];
		const double k = std::exp( -seconds / tau );
		SCOPED_TRACE( std::to_string( framesPerSecond ) + " frames a second" );
		// Single-precision steps compound to a few 1e-6 over 120 frames.
		EXPECT_NEAR( p.vx, start.vx * k, 2e-5 );
		EXPECT_NEAR( p.vy, gv + ( start.vy - gv ) * k, 2e-5 );
		EXPECT_NEAR( p.x, start.x + start.vx * tau * ( 1.0 - k ), 2e-5 );
		EXPECT_NEAR( p.y, start.y + gv * seconds + ( start.vy - gv ) * tau * ( 1.0 - k ), 5e-5 );
		EXPECT_NEAR( p.life, 1.0 - seconds / ( solid.mLife * start.lifeS ), 2e-5 );
	}
}

TEST_F( DebrisTest, CollisionsHappenOnlyWithCollideAndAMaterialThatCollides )
{
	// Three pieces, one step: one flying into the body, one falling through the floor,
	// one leaving past the right side. Without collisions each keeps its free flight.
	Piece intoBody = LivingPiece( kDiscX - 0.25f / kAspect, kDiscY );
	intoBody.vx = 0.8f;
	intoBody.life = 0.5f; // old enough to collide
	Piece onFloor = LivingPiece( 0.1f, 0.035f );
	onFloor.vy = -0.5f;
	Piece atWall = LivingPiece( 0.995f, 0.9f );
	atWall.vx = 0.6f;
	atWall.grav = 0.0f;

	struct Case
	{
		float material;
		float collide;
		bool collides;
	};
	const Case cases[] = { { kSolid, 1.0f, true }, { kSolid, 0.0f, false }, { kLight, 1.0f, false } };
	for( const Case& c : cases )
	{
		SCOPED_TRACE( "material " + std::to_string( c.material ) + ", Collide " + std::to_string( c.collide ) );
		PlantPieces( { intoBody, onFloor, atWall } );
		pass::FrameContext frame = Frame( c.material );
		frame.settings.collide = c.collide;
		debris_.Simulate( frame );
		const std::vector< Piece > p = ReadPieces();
		if( c.collides )
		{
			EXPECT_LT( p[ 0 ].vx, 0.0f ) << "bounces back off the body";
			EXPECT_GE( p[ 1 ].y, 0.03f + onFloor.size * 0.5f ) << "held on the floor";
			EXPECT_GE( p[ 1 ].vy, 0.0f ) << "bounced up";
			EXPECT_LE( p[ 2 ].x, 1.0f );
			EXPECT_LT( p[ 2 ].vx, 0.0f ) << "reflected by the side";
		}
		else
		{
			EXPECT_GT( p[ 0 ].vx, 0.7f ) << "passes through the body";
			EXPECT_LT( p[ 1 ].y, 0.03f ) << "falls through the floor";
			EXPECT_LT( p[ 1 ].vy, -0.5f );
			EXPECT_GT( p[ 2 ].x, 1.0f ) << "leaves past the side";
			EXPECT_GT( p[ 2 ].vx, 0.5f );
		}
	}
}

TEST_F( DebrisTest, AYoungOrFarPiecePassesThroughTheBody )
{
	Piece young = LivingPiece( kDiscX - 0.25f / kAspect, kDiscY );
	young.vx = 0.8f;
	young.life = 1.0f; // born this instant: 0 s old
	Piece far = young;
	far.life = 0.5f;
	far.z = 0.3f;
	PlantPieces( { young, far } );
	debris_.Simulate( Frame( kSolid ) );
	const std::vector< Piece > p = ReadPieces();
	EXPECT_GT( p[ 0 ].vx, 0.7f );
	EXPECT_GT( p[ 1 ].vx, 0.7f );
}

TEST_F( DebrisTest, WithoutGroundPiecesFallOutAndDieBelowTheFrame )
{
	struct Case
	{
		float ground;
		bool floor;
	};
	for( const Case& c : { Case{ 0.5f, false }, Case{ -kInf, false }, Case{ 1.0f, true }, Case{ kNaN, true } } )
	{
		SCOPED_TRACE( "Ground " + std::to_string( c.ground ) );
		Piece p = LivingPiece( 0.2f, 0.1f );
		p.lifeS = 1.4f; // 3 s of life: age does not end it first
		PlantPieces( { p } );
		pass::FrameContext frame = Frame( kSolid );
		frame.settings.ground = c.ground;
		float lowest = 1.0f;
		bool diedBelow = false;
		for( int i = 0; i < 90 && !diedBelow; ++i )
		{
			debris_.Simulate( frame );
			const Piece now = ReadPieces()[ 0 ];
			if( now.life > 0.0f )
				lowest = std::min( lowest, now.y );
			else
				diedBelow = true;
		}
		if( c.floor )
		{
			EXPECT_FALSE( diedBelow );
			EXPECT_GE( lowest, 0.03f + p.size * 0.5f - 1e-6f );
		}
		else
		{
			EXPECT_TRUE( diedBelow );
			EXPECT_GE( lowest, -0.2f ) << "alive only inside the extended frame";
			EXPECT_LT( lowest, 0.0f ) << "fell out of the picture first";
		}
	}
}

TEST_F( DebrisTest, ASlowBounceSettlesAndTheTiltLiesFlat )
{
	Piece p = LivingPiece( 0.4f, 0.045f );
	p.vx = 0.3f;
	p.vy = -0.2f;
	p.tilt = 2.0f;
	p.lifeS = 1.4f;
	PlantPieces( { p } );
	Steps( Frame( kSolid ), 60 );
	const Piece settled = ReadPieces()[ 0 ];
	ASSERT_GT( settled.life, 0.0f );
	EXPECT_EQ( settled.vy, 0.0f ) << "a bounce below 0.06 uv/s stops dead";
	EXPECT_FLOAT_EQ( settled.y, 0.03f + p.size * 0.5f );
	EXPECT_NEAR( settled.tilt, 3.14159f, 1e-4f ) << "the nearest multiple of pi";
	EXPECT_LT( std::fabs( settled.vx ), 0.3f * 0.01f ) << "sliding friction";
}

// One step onto the floor, per material: the piece lands at its floor height and rebounds
// at its material's restitution times the speed it hit with (the drag step's closed form),
// a rebound below 0.06 uv/s stops dead, and the slide loses its share to the bounce and to
// the floor's friction.
TEST_F( DebrisTest, APieceReboundsFromTheFloorAtItsMaterialsRestitution )
{
	struct Case
	{
		float material;
		int row;
		float impact; // uv/s downwards before the step
		bool settles;
	};
	const Case cases[] = {
		{ kSolid, 1, 2.0f, false },   { kSparks, 7, 2.0f, false }, { kSandDust, 8, 2.0f, false },
		{ kSandDust, 8, 0.5f, false }, { kSolid, 1, 0.02f, true },
	};
	const double dt = 1.0 / 60.0;
	for( const Case& c : cases )
	{
		SCOPED_TRACE( "material " + std::to_string( int( c.material ) ) + ", impact " + std::to_string( c.impact ) );
		const debris::Material& m = debris::kMaterials[ c.row ];
		Piece p = LivingPiece( 0.5f, 0.0f );
		p.size = 0.5f * ( m.mSizeMin + m.mSizeMax );
		const float floorY = 0.03f + p.size * 0.5f;
		p.y = floorY + 0.0005f;
		p.vx = 0.3f;
		p.vy = -c.impact;
		p.grav = m.mG;
		PlantPieces( { p } );
		debris_.Simulate( Frame( c.material ) );
		const Piece after = ReadPieces()[ 0 ];

		// A piece of middle size has the material's own time constant.
		const double k = std::exp( -dt / m.mTau );
		const double terminal = -double( p.grav ) * m.mTau;
		const double hit = terminal + ( p.vy - terminal ) * k;
		const double rebound = -hit * m.mRest;
		// The material's turbulence kicks the velocity by up to mTurb x 2 sqrt( dt ) before the
		// floor sees it ("Sand Dust": 0.005 uv/s).
		const double kick = m.mTurb * 2.0 * std::sqrt( dt ) + 1e-5;
		EXPECT_FLOAT_EQ( after.y, floorY );
		if( c.settles )
		{
			EXPECT_LT( rebound, 0.06 );
			EXPECT_EQ( after.vy, 0.0f );
		}
		else
		{
			EXPECT_NEAR( after.vy, rebound, kick * m.mRest + 1e-4 );
		}
		EXPECT_NEAR( after.vx, p.vx * k * ( 1.0 - m.mFric * 0.7 ) * std::exp( -dt * 6.0 * m.mFric ), kick + 1e-4 );
	}
}

TEST_F( DebrisTest, RisingMaterialsNeverMeetTheFloor )
{
	// A "Gas Fire" piece below the floor's height rises freely: the floor would have lifted
	// it to 0.03 + size / 2 at once.
	Piece p = LivingPiece( 0.5f, 0.02f );
	p.grav = -0.9f;
	PlantPieces( { p } );
	debris_.Simulate( Frame( kGasFire ) );
	Piece risen = ReadPieces()[ 0 ];
	EXPECT_GT( risen.y, 0.02f );
	EXPECT_LT( risen.y, 0.03f );
	// Its turbulence shakes it; the lift wins within a second.
	Steps( Frame( kGasFire ), 60 );
	risen = ReadPieces()[ 0 ];
	EXPECT_GT( risen.y, 0.08f );
}

TEST_F( DebrisTest, APieceWhoseStateIsNotFiniteDies )
{
	std::vector< Piece > planted( 5, LivingPiece( 0.5f, 0.9f ) );
	planted[ 0 ].x = kNaN;
	planted[ 1 ].vy = kInf;
	planted[ 2 ].life = kNaN; // would never count as living nor as free
	planted[ 3 ].spin = -kInf;
	planted[ 4 ].tilt = kNaN;
	PlantPieces( planted );
	debris_.Simulate( Frame( kSolid ) );
	const std::vector< Piece > p = ReadPieces();
	for( int i = 0; i < 5; ++i )
	{
		// A free slot with its state cleared.
		EXPECT_TRUE( p[ size_t( i ) ].Finite() ) << "piece " << i;
		EXPECT_EQ( p[ size_t( i ) ].life, 0.0f ) << "piece " << i;
		EXPECT_EQ( p[ size_t( i ) ].x, 0.0f ) << "piece " << i;
		EXPECT_EQ( p[ size_t( i ) ].size, 0.0f ) << "piece " << i;
	}
}

TEST_F( DebrisTest, HostileParametersKeepEveryPieceFinite )
{
	SetBodyVelocity( 1.5f, -0.7f );
	pass::FrameContext frame = Frame( 1e9f, 1e30f );
	frame.settings.collide = kNaN;
	frame.settings.ground = -kInf;
	// Inertia and the step arrive decided (unit_begin_frame): the largest values BeginFrame
	// hands on.
	frame.inertia = 2.0f;
	frame.timeStep = 1.0f / 15.0f;
	for( int i = 0; i < 20; ++i )
	{
		debris_.Simulate( frame );
		for( const Piece& p : ReadPieces() )
			ASSERT_TRUE( p.Finite() ) << "frame " << i;
	}
	const std::vector< float > pixels = RenderToHost( frame, GL_RGBA16F );
	EXPECT_EQ( CountInvalid( pixels ), 0u );
}

TEST_F( DebrisTest, PiecesSurviveAWorkingSizeChangeAndAMaterialChange )
{
	SetBodyVelocity( 1.0f, 0.0f );
	debris_.Simulate( Frame( kSolid, 1.0f ) );
	const std::vector< Piece > before = ReadPieces();
	ASSERT_FALSE( Living( before ).empty() );

	// A new working size prepares again without touching the state.
	pass::FrameContext resized = Frame( kSolid, 1.0f );
	resized.working = pass::Size{ 96, 200 };
	ASSERT_TRUE( debris_.EnsureTargets( resized ) );
	ASSERT_TRUE( debris_.Ready() );
	const std::vector< Piece > after = ReadPieces();
	for( int i = 0; i < kPieces; ++i )
		EXPECT_EQ( after[ size_t( i ) ].life, before[ size_t( i ) ].life ) << "piece " << i;
	ASSERT_TRUE( Prepare( Frame( kSolid, 1.0f ) ) );

	// Another material: the living fly on under its constants, none dies of the switch.
	SetBodyVelocity( 0.0f, 0.0f );
	debris_.Simulate( Frame( 10.0f /* "Sand Dust" */, 0.0f ) );
	const std::vector< Piece > switched = ReadPieces();
	for( int i = 0; i < kPieces; ++i )
	{
		if( before[ size_t( i ) ].life > 0.0f )
		{
			EXPECT_GT( switched[ size_t( i ) ].life, 0.9f ) << "piece " << i;
		}
	}
}

TEST_F( DebrisTest, NoMaterialOrNoAmountLeavesTheDebrisOff )
{
	struct Case
	{
		float material;
		float amount;
		bool ready;
	};
	const Case cases[] = { { 0.0f, 1.0f, false }, { kNaN, 1.0f, false }, { kSolid, 0.001f, false },
		                   { kSolid, kNaN, false },  { 1.0f, 0.002f, true },  { 1e9f, 1e30f, true } };
	for( const Case& c : cases )
	{
		EXPECT_TRUE( Prepare( Frame( c.material, c.amount ) ) ) << "a frame always goes on";
		EXPECT_EQ( debris_.Ready(), c.ready ) << c.material << ", " << c.amount;
	}
}

// ---------------------------------------------------------------------------------------
// The render pass

TEST_F( DebrisTest, WithoutLivingPiecesTheOutputIsThePictureMadeValid )
{
	// A picture with colours above their alpha (8-bit storage allows it) and dead pieces
	// lying on the floor with stale state: neither piece nor shadow may show.
	FillPicture( []( float u, float v ) { return std::array< float, 4 >{ u, 0.9f * v, 0.7f, 0.25f + 0.6f * u * v }; } );
	Piece stale = LivingPiece( 0.5f, 0.04f );
	stale.life = 0.0f;
	PlantPieces( { stale, stale } );
	const std::vector< float > pixels = RenderToHost( Frame( kSolid ) );
	int mismatches = 0;
	for( int y = 0; y < kHeight; ++y )
	{
		for( int x = 0; x < kWidth; ++x )
		{
			const std::array< float, 4 > want = PictureClamped( x, y );
			const float* got = PixelAt( pixels, x, y );
			for( int k = 0; k < 4; ++k )
				mismatches += std::fabs( got[ k ] - want[ size_t( k ) ] ) > 1e-5f ? 1 : 0;
		}
	}
	EXPECT_EQ( mismatches, 0 );
}

TEST_F( DebrisTest, APieceInFrontCoversThePictureAndOneBehindHidesBehindIt )
{
	// An opaque red picture; the piece's tile is opaque green.
	FillPicture( []( float, float ) { return std::array< float, 4 >{ 1.0f, 0.0f, 0.0f, 1.0f }; } );
	FillFirstTile( { 0, 255, 0, 255 } );

	struct Case
	{
		float z;
		bool covers;
	};
	for( const Case& c : { Case{ -0.3f, true }, Case{ -0.06f, true }, Case{ -0.04f, false }, Case{ 0.3f, false } } )
	{
		Piece p = LivingPiece( 0.5f, 0.5f );
		p.size = 0.08f;
		p.z = c.z;
		PlantPieces( { p } );
		const std::vector< float > pixels = RenderToHost( Frame( kSolid ) );
		const float* centre = PixelAt( pixels, kWidth / 2, kHeight / 2 );
		SCOPED_TRACE( "z " + std::to_string( c.z ) );
		if( c.covers )
		{
			EXPECT_GT( centre[ 1 ], 0.4f );
			EXPECT_LT( centre[ 0 ], 0.1f );
		}
		else
		{
			EXPECT_FLOAT_EQ( centre[ 0 ], 1.0f );
			EXPECT_FLOAT_EQ( centre[ 1 ], 0.0f );
		}
		EXPECT_FLOAT_EQ( centre[ 3 ], 1.0f );
		EXPECT_EQ( CountInvalid( pixels ), 0u );

		// At half the effect the piece is laid over the picture at half strength: over an
		// opaque picture, halfway between the picture and the piece as drawn at full.
		pass::FrameContext half = Frame( kSolid );
		half.effectAmount = 0.5f;
		const std::vector< float > halfPixels = RenderToHost( half );
		const float* halfCentre = PixelAt( halfPixels, kWidth / 2, kHeight / 2 );
		const float picture[ 4 ] = { 1.0f, 0.0f, 0.0f, 1.0f };
		for( int k = 0; k < 4; ++k )
			EXPECT_NEAR( halfCentre[ k ], 0.5f * ( centre[ k ] + picture[ k ] ), 1e-3f ) << "channel " << k;
		EXPECT_EQ( CountInvalid( halfPixels ), 0u );
	}
}

// The render's arithmetic, worked out here from the documented steps for one pixel of one
// planted piece that is neither moving nor fluttering: the "Sand Dust" grain (lit by the
// key light, the surroundings and the floor) and the "Light" point (a glow with a halo).
double Fract( double x )
{
	return x - std::floor( x );
}

double Smoothstep( double a, double b, double x )
{
	const double t = std::min( 1.0, std::max( 0.0, ( x - a ) / ( b - a ) ) );
	return t * t * ( 3.0 - 2.0 * t );
}

// The debris's hash, in single precision as the GPU computes it.
float Hash( float x, float y )
{
	float px = x * 123.34f;
	float py = y * 456.21f;
	px -= std::floor( px );
	py -= std::floor( py );
	const float d = px * ( px + 45.32f ) + py * ( py + 45.32f );
	px += d;
	py += d;
	const float h = px * py;
	return h - std::floor( h );
}

struct Colour
{
	double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

Colour Over( const Colour& top, const Colour& bottom )
{
	return { top.r + bottom.r * ( 1.0 - top.a ), top.g + bottom.g * ( 1.0 - top.a ), top.b + bottom.b * ( 1.0 - top.a ),
		     top.a + bottom.a * ( 1.0 - top.a ) };
}

// Output pixel (x, y) of a kWidth x kHeight render: the uniform picture `f` (premultiplied),
// piece 0 of `material` (shape 7 or 5) with the uniform tile colour `tile` (opaque), at debris
// clock `clock`.
Colour ExpectedPixel( int x, int y, const Piece& p, const debris::Material& material, const Colour& f, const Colour& tile, float clock )
{
	const double aspect = kAspect;
	const double Px = ( x + 0.5 ) / kWidth * aspect;
	const double Py = ( y + 0.5 ) / kHeight;
	const double persp = 2.0 / std::max( 2.0 + p.z, 0.35 );
	const double cpx = aspect / 2.0 + ( p.x * aspect - aspect / 2.0 ) * persp;
	const double cpy = 0.5 + ( p.y - 0.5 ) * persp;
	const double sz0 = p.size * persp;
	const double ext = sz0 * ( 1.0 + material.mExpand ) * 1.7;
	const double dpx = Px - cpx;
	const double dpy = Py - cpy;
	Colour out = f;
	if( dpx * dpx + dpy * dpy > ext * ext )
		return out;
	const double life = p.life;
	const double ph = p.sd;
	const double endB = 1.0 - Smoothstep( 0.0, 0.5, life );
	const double sz = sz0 * ( 1.0 + material.mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );
	const double ct = std::cos( p.tilt );
	const double fore = std::max( std::fabs( ct ), 0.2 );
	const double ca = std::cos( p.ang );
	const double sa = std::sin( p.ang );
	const double lx = ( ca * dpx + sa * dpy ) / sz;
	const double ly = ( -sa * dpx + ca * dpy ) / sz;
	const double lfx = lx / fore;
	const double st = std::sin( p.tilt );
	// The key light (-0.4472, 0.6202, 0.6202), as it stands.
	const double dif = std::fabs( ca * st * -0.4472 + sa * st * 0.6202 + ct * 0.6202 );
	const double backside = ct < 0.0 ? 0.62 : 1.0;
	const double r2 = lx * lx + ly * ly;

	double m = 0.0;
	double cr = 0.0, cg = 0.0, cb = 0.0;
	double emissive = 0.0;
	if( material.mShape == 7 )
	{
		m = 1.0 - Smoothstep( 0.7, 1.0, std::sqrt( r2 ) );
		const double grain = 0.8 + 0.4 * Hash( 0.0f, 3.0f );
		// The room: key light, the surroundings (the picture around, the same everywhere
		// here), the floor's bounce.
		const double envScale = std::min( f.a + 0.15, 1.0 );
		const double env[ 3 ] = { f.r / f.a * envScale, f.g / f.a * envScale, f.b / f.a * envScale };
		const double floorColour[ 3 ] = { f.r / f.a, f.g / f.a, f.b / f.a };
		const double nearFloor = std::exp( -std::max( p.y - 0.03, 0.0 ) * 10.0 );
		double* channels[ 3 ] = { &cr, &cg, &cb };
		const double albedo[ 3 ] = { tile.r * grain, tile.g * grain, tile.b * grain };
		for( int k = 0; k < 3; ++k )
		{
			const double col = albedo[ k ] * ( 0.34 + 0.8 * dif ) * backside + env[ k ] * albedo[ k ] * 0.45 +
			                   floorColour[ k ] * 0.25 * nearFloor * albedo[ k ];
			*channels[ k ] = std::min( col, 1.0 );
		}
	}
	else
	{
		const double twinkle = 0.55 + 0.45 * std::sin( double( clock ) * ( 14.0 + 10.0 * Fract( ph ) ) + 5.0 * ph );
		m = ( std::exp( -14.0 * r2 ) + 0.5 * ( std::exp( -22.0 * std::fabs( lx ) ) * std::exp( -1.5 * ly * ly ) +
		                                       std::exp( -22.0 * std::fabs( ly ) ) * std::exp( -1.5 * lx * lx ) ) ) *
		    ( 1.0 + ( twinkle - 1.0 ) * material.mTwinkle );
		cr = ( tile.r + ( 1.0 - tile.r ) * 0.35 ) * 1.6;
		cg = ( tile.g + ( 1.0 - tile.g ) * 0.35 ) * 1.6;
		cb = ( tile.b + ( 1.0 - tile.b ) * 0.35 ) * 1.6;
		emissive = 1.0;
	}
	const double variety = 0.72 + 0.56 * Fract( ph * 3.17 );
	cr *= variety;
	cg *= variety;
	cb *= variety;
	if( material.mShape == 5 )
		m += 0.18 / ( 1.0 + 10.0 * r2 );
	const double rb2 = lfx * lfx + ly * ly;
	const double blob = std::exp( -1.6 * rb2 ) * 0.85;
	m = ( m + ( std::min( m, blob ) + 0.35 * blob - m ) * endB ) * ( 1.0 - 0.85 * endB );
	m *= 1.0 - std::min( std::max( std::fabs( p.z ) * 0.35, 0.0 ), 0.6 ) * 0.35;
	if( p.z > 0.0 )
	{
		const double haze = 1.0 - std::min( std::max( p.z * 0.18, 0.0 ), 0.45 );
		cr *= haze;
		cg *= haze;
		cb *= haze;
	}
	m *= Smoothstep( 0.0, 0.3, life );
	if( m <= 0.001 )
		return out;
	const bool inFront = p.z < -0.05;
	const Colour glow{ cr * m * emissive, cg * m * emissive, cb * m * emissive,
		               std::min( std::max( std::max( cr, std::max( cg, cb ) ) * m * emissive, 0.0 ), 1.0 ) };
	const double keep = ( 1.0 - emissive ) * m;
	const Colour piece{ cr * keep, cg * keep, cb * keep, keep };
	// Bottom to top: glow behind, piece behind, the picture, glow in front, piece in front.
	if( inFront )
		out = Over( piece, Over( glow, f ) );
	else
		out = Over( f, Over( piece, glow ) );
	const double a = std::min( std::max( out.a, 0.0 ), 1.0 );
	return { std::min( std::max( out.r, 0.0 ), a ), std::min( std::max( out.g, 0.0 ), a ), std::min( std::max( out.b, 0.0 ), a ), a };
}

// One piece planted in front of a see-through picture and one behind it, of a lit material
// and of a glowing one, late in life (the end-of-life blob and the fade both at work), tilted
// and turned: pixels at its centre, across it and in its blob against the values worked out
// above. The layers are half floats: 2e-3 holds their rounding with room to spare, while a
// lighting constant, the variety, the haze, the fade, the blob or the order of the layers
// misread moves some pixel by 0.01 or more.
TEST_F( DebrisTest, APlantedPieceDrawsWhatItsStepsWorkOut )
{
	const Colour picture{ 51.0 / 255.0, 26.0 / 255.0, 13.0 / 255.0, 128.0 / 255.0 };
	FillPicture( []( float, float ) { return std::array< float, 4 >{ 0.2f, 0.1f, 0.05f, 0.5f }; } );
	const Colour tile{ 77.0 / 255.0, 153.0 / 255.0, 230.0 / 255.0, 1.0 };
	// The debris clock moves on by a step, so the light's twinkle has a time to show.
	debris_.Simulate( Frame( kSolid ) );
	FillFirstTile( { 77, 153, 230, 255 } );

	struct Case
	{
		const char* what;
		float material;
		int row;
		float z;
	};
	const Case cases[] = { { "grain in front", kSandDust, 8, -0.8f },
		                   { "grain behind", kSandDust, 8, 1.0f },
		                   { "light in front", kLight, 6, -0.8f },
		                   { "light behind", kLight, 6, 1.0f } };
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		Piece p = LivingPiece( 0.53f, 0.55f );
		p.size = 0.06f;
		p.life = 0.25f;
		p.z = c.z;
		p.sd = 13.7f;
		p.ang = 0.6f;
		p.tilt = 0.9f;
		PlantPieces( { p } );
		const std::vector< float > pixels = RenderToHost( Frame( c.material ) );
		const debris::Material& material = debris::kMaterials[ c.row ];
		// The projected centre, in pixels.
		const double persp = 2.0 / std::max( 2.0 + p.z, 0.35 );
		const int cx = int( ( 0.5 + ( p.x - 0.5 ) * persp ) * kWidth );
		const int cy = int( ( 0.5 + ( p.y - 0.5 ) * persp ) * kHeight );
		int changed = 0;
		for( int dy = -12; dy <= 12; dy += 3 )
		{
			for( int dx = -12; dx <= 12; dx += 3 )
			{
				const Colour want = ExpectedPixel( cx + dx, cy + dy, p, material, picture, tile, debris_.Clock() );
				const float* got = PixelAt( pixels, cx + dx, cy + dy );
				SCOPED_TRACE( "pixel " + std::to_string( dx ) + ", " + std::to_string( dy ) + " from the centre" );
				EXPECT_NEAR( got[ 0 ], want.r, 2e-3 );
				EXPECT_NEAR( got[ 1 ], want.g, 2e-3 );
				EXPECT_NEAR( got[ 2 ], want.b, 2e-3 );
				EXPECT_NEAR( got[ 3 ], want.a, 2e-3 );
				changed += std::fabs( want.a - picture.a ) > 0.01 ? 1 : 0;
			}
		}
		EXPECT_GT( changed, 4 ) << "the piece shows in the pixels checked";
	}
}

// The contact shadow: a living piece near the floor darkens the strip below it, as much as
// 0.5 exp( -12 x its height above the floor line ) straight under it at the floor line, and
// nothing from 0.08 of the picture up; a piece 0.2 or more above the floor line casts none.
TEST_F( DebrisTest, AContactShadowLiesUnderALowPieceOnly )
{
	// A transparent picture: what is left is the shadow's coverage.
	FillPicture( []( float, float ) { return std::array< float, 4 >{ 0.0f, 0.0f, 0.0f, 0.0f }; } );
	struct Case
	{
		float y;
		bool shadow;
	};
	for( const Case& c : { Case{ 0.15f, true }, Case{ 0.24f, false } } )
	{
		SCOPED_TRACE( "piece at height " + std::to_string( c.y ) );
		// Small and at the body's plane: drawn only around (0.5, y), well above the strip.
		Piece p = LivingPiece( 0.5f, c.y );
		p.size = 0.01f;
		PlantPieces( { p } );
		const std::vector< float > pixels = RenderToHost( Frame( kSolid ) );
		// The pixel row whose centre is nearest the floor line, and the rows at and above 0.08.
		const int floorRow = int( 0.03f * kHeight );
		const float rowCentre = ( floorRow + 0.5f ) / kHeight;
		const int x = kWidth / 2;
		const double sx = ( ( x + 0.5 ) / kWidth - 0.5 ) * kAspect;
		const double sy = ( rowCentre - 0.03 ) * 5.0;
		const double want = c.shadow ? 0.5 * std::exp( -( sx * sx + sy * sy ) / ( 2.0 * p.size * p.size ) ) * std::exp( -( c.y - 0.03 ) * 12.0 ) : 0.0;
		EXPECT_NEAR( PixelAt( pixels, x, floorRow )[ 3 ], want, 2e-3 );
		if( c.shadow )
		{
			EXPECT_GT( want, 0.01 );
		}
		const int firstAbove = int( std::ceil( 0.08f * kHeight - 0.5f ) );
		for( int y = firstAbove; y < firstAbove + 3; ++y )
			for( int dx = -3; dx <= 3; ++dx )
				EXPECT_EQ( PixelAt( pixels, x + dx, y )[ 3 ], 0.0f ) << "row " << y;
	}
}

// A debris program that does not build keeps the debris off: the preparation still answers
// true (the frame goes on, and its driver draws it without debris), the debris is not ready
// and runs nothing, no build is tried again until Clean, and nothing the attempt made is left.
TEST_F( DebrisTest, ADebrisProgramThatFailsToBuildKeepsTheDebrisOff )
{
	const support::GLObjectCensus before = support::GLObjectCensus::Take();
	debris::Debris failing;
	failing.UseSpriteText( "#version 410 core\nvoid main()\n{\n\tthis does not compile;\n}\n" );
	pass::FrameContext frame = Frame( kSolid, 1.0f );
	for( int attempt = 0; attempt < 2; ++attempt )
	{
		EXPECT_TRUE( failing.EnsureTargets( frame ) );
		EXPECT_FALSE( failing.Ready() );
		EXPECT_TRUE( failing.ProgramsFailed() );
		failing.Run( frame );
		EXPECT_EQ( failing.FrameCounter(), 0u ) << "no step ran";
		EXPECT_EQ( support::GLObjectCensus::Take(), before );
	}
	failing.Clean();
	EXPECT_FALSE( failing.ProgramsFailed() ) << "Clean forgets the failure";
	EXPECT_EQ( support::GLObjectCensus::Take(), before );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
}

// "Digital" pieces drop out in steps of 1/15 s, each piece on its own: over many steps about
// 18 % of the pieces are missing, and in no step all or none of them.
TEST_F( DebrisTest, DigitalPiecesFlickerOutAboutOneStepInSix )
{
	FillPicture( []( float, float ) { return std::array< float, 4 >{ 0.0f, 0.0f, 0.0f, 0.0f }; } );
	std::vector< Piece > grid;
	for( int i = 0; i < kPieces; ++i )
	{
		Piece p = LivingPiece( ( float( i % 12 ) + 0.5f ) / 12.0f, 0.15f + ( float( i / 12 ) + 0.5f ) / 8.0f * 0.8f );
		p.size = 0.04f;
		p.z = -0.1f;
		grid.push_back( p );
	}
	// Every tile opaque white.
	const std::vector< uint8_t > atlas( size_t( debris::Debris::kAtlasWidth ) * debris::Debris::kAtlasHeight * 4, 255 );
	pass::FrameContext frame = Frame( kDigital );
	frame.timeStep = 1.0f / 15.0f;
	const double persp = 2.0 / 1.9;
	const int steps = 40;
	int missing = 0;
	for( int step = 0; step < steps; ++step )
	{
		// The step moves the clock on by 1/15 s; the pieces are put back where they were.
		debris_.Simulate( frame );
		PlantPieces( grid );
		Upload( debris_.AtlasTexture(), debris::Debris::kAtlasWidth, debris::Debris::kAtlasHeight, GL_UNSIGNED_BYTE, atlas.data() );
		const std::vector< float > pixels = RenderToHost( frame );
		int missingNow = 0;
		for( const Piece& p : grid )
		{
			const int x = int( ( 0.5 + ( p.x - 0.5 ) * persp ) * kWidth );
			const int y = int( ( 0.5 + ( p.y - 0.5 ) * persp ) * kHeight );
			missingNow += PixelAt( pixels, x, y )[ 3 ] < 0.3f ? 1 : 0;
		}
		EXPECT_GT( missingNow, 0 ) << "step " << step;
		EXPECT_LT( missingNow, kPieces / 2 ) << "step " << step;
		missing += missingNow;
	}
	// 3840 piece-steps: the share's standard error is 0.006.
	EXPECT_NEAR( double( missing ) / ( steps * kPieces ), 0.18, 0.03 );
}

// How two renders of the same frame agree within the host's viewport.
struct Agreement
{
	size_t pixels = 0;
	size_t differing = 0; // by more than 1/255 in a channel
	float largest = 0.0f;
};

Agreement Compare( const std::vector< float >& a, const std::vector< float >& b, int width, const GLint viewport[ 4 ] )
{
	Agreement agreement;
	for( int y = viewport[ 1 ]; y < viewport[ 1 ] + viewport[ 3 ]; ++y )
	{
		for( int x = viewport[ 0 ]; x < viewport[ 0 ] + viewport[ 2 ]; ++x )
		{
			const size_t i = ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4;
			float difference = 0.0f;
			for( size_t k = 0; k < 4; ++k )
				difference = std::max( difference, std::fabs( a[ i + k ] - b[ i + k ] ) );
			agreement.differing += difference > 1.0f / 255.0f ? 1 : 0;
			agreement.largest = std::max( agreement.largest, difference );
			++agreement.pixels;
		}
	}
	return agreement;
}

// The render draws each piece over its reach only; the kept binned render visits, at every
// pixel, the pieces listed for its cell. For every material (every shape, with its own
// stretch, growth, flutter, glow and grid), pieces in flight, in front, behind and on the
// floor, at full and at half render scale (the picture upscaled, the pieces drawn at the
// output's resolution), and for pieces across every edge of a viewport that sits inside a
// larger framebuffer: the same picture within 1/255 on 99.9 % of the pixels. The layers are
// half floats and the binned render kept full floats: they may differ by a rounding step.
TEST_F( DebrisTest, TheSpriteRenderDrawsWhatTheBinnedRenderDraws )
{
	auto colour = []( float u, float v ) { return std::array< float, 4 >{ 0.5f * u, 0.4f * v, 0.3f, u < 0.5f ? 0.7f : 1.0f }; };
	FillPicture( colour );
	SetBodyVelocity( 1.2f, 0.6f );

	struct Case
	{
		std::string what;
		float material;
		bool half;
		bool edges;
	};
	std::vector< Case > cases;
	const float materials[] = { kFragment, kSolid, 4.0f /* "Leaf Paper" */, kWater, kViscous, kGasFire, kLight, kSparks, kSandDust, kDigital };
	for( float material : materials )
		for( bool half : { false, true } )
			cases.push_back( { "material " + std::to_string( int( material ) ) + ( half ? ", half scale" : ", full scale" ), material, half, false } );
	for( float material : { kSolid, kGasFire, kSparks, kDigital } )
		cases.push_back( { "material " + std::to_string( int( material ) ) + ", pieces across the edges", material, false, true } );

	// Pieces across the four edges and corners, in front and behind, some in flight.
	std::vector< Piece > acrossEdges;
	const float places[][ 2 ] = { { -0.01f, 0.5f }, { 1.01f, 0.4f }, { 0.3f, -0.02f }, { 0.6f, 1.01f }, { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.02f, 0.97f } };
	for( size_t k = 0; k < sizeof( places ) / sizeof( places[ 0 ] ); ++k )
	{
		Piece p = LivingPiece( places[ k ][ 0 ], places[ k ][ 1 ] );
		p.size = 0.05f;
		p.z = k % 2 ? -0.3f : 0.2f;
		p.vx = k % 3 ? 0.8f : 0.0f;
		p.vy = -0.5f;
		p.ang = 0.4f * float( k );
		p.tilt = 0.3f * float( k );
		p.sd = 7.0f * float( k );
		p.life = 0.3f + 0.1f * float( k );
		acrossEdges.push_back( p );
	}

	GLuint halfPicture = CreateTexture( kWidth / 2, kHeight / 2, GL_RGBA8 );
	{
		std::vector< uint8_t > texels( size_t( kWidth / 2 ) * ( kHeight / 2 ) * 4 );
		for( int y = 0; y < kHeight / 2; ++y )
			for( int x = 0; x < kWidth / 2; ++x )
			{
				const std::array< float, 4 > c = colour( ( float( x ) + 0.5f ) / ( kWidth / 2 ), ( float( y ) + 0.5f ) / ( kHeight / 2 ) );
				for( size_t k = 0; k < 4; ++k )
					texels[ ( size_t( y ) * ( kWidth / 2 ) + size_t( x ) ) * 4 + k ] = uint8_t( std::lround( c[ k ] * 255.0f ) );
			}
		Upload( halfPicture, kWidth / 2, kHeight / 2, GL_UNSIGNED_BYTE, texels.data() );
	}

	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		HostLayout host;
		if( c.edges )
		{
			PlantPieces( acrossEdges );
			host.width = kWidth + 30;
			host.height = kHeight + 20;
			host.viewport[ 0 ] = 17;
			host.viewport[ 1 ] = 9;
		}
		else
		{
			PlantPieces( {} );
			Steps( Frame( c.material, 1.0f ), 20 );
			ASSERT_GT( Living( ReadPieces() ).size(), 10u );
		}
		pass::FrameContext frame = Frame( c.material );
		if( c.half )
		{
			frame.working = pass::Size{ kWidth / 2, kHeight / 2 };
			frame.debrisPicture = halfPicture;
		}
		const std::vector< float > sprites = RenderToHost( frame, GL_RGBA32F, false, host );
		const std::vector< float > binned = RenderToHost( frame, GL_RGBA32F, true, host );
		// The comparison means something only where pieces show.
		const std::vector< Piece > pieces = ReadPieces();
		PlantPieces( {} );
		const std::vector< float > bare = RenderToHost( frame, GL_RGBA32F, true, host );
		PlantPieces( pieces );
		EXPECT_GT( Compare( binned, bare, host.width, host.viewport ).differing, 50u ) << "no piece shows";

		const Agreement agreement = Compare( sprites, binned, host.width, host.viewport );
		EXPECT_LE( agreement.differing * 1000, agreement.pixels )
			<< agreement.differing << " of " << agreement.pixels << " pixels differ by more than 1/255 (largest "
			<< agreement.largest * 255.0f << "/255)";
		EXPECT_EQ( CountInvalid( sprites ), 0u );
		// Outside the viewport the host's framebuffer keeps what it held.
		size_t outside = 0;
		for( int y = 0; y < host.height; ++y )
			for( int x = 0; x < host.width; ++x )
			{
				const bool inside = x >= host.viewport[ 0 ] && x < host.viewport[ 0 ] + host.viewport[ 2 ] && y >= host.viewport[ 1 ] &&
				                    y < host.viewport[ 1 ] + host.viewport[ 3 ];
				if( !inside )
					outside += sprites[ ( size_t( y ) * size_t( host.width ) + size_t( x ) ) * 4 ] != 0.3f ? 1 : 0;
			}
		EXPECT_EQ( outside, 0u );
	}
	glDeleteTextures( 1, &halfPicture );
}

// Above the layers' pixel budget the layers hold one band of rows at a time: every band
// draws the pieces, shadows and composite of its rows only, and the picture is the one the
// whole layers draw, to the bit (pieces across band borders and the viewport's edges, shapes
// with and without glows, bands that do not divide the height). The scissor is off after it.
TEST_F( DebrisTest, LayersInBandsDrawWhatWholeLayersDraw )
{
	EXPECT_EQ( debris::Debris::LayerBandRows( 3840, 2160, debris::Debris::kLayerPixels ), 540 );
	EXPECT_EQ( debris::Debris::LayerBandRows( 1920, 1080, debris::Debris::kLayerPixels ), 1080 );
	EXPECT_EQ( debris::Debris::LayerBandRows( 160, 90, 160 * 13 ), 13 ); // 7 bands, the last of 12 rows
	EXPECT_EQ( debris::Debris::LayerBandRows( 160, 90, 1 ), 1 );
	EXPECT_EQ( debris::Debris::LayerBandRows( 0, 90, 100 ), 0 );

	FillPicture( []( float u, float v ) { return std::array< float, 4 >{ 0.5f * u, 0.4f * v, 0.3f, u < 0.5f ? 0.7f : 1.0f }; } );
	SetBodyVelocity( 1.2f, 0.6f );
	std::vector< Piece > acrossEdges;
	const float places[][ 2 ] = { { -0.01f, 0.5f }, { 1.01f, 0.4f }, { 0.3f, -0.02f }, { 0.6f, 1.01f }, { 0.5f, 0.2f }, { 0.45f, 0.12f } };
	for( size_t k = 0; k < sizeof( places ) / sizeof( places[ 0 ] ); ++k )
	{
		Piece p = LivingPiece( places[ k ][ 0 ], places[ k ][ 1 ] );
		p.size = 0.06f;
		p.z = k % 2 ? -0.3f : 0.2f;
		p.vx = k % 3 ? 0.8f : 0.0f;
		p.ang = 0.4f * float( k );
		p.life = 0.3f + 0.1f * float( k );
		acrossEdges.push_back( p );
	}
	HostLayout host;
	host.width = kWidth + 30;
	host.height = kHeight + 20;
	host.viewport[ 0 ] = 17;
	host.viewport[ 1 ] = 9;
	for( float material : { kSolid, kGasFire, kSparks, kDigital } )
	{
		for( bool planted : { false, true } )
		{
			SCOPED_TRACE( testing::Message() << "material " << material << ( planted ? ", pieces across the edges" : ", pieces of 20 steps" ) );
			if( planted )
				PlantPieces( acrossEdges );
			else
			{
				PlantPieces( {} );
				Steps( Frame( material, 1.0f ), 20 );
			}
			debris_.UseLayerPixels( debris::Debris::kLayerPixels );
			const std::vector< float > whole = RenderToHost( Frame( material ), GL_RGBA32F, false, host );
			debris_.UseLayerPixels( kWidth * 13 );
			const std::vector< float > banded = RenderToHost( Frame( material ), GL_RGBA32F, false, host );
			EXPECT_EQ( glIsEnabled( GL_SCISSOR_TEST ), GL_FALSE ) << "the scissor is left on";
			size_t differing = 0;
			for( size_t i = 0; i < whole.size(); ++i )
				differing += whole[ i ] != banded[ i ] ? 1 : 0;
			EXPECT_EQ( differing, 0u ) << "channels differ between whole and banded layers";
			PlantPieces( {} );
			const std::vector< float > bare = RenderToHost( Frame( material ), GL_RGBA32F, false, host );
			EXPECT_GT( Compare( whole, bare, host.width, host.viewport ).differing, 50u ) << "no piece shows";
		}
	}
	debris_.UseLayerPixels( debris::Debris::kLayerPixels );
}

TEST_F( DebrisTest, APieceBornThisFrameIsDrawnFromThisFramesTile )
{
	// A see-through picture whose colour tells where it was taken, steep enough across a tile
	// that its corners differ from its centre in more than a rounding: a tile cut at the
	// wrong scale or with the aspect on the wrong axis shows at its corners.
	// Periods of 16 and 13.5 texels: bilinear reading of the 8-bit picture stays within 0.01.
	const float kTwoPi = 6.2831853f;
	auto colour = [ kTwoPi ]( float u, float v )
	{
		return std::array< float, 4 >{ 0.6f * ( 0.5f + 0.4f * std::sin( kTwoPi * u / 0.1f ) ),
			                           0.6f * ( 0.5f + 0.4f * std::sin( kTwoPi * v / 0.15f ) ), 0.3f, 0.6f };
	};
	FillPicture( colour );
	SetBodyVelocity( 1.0f, 0.0f );
	const pass::FrameContext frame = Frame( kSolid, 1.0f );
	debris_.Simulate( frame );
	const std::vector< Piece > pieces = ReadPieces();
	const int atlasWidth = debris::Debris::kAtlasWidth;
	const std::vector< float > atlas = ReadFloats( debris_.AtlasTexture(), atlasWidth, debris::Debris::kAtlasHeight );
	const std::vector< float > pixels = RenderToHost( frame );
	int checked = 0;
	int cornersChecked = 0;
	for( int i = 0; i < kPieces; ++i )
	{
		const Piece& p = pieces[ size_t( i ) ];
		// Pieces above 0.02 picture heights are over 1.5 pixels across here: the pixel that
		// holds the centre is inside the piece.
		if( p.spawned == 0.0f || p.size < 0.02f )
			continue;
		// The tile is the square of half side `size` picture heights around the birthplace
		// (so `size` / aspect in uv across): its centre and its four corner texels (at
		// +-31/32 of the half side) hold the picture there.
		for( int corner = 0; corner < 5; ++corner )
		{
			const int kx = corner == 4 ? 16 : ( corner % 2 ? 31 : 0 );
			const int ky = corner == 4 ? 16 : ( corner / 2 ? 31 : 0 );
			const float locX = ( float( kx ) + 0.5f ) / 16.0f - 1.0f;
			const float locY = ( float( ky ) + 0.5f ) / 16.0f - 1.0f;
			const float u = p.x + locX * p.size / kAspect;
			const float v = p.y + locY * p.size;
			// Beyond the picture's outer texel centres the edge is repeated.
			if( u < 0.5f / kWidth || u > 1.0f - 0.5f / kWidth || v < 0.5f / kHeight || v > 1.0f - 0.5f / kHeight )
				continue;
			const int tx = ( i % 12 ) * 32 + kx;
			const int ty = ( i / 12 ) * 32 + ky;
			const float* tile = &atlas[ ( size_t( ty ) * size_t( atlasWidth ) + size_t( tx ) ) * 4 ];
			const std::array< float, 4 > want = colour( u, v );
			EXPECT_NEAR( tile[ 0 ], want[ 0 ], 0.015f ) << "piece " << i << ", texel " << kx << ", " << ky;
			EXPECT_NEAR( tile[ 1 ], want[ 1 ], 0.015f ) << "piece " << i << ", texel " << kx << ", " << ky;
			EXPECT_NEAR( tile[ 3 ], 0.6f, 0.01f ) << "piece " << i << ", texel " << kx << ", " << ky;
			cornersChecked += corner == 4 ? 0 : 1;
		}
		// ... and the piece shows over the picture at once.
		const int x = std::min( kWidth - 1, std::max( 0, int( p.x * kWidth ) ) );
		const int y = std::min( kHeight - 1, std::max( 0, int( p.y * kHeight ) ) );
		EXPECT_GT( PixelAt( pixels, x, y )[ 3 ], 0.6f + 0.05f ) << "piece " << i;
		++checked;
	}
	EXPECT_GT( cornersChecked, 30 );
	EXPECT_GT( checked, 10 );
}
} // namespace
