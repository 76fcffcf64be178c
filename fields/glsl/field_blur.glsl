#version 410 core
// One direction of the separable field blur; the same program runs horizontally (raw field
// into the scratch) and then vertically (scratch back into the raw field). Both blurs of the
// mask ride in one pass: g a soft 9-tap Gaussian (sigma 2 texels), b a wide 15-tap one at a
// 3-texel stride (sigma 12 texels). Clamp-to-edge wrapping holds every tap at the edge
// texel, so a mask touching the border keeps its full strength there.
//
// The soft blur reads its neighbours in pairs: one linear fetch between texels i and i + 1,
// placed at i + w( i + 1 ) / ( w( i ) + w( i + 1 ) ), returns their weighted mean, so four
// fetches stand for the eight taps around the centre (the field is 16-bit float and filtered
// in float, so the pair is the sum of its two taps to a rounding). The wide blur's taps lie
// three texels apart and cannot pair; they lie on texel centres, so they are read
// unfiltered, clamped to the edge as the sampler would. The centre, which both blurs share
// and which carries r and a through, stays a filtered read: it then holds exactly what the
// blur always passed on.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex; // 0 horizontal (reads r), 1 vertical (reads g and b)

// exp( -i * i / 8 ) for i = 1 .. 4, and the pairs' weights and offsets.
const float kSoft1 = 0.8824969;
const float kSoft2 = 0.6065307;
const float kSoft3 = 0.3246525;
const float kSoft4 = 0.1353353;
const float kPairNear = kSoft1 + kSoft2;
const float kPairFar = kSoft3 + kSoft4;
const float kOffsetNear = 1.0 + kSoft2 / kPairNear;
const float kOffsetFar = 3.0 + kSoft4 / kPairFar;
const float kSoftWeights = 1.0 + 2.0 * ( kPairNear + kPairFar );

void main()
{
	ivec2 here = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( src, 0 ) - 1;
	ivec2 stride = 3 * ivec2( greaterThan( dir, vec2( 0.0 ) ) );
	vec4 ctr = texture( src, uv );
	bool horizontal = passIndex < 0.5;

	vec4 near = texture( src, uv + dir * kOffsetNear ) + texture( src, uv - dir * kOffsetNear );
	vec4 far = texture( src, uv + dir * kOffsetFar ) + texture( src, uv - dir * kOffsetFar );
	float soft = horizontal ? ctr.r + kPairNear * near.r + kPairFar * far.r : ctr.g + kPairNear * near.g + kPairFar * far.g;
	soft /= kSoftWeights;

	float wide = horizontal ? ctr.r : ctr.b;
	float wideWeights = 1.0;
	for( int i = 1; i <= 7; ++i )
	{
		float w = exp( -float( i * i ) / 32.0 );
		vec4 pair = texelFetch( src, min( here + stride * i, last ), 0 ) + texelFetch( src, max( here - stride * i, ivec2( 0 ) ), 0 );
		wide += w * ( horizontal ? pair.r : pair.b );
		wideWeights += 2.0 * w;
	}

	fragColor = vec4( ctr.r, soft, wide / wideWeights, ctr.a );
}
