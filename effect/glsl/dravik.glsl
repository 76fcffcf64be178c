// VIVI helpers
// Shared vocabulary of the VIVI pass functions. SETUP opens a pass function: the pixel's
// 0..1 coordinate (already displaced by the framework and the wave, since the framework
// hands the effect its own coordinate under this name), its aspect-space position, one
// output texel, and the input under the pixel both premultiplied and straight.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP( uv ); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM( uv ); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3( 0.0 ); float L = luma( s );

// Every pass function ends here: the effect's straight colour and coverage, lit by the
// library's relief, blended back towards the input by Mix and guarded into a valid
// premultiplied colour. Mix is not clamped: safePM is what keeps any value presentable.
vec4 finish( vec3 col, float alpha, vec2 uv )
{
	vec4 o = srcPM( uv );
	vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3( 0.0 );
#ifdef FX_OFF_Volume_3D
	// Volume_3D at or below 0.001: the relief would hand the colour back unchanged.
	vec3 lit = clamp( col, 0.0, 1.0 );
#else
	vec3 lit = clamp( vol3D( clamp( col, 0.0, 1.0 ), uv, Volume_3D ), 0.0, 1.0 );
#endif
	vec3 colour = mix( orig, lit, Mix );
	float coverage = mix( o.a, clamp( alpha, 0.0, 1.0 ), Mix );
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

// The board of raised blocks. Each of the 20 samples walks up the extrusion direction to
// find a block whose top could reach this pixel; blocks lower on the screen stand in front,
// so a later sample replaces the result only with a block of a strictly lower row, and
// among the blocks of one row the first one found stays. Only the winner is kept, by
// selects (a branch saves nothing where fragments run in groups), and shaded once after the
// search.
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
	// heights where both axes agree: per axis between ( dd - hs ) / o and ( dd + hs ) / o.
	// Along an axis the offset does not move (|o| below 1e-6) the square covers the pixel at
	// every height or at none: a huge factor instead of 1 / o gives exactly that, -huge..huge
	// inside the square and an interval above or below every height outside it.
	bvec2 still = lessThan( abs( off ), vec2( 1e-6 ) );
	vec2 toHeight = mix( 1.0 / mix( off, vec2( 1.0 ), still ), vec2( 1e30 ), still );

	// The winner: its row's centre (best), its column's centre, its cell and its t1. A hit
	// always lowers best below its start, so best also tells whether any block covers the
	// pixel, and P minus the two centres is the winner's d exactly as the loop had it.
	float best = 1e9;
	vec4 winner = vec4( 0.0 );
	float winnerX = 0.0;
	float winnerT1 = 0.0;
	for( int j = 0; j < 20; ++j )
	{
		float t = float( j ) / 19.0;
		vec2 cid = floor( ( P - off * t ) / cs );
		vec2 c = ( cid + 0.5 ) * cs;
		vec4 block = texelFetch( cellTable, clamp( ivec2( cid ) - origin, ivec2( 0 ), last ), 0 );
		vec2 d = P - c;

		vec2 a0 = ( d - hs ) * toHeight;
		vec2 a1 = ( d + hs ) * toHeight;
		vec2 low = min( a0, a1 );
		vec2 high = max( a0, a1 );
		float t0 = max( max( 0.0, low.x ), low.y );
		float t1 = min( min( block.a, high.x ), high.y );

		bool hit = c.y < best && t0 <= t1;
		best = hit ? c.y : best;
		winner = hit ? block : winner;
		winnerX = hit ? c.x : winnerX;
		winnerT1 = hit ? t1 : winnerT1;
	}

	// The pixel sees the highest covering point: on the top face when that is the block's
	// full height, else on a side (darker on the side facing down the screen).
	float aa = best < 1e9 ? 1.0 : 0.0;
	vec2 winnerD = P - vec2( winnerX, best );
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
	// The wave moves the coordinate every later read uses, by 0.003 picture heights.
	i_uv.y += sin( u0.x * 12.0 - time * 1.6 ) * 0.003 * maxUV.y;
	natureMain();
	// A band of light along x - 0.4 y = const, crossing the picture once every 10 s; scaled
	// by coverage so it never lights what the effect leaves transparent.
	float band = ( u0.x - 0.4 * u0.y - fract( time * 0.1 ) * 2.0 + 0.4 ) * 8.0;
	fragColor.rgb += fragColor.a * 0.12 * exp( -( band * band ) );
	// The band comes after finish's guard: guarded again, so that not even a driver whose
	// clamp lets NaN through (a NaN hides in an 8-bit framebuffer, not in a half-float one)
	// hands the host anything but a valid premultiplied colour.
	fragColor = safePM( fragColor );
}
