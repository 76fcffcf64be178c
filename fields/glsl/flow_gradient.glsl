#version 410 core
// The flow's per-texel terms at one level, stored once so the 5 x 5 window of the solve
// takes 25 bilinear taps of them instead of recomputing every neighbour's differences: the
// spatial gradient of the signal (per uv unit) and its temporal derivative (per second)
// against the previous frame's signal warped by the coarser level's flow, so that the
// window only has to find what the coarser level missed. Out: rg gradient, b temporal
// derivative, a the signal itself.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D signalTex; // this level: r the signal now, g one frame ago
uniform sampler2D priorTex;  // the coarser level's flow: rg uv per second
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
	float right = texelFetch( signalTex, min( here + ivec2( 1, 0 ), last ), 0 ).r;
	float left = texelFetch( signalTex, max( here - ivec2( 1, 0 ), ivec2( 0 ) ), 0 ).r;
	float up = texelFetch( signalTex, min( here + ivec2( 0, 1 ), last ), 0 ).r;
	float down = texelFetch( signalTex, max( here - ivec2( 0, 1 ), ivec2( 0 ) ), 0 ).r;
	vec2 g = vec2( ( right - left ) / ( 2.0 * e.x ), ( up - down ) / ( 2.0 * e.y ) );
	vec2 shift = ( usePrior > 0.5 ? texture( priorTex, uv ).rg : vec2( 0.0 ) ) * h;
	float now = texelFetch( signalTex, here, 0 ).r;
	float t = ( now - texture( signalTex, uv - shift ).g ) / h;
	fragColor = vec4( g, t, now );
}
