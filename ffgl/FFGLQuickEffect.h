// The quick-start effect: one input texture, and a vertex program that scales the quad's
// texture coordinate by maxUV so that i_uv addresses the visible part of the input.
#pragma once

#include "ffgl/FFGLQuickPlugin.h"

namespace ffglqs
{
class Effect : public Plugin
{
public:
	Effect();
	std::string GetVertexShader() const override;
};
} // namespace ffglqs
