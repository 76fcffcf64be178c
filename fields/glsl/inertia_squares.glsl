#version 410 core
// The largest inertial displacement of each square of physics texels, for the inertia's
// reach: texel ( i, j ) holds the largest length of the displacement (ba) among the texels
// i * squareSide .. i * squareSide + squareSide - 1 on each axis, clamped to the field. A
// displacement that is not a number counts as the largest there is: it must never be left
// out.
out vec4 fragColor;

uniform sampler2D physTex;
uniform int squareSide; // texels per square side, 1 or more

void main()
{
	ivec2 first = ivec2( floor( gl_FragCoord.xy ) ) * squareSide;
	ivec2 last = textureSize( physTex, 0 ) - 1;
	float largest = 0.0;
	for( int j = 0; j < squareSide; ++j )
	{
		for( int i = 0; i < squareSide; ++i )
		{
			float d = length( texelFetch( physTex, clamp( first + ivec2( i, j ), ivec2( 0 ), last ), 0 ).ba );
			largest = d < 3.0e38 ? max( largest, d ) : 3.0e38;
		}
	}
	fragColor = vec4( largest, 0.0, 0.0, 1.0 );
}
