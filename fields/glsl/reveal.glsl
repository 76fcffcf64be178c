#version 410 core
// Reveal field at the stabilised input's size: how many of the 3 x 3 texels around this one
// changed between two consecutive stabilised frames. An isolated change is noise and counts
// nothing; five or more changed neighbours are movement. The history fades softly.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;  // the newest stabilised input
uniform sampler2D prevTex; // the one before it
uniform sampler2D histTex; // the newest reveal field
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

const vec3 kLuma = vec3( 0.299, 0.587, 0.114 );

void main()
{
	float n = 0.0;
	for( int j = -1; j <= 1; ++j )
	{
		for( int i = -1; i <= 1; ++i )
		{
			vec2 q = uv + vec2( float( i ), float( j ) ) * texel;
			vec4 cur = texture( curTex, q );
			vec4 prv = texture( prevTex, q );
			float change = max( abs( dot( cur.rgb, kLuma ) - dot( prv.rgb, kLuma ) ), 0.8 * abs( cur.a - prv.a ) );
			n += change >= thr ? 1.0 : 0.0;
		}
	}
	float raw = smoothstep( 2.5, 5.0, n ) * warm;
	float hb = 0.5 * texture( histTex, uv ).r +
	           0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r +
	                     texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
	fragColor = vec4( max( raw, hb * decay ), raw, 0.0, 1.0 );
}
