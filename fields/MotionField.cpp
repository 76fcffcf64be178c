#include "fields/MotionField.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/PassDraw.h"

namespace fields
{
MotionField::MotionField() : program_( "motion", kGlsl_quad_vertex, kGlsl_motion_field ) {}

void MotionField::ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs )
{
	programs.Add( program_, features.motion ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever );
}

bool MotionField::EnsureTargets( pass::FrameContext& frame )
{
	if( !frame.settings.motionParams )
		return true;
	if( frame.field == size_ && pair_[ 0 ].IsValid() )
		return true;
	ReleaseTargets();
	if( !pair_[ 0 ].Create( frame.field.width, frame.field.height, GL_RGBA16F, {}, "motion" ) ||
	    !pair_[ 1 ].Create( frame.field.width, frame.field.height, GL_RGBA16F, {}, "motion" ) )
	{
		ReleaseTargets();
		return false;
	}
	// A cleared start: the warm-up keeps its zero luma from being taken for a change.
	pair_[ 0 ].Clear();
	pair_[ 1 ].Clear();
	size_ = frame.field;
	warmUp_ = kWarmUpFrames;
	return true;
}

void MotionField::Run( pass::FrameContext& frame )
{
	frame.analysis.motionField = 0;
	// The mask passes, which run first, already took this frame's luma from the input.
	if( !frame.settings.motionParams || !pair_[ 0 ].IsValid() || !program_.IsReady() || frame.analysis.rawMaskField == 0 )
		return;
	const float warm = warmUp_ <= 0 ? 1.0f : 0.0f;
	pass::DrawPass( pair_[ 1 - index_ ], program_, *frame.quad,
	                { { "lumaTex", frame.analysis.rawMaskField, 0 }, { "prevTex", NewestField(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "sens", frame.motionSens );
		                program.Set( "decay", frame.motionDecay );
		                program.Set( "warm", warm );
	                } );
	index_ = 1 - index_;
	if( warmUp_ > 0 )
		--warmUp_;
	frame.analysis.motionField = NewestField();
}

void MotionField::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	if( frame.settings.motionParams )
		inputs.AddTexture( "motionField", NewestField(), pass::kUnitMotion );
}

void MotionField::ReleaseTargets()
{
	pair_[ 0 ].Release();
	pair_[ 1 ].Release();
	size_ = FieldSize{};
}

void MotionField::Clean()
{
	ReleaseTargets();
	program_.Release();
	index_ = 0;
	warmUp_ = 0;
}
} // namespace fields
