#version 410 core
// The host's input as the output, for a frame that passes it through: every pixel the read
// of the picture gives, so a valid premultiplied colour comes back to the bit and anything
// else (colour above alpha, values past 1, NaN) comes back made one.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 viewOrigin;
uniform int texels; // 1: the viewport is exactly as large as the picture's visible part

void main()
{
	if( texels != 0 )
	{
		// No filtering, which could mix a NaN beside the texel into it; the read stays inside
		// the texture whatever size the host claimed for it.
		ivec2 texel = ivec2( gl_FragCoord.xy - viewOrigin );
		fragColor = fxValidPM( texelFetch( inputTexture, clamp( texel, ivec2( 0 ), textureSize( inputTexture, 0 ) - 1 ), 0 ) );
	}
	else
		fragColor = fxReadPicture( inputTexture, uv * maxUV, maxUV );
}
