#version 410 core
// Motion subject, first pass: where the picture changed since the frame before, at field
// size. The luma is the motion field's (Rec. 601 of the premultiplied colour, four bilinear
// taps covering the texel's area of the current input), so both measure the same change.
// Out: r how surely this texel changed (0..1), b this frame's luma for the next frame.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex; // the newest subject: b the luma of the frame before
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float level; // the luma change that starts to count; 2.5 x level + 0.02 counts fully
uniform float warm;  // 0 while the stored luma may be the cleared start or an old frame

const vec3 kRec601 = vec3( 0.299, 0.587, 0.114 );

float TapLuma( vec2 at )
{
	return dot( fxReadPicture( inputTexture, clamp( at, 0.0, 1.0 ) * maxUV, maxUV ).rgb, kRec601 );
}

void main()
{
	vec2 o = fieldTexel * 0.25;
	float lc = 0.25 * ( TapLuma( uv + vec2( -o.x, -o.y ) ) + TapLuma( uv + vec2( o.x, -o.y ) ) + TapLuma( uv + vec2( -o.x, o.y ) ) +
	                    TapLuma( uv + vec2( o.x, o.y ) ) );
	float before = texelFetch( prevTex, ivec2( gl_FragCoord.xy ), 0 ).b;
	float changed = smoothstep( level, 2.5 * level + 0.02, abs( lc - before ) ) * warm;
	fragColor = vec4( changed, 0.0, lc, 1.0 );
}
