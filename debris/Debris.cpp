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

std::string RenderText( int shape )
{
	return std::string( kGlsl_debris_common ) + "#define DEBRIS_SHAPE " + std::to_string( shape ) + "\n" + kGlsl_debris_render;
}
} // namespace

Debris::Debris() :
	simulateText_( DebrisText( kGlsl_debris_simulate ) ),
	renderTexts_{ RenderText( 0 ), RenderText( 1 ), RenderText( 2 ), RenderText( 3 ), RenderText( 4 ),
		          RenderText( 5 ), RenderText( 6 ), RenderText( 7 ), RenderText( 8 ) },
	atlasText_( DebrisText( kGlsl_debris_atlas ) ),
	binText_( DebrisText( kGlsl_debris_bins ) ),
	simulateProgram_( "debris simulation", kGlsl_quad_vertex, simulateText_.c_str() ),
	renderPrograms_{ { "debris render (shard)", kGlsl_quad_vertex, renderTexts_[ 0 ].c_str() },
		             { "debris render (polygon)", kGlsl_quad_vertex, renderTexts_[ 1 ].c_str() },
		             { "debris render (leaf)", kGlsl_quad_vertex, renderTexts_[ 2 ].c_str() },
		             { "debris render (drop)", kGlsl_quad_vertex, renderTexts_[ 3 ].c_str() },
		             { "debris render (cloud)", kGlsl_quad_vertex, renderTexts_[ 4 ].c_str() },
		             { "debris render (light)", kGlsl_quad_vertex, renderTexts_[ 5 ].c_str() },
		             { "debris render (spark)", kGlsl_quad_vertex, renderTexts_[ 6 ].c_str() },
		             { "debris render (grain)", kGlsl_quad_vertex, renderTexts_[ 7 ].c_str() },
		             { "debris render (pixel block)", kGlsl_quad_vertex, renderTexts_[ 8 ].c_str() } },
	atlasProgram_( "debris atlas", kGlsl_quad_vertex, atlasText_.c_str() ),
	binProgram_( "debris bins", kGlsl_quad_vertex, binText_.c_str() )
{
}

bool Debris::BuildPrograms( int shape )
{
	pass::ProgramSlot* const slots[] = { &simulateProgram_, &atlasProgram_, &binProgram_, &renderPrograms_[ shape ] };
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
			built->Program().FreeGLResources();
		for( pass::ProgramSlot& built : renderPrograms_ )
			built.Program().FreeGLResources();
		return false;
	}
	return true;
}

bool Debris::TexturesComplete() const
{
	for( int copy = 0; copy < 2; ++copy )
	{
		if( !stateTarget_[ copy ].IsValid() || !atlasTarget_[ copy ].IsValid() )
			return false;
	}
	return binTarget_.IsValid();
}

void Debris::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( simulateProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( atlasProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( binProgram_, pass::ProgramNeed::kOnFirstNeed );
	for( pass::ProgramSlot& slot : renderPrograms_ )
		programs.Add( slot, pass::ProgramNeed::kOnFirstNeed );
}

bool Debris::EnsureTargets( pass::FrameContext& frame )
{
	const MaterialChoice choice = ChooseMaterial( frame.settings.material, defaultRow_ );
	ready_ = choice.debrisOn && frame.settings.debris > 0.001f && frame.working.width > 0 && frame.working.height > 0 &&
	         BuildPrograms( kMaterials[ choice.row ].mShape ) && ( TexturesComplete() || CreateTextures() );
	if( ready_ )
	{
		// The pieces live in uv: a new working size keeps every one of them.
		width_ = frame.working.width;
		height_ = frame.working.height;
		row_ = choice.row;
	}
	frame.debrisReady = ready_;
	return true;
}

bool Debris::CreateTextures()
{
	// A set that is not whole is never used: a creation that fails part of the way releases
	// everything and the next frame starts again from nothing.
	ReleaseTextures();
	// The simulation reads exact texels of the state, never filtered ones.
	const ffglex::TextureSampling exact{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	bool created = true;
	for( int copy = 0; copy < 2 && created; ++copy )
	{
		for( int k = 0; k < kStateTextures && created; ++k )
			created = state_[ copy ][ k ].Create( kPieces, 1, GL_RGBA32F, exact );
		created = created && atlas_[ copy ].Create( kAtlasWidth, kAtlasHeight, GL_RGBA8 );
	}
	created = created && bins_.Create( kBinColumns, kBinRows, GL_RGBA32UI, exact );
	for( int copy = 0; copy < 2 && created; ++copy )
	{
		const ffglex::Texture2D* state[ kStateTextures ] = { &state_[ copy ][ 0 ], &state_[ copy ][ 1 ], &state_[ copy ][ 2 ],
			                                                 &state_[ copy ][ 3 ] };
		created = stateTarget_[ copy ].Create( state, kStateTextures, "debris state" ) == ffglex::FramebufferStatus::kComplete &&
		          atlasTarget_[ copy ].Create( { &atlas_[ copy ] }, "debris atlas" ) == ffglex::FramebufferStatus::kComplete;
	}
	created = created && binTarget_.Create( { &bins_ }, "debris bins" ) == ffglex::FramebufferStatus::kComplete;
	if( !created )
	{
		ReleaseTextures();
		return false;
	}
	// Every piece starts dead (life 0), every tile transparent.
	for( int copy = 0; copy < 2; ++copy )
	{
		stateTarget_[ copy ].Clear();
		atlasTarget_[ copy ].Clear();
	}
	current_ = 0;
	return true;
}

void Debris::ReleaseTextures()
{
	for( int copy = 0; copy < 2; ++copy )
	{
		stateTarget_[ copy ].Release();
		atlasTarget_[ copy ].Release();
		for( ffglex::Texture2D& texture : state_[ copy ] )
			texture.Release();
		atlas_[ copy ].Release();
	}
	binTarget_.Release();
	bins_.Release();
	current_ = 0;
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

	// The physics step arrives clamped already; a stray value still must not reach exp().
	timeStep_ = pass::ClampedOr( frame.timeStep, 1.0f / 240.0f, 1.0f / 15.0f, 1.0f / 60.0f );
	clock_ = std::fmod( clock_ + timeStep_, kClockWrap );
	++frameCounter_;
	const float seed = static_cast< float >( frameCounter_ % 9973u ) * 0.61803f + 1.0f;
	row_ = ChooseMaterial( frame.settings.material, defaultRow_ ).row;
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

	const int write = 1 - current_;
	const ffglex::Texture2D* state = state_[ current_ ];
	pass::DrawPass( stateTarget_[ write ], simulateProgram_, *frame.quad,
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
	const ffglex::Texture2D* newState = state_[ write ];
	pass::DrawPass( atlasTarget_[ write ], atlasProgram_, *frame.quad,
	                { { "fxTex", picture, 0 },
	                  { "prevAtlas", atlas_[ current_ ].GetGLID(), 1 },
	                  { "s0Tex", newState[ 0 ].GetGLID(), 2 },
	                  { "s2Tex", newState[ 2 ].GetGLID(), 3 } },
	                [&]( ffglex::FFGLShader& program ) { program.Set( "aspect", aspect ); } );

	current_ = write;
}

void Debris::Render( const pass::FrameContext& frame )
{
	// The render program of this frame's shape was built by this frame's EnsureTargets.
	if( !frame.quad || !frame.debrisPicture || !TexturesComplete() || !renderPrograms_[ kMaterials[ row_ ].mShape ].IsReady() ||
	    !binProgram_.IsReady() || width_ <= 0 || height_ <= 0 )
		return;
	const Material& material = kMaterials[ row_ ];
	const float aspect = static_cast< float >( width_ ) / static_cast< float >( height_ );
	const ffglex::Texture2D* state = state_[ current_ ];
	const float columns = static_cast< float >( kBinColumns );
	const float rows = static_cast< float >( kBinRows );

	pass::DrawPass( binTarget_, binProgram_, *frame.quad,
	                { { "s0Tex", state[ 0 ].GetGLID(), 0 },
	                  { "s1Tex", state[ 1 ].GetGLID(), 1 },
	                  { "s2Tex", state[ 2 ].GetGLID(), 2 },
	                  { "s3Tex", state[ 3 ].GetGLID(), 3 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "binCount", columns, rows );
		                program.Set( "lastDt", timeStep_ );
		                program.Set( "aspect", aspect );
		                program.Set( "mStretch", material.mStretch );
		                program.Set( "mExpand", material.mExpand );
		                program.Set( "mFlutA", material.mFlutA );
	                } );
	RenderPass( frame );
}

void Debris::RenderPass( const pass::FrameContext& frame )
{
	const Material& material = kMaterials[ row_ ];
	pass::ProgramSlot& renderProgram = renderPrograms_[ material.mShape ];
	if( !frame.quad || !frame.debrisPicture || !TexturesComplete() || !renderProgram.IsReady() || width_ <= 0 || height_ <= 0 )
		return;
	const float aspect = static_cast< float >( width_ ) / static_cast< float >( height_ );
	const ffglex::Texture2D* state = state_[ current_ ];
	const float columns = static_cast< float >( kBinColumns );
	const float rows = static_cast< float >( kBinRows );
	host_.Wrap( frame.hostFramebuffer, frame.hostViewport );
	pass::DrawPass( host_, renderProgram, *frame.quad,
	                { { "fxTex", frame.debrisPicture, 0 },
	                  { "atlasTex", atlas_[ current_ ].GetGLID(), 1 },
	                  { "s0Tex", state[ 0 ].GetGLID(), 2 },
	                  { "s1Tex", state[ 1 ].GetGLID(), 3 },
	                  { "s2Tex", state[ 2 ].GetGLID(), 4 },
	                  { "s3Tex", state[ 3 ].GetGLID(), 5 },
	                  { "binTex", bins_.GetGLID(), 6 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "binCount", columns, rows );
		                program.Set( "lastDt", timeStep_ );
		                program.Set( "aspect", aspect );
		                program.Set( "ptime", clock_ );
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

void Debris::Clean()
{
	ReleaseTextures();
	host_.Release();
	simulateProgram_.Release();
	for( pass::ProgramSlot& slot : renderPrograms_ )
		slot.Release();
	atlasProgram_.Release();
	binProgram_.Release();
	ready_ = false;
	width_ = 0;
	height_ = 0;
	row_ = 0;
	timeStep_ = 1.0f / 60.0f;
}
} // namespace debris
