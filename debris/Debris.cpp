// The debris stage and its simulation: the programs, the pieces' state and atlas, one step
// of every piece a frame. The render is in DebrisRender.cpp.
#include "debris/Debris.h"

#include "GlslSources.h"
#include "debris/DebrisMaterials.h"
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

std::string DebrisText( const char* program )
{
	return std::string( kGlsl_debris_common ) + program;
}

std::string DebrisText( const char* define, int value, const char* program )
{
	return std::string( kGlsl_debris_common ) + "#define " + define + " " + std::to_string( value ) + "\n" + program;
}
} // namespace

Debris::Debris() :
	simulateText_( DebrisText( kGlsl_debris_simulate ) ),
	spriteVertexText_( DebrisText( kGlsl_debris_sprite_vertex ) ),
	spriteTexts_{ DebrisText( "DEBRIS_SHAPE", 0, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 1, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 2, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 3, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 4, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 5, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 6, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 7, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 8, kGlsl_debris_sprites ) },
	shadowText_( DebrisText( kGlsl_debris_shadow ) ),
	atlasText_( DebrisText( kGlsl_debris_atlas ) ),
	pictureText_( DebrisText( "DEBRIS_LAYERS", 0, kGlsl_debris_composite ) ),
	compositeTexts_{ DebrisText( "DEBRIS_LAYERS", 3, kGlsl_debris_composite ), DebrisText( "DEBRIS_LAYERS", 4, kGlsl_debris_composite ) },
	simulateProgram_( "debris simulation", kGlsl_quad_vertex, simulateText_.c_str() ),
	spritePrograms_{ { "debris sprites (shard)", spriteVertexText_.c_str(), spriteTexts_[ 0 ].c_str() },
		             { "debris sprites (polygon)", spriteVertexText_.c_str(), spriteTexts_[ 1 ].c_str() },
		             { "debris sprites (leaf)", spriteVertexText_.c_str(), spriteTexts_[ 2 ].c_str() },
		             { "debris sprites (drop)", spriteVertexText_.c_str(), spriteTexts_[ 3 ].c_str() },
		             { "debris sprites (cloud)", spriteVertexText_.c_str(), spriteTexts_[ 4 ].c_str() },
		             { "debris sprites (light)", spriteVertexText_.c_str(), spriteTexts_[ 5 ].c_str() },
		             { "debris sprites (spark)", spriteVertexText_.c_str(), spriteTexts_[ 6 ].c_str() },
		             { "debris sprites (grain)", spriteVertexText_.c_str(), spriteTexts_[ 7 ].c_str() },
		             { "debris sprites (pixel block)", spriteVertexText_.c_str(), spriteTexts_[ 8 ].c_str() } },
	shadowProgram_( "debris shadows", spriteVertexText_.c_str(), shadowText_.c_str() ),
	atlasProgram_( "debris atlas", kGlsl_quad_vertex, atlasText_.c_str() ),
	pictureProgram_( "debris picture", kGlsl_quad_vertex, pictureText_.c_str() ),
	compositePrograms_{ { "debris composite", spriteVertexText_.c_str(), compositeTexts_[ 0 ].c_str() },
		                { "debris composite (glows)", spriteVertexText_.c_str(), compositeTexts_[ 1 ].c_str() } }
{
}

int Debris::GlowLayers( int shape )
{
	return shape == 4 || shape == 5 || shape == 6 ? 1 : 0;
}

void Debris::UseSpriteText( const char* fragmentText )
{
	for( pass::ProgramSlot& slot : spritePrograms_ )
		slot.SetTexts( spriteVertexText_.c_str(), fragmentText );
}

bool Debris::BuildPrograms( int shape )
{
	pass::ProgramSlot* const slots[] = { &simulateProgram_, &atlasProgram_, &pictureProgram_, &shadowProgram_,
		                                 &compositePrograms_[ GlowLayers( shape ) ], &spritePrograms_[ shape ] };
	bool ready = true;
	for( pass::ProgramSlot* slot : slots )
		ready = ready && slot->IsReady();
	if( ready )
		return true;
	if( ProgramsFailed() )
		return false;
	for( pass::ProgramSlot* slot : slots )
	{
		if( slot->EnsureBuilt() )
			continue;
		// All or none; the failed flag of the one that failed keeps the debris off until
		// Clean releases the slots.
		for( pass::ProgramSlot* built : slots )
			built->Program().Release();
		for( pass::ProgramSlot& built : spritePrograms_ )
			built.Program().Release();
		for( pass::ProgramSlot& built : compositePrograms_ )
			built.Program().Release();
		return false;
	}
	return true;
}

bool Debris::TexturesComplete() const
{
	return copies_.Newest().IsValid() && copies_.Older().IsValid();
}

void Debris::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( simulateProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( atlasProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( pictureProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( shadowProgram_, pass::ProgramNeed::kOnFirstNeed );
	for( pass::ProgramSlot& slot : compositePrograms_ )
		programs.Add( slot, pass::ProgramNeed::kOnFirstNeed );
	for( pass::ProgramSlot& slot : spritePrograms_ )
		programs.Add( slot, pass::ProgramNeed::kOnFirstNeed );
}

bool Debris::EnsureTargets( pass::FrameContext& frame )
{
	const int shape = kMaterials[ frame.materialRow ].mShape;
	ready_ = frame.debrisOn && BuildPrograms( shape ) && ( TexturesComplete() || CreateTextures() );
	if( ready_ )
	{
		// The pieces live in uv: a new working size keeps every one of them.
		width_ = frame.working.width;
		height_ = frame.working.height;
		row_ = frame.materialRow;
		if( frame.hostViewport[ 2 ] > 0 && frame.hostViewport[ 3 ] > 0 )
			EnsureLayers( frame.hostViewport[ 2 ], frame.hostViewport[ 3 ], GlowLayers( shape ) == 1 );
	}
	frame.debrisReady = ready_;
	return true;
}

bool Debris::PieceCopy::Create()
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

void Debris::PieceCopy::Release()
{
	stateTarget.Release();
	atlasTarget.Release();
	for( ffglex::Texture2D& texture : state )
		texture.Release();
	atlas.Release();
}

bool Debris::CreateTextures()
{
	// A set that is not whole is never used: a creation that fails part of the way releases
	// everything and the next frame starts again from nothing.
	return copies_.Create( []( PieceCopy& copy ) { return copy.Create(); } );
}

void Debris::ReleaseTextures()
{
	copies_.Release();
}

void Debris::Run( pass::FrameContext& frame )
{
	if( !ready_ || !frame.debrisPicture )
		return;
	Simulate( frame );
	Render( frame );
}

void Debris::Simulate( const pass::FrameContext& frame )
{
	if( !frame.quad || !TexturesComplete() || !simulateProgram_.IsReady() || !atlasProgram_.IsReady() || width_ <= 0 ||
	    height_ <= 0 )
		return;

	// The physics step arrives decided, within 1/240 .. 1/15 s.
	timeStep_ = frame.timeStep;
	clock_ = std::fmod( clock_ + timeStep_, kClockWrap );
	++frameCounter_;
	const float seed = static_cast< float >( frameCounter_ % 9973u ) * 0.61803f + 1.0f;
	row_ = frame.materialRow;
	const Material& material = kMaterials[ row_ ];

	// Hosts send values beyond the ranges they show: a restitution above 1 would pump energy
	// into every bounce, and no NaN may reach the state. A value that is not a number reads
	// as the parameter's default; Inertia arrives decided, as the body physics reads it.
	const float amount = pass::ClampedOr( frame.settings.debris, 0.0f, 1.0f, 0.0f );
	const float collide = pass::ClampedOr( frame.settings.collide, 0.0f, 1.0f, 1.0f );
	const float ground = pass::ClampedOr( frame.settings.ground, 0.0f, 1.0f, 1.0f );
	const float aspect = static_cast< float >( width_ ) / static_cast< float >( height_ );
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
}

void Debris::Clean()
{
	ReleaseTextures();
	ReleaseLayers();
	host_.Release();
	simulateProgram_.Release();
	for( pass::ProgramSlot& slot : spritePrograms_ )
		slot.Release();
	atlasProgram_.Release();
	pictureProgram_.Release();
	shadowProgram_.Release();
	for( pass::ProgramSlot& slot : compositePrograms_ )
		slot.Release();
	ready_ = false;
	width_ = 0;
	height_ = 0;
	row_ = 0;
	timeStep_ = 1.0f / 60.0f;
}
} // namespace debris
