#version 410 core
// Motion field at field size: this frame's luma against the luma stored last frame, with a
// history that fades and spreads a little into its neighbours, so a moving limb reads as a
// solid region and a trail never sticks.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture; // the current input, premultiplied
uniform sampler2D prevTex;      // the newest motion field: r history, g raw, b luma
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;  // Motion_Sens, 0..1
uniform float decay; // the per-frame factor of the history
uniform float warm;  // 0 while the stored luma may be the cleared start

float LumaAt( vec2 q )
{
	vec4 c = texture( inputTexture, clamp( q, 0.0, 1.0 ) * maxUV );
	return dot( c.rgb, vec3( 0.299, 0.587, 0.114 ) );
}

void main()
{
	// Four taps cover the field texel's area of the input.
	vec2 o = fieldTexel * 0.25;
	float lc = 0.25 * ( LumaAt( uv + vec2( -o.x, -o.y ) ) + LumaAt( uv + vec2( o.x, -o.y ) ) + LumaAt( uv + vec2( -o.x, o.y ) ) +
	                    LumaAt( uv + vec2( o.x, o.y ) ) );
	vec4 prv = texture( prevTex, uv );
	float thr = mix( 0.14, 0.012, sens );
	float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - prv.b ) ) * warm;
	float nb = 0.25 * ( texture( prevTex, uv + vec2( fieldTexel.x, 0.0 ) ).r + texture( prevTex, uv - vec2( fieldTexel.x, 0.0 ) ).r +
	                    texture( prevTex, uv + vec2( 0.0, fieldTexel.y ) ).r + texture( prevTex, uv - vec2( 0.0, fieldTexel.y ) ).r );
	float hist = max( raw, mix( prv.r, nb, 0.5 ) * decay );
	fragColor = vec4( hist, raw, lc, 1.0 );
}
