#include "debris/DebrisSimulation.h"

#include "GlslSources.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisText.h"
#include "pass/HostValue.h"
#include "pass/PassDraw.h"

#include <cmath>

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
} // namespace

DebrisSimulation::DebrisSimulation() :
	simulateText_( DebrisText( kGlsl_debris_simulate ) ),
	atlasText_( DebrisText( kGlsl_debris_atlas ) ),
	simulateProgram_( "debris simulation", kGlsl_quad_vertex, simulateText_.c_str() ),
	atlasProgram_( "debris atlas", kGlsl_quad_vertex, atlasText_.c_str() )
{
}

void DebrisSimulation::ListPrograms( pass::ProgramList& programs )
{
	programs.Add( simulateProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( atlasProgram_, pass::ProgramNeed::kOnFirstNeed );
}

void DebrisSimulation::Programs( pass::ProgramSlot* slots[ kPrograms ] )
{
	slots[ 0 ] = &simulateProgram_;
	slots[ 1 ] = &atlasProgram_;
}

bool DebrisSimulation::PieceCopy::Create()
{
	// The simulation reads exact texels of the state, never filtered ones.
	const ffglex::TextureSampling exact{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	for( ffglex::Texture2D& texture : state )
	{
		if( !texture.Create( kPieces, 1, GL_RGBA32F, exact ) )
			return false;
	}
	const ffglex::Texture2D* attachments[ kStateTextures ] = { &state[ 0 ], &state[ 1 ], &state[ 2 ], &state[ 3 ] };
	return atlas.Create( kAtlasWidth, kAtlasHeight, GL_RGBA8 ) &&
	       stateTarget.Create( attachments, kStateTextures, "debris state" ) == ffglex::FramebufferStatus::kComplete &&
	       atlasTarget.Create( { &atlas }, "debris atlas" ) == ffglex::FramebufferStatus::kComplete;
}

void DebrisSimulation::PieceCopy::Release()
{
	stateTarget.Release();
	atlasTarget.Release();
	for( ffglex::Texture2D& texture : state )
		texture.Release();
	atlas.Release();
}

bool DebrisSimulation::EnsureTextures()
{
	// A set that is not whole is never used: a creation that fails part of the way releases
	// everything and the next frame starts again from nothing.
	return TexturesComplete() || copies_.Create( []( PieceCopy& copy ) { return copy.Create(); } );
}

bool DebrisSimulation::Step( const pass::FrameContext& frame, int width, int height )
{
	if( !frame.quad || !TexturesComplete() || !simulateProgram_.IsReady() || !atlasProgram_.IsReady() || width <= 0 || height <= 0 )
		return false;

	// The physics step arrives decided, within 1/240 .. 1/15 s.
	timeStep_ = frame.timeStep;
	clock_ = std::fmod( clock_ + timeStep_, kClockWrap );
	++frameCounter_;
	const float seed = static_cast< float >( frameCounter_ % 9973u ) * 0.61803f + 1.0f;
	const Material& material = kMaterials[ frame.materialRow ];

	// Hosts send values beyond the ranges they show: a restitution above 1 would pump energy
	// into every bounce, and no NaN may reach the state. A value that is not a number reads
	// as the parameter's default; Inertia arrives decided, as the body physics reads it.
	const float amount = pass::ClampedOr( frame.settings.debris, 0.0f, 1.0f, 0.0f );
	const float collide = pass::ClampedOr( frame.settings.collide, 0.0f, 1.0f, 1.0f );
	const float ground = pass::ClampedOr( frame.settings.ground, 0.0f, 1.0f, 1.0f );
	const float aspect = static_cast< float >( width ) / static_cast< float >( height );
	// Pieces break off only where the motion field saw movement, when the framework keeps one.
	const GLuint motionField = frame.analysis.motionField;
	const GLuint picture = frame.debrisPicture;

	const PieceCopy& read = copies_.Newest();
	const PieceCopy& write = copies_.Older();
	const ffglex::Texture2D* state = read.state;
	pass::DrawPass( write.stateTarget, simulateProgram_, *frame.quad,
	                { { "fxTex", picture, kSimPicture },
	                  { "s0Tex", state[ 0 ].GetGLID(), kSimState0 },
	                  { "s1Tex", state[ 1 ].GetGLID(), kSimState1 },
	                  { "s2Tex", state[ 2 ].GetGLID(), kSimState2 },
	                  { "s3Tex", state[ 3 ].GetGLID(), kSimState3 },
	                  { "physTex", frame.analysis.physicsField, kSimPhysics },
	                  { "fieldTex", frame.analysis.maskField, kSimMask },
	                  { "motionTex", motionField ? motionField : frame.analysis.maskField, kSimMotion } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "dt", timeStep_ );
		                program.Set( "amount", amount );
		                program.Set( "inertia", frame.inertia );
		                program.Set( "seed", seed );
		                program.Set( "aspect", aspect );
		                program.Set( "useMotion", motionField ? 1.0f : 0.0f );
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
	const ffglex::Texture2D* newState = write.state;
	pass::DrawPass( write.atlasTarget, atlasProgram_, *frame.quad,
	                { { "fxTex", picture, 0 },
	                  { "prevAtlas", read.atlas.GetGLID(), 1 },
	                  { "s0Tex", newState[ 0 ].GetGLID(), 2 },
	                  { "s2Tex", newState[ 2 ].GetGLID(), 3 } },
	                [&]( ffglex::FFGLShader& program ) { program.Set( "aspect", aspect ); } );

	copies_.Swap();
	return true;
}

void DebrisSimulation::Release()
{
	copies_.Release();
	simulateProgram_.Release();
	atlasProgram_.Release();
	timeStep_ = 1.0f / 60.0f;
}
void DebrisSimulation::ListTextures( pass::TextureList& textures ) const
{
	for( const PieceCopy* copy : { &copies_.Newest(), &copies_.Older() } )
	{
		for( const ffglex::Texture2D& state : copy->state )
			textures.Add( state, "debris state" );
		textures.Add( copy->atlas, "debris atlas" );
	}
}
} // namespace debris
