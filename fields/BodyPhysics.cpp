/*
 * Advances body physics one step a frame by drawing into the older half of a target pair from the
 * newest half's field and velocity, plus the mask field and body flow, then swapping. For large
 * outputs it can also low-pass the newest physics field into an inertia field. Run publishes the
 * resulting handles into frame.analysis, and AddMainInputs binds them for the main pass.
 * EnsureTargets must size the targets first.
 */
#include "fields/BodyPhysics.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/PassDraw.h"

#include <algorithm>

namespace fields
{
BodyPhysics::BodyPhysics() :
	physicsProgram_( "physics", kGlsl_quad_vertex, kGlsl_physics ),
	inertiaProgram_( "inertia", kGlsl_quad_vertex, kGlsl_inertia_lowpass )
{
}

void BodyPhysics::ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs )
{
	programs.Add( physicsProgram_, pass::ProgramNeed::kAtInit );
	// Without features.inertiaLag the low-pass program is marked kNever and is never built.
	programs.Add( inertiaProgram_, features.inertiaLag ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever );
}

void BodyPhysics::UsePhysicsText( const char* text )
{
	physicsProgram_.SetTexts( kGlsl_quad_vertex, text );
}

bool BodyPhysics::EnsureTargets( pass::FrameContext& frame )
{
	const FieldSize size = frame.field;
	// The inertia field's existence must match frame.inertiaLag exactly. Turning the lag on or off
	// therefore recreates every target, even at an unchanged size.
	const bool complete = pair_.IsValid() && inertiaField_.IsValid() == frame.inertiaLag;
	if( size == size_ && complete )
		return true;
	ReleaseTargets();
	bool created = pair_.Create( [&]( StepTargets& targets ) { return targets.Create( size ); } );
	// The inertia field is written before it is ever read.
	if( created && frame.inertiaLag )
		created = inertiaField_.Create( size.width, size.height, GL_RGBA16F, {}, "inertia" );
	// ReleaseTargets also resets size_, so a failed frame retries creation on the next call.
	if( !created )
	{
		ReleaseTargets();
		return false;
	}
	size_ = size;
	return true;
}

bool BodyPhysics::StepTargets::Create( FieldSize size )
{
	// The calls short-circuit. Velocity becomes colour 0 and field colour 1, and only a kComplete
	// framebuffer counts as success. A partial result is released by the caller.
	return field.Create( size.width, size.height, GL_RGBA16F ) && velocity.Create( size.width, size.height, GL_RGBA16F ) &&
	       step.Create( { &velocity, &field }, "physics" ) == ffglex::FramebufferStatus::kComplete;
}

void BodyPhysics::StepTargets::Release()
{
	step.Release();
	field.Release();
	velocity.Release();
}

void BodyPhysics::Run( pass::FrameContext& frame )
{
	const float dt = frame.timeStep;
	// This is set before the early return, so readers still get the last finished step when the
	// pass is skipped. inertiaField 0 means no low-pass this frame.
	frame.analysis.physicsField = NewestPhysicsField();
	frame.analysis.inertiaField = 0;
	// The size check keeps the texel reciprocals below finite.
	if( !pair_.IsValid() || !physicsProgram_.IsReady() || size_.width <= 0 || size_.height <= 0 )
		return;

	const float warm = pair_.WarmFactor();
	const float texelX = 1.0f / static_cast< float >( size_.width );
	const float texelY = 1.0f / static_cast< float >( size_.height );
	const GLuint physicsIn = pair_.Newest().field.GetGLID();
	// Stage 1 reads this same velocity target, not the one stage 0 is about to write.
	const GLuint velocityIn = pair_.Newest().velocity.GetGLID();

	// The pass reads the newest half and writes the older one, so input and output never alias.
	// For example, with A newest, it draws into B and then swaps, so B becomes newest.
	pass::DrawPass( pair_.Older().step, physicsProgram_, *frame.quad,
	                { { "fieldTex", frame.analysis.maskField, 0 },
	                  { "physTex", physicsIn, 1 },
	                  { "physVTex", velocityIn, 2 },
	                  { "flowTex", frame.analysis.bodyFlow, 3 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "fieldTexel", texelX, texelY );
		                program.Set( "dt", dt );
		                program.Set( "warm", warm );
		                program.Set( "inertia", frame.inertia );
	                } );
	pair_.Swap();
	// This is refreshed because Swap changed which half is newest.
	frame.analysis.physicsField = NewestPhysicsField();

	if( frame.inertiaLowPass && frame.inertiaActive && inertiaField_.IsValid() && inertiaProgram_.IsReady() )
	{
		// For a 1920 x 1080 viewport, aspectYX = 1080 / 1920 = 0.5625. A width of 0 is taken as 1.
		const float aspectYX = static_cast< float >( frame.viewport.height ) / static_cast< float >( std::max( 1, frame.viewport.width ) );
		pass::DrawPass( inertiaField_, inertiaProgram_, *frame.quad, { { "physTex", NewestPhysicsField(), 0 } },
		                [&]( ffglex::FFGLShader& program ) { program.Set( "aspYX", pass::ClampedOr( aspectYX, 1e-4f, 1e4f, 1.0f ) ); } );
		frame.analysis.inertiaField = inertiaField_.GetTextureHandle();
	}
}

void BodyPhysics::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	inputs.AddTexture( "physField", NewestPhysicsField(), kMainUnit );
	// Without the lag only physField is bound, and no inertia uniforms are set.
	if( !frame.inertiaLag )
		return;
	const bool bindInertia = frame.inertiaLowPass;
	// The texture is bound whenever the low-pass is chosen, even if Run skipped drawing it this
	// frame.
	if( bindInertia )
		inputs.AddTexture( "inertiaField", InertiaField(), kInertiaUnit );
	inputs.AddUniform( "fxInertiaPre", bindInertia ? 1.0f : 0.0f );
	// The lag's amount, 0 when it does not run.
	inputs.AddUniform( "fxInertia", frame.inertiaActive ? frame.inertia : 0.0f );
}

void BodyPhysics::ReleaseTargets()
{
	pair_.Release();
	inertiaField_.Release();
	size_ = FieldSize{};
}

void BodyPhysics::ListTextures( pass::TextureList& textures ) const
{
	for( const StepTargets* targets : { &pair_.Newest(), &pair_.Older() } )
	{
		textures.Add( targets->field, "physics" );
		textures.Add( targets->velocity, "physics velocity" );
	}
	textures.Add( inertiaField_, "inertia" );
}

void BodyPhysics::Clean()
{
	ReleaseTargets();
	physicsProgram_.Release();
	inertiaProgram_.Release();
}
} // namespace fields
