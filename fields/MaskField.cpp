/*
 * Builds the subject mask at field size in four draws: the mask pass into rawField_, a horizontal
 * blur into blurScratch_, a vertical blur back into rawField_, and a temporal blend of that with
 * the pair's newest field into the older target, which Swap makes newest. EnsureTargets must have
 * made all three targets at the frame's size before Run draws. Run publishes the pair's handles
 * first, so a skipped frame still passes on the last fields, and sets rawMaskField only after
 * drawing. MaskMode and BlendFloor turn control values into the mode and floor the passes take.
 */
#include "fields/MaskField.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/InputRead.h"
#include "pass/PassDraw.h"

#include <cmath>

namespace fields
{
MaskField::MaskField() :
	maskProgram_( "mask", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_field_mask ) ),
	blurProgram_( "blur", kGlsl_quad_vertex, kGlsl_field_blur ),
	smoothProgram_( "smooth", kGlsl_quad_vertex, kGlsl_field_smooth )
{
}

void MaskField::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( maskProgram_, pass::ProgramNeed::kAtInit );
	programs.Add( blurProgram_, pass::ProgramNeed::kAtInit );
	programs.Add( smoothProgram_, pass::ProgramNeed::kAtInit );
}

void MaskField::UseBlurText( const char* text )
{
	blurProgram_.SetTexts( kGlsl_quad_vertex, text );
}

float MaskField::MaskMode( float maskSource, float scope )
{
	// Written as a negated comparison so a NaN scope also picks full frame.
	if( !( scope >= 0.5f ) )
		return kModeFullFrame;
	// std::round rounds halves away from zero: 1.4 gives 1, the luma key; 1.5 gives 2, motion.
	const float option = std::round( pass::ClampedOr( maskSource, 0.0f, 2.0f, 0.0f ) );
	if( option >= 2.0f )
		return kModeMotion;
	return option >= 1.0f ? kModeLumaKey : kModeAlpha;
}

float MaskField::BlendFloor( float edgeSmooth, float previousDt )
{
	const float base = pass::ClampedOr( 0.9f * edgeSmooth, 0.0f, 1.0f, 0.0f );
	// Example: Edge_Smooth 1 gives base 0.9; at dt 1/60 the exponent is 1 and the floor 0.1, at dt
	// 1/30 it is 2 and the floor 1 - 0.81 = 0.19, the same smoothing per second. Edge_Smooth 0
	// gives a floor of 1.
	float exponent = 60.0f * previousDt;
	// A zero, negative, NaN or infinite dt falls back to one 60 Hz frame.
	if( !( exponent > 0.0f ) || !std::isfinite( exponent ) )
		exponent = 1.0f;
	return 1.0f - std::pow( base, exponent );
}

bool MaskField::EnsureTargets( pass::FrameContext& frame )
{
	const FieldSize size = frame.field;
	if( size == size_ && rawField_.IsValid() && blurScratch_.IsValid() )
		return true;
	ReleaseTargets();
	// Created in order and stopped by the first failure; ReleaseTargets then drops whatever was
	// made and clears size_, so the next frame tries again.
	const bool created = rawField_.Create( size.width, size.height, GL_RGBA16F, {}, "mask" ) &&
	                     blurScratch_.Create( size.width, size.height, GL_RGBA16F, {}, "blur" ) &&
	                     pair_.Create( size, GL_RGBA16F, "smooth" );
	if( !created )
	{
		ReleaseTargets();
		return false;
	}
	size_ = size;
	return true;
}

void MaskField::Run( pass::FrameContext& frame )
{
	// Published before the early return so later stages still get the last smoothed fields;
	// rawMaskField stays 0 then, which MotionField takes as no luma this frame.
	frame.analysis.maskField = NewestField();
	frame.analysis.previousMaskField = PreviousField();
	frame.analysis.rawMaskField = 0;
	if( !rawField_.IsValid() || !maskProgram_.IsReady() || !blurProgram_.IsReady() || !smoothProgram_.IsReady() )
		return;
	const ffglex::FFGLScreenQuad& quad = *frame.quad;
	const float texelX = 1.0f / static_cast< float >( size_.width );
	const float texelY = 1.0f / static_cast< float >( size_.height );
	// The UV range and the mode are kept within their ranges, with 1 and 0 (alpha) as the
	// fallbacks.
	const float maxU = pass::ClampedOr( frame.analysis.currentMaxUV[ 0 ], 0.0f, 1.0f, 1.0f );
	const float maxV = pass::ClampedOr( frame.analysis.currentMaxUV[ 1 ], 0.0f, 1.0f, 1.0f );
	const float mode = pass::ClampedOr( frame.maskMode, 0.0f, 3.0f, 0.0f );

	// In the other modes no subject is bound: the unit reads as black, never a target this
	// frame draws into.
	pass::DrawPass( rawField_, maskProgram_, quad,
	                { { "inputTexture", frame.analysis.currentInput, 0 }, { "subjectTex", frame.analysis.motionSubject, 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "maxUV", maxU, maxV );
		                program.Set( "fieldTexel", texelX, texelY );
		                program.Set( "maskMode", mode );
		                program.Set( "lumaKey", frame.lumaKey );
	                } );
	// The separable blur: one-texel steps along x into the scratch, then along y back into
	// rawField_, whose mask output is no longer needed; passIndex tells the program which pass it
	// is.
	pass::DrawPass( blurScratch_, blurProgram_, quad, { { "src", rawField_.GetTextureHandle(), 0 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "dir", texelX, 0.0f );
		                program.Set( "passIndex", 0.0f );
	                } );
	pass::DrawPass( rawField_, blurProgram_, quad, { { "src", blurScratch_.GetTextureHandle(), 0 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "dir", 0.0f, texelY );
		                program.Set( "passIndex", 1.0f );
	                } );

	// Without edge smoothing the smoothing pass gets a floor of 1 whatever the control says.
	const float blendFloor = frame.edgeSmoothOn ? frame.blendFloor : 1.0f;
	// After Swap the target written here is NewestField and the field it read becomes
	// PreviousField.
	pass::DrawPass( pair_.Older(), smoothProgram_, quad,
	                { { "curTex", rawField_.GetTextureHandle(), 0 }, { "prevTex", NewestField(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "amin", blendFloor );
		                program.Set( "warm", pair_.WarmFactor() );
	                } );
	pair_.Swap();
	frame.analysis.maskField = NewestField();
	frame.analysis.previousMaskField = PreviousField();
	frame.analysis.rawMaskField = rawField_.GetTextureHandle();
}

void MaskField::AddMainInputs( const pass::FrameContext& /*frame*/, pass::MainInputs& inputs ) const
{
	inputs.AddTexture( "maskField", NewestField(), kMainUnit );
}

void MaskField::ReleaseTargets()
{
	rawField_.Release();
	blurScratch_.Release();
	pair_.Release();
	size_ = FieldSize{};
}

void MaskField::ListTextures( pass::TextureList& textures ) const
{
	textures.Add( rawField_, "mask" );
	textures.Add( blurScratch_, "mask blur" );
	textures.AddPair( pair_, "mask field" );
}

void MaskField::Clean()
{
	// size_ is cleared with the targets, so the next EnsureTargets makes them all again.
	ReleaseTargets();
	maskProgram_.Release();
	blurProgram_.Release();
	smoothProgram_.Release();
}
} // namespace fields
