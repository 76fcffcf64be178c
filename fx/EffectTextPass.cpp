/*
 * Gives the memory passes that run the effect's text the inputs and uniforms the main program
 * sees. EffectTextProgram keeps the assembled texts alive for its program slot. AddAnalysisInputs
 * appends the analysis textures to a caller's array. SendEffectTextUniforms sets the shared
 * uniforms.
 */
#include "fx/EffectTextPass.h"

#include "fields/BodyPhysics.h"
#include "fields/MaskField.h"
#include "fields/MotionField.h"
#include "fx/MainPass.h"
#include "pass/EffectUniforms.h"
#include "pass/MainInputs.h"

#include <cmath>

namespace fx
{
void EffectTextProgram::SetTexts( const std::string& vertexText, const std::string& fragmentText )
{
	// The slot is handed c_str pointers, so the strings are kept as members for as long as the
	// slot uses them.
	vertexText_ = vertexText;
	fragmentText_ = fragmentText;
	slot_.SetTexts( vertexText_.c_str(), fragmentText_.c_str() );
}

size_t AddAnalysisInputs( const pass::FrameContext& frame, pass::PassTexture* inputs, size_t count )
{
	// The caller's array needs room for up to four more entries; count advances once for each
	// entry added.
	inputs[ count++ ] = { "inputTexture", frame.analysis.currentInput, MainPass::kInputUnit };
	inputs[ count++ ] = { "maskField", frame.analysis.maskField, fields::MaskField::kMainUnit };
	// Only an effect with the framework's motion controls has a motion field.
	if( frame.settings.motionParams && frame.analysis.motionField )
		inputs[ count++ ] = { "motionField", frame.analysis.motionField, fields::MotionField::kMainUnit };
	inputs[ count++ ] = { "physField", frame.analysis.physicsField, fields::BodyPhysics::kMainUnit };
	return count;
}

void SendEffectTextUniforms( ffglex::FFGLShader& program, const pass::FrameContext& frame, float width, float height )
{
	if( frame.effectUniforms )
		frame.effectUniforms->Send( program );
	program.Set( "resolution", width, height );
	program.Set( "maxUV", frame.analysis.currentMaxUV[ 0 ], frame.analysis.currentMaxUV[ 1 ] );
	program.Set( "fieldTexel", frame.fieldTexel[ 0 ], frame.fieldTexel[ 1 ] );
	program.Set( "beatClock", frame.beatClockBeforeMain );
}

float PositiveScaleOr( float scale, float fallback )
{
	return std::isfinite( scale ) && scale > 0.0f ? scale : fallback;
}
} // namespace fx
