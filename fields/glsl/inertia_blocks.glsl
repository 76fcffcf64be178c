#version 410 core
// The largest inertial displacement of each square of physics texels, for the inertia's
// reach: texel ( i, j ) holds the largest length of the displacement (ba) among the texels
// i * block .. i * block + block - 1 on each axis, clamped to the field. A displacement that
// is not a number counts as the largest there is: it must never be left out.
out vec4 fragColor;

uniform sampler2D physTex;
uniform int block; // texels per square side, 1 or more

void main()
{
	ivec2 first = ivec2( floor( gl_FragCoord.xy ) ) * block;
	ivec2 last = textureSize( physTex, 0 ) - 1;
	float largest = 0.0;
	for( int j = 0; j < block; ++j )
	{
		for( int i = 0; i < block; ++i )
		{
			float d = length( texelFetch( physTex, clamp( first + ivec2( i, j ), ivec2( 0 ), last ), 0 ).ba );
			largest = d < 3.0e38 ? max( largest, d ) : 3.0e38;
		}
	}
	fragColor = vec4( largest, 0.0, 0.0, 1.0 );
}
