// VIVI helpers
// Shared vocabulary of the VIVI pass functions. SETUP opens a pass function: the pixel's
// 0..1 coordinate (already displaced by the framework and the wave, since the framework
// hands the effect its own coordinate under this name), its aspect-space position, one
// output texel, and the input under the pixel both premultiplied and straight.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );

// Every pass function ends here: the effect's straight colour and coverage, lit by the
// library's relief, blended back towards the input by Mix and guarded into a valid
// premultiplied colour. Below 0 Mix is not clamped: safePM is what keeps any value
// presentable.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
#ifdef FX_OFF_Volume_3D
	// Volume_3D at or below 0.001: the relief would hand the colour back unchanged.
	vec3 lit = clamp( col, 0.0, 1.0 );
#else
	vec3 lit = clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 );
#endif
#ifdef FX_OFF_Mix
	// Mix exactly 1: the blend would hand the effect's colour and coverage back unchanged.
	vec3 colour = lit;
	float coverage = clamp( alpha, 0.0, 1.0 );
#else
	// From Mix 1 up the effect alone, selected rather than blended: mix( orig, lit, 1.0 ) is
	// not exactly lit on every driver, and the program built for Mix 1 (above) must draw
	// the very same picture.
	// The input side of the blend is the picture where the pixel is, not where the wave and
	// the body's lag moved the effect's reads: Mix 0 is the host's picture, and the blend
	// stays continuous on the way there. At Mix 0 (or below, or NaN) the input is handed back
	// as read, without the trip through straight colour, so it comes back to the bit.
	vec4 o = srcPM( fxUV0 / maxUV );
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
	bool effectAlone = Mix >= 1.0;
	vec3 colour = effectAlone ? lit : mix( orig, lit, Mix );
	float coverage = effectAlone ? clamp( alpha, 0.0, 1.0 ) : mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
	if( !( Mix > 0.0 ) )
		return o;
#endif
	return safePM( vec4( colour * coverage, coverage ) );
}

vec3 S( vec2 p )
{
	return srcRGB( p );
}

float LU( vec2 p )
{
	return luma( srcRGB( p ) );
}

float tick( float r )
{
	return floor( time * r );
}

float grain( float amt )
{
	return ( hash21( gl_FragCoord.xy + fract( time * 13.7 ) * 97.0 ) - 0.5 ) * amt;
}

vec3 rgb2hsv( vec3 c )
{
	vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
	vec4 p = mix( vec4( c.b, c.g, K.w, K.z ), vec4( c.g, c.b, K.x, K.y ), step( c.b, c.g ) );
	vec4 q = mix( vec4( p.x, p.y, p.w, c.r ), vec4( c.r, p.y, p.z, p.x ), step( p.x, c.r ) );
	float d = q.x - min( q.w, q.y );
	return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + 1e-10 ) ), d / ( q.x + 1e-10 ), q.x );
}

vec3 hsv2rgb( vec3 c )
{
	vec3 ramp = clamp( abs( fract( c.x + vec3( 0.0, 2.0 / 3.0, 1.0 / 3.0 ) ) * 6.0 - 3.0 ) - 1.0, 0.0, 1.0 );
	return c.z * mix( vec3( 1.0 ), ramp, c.y );
}

vec3 hueRGB( float h, float sat )
{
	return hsv2rgb( vec3( fract( h ), sat, 1.0 ) );
}

float contrastF( float v, float c )
{
	return clamp( ( v - 0.5 ) * ( 1.0 + 2.0 * c ) + 0.5, 0.0, 1.0 );
}

// Sobel gradient (1, 2, 1 weights) of the input's luma, r output pixels per step.
float edgeMag( vec2 uv, float r )
{
	vec2 e = r / resolution;
	float bl = LU( uv + vec2( -e.x, -e.y ) );
	float bm = LU( uv + vec2( 0.0, -e.y ) );
	float br = LU( uv + vec2( e.x, -e.y ) );
	float ml = LU( uv + vec2( -e.x, 0.0 ) );
	float mr = LU( uv + vec2( e.x, 0.0 ) );
	float tl = LU( uv + vec2( -e.x, e.y ) );
	float tm = LU( uv + vec2( 0.0, e.y ) );
	float tr = LU( uv + vec2( e.x, e.y ) );
	float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
	float gy = ( tl + 2.0 * tm + tr ) - ( bl + 2.0 * bm + br );
	return length( vec2( gx, gy ) );
}

// Eight directions at radius r and r / 2 (r in output pixels) around a doubled centre;
// the weights add up to 22.
vec3 blurR( vec2 uv, float r )
{
	vec3 sum = 2.0 * S( uv );
	for( int i = 0; i < 8; ++i )
	{
		float theta = float( i ) * 0.785398 + 0.39;
		vec2 d = vec2( cos( theta ), sin( theta ) ) / resolution;
		sum += S( uv + d * r ) + 1.5 * S( uv + d * r * 0.5 );
	}
	return sum / 22.0;
}

// Cellular distances: x the nearest feature point of the 3 x 3 cells around q, y the
// second nearest.
vec2 vor( vec2 q )
{
	vec2 home = floor( q );
	vec2 nearest = vec2( 9.0 );
	for( int j = -1; j <= 1; ++j )
	{
		for( int i = -1; i <= 1; ++i )
		{
			vec2 cell = home + vec2( float( i ), float( j ) );
			float dist = length( cell + hash22( cell ) - q );
			if( dist < nearest.x )
			{
				nearest.y = nearest.x;
				nearest.x = dist;
			}
			else if( dist < nearest.y )
			{
				nearest.y = dist;
			}
		}
	}
	return nearest;
}
// end VIVI helpers

// The block cells of this frame, computed once before this pass (one texel per cell: rgb
// the base colour in the chosen palette, a the height, -1 where no block stands), the cell
// index of texel ( 0, 0 ) and the number of texels filled on each axis. A cell beyond the
// table reads its nearest edge texel, which holds the same picture read (see the cell pass).
uniform sampler2D cellTable;
uniform vec2 cellOrigin;
uniform vec2 cellCount;
// The highest block within reach of a search from each cell of the table (see the reach
// pass); cellReachOn 0 when there is no such table this frame.
uniform sampler2D cellReach;
uniform float cellReachOn;

// One sample of the block search: the cell cid (in cells) of the given height tested
// against the winner so far. A block covers the pixel where its two per-axis height
// intervals and 0..height overlap; it wins if its row is strictly lower.
void testBlock( vec2 cid, float height, bool valid, vec2 lowerBound, vec2 upperBound, vec2 perCell, inout float bestRow,
	inout float winnerColumn )
{
	vec2 a0 = lowerBound - cid * perCell;
	vec2 a1 = upperBound - cid * perCell;
	vec2 low = min( a0, a1 );
	vec2 high = max( a0, a1 );
	float t0 = max( max( 0.0, low.x ), low.y );
	float t1 = min( min( height, high.x ), high.y );
	bool hit = valid && cid.y < bestRow && t0 <= t1;
	bestRow = hit ? cid.y : bestRow;
	winnerColumn = hit ? cid.x : winnerColumn;
}

#ifdef FX_EFFECT_FORM
// Four neighbouring heights per texel (see the cell quads pass): texel i + 1 holds the
// cells i .. i + 1 of the table.
uniform sampler2D cellQuads;

// The height of the cell d ( 0 or 1 on each axis ) from the square's first cell.
float quadHeight( vec4 quad, vec2 d )
{
	return d.y < 0.5 ? ( d.x < 0.5 ? quad.r : quad.g ) : ( d.x < 0.5 ? quad.b : quad.a );
}
#endif

// The board of raised blocks. Each of the 20 samples walks up the extrusion direction to
// find a block whose top could reach this pixel; blocks lower on the screen stand in front,
// so a later sample replaces the result only with a block of a strictly lower row, and
// among the blocks of one row the first one found stays. Only the winner is kept, by
// selects (a branch saves nothing where fragments run in groups), and shaded once after the
// search. The search runs in cell units, everything that does not change from sample to
// sample worked out before it.
void natureMain()
{
	SETUP
	float cs = Cell / 1080.0;
	float angle = radians( Angle );
	vec2 off = vec2( cos( angle ), sin( angle ) ) * Height * 0.12;
	float hs = cs * 0.36;
	ivec2 origin = ivec2( cellOrigin );
	ivec2 last = max( ivec2( cellCount ) - 1, ivec2( 0 ) );

	// The square of a block, extruded along off from height 0 to h, covers the pixel at the
	// heights where both axes agree: per axis between ( d - hs ) / o and ( d + hs ) / o, d the
	// pixel's offset from the cell's centre. Along an axis the offset does not move (|o|
	// below 1e-6) the square covers the pixel at every height or at none: a huge factor
	// instead of 1 / o gives exactly that, -huge..huge inside the square and an interval
	// above or below every height outside it.
	bvec2 still = lessThan( abs( off ), vec2( 1e-6 ) );
	vec2 toHeight = mix( 1.0 / mix( off, vec2( 1.0 ), still ), vec2( 1e30 ), still );

	// In cells, q the pixel: with the cell's centre at cid + 0.5 and the square's half side
	// 0.36, the two bounds per axis are ( q - cid - 0.86 ) and ( q - cid - 0.14 ) cells times
	// perCell.
	float toCells = 1.0 / cs;
	vec2 q = P * toCells;
	vec2 perCell = toHeight * cs;
	vec2 lowerBound = ( q - 0.86 ) * perCell;
	vec2 upperBound = ( q - 0.14 ) * perCell;

	// The winner: its row (also telling whether any block covers the pixel, as a hit always
	// lowers it below its start) and its column.
	float bestRow = 1e9;
	float winnerColumn = 0.0;
	// Sample j's cell.
#define SAMPLE_CELL( j ) floor( ( P - off * ( float( j ) / 19.0 ) ) / cs )

	// Where no block within the search's reach stands high, the later samples cannot hit and
	// are left out. Sample j lies in its cell at t = j / 19 along the walk, and on an axis
	// that walks w cells per unit of t the pixel enters that cell's square no earlier than
	// 0.86 / w before; a block covers the pixel only up to its height. So no sample past
	// ( highest block in reach + 0.86 / w ) * 19 can hit (0.01 to spare for rounding), w the
	// longer axis's walk. The loop below then ends early for a group of pixels that all
	// need fewer samples, which is where the time goes (a branch would save nothing). A pixel
	// whose own cell lies beyond the table (displaced out of the picture) takes every sample.
	int samples = 20;
	ivec2 own = ivec2( clamp( SAMPLE_CELL( 0 ) - cellOrigin, vec2( -1.0 ), vec2( last + 1 ) ) );
	if( cellReachOn > 0.5 && own == clamp( own, ivec2( 0 ), last ) )
	{
		float reach = texelFetch( cellReach, clamp( own, ivec2( 0 ), last ), 0 ).r;
		float walk = max( abs( off.x ), abs( off.y ) ) * abs( toCells );
		float lastSample = ( reach + 0.01 ) * 19.0 + 0.86 * 19.0 / max( walk, 1e-30 );
		if( lastSample < 19.0 )
			samples = int( max( floor( lastSample ) + 1.0, 0.0 ) );
	}
#ifndef FX_EFFECT_FORM
	for( int j = 0; j < samples; ++j )
	{
		vec2 cid = SAMPLE_CELL( j );
		float height = texelFetch( cellTable, clamp( ivec2( cid ) - origin, ivec2( 0 ), last ), 0 ).a;
		testBlock( cid, height, true, lowerBound, upperBound, perCell, bestRow, winnerColumn );
	}
#else
	// FX_EFFECT_FORM successive samples walk less than a cell on each axis, so they lie in
	// the square of 2 x 2 cells from the lower of the first and last cell: one read of the
	// quad table gives all their heights. Samples past the twentieth test nothing.
	int groups = ( samples + FX_EFFECT_FORM - 1 ) / FX_EFFECT_FORM;
	ivec2 lastQuad = last + 1;
	for( int g = 0; g < groups; ++g )
	{
		int j0 = g * FX_EFFECT_FORM;
		vec2 c0 = SAMPLE_CELL( j0 );
		vec2 c1 = SAMPLE_CELL( j0 + 1 );
#if FX_EFFECT_FORM >= 3
		vec2 c2 = SAMPLE_CELL( j0 + 2 );
#endif
#if FX_EFFECT_FORM >= 4
		vec2 c3 = SAMPLE_CELL( j0 + 3 );
		vec2 corner = min( c0, c3 );
#elif FX_EFFECT_FORM == 3
		vec2 corner = min( c0, c2 );
#else
		vec2 corner = min( c0, c1 );
#endif
		vec4 quad = texelFetch( cellQuads, clamp( ivec2( corner ) - origin + 1, ivec2( 0 ), lastQuad ), 0 );
		testBlock( c0, quadHeight( quad, c0 - corner ), true, lowerBound, upperBound, perCell, bestRow, winnerColumn );
		testBlock( c1, quadHeight( quad, c1 - corner ), j0 + 1 < 20, lowerBound, upperBound, perCell, bestRow, winnerColumn );
#if FX_EFFECT_FORM >= 3
		testBlock( c2, quadHeight( quad, c2 - corner ), j0 + 2 < 20, lowerBound, upperBound, perCell, bestRow, winnerColumn );
#endif
#if FX_EFFECT_FORM >= 4
		testBlock( c3, quadHeight( quad, c3 - corner ), j0 + 3 < 20, lowerBound, upperBound, perCell, bestRow, winnerColumn );
#endif
	}
#endif

	// The winner once more: its colour, the height where the pixel leaves its block, and
	// the pixel's offset from its centre.
	float aa = bestRow < 1e9 ? 1.0 : 0.0;
	vec2 winnerCid = vec2( winnerColumn, bestRow );
	vec4 winner = texelFetch( cellTable, clamp( ivec2( winnerCid ) - origin, ivec2( 0 ), last ), 0 );
	vec2 winnerHigh = max( lowerBound - winnerCid * perCell, upperBound - winnerCid * perCell );
	float winnerT1 = min( min( winner.a, winnerHigh.x ), winnerHigh.y );
	vec2 winnerD = P - ( winnerCid + 0.5 ) * cs;

	// The pixel sees the highest covering point: on the top face when that is the block's
	// full height, else on a side (darker on the side facing down the screen).
	vec3 base = winner.rgb;
	vec2 fp = ( winnerD - off * winnerT1 ) / hs;
	vec3 top = base * ( 0.85 + 0.25 * ( 1.0 - max( abs( fp.x ), abs( fp.y ) ) ) );
	vec3 side = base * ( winnerD.y - off.y * winnerT1 < -0.9 * hs ? 0.3 : 0.5 );
	vec3 col = aa > 0.5 ? ( winner.a <= winnerT1 + 1e-4 ? top : side ) : vec3( 0.0 );

	// A thin line inset 0.04 from every edge, in uv so that it follows the picture's shape.
	vec2 e = abs( uv - 0.5 );
	float frame = ( 1.0 - smoothstep( 0.0, 0.0025, abs( max( e.x, e.y ) - 0.46 ) ) ) * Box * 0.6;
	col += 0.8 * frame;
	fragColor = finish( col, max( aa, frame ), uv );
}

void main()
{
	vec2 u0 = i_uv / maxUV;
	// The wave and the band belong to the effect: Mix fades them with the rest of it, so
	// that at Mix 0 nothing moves or lights the host's picture. A NaN Mix reads as 0.
#ifdef FX_OFF_Mix
	const float strength = 1.0;
#else
	float strength = Mix >= 1.0 ? 1.0 : ( Mix > 0.0 ? Mix : 0.0 );
#endif
	// The wave moves the coordinate every later read uses, by 0.003 picture heights.
	i_uv.y += sin( u0.x * 12.0 - time * 1.6 ) * 0.003 * maxUV.y * strength;
	natureMain();
	// A band of light along x - 0.4 y = const, crossing the picture once every 10 s; scaled
	// by coverage so it never lights what the effect leaves transparent.
	float band = ( u0.x - 0.4 * u0.y - fract( time * 0.1 ) * 2.0 + 0.4 ) * 8.0;
	fragColor.rgb += fragColor.a * 0.12 * exp( -( band * band ) ) * strength;
	// The band comes after finish's guard: guarded again, so that not even a driver whose
	// clamp lets NaN through (a NaN hides in an 8-bit framebuffer, not in a half-float one)
	// hands the host anything but a valid premultiplied colour.
	fragColor = safePM( fragColor );
}
