/*
 * Keeps a pair of motion fields at field size while the frame's settings carry motion parameters,
 * and on each such frame draws from the mask passes' raw field and the newest motion field into
 * the older target, then swaps and publishes the result as motionField. MaskField must run earlier
 * in the frame: without its rawMaskField the pass is skipped and motionField stays 0. The main
 * pass gets the newest field on unit 3 only under the same settings.
 */
#include "fields/MotionField.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/PassDraw.h"

namespace fields
{
MotionField::MotionField() : program_( "motion", kGlsl_quad_vertex, kGlsl_motion_field ) {}

void MotionField::ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs )
{
	// Without the motion feature the program is never built, so Run never finds it ready.
	programs.Add( program_, features.motion ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever );
}

bool MotionField::EnsureTargets( pass::FrameContext& frame )
{
	if( !frame.settings.motionParams )
		return true;
	if( frame.field == size_ && pair_.IsValid() )
		return true;
	// Made again when the field size changed or the pair is gone; a failed creation returns false
	// with size_ left cleared, so the next frame retries.
	ReleaseTargets();
	if( !pair_.Create( frame.field, GL_RGBA16F, "motion" ) )
		return false;
	size_ = frame.field;
	return true;
}

void MotionField::Run( pass::FrameContext& frame )
{
	// Zeroed first so a skipped frame publishes no motion field.
	frame.analysis.motionField = 0;
	// The mask passes, which run first, already took this frame's luma from the input.
	if( !frame.settings.motionParams || !pair_.IsValid() || !program_.IsReady() || frame.analysis.rawMaskField == 0 )
		return;
	pass::DrawPass( pair_.Older(), program_, *frame.quad,
	                { { "lumaTex", frame.analysis.rawMaskField, 0 }, { "prevTex", NewestField(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "sens", frame.motionSens );
		                program.Set( "decay", frame.motionDecay );
		                program.Set( "warm", pair_.WarmFactor() );
	                } );
	pair_.Swap();
	frame.analysis.motionField = NewestField();
}

void MotionField::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	if( frame.settings.motionParams )
		inputs.AddTexture( "motionField", NewestField(), kMainUnit );
}

void MotionField::ReleaseTargets()
{
	pair_.Release();
	size_ = FieldSize{};
}

void MotionField::ListTextures( pass::TextureList& textures ) const
{
	textures.AddPair( pair_, "motion" );
}

void MotionField::Clean()
{
	ReleaseTargets();
	program_.Release();
}
} // namespace fields
