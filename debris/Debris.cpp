#include "debris/Debris.h"

#include "GlslSources.h"
#include "debris/DebrisMaterials.h"
#include "ffgl/FFGLScoped.h"
#include "fields/HostValue.h"
#include "fx/PassDraw.h"
#include "platform/Platform.h"

#include <cmath>
#include <cstdio>

namespace debris
{
namespace
{
// Texture units of the simulation pass.
const GLuint kSimPicture = 0;
const GLuint kSimState0 = 1;
const GLuint kSimState1 = 2;
const GLuint kSimState2 = 3;
const GLuint kSimPhysics = 4;
const GLuint kSimMask = 5;
const GLuint kSimMotion = 6;
const GLuint kSimState3 = 7;

// The debris clock wraps here so that a float keeps millisecond steps after hours.
const float kClockWrap = 4096.0f;

GLuint CreateTexture( int width, int height, GLenum internalFormat, GLenum filter )
{
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	if( !texture )
		return 0;
	ffglex::Scoped2DTextureBinding binding( texture );
	const GLenum dataType = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
	glTexImage2D( GL_TEXTURE_2D, 0, static_cast< GLint >( internalFormat ), width, height, 0, GL_RGBA, dataType, nullptr );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast< GLint >( filter ) );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast< GLint >( filter ) );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0 );
	return texture;
}

GLuint CreateFramebuffer( const GLuint* textures, int count, const char* label )
{
	GLuint framebuffer = 0;
	glGenFramebuffers( 1, &framebuffer );
	if( !framebuffer )
		return 0;
	ffglex::ScopedFBOBinding binding( framebuffer );
	GLenum outputs[ Debris::kStateTextures ] = {};
	for( int i = 0; i < count; ++i )
	{
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast< GLenum >( i ), GL_TEXTURE_2D, textures[ i ], 0 );
		outputs[ i ] = GL_COLOR_ATTACHMENT0 + static_cast< GLenum >( i );
	}
	// The draw buffers belong to the framebuffer object: set once.
	glDrawBuffers( count, outputs );
	const GLenum status = glCheckFramebufferStatus( GL_FRAMEBUFFER );
	if( status != GL_FRAMEBUFFER_COMPLETE )
	{
		char message[ 128 ];
		std::snprintf( message, sizeof( message ), "Debris %s: framebuffer %s", label, ffglex::FramebufferStatusName( status ) );
		platform::DebugMessage( message );
		binding.EndScope();
		glDeleteFramebuffers( 1, &framebuffer );
		return 0;
	}
	return framebuffer;
}

void ClearFramebuffer( GLuint framebuffer, int width, int height )
{
	ffglex::ScopedFBOBinding binding( framebuffer );
	ffglex::ScopedViewport viewport( 0, 0, width, height );
	GLfloat previousClear[ 4 ] = {};
	glGetFloatv( GL_COLOR_CLEAR_VALUE, previousClear );
	glClearColor( 0.0f, 0.0f, 0.0f, 0.0f );
	// Clears every draw buffer: all four state textures of a copy at once.
	glClear( GL_COLOR_BUFFER_BIT );
	glClearColor( previousClear[ 0 ], previousClear[ 1 ], previousClear[ 2 ], previousClear[ 3 ] );
}
} // namespace

Debris::Debris() :
	simulateText_( std::string( kGlsl_debris_common ) + kGlsl_debris_simulate ),
	atlasText_( std::string( kGlsl_debris_common ) + kGlsl_debris_atlas ),
	renderText_( std::string( kGlsl_debris_common ) + kGlsl_debris_render )
{
}

bool Debris::BuildPrograms()
{
	if( simulateProgram_.IsReady() && renderProgram_.IsReady() && atlasProgram_.IsReady() )
		return true;
	if( failed_ )
		return false;
	if( simulateProgram_.Compile( kGlsl_quad_vertex, simulateText_ ) && renderProgram_.Compile( kGlsl_quad_vertex, renderText_ ) &&
	    atlasProgram_.Compile( kGlsl_quad_vertex, atlasText_ ) )
		return true;
	simulateProgram_.FreeGLResources();
	renderProgram_.FreeGLResources();
	atlasProgram_.FreeGLResources();
	failed_ = true;
	return false;
}

bool Debris::ResourcesComplete() const
{
	for( int copy = 0; copy < 2; ++copy )
	{
		for( GLuint texture : state_[ copy ] )
			if( !texture )
				return false;
		if( !atlas_[ copy ] || !stateFramebuffer_[ copy ] || !atlasFramebuffer_[ copy ] )
			return false;
	}
	return true;
}

bool Debris::Prepare( int workingWidth, int workingHeight )
{
	if( workingWidth <= 0 || workingHeight <= 0 )
		return false;
	if( !BuildPrograms() )
		return false;
	if( !fx::AcquireShared( colourTarget_, workingWidth, workingHeight ) )
		return false;
	// The pieces live in uv: a new working size keeps every one of them.
	if( !ResourcesComplete() && !CreateTextures() )
		return false;
	width_ = workingWidth;
	height_ = workingHeight;
	return true;
}

bool Debris::CreateTextures()
{
	// A set that is not whole is never used: a creation that fails part of the way releases
	// everything and the next frame starts again from nothing.
	ReleaseTextures();
	bool created = true;
	for( int copy = 0; copy < 2 && created; ++copy )
	{
		for( int k = 0; k < kStateTextures && created; ++k )
		{
			// The simulation reads exact texels, never filtered ones.
			state_[ copy ][ k ] = CreateTexture( kPieces, 1, GL_RGBA32F, GL_NEAREST );
			created = state_[ copy ][ k ] != 0;
		}
		if( created )
		{
			atlas_[ copy ] = CreateTexture( kAtlasWidth, kAtlasHeight, GL_RGBA8, GL_LINEAR );
			created = atlas_[ copy ] != 0;
		}
	}
	for( int copy = 0; copy < 2 && created; ++copy )
	{
		stateFramebuffer_[ copy ] = CreateFramebuffer( state_[ copy ], kStateTextures, "state" );
		atlasFramebuffer_[ copy ] = CreateFramebuffer( &atlas_[ copy ], 1, "atlas" );
		created = stateFramebuffer_[ copy ] && atlasFramebuffer_[ copy ];
	}
	if( !created )
	{
		ReleaseTextures();
		return false;
	}
	// Every piece starts dead (life 0), every tile transparent.
	for( int copy = 0; copy < 2; ++copy )
	{
		ClearFramebuffer( stateFramebuffer_[ copy ], kPieces, 1 );
		ClearFramebuffer( atlasFramebuffer_[ copy ], kAtlasWidth, kAtlasHeight );
	}
	current_ = 0;
	return true;
}

void Debris::ReleaseTextures()
{
	for( int copy = 0; copy < 2; ++copy )
	{
		if( stateFramebuffer_[ copy ] )
			glDeleteFramebuffers( 1, &stateFramebuffer_[ copy ] );
		if( atlasFramebuffer_[ copy ] )
			glDeleteFramebuffers( 1, &atlasFramebuffer_[ copy ] );
		stateFramebuffer_[ copy ] = 0;
		atlasFramebuffer_[ copy ] = 0;
		for( GLuint& texture : state_[ copy ] )
		{
			if( texture )
				glDeleteTextures( 1, &texture );
			texture = 0;
		}
		if( atlas_[ copy ] )
			glDeleteTextures( 1, &atlas_[ copy ] );
		atlas_[ copy ] = 0;
	}
	current_ = 0;
}

void Debris::Simulate( const DebrisFrame& frame )
{
	ffglex::FFGLFBO* picture = ColourTarget();
	if( !picture || !frame.quad || !ResourcesComplete() || !simulateProgram_.IsReady() || !atlasProgram_.IsReady() )
		return;

	// The physics step arrives clamped already; a stray value still must not reach exp().
	timeStep_ = fields::ClampedOr( frame.timeStep, 1.0f / 240.0f, 1.0f / 15.0f, 1.0f / 60.0f );
	clock_ = std::fmod( clock_ + timeStep_, kClockWrap );
	++frameCounter_;
	const float seed = static_cast< float >( frameCounter_ % 9973u ) * 0.61803f + 1.0f;
	row_ = ChooseMaterial( frame.material, frame.defaultRow ).row;
	const Material& material = kMaterials[ row_ ];

	// Hosts send values beyond the ranges they show: a restitution above 1 would pump energy
	// into every bounce, and NaN must not reach the state at all.
	const float amount = fields::ClampedOr( frame.amount, 0.0f, 1.0f, 0.0f );
	const float collide = fields::ClampedOr( frame.collide, 0.0f, 1.0f, 1.0f );
	const float ground = fields::ClampedOr( frame.ground, 0.0f, 1.0f, 1.0f );
	const float inertia = fields::ClampedOr( frame.inertia, 0.0f, 2.0f, 0.0f );
	const float aspect = static_cast< float >( width_ ) / static_cast< float >( height_ );
	const bool useMotion = frame.motionField != 0;

	const int write = 1 - current_;
	const GLuint* state = state_[ current_ ];
	fx::DrawPass( stateFramebuffer_[ write ], kPieces, 1, simulateProgram_, *frame.quad,
	              { { "fxTex", picture->GetTextureHandle(), kSimPicture },
	                { "s0Tex", state[ 0 ], kSimState0 },
	                { "s1Tex", state[ 1 ], kSimState1 },
	                { "s2Tex", state[ 2 ], kSimState2 },
	                { "s3Tex", state[ 3 ], kSimState3 },
	                { "physTex", frame.physicsField, kSimPhysics },
	                { "fieldTex", frame.maskField, kSimMask },
	                { "motionTex", useMotion ? frame.motionField : frame.maskField, kSimMotion } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "dt", timeStep_ );
		              program.Set( "amount", amount );
		              program.Set( "inertia", inertia );
		              program.Set( "seed", seed );
		              program.Set( "aspect", aspect );
		              program.Set( "useMotion", useMotion ? 1.0f : 0.0f );
		              program.Set( "mG", material.mG );
		              program.Set( "mTau", material.mTau );
		              program.Set( "mInherit", material.mInherit );
		              program.Set( "mPop", material.mPop );
		              program.Set( "mSpin", material.mSpin );
		              program.Set( "mLife", material.mLife );
		              program.Set( "mSizeMin", material.mSizeMin );
		              program.Set( "mSizeMax", material.mSizeMax );
		              program.Set( "mSpawn", material.mSpawn );
		              program.Set( "mDrip", material.mDrip );
		              program.Set( "mTurb", material.mTurb );
		              program.Set( "mSizeBy", material.mSizeBy );
		              program.Set( "mRest", material.mRest );
		              program.Set( "mFric", material.mFric );
		              program.Set( "mCollide", collide * material.mCollide );
		              program.Set( "mFloor", ground );
	              } );

	// The tiles of pieces born this frame, cut from this frame's picture at their birthplace.
	const GLuint* newState = state_[ write ];
	fx::DrawPass( atlasFramebuffer_[ write ], kAtlasWidth, kAtlasHeight, atlasProgram_, *frame.quad,
	              { { "fxTex", picture->GetTextureHandle(), 0 },
	                { "prevAtlas", atlas_[ current_ ], 1 },
	                { "s0Tex", newState[ 0 ], 2 },
	                { "s2Tex", newState[ 2 ], 3 } },
	              [&]( ffglex::FFGLShader& program ) { program.Set( "aspect", aspect ); } );

	current_ = write;
}

void Debris::Render( const DebrisFrame& frame )
{
	ffglex::FFGLFBO* picture = ColourTarget();
	if( !picture || !frame.quad || !ResourcesComplete() || !renderProgram_.IsReady() )
		return;
	const Material& material = kMaterials[ row_ ];
	const float aspect = static_cast< float >( width_ ) / static_cast< float >( height_ );
	const GLuint* state = state_[ current_ ];

	ffglex::ScopedFBOBinding framebufferBinding( frame.hostFramebuffer );
	ffglex::ScopedViewport viewport( frame.hostViewport[ 0 ], frame.hostViewport[ 1 ], frame.hostViewport[ 2 ], frame.hostViewport[ 3 ] );
	ffglex::ScopedShaderBinding programBinding( renderProgram_.GetGLID() );
	fx::ScopedPassTextures textures( renderProgram_, { { "fxTex", picture->GetTextureHandle(), 0 },
	                                                   { "atlasTex", atlas_[ current_ ], 1 },
	                                                   { "s0Tex", state[ 0 ], 2 },
	                                                   { "s1Tex", state[ 1 ], 3 },
	                                                   { "s2Tex", state[ 2 ], 4 },
	                                                   { "s3Tex", state[ 3 ], 5 } } );
	renderProgram_.Set( "lastDt", timeStep_ );
	renderProgram_.Set( "aspect", aspect );
	renderProgram_.Set( "ptime", clock_ );
	renderProgram_.Set( "mLife", material.mLife );
	renderProgram_.Set( "mStretch", material.mStretch );
	renderProgram_.Set( "mExpand", material.mExpand );
	renderProgram_.Set( "mTwinkle", material.mTwinkle );
	renderProgram_.Set( "mAdditive", material.mAdditive );
	renderProgram_.Set( "mQuant", material.mQuant );
	renderProgram_.Set( "mFlutA", material.mFlutA );
	renderProgram_.Set( "mFlutW", material.mFlutW );
	renderProgram_.Set( "mShape", material.mShape );
	frame.quad->Draw();
}

void Debris::Clean()
{
	ReleaseTextures();
	fx::ReleaseShared( colourTarget_ );
	simulateProgram_.FreeGLResources();
	renderProgram_.FreeGLResources();
	atlasProgram_.FreeGLResources();
	failed_ = false;
	width_ = 0;
	height_ = 0;
	row_ = 0;
	timeStep_ = 1.0f / 60.0f;
}
} // namespace debris
