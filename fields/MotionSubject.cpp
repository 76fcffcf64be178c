/*
 * Builds the motion subject at field size on each frame the source is chosen, in three draws: a
 * change pass comparing the current input with the luma kept in the newest subject, a spread of
 * that change, and a hold pass blending the spread with the newest subject into the older target,
 * which Swap makes newest. EnsureTargets builds the three programs on first need and makes the
 * targets; Run draws only with a valid pair and a ready hold program. ranBefore_ links frames:
 * after any frame without the source, or after the targets are made again, the pair's warm-up
 * restarts.
 */
#include "fields/MotionSubject.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/InputRead.h"
#include "pass/PassDraw.h"

#include <cmath>

namespace fields
{
MotionSubject::MotionSubject() :
	changeProgram_( "subject change", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_subject_change ) ),
	spreadProgram_( "subject spread", kGlsl_quad_vertex, kGlsl_subject_spread ),
	holdProgram_( "subject hold", kGlsl_quad_vertex, kGlsl_subject_hold )
{
}

void MotionSubject::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( changeProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( spreadProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( holdProgram_, pass::ProgramNeed::kOnFirstNeed );
}

float MotionSubject::HoldFactor( float timeStep )
{
	// Example: at a step of 1/60 the factor is exp2(-0.0476), about 0.968 per frame; after 21
	// frames, 0.35 s, the held subject is at half. A step of 0 gives 1.
	const float step = pass::ClampedOr( timeStep, 0.0f, 1.0f, 1.0f / 60.0f );
	return std::exp2( -step / kHalfLife );
}

bool MotionSubject::EnsureTargets( pass::FrameContext& frame )
{
	// Cleared up front so a skipped or failed frame hands the mask pass no subject.
	frame.analysis.motionSubject = 0;
	if( !frame.motionSubject )
	{
		ranBefore_ = false;
		return true;
	}
	// A failed build or creation still answers true; the frame goes on and the mask pass gets no
	// subject.
	if( !changeProgram_.EnsureBuilt() || !spreadProgram_.EnsureBuilt() || !holdProgram_.EnsureBuilt() )
		return true;
	const FieldSize size = frame.field;
	if( size == size_ && change_.IsValid() && spread_.IsValid() && pair_.IsValid() )
		return true;
	ReleaseTargets();
	const bool created = change_.Create( size.width, size.height, GL_RGBA16F, {}, "subject change" ) &&
	                     spread_.Create( size.width, size.height, GL_RGBA16F, {}, "subject spread" ) &&
	                     pair_.Create( size, GL_RGBA16F, "subject" );
	if( !created )
	{
		ReleaseTargets();
		return true;
	}
	size_ = size;
	return true;
}

void MotionSubject::Run( pass::FrameContext& frame )
{
	frame.analysis.motionSubject = 0;
	if( !frame.motionSubject || !pair_.IsValid() || !holdProgram_.IsReady() )
		return;
	// After a gap the stored luma is an older frame's, so the warm-up starts again before a change
	// counts.
	if( !ranBefore_ )
		pair_.RestartWarmUp();
	ranBefore_ = true;
	const ffglex::FFGLScreenQuad& quad = *frame.quad;
	const float maxU = pass::ClampedOr( frame.analysis.currentMaxUV[ 0 ], 0.0f, 1.0f, 1.0f );
	const float maxV = pass::ClampedOr( frame.analysis.currentMaxUV[ 1 ], 0.0f, 1.0f, 1.0f );
	// The motion field's threshold for Motion_Sens: one control says how little movement
	// counts, for the reveal and for the subject alike.
	const float level = 0.14f + ( 0.012f - 0.14f ) * frame.motionSens;

	pass::DrawPass( change_, changeProgram_, quad,
	                { { "inputTexture", frame.analysis.currentInput, 0 }, { "prevTex", NewestSubject(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "maxUV", maxU, maxV );
		                program.Set( "fieldTexel", frame.fieldTexel[ 0 ], frame.fieldTexel[ 1 ] );
		                program.Set( "level", level );
		                program.Set( "warm", pair_.WarmFactor() );
	                } );
	// Only the change target is read; the spread takes no uniforms.
	pass::DrawPass( spread_, spreadProgram_, quad, { { "changeTex", change_.GetTextureHandle(), 0 } } );
	pass::DrawPass( pair_.Older(), holdProgram_, quad,
	                { { "spreadTex", spread_.GetTextureHandle(), 0 }, { "prevTex", NewestSubject(), 1 } },
	                [&]( ffglex::FFGLShader& program ) { program.Set( "keep", pair_.Warm() ? HoldFactor( frame.timeStep ) : 0.0f ); } );
	pair_.Swap();
	frame.analysis.motionSubject = NewestSubject();
}

void MotionSubject::ReleaseTargets()
{
	change_.Release();
	spread_.Release();
	pair_.Release();
	size_ = FieldSize{};
	ranBefore_ = false;
}

void MotionSubject::ListTextures( pass::TextureList& textures ) const
{
	textures.Add( change_, "subject change" );
	textures.Add( spread_, "subject spread" );
	textures.AddPair( pair_, "subject" );
}

void MotionSubject::Clean()
{
	// ReleaseTargets also clears ranBefore_, so the next run restarts the warm-up.
	ReleaseTargets();
	changeProgram_.Release();
	spreadProgram_.Release();
	holdProgram_.Release();
}
} // namespace fields
