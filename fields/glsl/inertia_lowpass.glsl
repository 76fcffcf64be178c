#version 410 core
// The inertia low-pass, run once a frame at field size for large outputs so the main
// program takes one tap instead of nine per output pixel: a nine-tap golden-angle disc of
// radius 0.04 picture heights, made circular on screen by `aspYX`.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;
uniform float aspYX; // viewport height / width

void main()
{
	vec2 sum = vec2( 0.0 );
	for( int k = 0; k < 9; ++k )
	{
		float angle = 2.39996 * float( k );
		float radius = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
		vec2 offset = vec2( cos( angle ) * radius * aspYX, sin( angle ) * radius );
		float weight = k == 0 ? 2.0 : 1.0;
		sum += weight * texture( physTex, clamp( uv + offset, 0.0, 1.0 ) ).ba;
	}
	fragColor = vec4( sum / 10.0, 0.0, 1.0 );
}
