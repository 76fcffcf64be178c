#version 410 core
// The heights of four neighbouring cells in one texel, for a search that walks less than a
// cell per sample: a few successive samples then lie within one square of 2 x 2 cells, and
// one read serves them all. Texel ( i, j ) holds the heights of the table's cells
// ( i - 1, j - 1 ) + ( 0, 0 ), ( 1, 0 ), ( 0, 1 ) and ( 1, 1 ) in r, g, b and a, each index
// clamped into the table as the search clamps it, so every height is the table's own.
out vec4 fragColor;

uniform sampler2D cellTable;
uniform vec2 cellCount; // the table's filled texels on each axis

void main()
{
	ivec2 corner = ivec2( floor( gl_FragCoord.xy ) ) - 1;
	ivec2 last = max( ivec2( cellCount ) - 1, ivec2( 0 ) );
	fragColor = vec4( texelFetch( cellTable, clamp( corner, ivec2( 0 ), last ), 0 ).a,
	                  texelFetch( cellTable, clamp( corner + ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).a,
	                  texelFetch( cellTable, clamp( corner + ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).a,
	                  texelFetch( cellTable, clamp( corner + ivec2( 1, 1 ), ivec2( 0 ), last ), 0 ).a );
}
