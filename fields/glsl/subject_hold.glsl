#version 410 core
// Motion subject, last pass: the vertical half of the spread gives the share of changed
// texels in a round window of sigma 3 texels. A share of 0.15 starts the subject and 0.35
// makes it whole: a lone changed texel spreads to a share of 0.02, a square of 3 x 3 to
// 0.16, 4 x 4 to 0.26 (half a subject) and 5 x 5 to 0.35, so scattered grain and small
// flecks of compression noise make no subject, while the window closes the gaps between a
// moving figure's changed parts into one body, reaching about 3 texels beyond them. The subject is then held: it fades by `keep` a frame where nothing moves any
// more, so a figure that pauses stays the subject for a moment. Out: r the held subject,
// g this frame's filled subject, b this frame's luma (the next frame's "before").
out vec4 fragColor;

uniform sampler2D spreadTex; // r the horizontal share, b luma
uniform sampler2D prevTex;   // the newest subject: r the held subject
uniform float keep;          // the held subject's per-frame factor

void main()
{
	ivec2 here = ivec2( gl_FragCoord.xy );
	int last = textureSize( spreadTex, 0 ).y - 1;
	float sum = 0.0;
	float weights = 0.0;
	for( int j = -6; j <= 6; ++j )
	{
		float w = exp( -float( j * j ) / 18.0 );
		sum += w * texelFetch( spreadTex, ivec2( here.x, clamp( here.y + j, 0, last ) ), 0 ).r;
		weights += w;
	}
	float filled = smoothstep( 0.15, 0.35, sum / weights );
	float held = max( filled, texelFetch( prevTex, here, 0 ).r * keep );
	fragColor = vec4( held, filled, texelFetch( spreadTex, here, 0 ).b, 1.0 );
}
