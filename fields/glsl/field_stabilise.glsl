#version 410 core
// Input stabilisation at the input's resolution: the alpha of the keyed input is blended
// over time so that edge noise settles, while a real change of alpha (0.45 or more) passes
// at once. The target holds the visible picture only: 0..1 covers what the host shows, read
// from the input at uv * maxUV, so the host's padding beside the picture never gets in.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm; // 0 while the previous target may never have been written

void main()
{
#ifdef STABILISE_TEXELS
	// The target is exactly as large as the picture's visible part: texel for texel, which
	// is what the filtered reads below give at texel centres, without the filtering.
	// The read stays inside the texture whatever size the host claimed for it.
	ivec2 texel = ivec2( gl_FragCoord.xy );
	vec4 cur = fxValidPM( texelFetch( inputTexture, min( texel, textureSize( inputTexture, 0 ) - 1 ), 0 ) );
	vec4 prv = texelFetch( prevTex, texel, 0 );
#else
	vec4 cur = fxReadPicture( inputTexture, uv * maxUV, maxUV );
	vec4 prv = texture( prevTex, uv );
#endif

	float k = clamp( amin + smoothstep( 0.1, 0.45, abs( cur.a - prv.a ) ), 0.0, 1.0 );
	float a = warm > 0.5 ? mix( prv.a, cur.a, k ) : cur.a;

	// Where the key has (nearly) removed the pixel its colour is mostly rounding noise; keep
	// the colour it had while the alpha fades out instead of letting the edge turn black or
	// take on a stray hue.
	// One selection and one division: both sides of a branch would run.
	vec4 kept = cur.a > 0.02 ? cur : prv;
	vec3 straight = kept.a > 1e-3 ? kept.rgb / kept.a : vec3( 0.0 );
	// 8-bit storage makes prv.rgb / prv.a overshoot 1 at small alpha.
	straight = min( straight, vec3( 1.0 ) );

	fragColor = vec4( straight * a, a );
}
