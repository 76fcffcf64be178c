#version 410 core
// How high a block can stand anywhere a pixel's search looks: texel ( i, j ) holds the
// largest height of the squares i + windowLow .. i + windowHigh (clamped to the squares
// filled), the window covering every cell that the samples of a pixel whose own cell lies
// in square ( i, j ) can reach.
out vec4 fragColor;

uniform sampler2D cellBlocks;
uniform vec2 blockCount;  // filled squares on each axis
uniform vec4 window;     // xy the lowest square offset on each axis, zw the highest

void main()
{
	ivec2 here = ivec2( floor( gl_FragCoord.xy ) );
	ivec2 last = max( ivec2( blockCount ) - 1, ivec2( 0 ) );
	ivec2 low = clamp( here + ivec2( window.xy ), ivec2( 0 ), last );
	ivec2 high = clamp( here + ivec2( window.zw ), ivec2( 0 ), last );
	float highest = -1.0;
	for( int j = low.y; j <= high.y; ++j )
	{
		for( int i = low.x; i <= high.x; ++i )
			highest = max( highest, texelFetch( cellBlocks, ivec2( i, j ), 0 ).r );
	}
	fragColor = vec4( highest, 0.0, 0.0, 1.0 );
}
