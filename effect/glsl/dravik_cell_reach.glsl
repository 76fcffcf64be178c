#version 410 core
// How high a block can stand anywhere a pixel's search looks, for each cell the pixel's own
// cell can be: texel i holds the largest height among the cells that the twenty samples of
// any pixel of cell i can land in. Sample j of a pixel at q (in cells, q - i in 0..1 on each
// axis) lies in the cell of q - walk * j / 19, which for every q of the cell is one of two
// cells on each axis around i + 0.5 - walk * j / 19, well within the three cells around its
// nearest cell; the neighbour table holds the highest of those three by three (cells past
// the table read its edge, as the search clamps them).
out vec4 fragColor;

uniform sampler2D cellNear; // r: the highest block of each cell's three by three
uniform vec2 cellOrigin;    // the cell index of texel ( 0, 0 )
uniform vec2 cellCount;     // the table's filled texels on each axis
uniform float cell;         // the main pass's "Cell"
uniform float height;       // "Height"
uniform float angle;        // "Angle"

void main()
{
	ivec2 here = ivec2( floor( gl_FragCoord.xy ) );
	ivec2 last = max( ivec2( cellCount ) - 1, ivec2( 0 ) );
	// The walk in cells, as the search works it out.
	float cs = cell / 1080.0;
	float a = radians( angle );
	vec2 off = vec2( cos( a ), sin( a ) ) * height * 0.12;
	vec2 centre = vec2( here ) + cellOrigin + 0.5;
	float highest = -1.0;
	for( int j = 0; j < 20; ++j )
	{
		vec2 near = floor( centre - off * ( float( j ) / 19.0 ) / cs + 0.5 ) - cellOrigin;
		highest = max( highest, texelFetch( cellNear, ivec2( clamp( near, vec2( 0.0 ), vec2( last ) ) ), 0 ).r );
	}
	fragColor = vec4( highest, 0.0, 0.0, 1.0 );
}
