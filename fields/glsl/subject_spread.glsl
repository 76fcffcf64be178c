#version 410 core
// Motion subject, second pass: the share of changed texels around each texel along x,
// weighted by a Gaussian of sigma 3 texels over +-6 (the vertical half follows in the
// hold pass). Out: r that share, b the luma carried through.
out vec4 fragColor;

uniform sampler2D changeTex; // r changed, b luma

void main()
{
	ivec2 here = ivec2( gl_FragCoord.xy );
	int last = textureSize( changeTex, 0 ).x - 1;
	float sum = 0.0;
	float weights = 0.0;
	for( int i = -6; i <= 6; ++i )
	{
		float w = exp( -float( i * i ) / 18.0 );
		sum += w * texelFetch( changeTex, ivec2( clamp( here.x + i, 0, last ), here.y ), 0 ).r;
		weights += w;
	}
	fragColor = vec4( sum / weights, 0.0, texelFetch( changeTex, here, 0 ).b, 1.0 );
}
