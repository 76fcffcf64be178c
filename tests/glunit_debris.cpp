// The debris driven directly in a headless GL 4.1 core context: planted and spawned pieces
// read back from the 96 x 1 float state textures, and the render pass read back from a
// float "host" framebuffer. The subject is a disc in a hand-made mask field, its body
// velocity a hand-made physics field, so every situation below is scripted exactly.
#include "debris/Debris.h"
#include "debris/DebrisMaterials.h"
#include "platform/Platform.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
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
		debris_.SetDefaultMaterialRow( kSolidRow );
		ASSERT_TRUE( Prepare( Frame( kSolid, 1.0f ) ) );
		ASSERT_TRUE( debris_.Ready() );
		FillPicture( []( float, float ) { return std::array< float, 4 >{ 0.8f, 0.5f, 0.2f, 1.0f }; } );
	}

	void TearDown() override
	{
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
	// and "Debris" (0: nothing spawns, only planted pieces move).
	pass::FrameContext Frame( float material, float amount = 0.0f ) const
	{
		pass::FrameContext frame;
		frame.working = pass::Size{ kWidth, kHeight };
		frame.settings.material = material;
		frame.settings.debris = amount;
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

	// The render pass into a float "host" framebuffer of the working size (so every output
	// pixel is one picture texel, unfiltered); answers its RGBA floats.
	// everyPiece: the render pass visits all 96 pieces at every pixel (every cell lists
	// every piece) instead of the binning's choice.
	std::vector< float > RenderToHost( pass::FrameContext frame, GLenum format = GL_RGBA32F, bool everyPiece = false )
	{
		// As in a frame: the preparation builds the render program of the frame's shape.
		pass::FrameContext preparation = frame;
		preparation.settings.debris = 1.0f;
		EXPECT_TRUE( debris_.EnsureTargets( preparation ) && debris_.Ready() );
		GLuint texture = 0;
		GLuint framebuffer = 0;
		glGenTextures( 1, &texture );
		glBindTexture( GL_TEXTURE_2D, texture );
		glTexImage2D( GL_TEXTURE_2D, 0, static_cast< GLint >( format ), kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr );
		glBindTexture( GL_TEXTURE_2D, 0 );
		glGenFramebuffers( 1, &framebuffer );
		glBindFramebuffer( GL_FRAMEBUFFER, framebuffer );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0 );
		glClearColor( 0.3f, 0.3f, 0.3f, 0.3f );
		glClear( GL_COLOR_BUFFER_BIT );
		glClearColor( 0.0f, 0.0f, 0.0f, 0.0f );
		frame.hostFramebuffer = framebuffer;
		frame.hostViewport[ 2 ] = kWidth;
		frame.hostViewport[ 3 ] = kHeight;
		if( everyPiece )
		{
			const std::vector< GLuint > all( size_t( debris::Debris::kBinColumns ) * debris::Debris::kBinRows * 4, 0xFFFFFFFFu );
			glBindTexture( GL_TEXTURE_2D, debris_.BinTexture() );
			glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
			glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, debris::Debris::kBinColumns, debris::Debris::kBinRows, GL_RGBA_INTEGER,
			                 GL_UNSIGNED_INT, all.data() );
			glBindTexture( GL_TEXTURE_2D, 0 );
			debris_.RenderPass( frame );
		}
		else
			debris_.Render( frame );
		glBindFramebuffer( GL_FRAMEBUFFER, 0 );
		std::vector< float > pixels = ReadFloats( texture, kWidth, kHeight );
		glDeleteFramebuffers( 1, &framebuffer );
		glDeleteTextures( 1, &texture );
		return pixels;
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
		EXPECT_EQ( p.z, 0.0f );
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
				EXPECT_LT( p.y, kDiscY ) << "a drip hangs from the underside";
			}
		}
		if( c.drips )
			EXPECT_GT( born, 0 ) << "material " << c.material;
		else
			EXPECT_EQ( born, 0 ) << "material " << c.material;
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
	// Inertia arrives decided (unit_begin_frame): the largest value BeginFrame hands on.
	frame.inertia = 2.0f;
	frame.timeStep = kNaN;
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
	std::vector< uint8_t > atlas( size_t( debris::Debris::kAtlasWidth ) * debris::Debris::kAtlasHeight * 4, 0 );
	for( int y = 0; y < 32; ++y )
		for( int x = 0; x < 32; ++x )
		{
			uint8_t* t = &atlas[ ( size_t( y ) * debris::Debris::kAtlasWidth + size_t( x ) ) * 4 ];
			t[ 1 ] = 255;
			t[ 3 ] = 255;
		}
	Upload( debris_.AtlasTexture(), debris::Debris::kAtlasWidth, debris::Debris::kAtlasHeight, GL_UNSIGNED_BYTE, atlas.data() );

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
	}
}

// The render visits only the pieces its cell lists. Against a render that visits every
// piece at every pixel, for every shape and its own stretch, growth, flutter and grid, with
// pieces in flight, in front, behind and on the floor: the same picture, but for floor
// shadow tails below 1e-4 that the binning leaves out.
TEST_F( DebrisTest, TheBinnedRenderDrawsWhatEveryPieceDraws )
{
	FillPicture( []( float u, float v ) { return std::array< float, 4 >{ 0.5f * u, 0.4f * v, 0.3f, u < 0.5f ? 0.7f : 1.0f }; } );
	SetBodyVelocity( 1.2f, 0.6f );
	const float materials[] = { kFragment, kSolid, 4.0f /* "Leaf Paper" */, kWater, kGasFire, kLight, kSparks, 10.0f, 11.0f };
	for( float material : materials )
	{
		SCOPED_TRACE( "material " + std::to_string( material ) );
		PlantPieces( {} );
		Steps( Frame( material, 1.0f ), 20 );
		ASSERT_GT( Living( ReadPieces() ).size(), 10u );
		const std::vector< float > binned = RenderToHost( Frame( material ) );
		const std::vector< float > everything = RenderToHost( Frame( material ), GL_RGBA32F, true );
		float largest = 0.0f;
		for( size_t i = 0; i < binned.size(); ++i )
			largest = std::max( largest, std::fabs( binned[ i ] - everything[ i ] ) );
		EXPECT_LT( largest, 1e-4f );
		EXPECT_EQ( CountInvalid( binned ), 0u );
	}
}

TEST_F( DebrisTest, APieceBornThisFrameIsDrawnFromThisFramesTile )
{
	// A see-through picture whose colour tells where it was taken; pieces are born behind it
	// (z 0) and show through.
	auto colour = []( float u, float v ) { return std::array< float, 4 >{ 0.6f * u, 0.6f * v, 0.3f, 0.6f }; };
	FillPicture( colour );
	SetBodyVelocity( 1.0f, 0.0f );
	const pass::FrameContext frame = Frame( kSolid, 1.0f );
	debris_.Simulate( frame );
	const std::vector< Piece > pieces = ReadPieces();
	const std::vector< float > atlas = ReadFloats( debris_.AtlasTexture(), debris::Debris::kAtlasWidth, debris::Debris::kAtlasHeight );
	const std::vector< float > pixels = RenderToHost( frame );
	int checked = 0;
	for( int i = 0; i < kPieces; ++i )
	{
		const Piece& p = pieces[ size_t( i ) ];
		// Pieces above 0.02 picture heights are over 1.5 pixels across here: the pixel that
		// holds the centre is inside the piece.
		if( p.spawned == 0.0f || p.size < 0.02f )
			continue;
		// The tile's centre holds the picture at the birthplace (8-bit steps, bilinear).
		const int tx = ( i % 12 ) * 32 + 16;
		const int ty = ( i / 12 ) * 32 + 16;
		const float* tile = &atlas[ ( size_t( ty ) * debris::Debris::kAtlasWidth + size_t( tx ) ) * 4 ];
		const std::array< float, 4 > want = colour( p.x, p.y );
		EXPECT_NEAR( tile[ 0 ], want[ 0 ], 0.03f ) << "piece " << i;
		EXPECT_NEAR( tile[ 1 ], want[ 1 ], 0.03f ) << "piece " << i;
		EXPECT_NEAR( tile[ 3 ], 0.6f, 0.01f ) << "piece " << i;
		// ... and the piece shows through the picture at once.
		const int x = std::min( kWidth - 1, std::max( 0, int( p.x * kWidth ) ) );
		const int y = std::min( kHeight - 1, std::max( 0, int( p.y * kHeight ) ) );
		EXPECT_GT( PixelAt( pixels, x, y )[ 3 ], 0.6f + 0.05f ) << "piece " << i;
		++checked;
	}
	EXPECT_GT( checked, 10 );
}
} // namespace
