// What the memory passes that run the effect's own text (the state and pre variants) share:
// the program slot with the texts it keeps, the analysis inputs on the main pass's units,
// and the uniforms every program made from the effect's text expects.
#pragma once

#include "pass/FrameContext.h"
#include "pass/PassDraw.h"
#include "pass/ProgramSlot.h"

#include <cstddef>
#include <string>

namespace fx
{
class EffectTextProgram
{
public:
	explicit EffectTextProgram( const char* passName ) : slot_( passName, nullptr, nullptr ) {}

	// The kit's vertex program, and the kit's header followed by the effect's text assembled
	// as the pass's variant. Set once, at construction.
	void SetTexts( const std::string& vertexText, const std::string& fragmentText );
	pass::ProgramSlot& Slot() { return slot_; }

private:
	pass::ProgramSlot slot_;
	std::string vertexText_;
	std::string fragmentText_;
};

// Appends inputTexture, maskField, motionField (only with the framework's motion
// controls) and physField on the main pass's units; answers the new count.
size_t AddAnalysisInputs( const pass::FrameContext& frame, pass::PassTexture* inputs, size_t count );

// The standard uniforms and the parameters, `resolution` (width x height), maxUV,
// fieldTexel and beatClock as the passes before the main pass send it.
void SendEffectTextUniforms( ffglex::FFGLShader& program, const pass::FrameContext& frame, float width, float height );

// An effect's scale setting: `scale` when it is a finite number above 0, else `fallback`.
float PositiveScaleOr( float scale, float fallback );
} // namespace fx
