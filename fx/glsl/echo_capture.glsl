#version 410 core
// One frame into the echo ring: the visible picture (uv space, not the allocated texture),
// stretched to the ring's size.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main()
{
	fragColor = fxReadPicture( inputTexture, uv * maxUV, maxUV );
}
