// Pre pass: a smaller texture written once a frame by the effect's own fxPre, holding the
// smooth, expensive part of the effect, so that the main pass samples it (filtered with
// preAt, per cell with preCell) instead of computing it for every output pixel. An effect
// switches it on with EnablePre.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fx/EffectTextPass.h"
#include "fx/MemorySizes.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

#include <string>

namespace fx
{
class PrePass : public pass::Subsystem
{
public:
	// The main pass's (and the state passes') unit for the pre texture.
	static const GLuint kMainUnit = 4;

	PrePass();

	// Called while the effect is constructed.
	void Enable( const PreSettings& settings );
	bool IsOn() const { return on_; }
	const PreSettings& Settings() const { return settings_; }

	// The pre program: the kit's vertex program, and the kit's header followed by the
	// effect's text assembled as its pre variant. Set once, at construction.
	void SetProgramTexts( const std::string& vertexText, const std::string& fragmentText ) { program_.SetTexts( vertexText, fragmentText ); }
	// The pre program at the instantiation, when the pass is on.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The target at this frame's pre size: RGBA16F, or RGBA32F for a fixed size (an effect
	// that fixes the size keeps exact per-cell data there). A creation failure leaves the
	// size 0 x 0 (no pass, no binding) and the next frame tries again. Always true.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// Draws the pre texture and hands it on to the state passes through the frame.
	void Run( pass::FrameContext& frame ) override;
	// preTex on unit 4 and preTexel.
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	pass::Size Size() const { return size_; }
	const ffglex::RenderTarget& Target() const { return target_; }

private:
	EffectTextProgram program_{ "pre" };
	bool on_ = false;
	PreSettings settings_;

	ffglex::RenderTarget target_;
	pass::Size size_;
};
} // namespace fx
