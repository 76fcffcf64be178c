/*
 * A plugin taking exactly one input, whose quad scales i_uv by maxUV.
 */
#include "ffgl/FFGLQuickEffect.h"

namespace ffglqs
{
Effect::Effect()
{
	SetMinInputs( 1 );
	SetMaxInputs( 1 );
	SetTopLeftTextureOrientation( false );
}

std::string Effect::GetVertexShader() const
{
	return QuadVertexShader( true );
}
} // namespace ffglqs
