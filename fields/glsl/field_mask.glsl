#version 410 core
// Mask pass: one field texel from four bilinear taps of the current input, which together
// cover the texel's area of the picture. Out: r subject mask, a luma x alpha (g and b are
// filled by the blur passes).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode; // 0 alpha, 1 luma key, 2 full frame, 3 motion
// The motion subject at field size (r), made this frame before this pass; read at this
// texel's centre, it is the texel itself.
uniform sampler2D subjectTex;
uniform float lumaKey;

const vec3 kRec601 = vec3( 0.299, 0.587, 0.114 );

// t comes from the shared read: a valid premultiplied colour, so the division stays within
// 0..1 whatever a host's float texture held.
float TapMask( vec4 t, int mode, out float luma )
{
	vec3 straight = t.a > 1e-4 ? t.rgb / t.a : vec3( 0.0 );
	float y = dot( straight, kRec601 );
	luma = y * t.a;
	if( mode == 2 )
		return 1.0;
	if( mode == 1 )
	{
		// smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) written out: the edges are always
		// 0.08 apart, so no host value of the key can make the division degenerate.
		float k = clamp( ( y - lumaKey + 0.04 ) / 0.08, 0.0, 1.0 );
		return k * k * ( 3.0 - 2.0 * k ) * step( 1e-4, t.a );
	}
	return t.a;
}

void main()
{
	vec2 o = fieldTexel * 0.25;
	int mode = int( maskMode + 0.5 );
	float m = 0.0;
	float l = 0.0;
	float luma;
	m += TapMask( fxReadPicture( inputTexture, clamp( uv + vec2( -o.x, -o.y ), 0.0, 1.0 ) * maxUV, maxUV ), mode, luma );
	l += luma;
	m += TapMask( fxReadPicture( inputTexture, clamp( uv + vec2( o.x, -o.y ), 0.0, 1.0 ) * maxUV, maxUV ), mode, luma );
	l += luma;
	m += TapMask( fxReadPicture( inputTexture, clamp( uv + vec2( -o.x, o.y ), 0.0, 1.0 ) * maxUV, maxUV ), mode, luma );
	l += luma;
	m += TapMask( fxReadPicture( inputTexture, clamp( uv + vec2( o.x, o.y ), 0.0, 1.0 ) * maxUV, maxUV ), mode, luma );
	l += luma;
	if( mode == 3 )
		m = 4.0 * texture( subjectTex, uv ).r;
	fragColor = vec4( m * 0.25, 0.0, 0.0, l * 0.25 );
}
