#version 410 core
// Field smoothing: blends the new raw field into the previous mask field, per channel, with
// at least `amin` of the new value; a channel that moves by 0.35 or more takes the new value
// at once, so keyed edges stop flickering without the mask lagging a real movement.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm; // 0 while the previous target may never have been written

void main()
{
	vec4 cur = texture( curTex, uv );
	vec4 prv = texture( prevTex, uv );
	vec4 a = clamp( amin + smoothstep( 0.06, 0.35, abs( cur - prv ) ), 0.0, 1.0 );
	fragColor = warm > 0.5 ? mix( prv, cur, a ) : cur;
}
