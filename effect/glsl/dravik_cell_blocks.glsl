#version 410 core
// The highest block of each square of cells, for the search's reach (see the reach pass):
// texel ( i, j ) holds the largest height among the table's cells i * block .. i * block +
// block - 1 on each axis (-1 where none holds a block). Cells past the table's filled part
// read its edge, as the search clamps them.
out vec4 fragColor;

uniform sampler2D cellTable;
uniform vec2 cellCount; // the table's filled texels on each axis
uniform int block;      // cells per square side, 1 or more

void main()
{
	ivec2 first = ivec2( floor( gl_FragCoord.xy ) ) * block;
	ivec2 last = max( ivec2( cellCount ) - 1, ivec2( 0 ) );
	float highest = -1.0;
	for( int j = 0; j < block; ++j )
	{
		for( int i = 0; i < block; ++i )
			highest = max( highest, texelFetch( cellTable, clamp( first + ivec2( i, j ), ivec2( 0 ), last ), 0 ).a );
	}
	fragColor = vec4( highest, 0.0, 0.0, 1.0 );
}
