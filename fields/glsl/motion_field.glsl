#version 410 core
// Motion field at field size: this frame's luma against the luma stored last frame, with a
// history that fades and spreads a little into its neighbours, so a moving limb reads as a
// solid region and a trail never sticks. Every read is of a whole texel of a target of this
// size, so none is filtered (the neighbours clamped to the edge as the sampler would).
out vec4 fragColor;

uniform sampler2D lumaTex; // this frame's raw mask field: a the luma of the texel's area of the input
uniform sampler2D prevTex; // the newest motion field: r history, g raw, b luma
uniform float sens;  // Motion_Sens, 0..1
uniform float decay; // the per-frame factor of the history
uniform float warm;  // 0 while the stored luma may be the cleared start

void main()
{
	ivec2 here = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( prevTex, 0 ) - 1;
	float lc = texelFetch( lumaTex, here, 0 ).a;
	vec4 prv = texelFetch( prevTex, here, 0 );
	float thr = mix( 0.14, 0.012, sens );
	float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - prv.b ) ) * warm;
	float nb = 0.25 * ( texelFetch( prevTex, min( here + ivec2( 1, 0 ), last ), 0 ).r + texelFetch( prevTex, max( here - ivec2( 1, 0 ), ivec2( 0 ) ), 0 ).r +
	                    texelFetch( prevTex, min( here + ivec2( 0, 1 ), last ), 0 ).r + texelFetch( prevTex, max( here - ivec2( 0, 1 ), ivec2( 0 ) ), 0 ).r );
	float hist = max( raw, mix( prv.r, nb, 0.5 ) * decay );
	fragColor = vec4( hist, raw, lc, 1.0 );
}
