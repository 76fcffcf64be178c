#version 410 core
// The block cells of one frame, computed once: every pixel that reaches a cell would fetch
// the picture at the cell's centre and raise its luma to Gamma again (at Cell 12 on a
// 1080-line frame about two thousand times). One texel per cell: rgb the block's base colour
// in the chosen palette, a its height, or -1 where the cell is too transparent to hold a
// block (the search's slab test then never hits it).
//
// The arithmetic is the search's own, term for term, so a cell reads exactly what the search
// would have computed: the centre ( cid + 0.5 ) * cs in aspect space, taken back to uv by the
// same aspect and clamped into the picture before the read. The table covers one ring of
// cells beyond the picture on every side; cells further out clamp to the same read as that
// ring, so the search can clamp its index into the table without changing anything.
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 resolution; // the main pass's
uniform float cell;      // the "Cell" parameter as the main pass gets it
uniform float gamma;     // "Gamma"
uniform float palette;   // "Palette" (option index)
uniform vec2 cellOrigin; // the cell index of texel ( 0, 0 )

// NaN found from the bits: optimising compilers may fold isnan away.
bool Undefined( float x )
{
	uint bits = floatBitsToUint( x );
	return ( bits & 0x7F800000u ) == 0x7F800000u && ( bits & 0x007FFFFFu ) != 0u;
}

void main()
{
	vec2 cid = floor( gl_FragCoord.xy ) + cellOrigin;
	float cs = cell / 1080.0;
	vec2 c = ( cid + 0.5 ) * cs;
	float aspect = resolution.x / max( resolution.y, 1.0 );
	vec4 sp = fxReadPicture( inputTexture, clamp( vec2( c.x / aspect, c.y ), 0.0, 1.0 ) * maxUV, maxUV );
	vec3 sc = sp.rgb / sp.a;
	float h = pow( max( dot( sc, vec3( 0.299, 0.587, 0.114 ) ), 1e-30 ), gamma );

	int pal = int( palette + 0.5 );
	vec3 base;
	if( pal == 0 )
		base = sc;
	else if( pal == 1 )
		base = vec3( 1.0, 0.12, 0.08 ) * ( 0.3 + h );
	else if( pal == 2 )
		base = vec3( 0.2, 0.9, 1.0 ) * ( 0.3 + h );
	else
		base = vec3( 0.3 + 0.7 * h );

	// Below 0.1 coverage a cell holds no block. A height or colour that a host's float
	// picture or parameter made undefined holds none either, so no NaN reaches the search.
	bool block = sp.a >= 0.1 && !Undefined( h ) && !Undefined( base.r ) && !Undefined( base.g ) && !Undefined( base.b );
	fragColor = block ? vec4( base, h ) : vec4( 0.0, 0.0, 0.0, -1.0 );
}
