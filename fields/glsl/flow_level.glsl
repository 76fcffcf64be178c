#version 410 core
// One reduced level of the tracked signal, for the coarse-to-fine body flow: a 4 x 4 box of
// the finer level (four bilinear taps one source texel off its centre, each the mean of
// 2 x 2 source texels), smooth enough that a motion of two of its texels still reads as a
// gradient. The first level reads the signal's terms from the mask field (the field size
// needs no level of its own: the flow passes read the mask field pair there). r the signal
// now; g the same texel's signal one frame ago, carried over from this level's older target
// so the flow passes read both in one fetch.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D srcTex;   // the mask field (g soft mask, a luma) or the finer level (r)
uniform sampler2D olderTex; // this level as written one frame ago
uniform vec2 srcTexel;
uniform vec4 srcWeights; // (0, 0.75, 0, 0.25) from the mask field: the tracked signal; (1, 0, 0, 0) from a level

void main()
{
	float s = dot( texture( srcTex, uv + vec2( -srcTexel.x, -srcTexel.y ) ), srcWeights );
	s += dot( texture( srcTex, uv + vec2( srcTexel.x, -srcTexel.y ) ), srcWeights );
	s += dot( texture( srcTex, uv + vec2( -srcTexel.x, srcTexel.y ) ), srcWeights );
	s += dot( texture( srcTex, uv + vec2( srcTexel.x, srcTexel.y ) ), srcWeights );
	fragColor = vec4( 0.25 * s, texture( olderTex, uv ).r, 0.0, 1.0 );
}
