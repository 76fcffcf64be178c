#version 410 core
// The flow's per-texel terms at one level, stored once so the 5 x 5 window of the solve
// takes 25 bilinear taps of them instead of recomputing every neighbour's differences: the
// spatial gradient of the signal (per uv unit) and its temporal derivative (per second)
// against the previous frame's signal warped by the coarser level's flow, so that the
// window only has to find what the coarser level missed. Out: rg gradient, b temporal
// derivative, a the signal itself.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D signalTex; // the signal's terms now: the newest mask field or this level
uniform sampler2D olderTex;  // the same one frame ago: the previous mask field or this level again
uniform sampler2D priorTex;  // the coarser level's flow: rg uv per second
uniform vec4 nowWeights;     // the signal from a texel of signalTex: (0, 0.75, 0, 0.25) from the mask field, (1, 0, 0, 0) from a level
uniform vec4 olderWeights;   // and from one of olderTex: the same from the mask field, (0, 1, 0, 0) from a level
uniform vec2 texel;      // this level's texel in uv
uniform float dt;
uniform float usePrior;  // 0 at the coarsest level, which has nothing to start from

void main()
{
	// Standalone program: keep the divisions finite whatever the uniforms hold.
	vec2 e = max( texel, vec2( 1e-6 ) );
	float h = max( dt, 1e-4 );
	// The differences read whole texels (clamped to the edge as the sampler would): no
	// filtering needed.
	ivec2 here = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( signalTex, 0 ) - 1;
	float right = dot( texelFetch( signalTex, min( here + ivec2( 1, 0 ), last ), 0 ), nowWeights );
	float left = dot( texelFetch( signalTex, max( here - ivec2( 1, 0 ), ivec2( 0 ) ), 0 ), nowWeights );
	float up = dot( texelFetch( signalTex, min( here + ivec2( 0, 1 ), last ), 0 ), nowWeights );
	float down = dot( texelFetch( signalTex, max( here - ivec2( 0, 1 ), ivec2( 0 ) ), 0 ), nowWeights );
	vec2 g = vec2( ( right - left ) / ( 2.0 * e.x ), ( up - down ) / ( 2.0 * e.y ) );
	vec2 shift = ( usePrior > 0.5 ? texture( priorTex, uv ).rg : vec2( 0.0 ) ) * h;
	float now = dot( texelFetch( signalTex, here, 0 ), nowWeights );
	float t = ( now - dot( texture( olderTex, uv - shift ), olderWeights ) ) / h;
	fragColor = vec4( g, t, now );
}
