#version 410 core
// One direction of the separable field blur; the same program runs horizontally (raw field
// into the scratch) and then vertically (scratch back into the raw field). Both blurs of the
// mask ride in one pass: g a soft 9-tap Gaussian (sigma 2 texels), b a wide 15-tap one at a
// 3-texel stride (sigma 12 texels). Clamp-to-edge wrapping holds every tap at the edge
// texel, so a mask touching the border keeps its full strength there.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex; // 0 horizontal (reads r), 1 vertical (reads g and b)

void main()
{
	vec4 ctr = texture( src, uv );
	bool horizontal = passIndex < 0.5;

	float soft = 0.0;
	float softWeights = 0.0;
	for( int i = -4; i <= 4; ++i )
	{
		float w = exp( -float( i * i ) / 8.0 );
		vec4 s = texture( src, uv + dir * float( i ) );
		soft += w * ( horizontal ? s.r : s.g );
		softWeights += w;
	}

	float wide = 0.0;
	float wideWeights = 0.0;
	for( int i = -7; i <= 7; ++i )
	{
		float w = exp( -float( i * i ) / 32.0 );
		vec4 s = texture( src, uv + dir * float( 3 * i ) );
		wide += w * ( horizontal ? s.r : s.b );
		wideWeights += w;
	}

	fragColor = vec4( ctr.r, soft / softWeights, wide / wideWeights, ctr.a );
}
