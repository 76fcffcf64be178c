// The input stabilisation: a copy of the host's input whose alpha is steadied over time, at
// input resolution, on the frames whose `stabilise` says so (the subject mask is smoothed, or
// motion detection wants consecutive stabilised frames). It decides the frame's current
// input.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fields/FieldSize.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

#include <string>

namespace fields
{
class InputStabiliser : public pass::Subsystem
{
public:
	InputStabiliser();

	// The filtering program at the instantiation, the texel-for-texel one on first need.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The pair at the frame's stabilisation size when the frame stabilises; publishes its
	// size (0 x 0 when it cannot be had) and whether it was created again. Always true: the
	// frame goes on with the host's input.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The pass, when the frame stabilises. Fills the frame's current input and the
	// stabilised pair's part of its analysis results.
	void Run( pass::FrameContext& frame ) override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	int WarmUp() const { return pair_.WarmUp(); }

private:
	GLuint Newest() const { return pair_.Newest().GetTextureHandle(); }

	pass::ProgramSlot program_;
	// The same pass reading texel for texel, for a copy as large as the visible picture
	// (built on first need; the filtering program stands in if it fails).
	std::string texelText_;
	pass::ProgramSlot texelProgram_;
	pass::FramebufferPair pair_;
	FieldSize size_;
	// The pass ran on the previous frame.
	bool ranBefore_ = false;
};
} // namespace fields
