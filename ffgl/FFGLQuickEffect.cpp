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
	return "#version 410 core\n"
	       "uniform vec2 maxUV;\n"
	       "layout( location = 0 ) in vec4 vPosition;\n"
	       "layout( location = 1 ) in vec2 vUV;\n"
	       "out vec2 i_uv;\n"
	       "void main()\n"
	       "{\n"
	       "\tgl_Position = vPosition;\n"
	       "\ti_uv = vUV * maxUV;\n"
	       "}\n";
}
} // namespace ffglqs
