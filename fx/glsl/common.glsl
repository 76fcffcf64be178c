// ---------------------------------------------------------------- OrvFX common
// The vocabulary every OrvFX program shares. It sits after the kit's header (resolution,
// time, inputTexture and the parameter uniforms Scope, Mask_Source, Luma_Key, Inertia) and
// after the guarded maths, and is rewritten with the effect's text, so pow, sqrt, normalize,
// smoothstep, atan, log and log2 below are the guarded forms.
//
// Spaces: uv is 0..1 over the visible picture, (0, 0) bottom left; the input texture is read
// at uv * maxUV; P space is (uv.x * aspect, uv.y), one picture-height high. "PM" colours are
// premultiplied, "RGB" colours straight. Every read clamps its uv to 0..1 so that a position
// outside the picture gets the edge rather than whatever the allocated texture holds there.

uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;
uniform sampler2D brandTex;
uniform vec4 brandRow[ 16 ];
uniform int brandLines;
uniform sampler2D brandLogo;
uniform vec4 brandLogoInfo;
uniform vec4 brandLogoPos;

#define PI 3.14159265359
#define TAU 6.28318530718

// Analysis fields, framework memory and echo history ---------------------------------------

vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }

vec4 echoAt( int i, vec2 p )
{
	vec2 q = clamp( p, 0.0, 1.0 );
	if( i == 0 )
		return texture( echoTex0, q );
	if( i == 1 )
		return texture( echoTex1, q );
	if( i == 2 )
		return texture( echoTex2, q );
	return texture( echoTex3, q );
}

vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }

// Per-cell memory must not be blurred across cell borders, so the cell readers fetch one
// texel. The upper bound is kept at least 0 so an unbound (empty) texture cannot make the
// clamp range inverted.
vec4 stateCell( vec2 p )
{
	ivec2 s = textureSize( stateTex, 0 );
	ivec2 c = clamp( ivec2( floor( p * vec2( s ) ) ), ivec2( 0 ), max( s - 1, ivec2( 0 ) ) );
	return texelFetch( stateTex, c, 0 );
}

vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }

vec4 preCell( vec2 p )
{
	ivec2 s = textureSize( preTex, 0 );
	ivec2 c = clamp( ivec2( floor( p * vec2( s ) ) ), ivec2( 0 ), max( s - 1, ivec2( 0 ) ) );
	return texelFetch( preTex, c, 0 );
}

// Coordinates ---------------------------------------------------------------------------

float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }
vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }

// Counter-clockwise: rot2( a ) * v turns v by a.
mat2 rot2( float a )
{
	float co = cos( a );
	float si = sin( a );
	return mat2( co, si, -si, co );
}

// Hashes: multiplications, additions and fract only, so every GPU gives the same values and
// no sine precision problem shows up at large arguments.

float hash11( float p )
{
	p = fract( p * 0.1031 );
	p *= p + 33.33;
	p *= p + p;
	return fract( p );
}

float hash21( vec2 p )
{
	vec3 q = fract( vec3( p.xyx ) * 0.1031 );
	q += dot( q, q.yzx + 33.33 );
	return fract( ( q.x + q.y ) * q.z );
}

vec2 hash22( vec2 p )
{
	vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
	q += dot( q, q.yzx + 33.33 );
	return fract( ( q.xx + q.yz ) * q.zy );
}

vec3 hash32( vec2 p )
{
	vec3 q = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
	q += dot( q, q.yxz + 33.33 );
	return fract( ( q.xxy + q.yzz ) * q.zyx );
}

// Noises ----------------------------------------------------------------------------------

float vnoise( vec2 p )
{
	vec2 i = floor( p );
	vec2 f = fract( p );
	vec2 u = f * f * ( 3.0 - 2.0 * f );
	float a = hash21( i );
	float b = hash21( i + vec2( 1.0, 0.0 ) );
	float c = hash21( i + vec2( 0.0, 1.0 ) );
	float d = hash21( i + vec2( 1.0, 1.0 ) );
	return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}

// Permutation polynomial (34x + 1) x mod 289: a hash that needs no table and stays exact in
// single precision because every value is kept below 289.
vec3 fxMod289( vec3 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 fxMod289( vec4 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 fxPermute( vec4 x ) { return fxMod289( ( x * 34.0 + 1.0 ) * x ); }

// 3D simplex noise, about -1..1.
float snoise( vec3 v )
{
	const vec2 C = vec2( 1.0 / 6.0, 1.0 / 3.0 );

	// The simplex that holds v: skew to the cube grid, find the corner order by comparing
	// the offset's components, unskew back.
	vec3 i = floor( v + dot( v, C.yyy ) );
	vec3 x0 = v - i + dot( i, C.xxx );
	vec3 g = step( x0.yzx, x0.xyz );
	vec3 l = 1.0 - g;
	vec3 i1 = min( g.xyz, l.zxy );
	vec3 i2 = max( g.xyz, l.zxy );
	vec3 x1 = x0 - i1 + C.xxx;
	vec3 x2 = x0 - i2 + C.yyy;
	vec3 x3 = x0 - 0.5;

	i = fxMod289( i );
	vec4 p = fxPermute( fxPermute( fxPermute(
		i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) )
		+ i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) )
		+ i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );

	// Gradients on a 7 x 7 ring mapped onto an octahedron.
	const float n = 0.142857142857;
	vec4 j = p - 49.0 * floor( p * n * n );
	vec4 gx = floor( j * n );
	vec4 gy = floor( j - 7.0 * gx );
	vec4 x = gx * ( 2.0 * n ) + ( 0.5 * n - 1.0 );
	vec4 y = gy * ( 2.0 * n ) + ( 0.5 * n - 1.0 );
	vec4 h = 1.0 - abs( x ) - abs( y );

	vec4 b0 = vec4( x.xy, y.xy );
	vec4 b1 = vec4( x.zw, y.zw );
	vec4 s0 = floor( b0 ) * 2.0 + 1.0;
	vec4 s1 = floor( b1 ) * 2.0 + 1.0;
	vec4 sh = -step( h, vec4( 0.0 ) );
	vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
	vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

	vec3 p0 = vec3( a0.xy, h.x );
	vec3 p1 = vec3( a0.zw, h.y );
	vec3 p2 = vec3( a1.xy, h.z );
	vec3 p3 = vec3( a1.zw, h.w );

	// First-order approximation of 1 / sqrt( |g|^2 ), close enough on this narrow range.
	vec4 norm = 1.79284291400159 - 0.85373472095314 * vec4( dot( p0, p0 ), dot( p1, p1 ), dot( p2, p2 ), dot( p3, p3 ) );
	p0 *= norm.x;
	p1 *= norm.y;
	p2 *= norm.z;
	p3 *= norm.w;

	vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
	m = m * m;
	return 42.0 * dot( m * m, vec4( dot( p0, x0 ), dot( p1, x1 ), dot( p2, x2 ), dot( p3, x3 ) ) );
}

// Dividing by the sum of the amplitudes keeps the result inside 0..1 at any point.
float fbm2( vec2 p )
{
	float s = 0.0;
	float a = 0.5;
	for( int k = 0; k < 5; ++k )
	{
		s += a * vnoise( p );
		p = rot2( 0.5 ) * p * 2.03 + 11.7;
		a *= 0.5;
	}
	return s / 0.96875;
}

float fbm3( vec3 v )
{
	float s = 0.0;
	float a = 0.5;
	for( int k = 0; k < 4; ++k )
	{
		s += a * snoise( v );
		v = v * 2.02 + vec3( 5.1, 1.7, 9.3 );
		a *= 0.5;
	}
	return 0.5 + 0.5 * s / 0.9375;
}

// Colour and input ----------------------------------------------------------------------

float luma( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }

// Through the shared read (input_read.glsl, which comes just before this library): always a
// valid premultiplied colour, never the host's padding.
vec4 srcPM( vec2 p ) { return fxReadPicture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV, maxUV ); }

// Alpha of 1e-4 or less counts as black: a keyed-out pixel never divides by zero.
vec3 srcRGB( vec2 p )
{
	vec4 s = srcPM( p );
	return s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 );
}

// The subject at full resolution, chosen exactly as the mask pass chooses it for the field.
// The subject from motion exists at field size only: there the field's own mask.
float maskAt( vec2 p )
{
	if( Scope < 0.5 )
		return 1.0;
	if( int( Mask_Source + 0.5 ) >= 2 )
		return texture( maskField, clamp( p, 0.0, 1.0 ) ).r;
	vec4 s = srcPM( p );
	if( int( Mask_Source + 0.5 ) == 1 )
	{
		vec3 c = s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 );
		return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( c ) ) * step( 1e-4, s.a );
	}
	return s.a;
}

vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }

// 3D relief: the mask field as a height field ---------------------------------------------

// The central differences that vol3D and make3DPM share: F the field at uv, gB the slope of
// the inflated body (wide and soft blur), gL the picture's luma relief, counted only on the
// subject, gM the crisp silhouette.
void fxReliefSlopes( vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM )
{
	vec2 e = fieldTexel * 2.0;
	F = field( uv );
	vec4 fx1 = field( uv + vec2( e.x, 0.0 ) );
	vec4 fx0 = field( uv - vec2( e.x, 0.0 ) );
	vec4 fy1 = field( uv + vec2( 0.0, e.y ) );
	vec4 fy0 = field( uv - vec2( 0.0, e.y ) );
	gB = vec2( ( 0.65 * fx1.b + 0.35 * fx1.g ) - ( 0.65 * fx0.b + 0.35 * fx0.g ),
		( 0.65 * fy1.b + 0.35 * fy1.g ) - ( 0.65 * fy0.b + 0.35 * fy0.g ) );
	gL = vec2( fx1.a - fx0.a, fy1.a - fy0.a ) * step( 0.2, F.r );
	gM = vec2( fx1.r - fx0.r, fy1.r - fy0.r );
}

// Gentle relief on a straight colour. The diffuse and specular terms are divided by, and
// reduced by, their values for a flat normal, so a flat region keeps its colour exactly and
// only slopes change it.
vec3 vol3D( vec3 col, vec2 uv, float amt )
{
	if( amt <= 0.001 )
		return col;
	vec4 F;
	vec2 gB;
	vec2 gL;
	vec2 gM;
	fxReliefSlopes( uv, F, gB, gL, gM );
	vec3 N = normalize( vec3( -( 7.0 * gB + 1.2 * gM + 1.8 * gL ), 1.0 ) );

	vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
	vec3 H = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );
	float flatD = 0.3 + Ld.z;
	float flatS = pow( H.z, 40.0 );

	float dif = ( 0.3 + clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
	float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
	float spc = max( pow( clamp( dot( N, H ), 0.0, 1.0 ), 40.0 ) - flatS, 0.0 );
	// Darker only near the outline: from a wide-blur level of 0.6 inwards there is none.
	float ao = 0.55 + 0.45 * smoothstep( 0.0, 0.6, F.b );

	vec3 lit = col * dif * ao + ( 0.6 * col + 0.4 ) * rim * 0.7 + spc * 0.55;
	return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + 0.5 * F.g ) );
}

vec4 vol3DPM( vec4 pm, vec2 uv, float amt )
{
	vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3( 0.0 );
	return vec4( vol3D( c, uv, amt ) * pm.a, pm.a );
}

// Field units per uv unit; on the mask channels it points into the subject.
vec2 fieldGrad( vec2 p, int ch )
{
	vec2 e = fieldTexel * 1.5;
	return vec2( ( field( p + vec2( e.x, 0.0 ) )[ ch ] - field( p - vec2( e.x, 0.0 ) )[ ch ] ) / ( 2.0 * e.x ),
		( field( p + vec2( 0.0, e.y ) )[ ch ] - field( p - vec2( 0.0, e.y ) )[ ch ] ) / ( 2.0 * e.y ) );
}

// Gradients and output ------------------------------------------------------------------

vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
	t = clamp( t, 0.0, 1.0 ) * 3.0;
	if( t < 1.0 )
		return mix( a, b, t );
	if( t < 2.0 )
		return mix( b, c, t - 1.0 );
	return mix( c, d, t - 2.0 );
}

vec3 hex( int h )
{
	return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0;
}

vec4 outPM( vec3 c, float a )
{
	a = clamp( a, 0.0, 1.0 );
	return vec4( clamp( c, 0.0, 1.0 ) * a, a );
}

// The last guard before a colour leaves a program. NaN and infinity are found from the
// exponent bits rather than with isnan/isinf, which optimising shader compilers may fold
// away. No channel may exceed alpha, or the host's compositing shows bright fringes.
vec4 safePM( vec4 c )
{
	if( any( equal( floatBitsToUint( c ) & uvec4( 0x7F800000u ), uvec4( 0x7F800000u ) ) ) )
		return vec4( 0.0 );
	c = clamp( c, 0.0, 1.0 );
	return vec4( min( c.rgb, vec3( c.a ) ), c.a );
}

vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }

// Body physics in P space -----------------------------------------------------------------

// P units per second; the 1.6 makes the velocity read at the scale effects light with.
vec2 bodyVelP( vec2 p )
{
	vec2 v = bodyVel( p ) * 1.6;
	v.x *= ASPECT();
	return v;
}

// The spring's lag in P units, already scaled by the user's Inertia.
vec2 inertiaP( vec2 p )
{
	vec2 d = inertiaD( p );
	d.x *= ASPECT();
	return d * Inertia;
}

// 3D edge and Studio 3D -------------------------------------------------------------------

// A lit tube lying along the contour where the wide blur equals the level cb, premultiplied.
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy )
{
	if( width <= 0.001 )
		return vec4( 0.0 );
	float hw = 0.05 + 0.14 * width;
	float cb = 0.5 + 0.2 * inset;

	// The tube's thickness wanders slowly over time. ASPECT() rather than a bare division so a
	// zero viewport height cannot feed infinity into the noise.
	vec2 pp = uv * vec2( ASPECT(), 1.0 );
	float nz = ( fbm2( 7.0 * pp + vec2( 0.0, 0.1 * time ) ) - 0.5 ) * lumpy * 1.2;

	float w = 1.0 - abs( field( uv ).b - cb ) / hw + nz;
	if( w <= 0.0 )
		return vec4( 0.0 );
	vec2 e = fieldTexel * 1.5;
	float wx = abs( field( uv + vec2( e.x, 0.0 ) ).b - cb ) - abs( field( uv - vec2( e.x, 0.0 ) ).b - cb );
	float wy = abs( field( uv + vec2( 0.0, e.y ) ).b - cb ) - abs( field( uv - vec2( 0.0, e.y ) ).b - cb );
	float prof = sqrt( clamp( w, 0.0, 1.0 ) );
	vec3 N = normalize( vec3( vec2( wx, wy ) / hw * 5.0 / max( prof, 0.2 ) + vec2( nz, nz ) * 0.6, 1.0 ) );

	vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
	float df = max( dot( N, Ld ), 0.0 );
	float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
	float fr = ( 1.0 - N.z ) * ( 1.0 - N.z );
	vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * sp * ( 0.4 + gloss ) + c1 * fr * 0.35;

	float al = smoothstep( 0.0, 0.15, w );
	return vec4( col * al, al );
}

// Studio 3D treatment of a finished premultiplied colour: relief with a clear coat whose key
// light swings with the body, a rim tube of the effect's own colours and a drop shadow that
// falls only where the picture is transparent.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
	vec4 F;
	vec2 gB;
	vec2 gL;
	vec2 gM;
	fxReliefSlopes( uv, F, gB, gL, gM );
	vec3 N = normalize( vec3( -( 7.5 * gB + 2.2 * gL ) * relief, 1.0 ) );
	vec3 sc = fx.a > 1e-4 ? fx.rgb / fx.a : vec3( 0.0 );
	float cm = max( sc.r, max( sc.g, sc.b ) );
	vec3 hueC = cm > 1e-3 ? sc / cm : vec3( 1.0 );

	vec2 bv = bodyVel( uv ) * 1.6;
	vec3 Lk = normalize( vec3( -0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62 ) );
	vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
	vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );
	vec3 V = vec3( 0.0, 0.0, 1.0 );

	float dk = max( dot( N, Lk ), 0.0 );
	float df = max( dot( N, Lf ), 0.0 );
	float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
	float fres = pow( 1.0 - max( N.z, 0.0 ), 2.5 );
	vec3 Hk = normalize( Lk + V );
	float coat = pow( max( dot( N, Hk ), 0.0 ), 110.0 );
	float broad = pow( max( dot( N, Hk ), 0.0 ), 14.0 );
	float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, F.b ) );

	vec3 lit = sc * ( vec3( 1.0, 0.96, 0.9 ) * dk + vec3( 0.75, 0.85, 1.0 ) * df * 0.28 + 0.4 ) * ao
		+ vec3( 1.0, 0.97, 0.92 ) * ( 0.95 * coat + 0.18 * broad )
		+ mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * fres * wrapR * 0.9;
	// Tone map instead of clipping, then push the colours 18 % away from grey.
	lit = 1.0 - exp( -1.7 * lit );
	float grey = dot( lit, vec3( 0.299, 0.587, 0.114 ) );
	lit = mix( vec3( grey ), lit, 1.18 );
	vec4 r = vec4( mix( sc, lit, clamp( 1.1 * relief, 0.0, 1.0 ) ) * fx.a, fx.a );

	// The rim takes the effect's own colour, or the picture's just inside the outline where
	// the effect is (nearly) transparent.
	vec2 g = fieldGrad( uv, 2 );
	vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
	vec4 s4 = srcPM( uv + inw );
	vec3 tint = fx.a > 0.25 ? sc : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
	vec4 rim = rimTube3( uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3( 1.0 ), 0.9, 0.35, 0.55 );
	vec4 res = over( rim, r );

	// A soft shadow down and to the right of the body plus a tight contact shadow.
	float sh = 0.55 * smoothstep( 0.05, 0.55, field( uv - vec2( 0.02, -0.032 ) ).b )
		+ 0.35 * smoothstep( 0.3, 0.6, field( uv - vec2( 0.004, -0.006 ) ).b );
	return over( res, vec4( 0.0, 0.0, 0.0, clamp( sh * shadow, 0.0, 0.9 ) * ( 1.0 - res.a ) ) );
}

// Overlay ---------------------------------------------------------------------------------

// A premultiplied hud onto a straight colour and its coverage, in place. Working in straight
// colour underneath keeps soft hud edges right over transparent areas.
void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
	float na = hud.a + alpha * ( 1.0 - hud.a );
	if( na > 1e-4 )
		col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
	alpha = na;
}

// Brand kit -------------------------------------------------------------------------------
// Text lines live one per row of brandTex (coverage in r); brandRow[ k ] = ( used width in u,
// v of the row's top, v of its bottom, width in line heights ). Nothing binds these unless an
// effect does, so while they are zero every function below returns "nothing". P is in P
// space, h a line height in P units, org the bottom-left corner of a line box. Textures are
// read at an explicit level because these reads sit in per-pixel branches, where implicit
// derivatives are undefined.

float brandW( int k ) { return ( k >= 0 && k < brandLines ) ? brandRow[ clamp( k, 0, 15 ) ].w : 0.0; }

float brandInk( int k, vec2 q )
{
	if( k < 0 || k >= brandLines )
		return 0.0;
	vec4 row = brandRow[ clamp( k, 0, 15 ) ];
	if( q.y < 0.0 || q.y > 1.0 || q.x < 0.0 || q.x > row.w )
		return 0.0;
	return textureLod( brandTex, vec2( q.x / max( row.w, 1e-4 ) * row.x, mix( row.z, row.y, q.y ) ), 0.0 ).r;
}

float brandText( int k, vec2 P, vec2 org, float h ) { return brandInk( k, ( P - org ) / h ); }

// brandLogoInfo = ( loaded, aspect, placement, opacity ); placement 1 sits beside a text line,
// 2..5 the corners (top left, top right, bottom left, bottom right), anything higher centred.
bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && floor( brandLogoInfo.z + 0.5 ) == 1.0; }
float brandLogoAsp() { return max( brandLogoInfo.y, 0.05 ); }

vec4 brandLogoPML( vec2 q, float lod )
{
	if( !brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0 )
		return vec4( 0.0 );
	return textureLod( brandLogo, vec2( q.x, 1.0 - q.y ), lod ) * brandLogoInfo.w;
}

// brandLogoPos.w is the pixel height the logo's level 0 was made for.
float brandLogoLod( float h ) { return max( 0.0, log2( max( brandLogoPos.w, 1.0 ) / max( h * resolution.y, 1.0 ) ) ); }
vec4 brandLogoPM( vec2 q ) { return brandLogoPML( q, 0.0 ); }
vec4 brandLogoAt( vec2 P, vec2 org, float h ) { return brandLogoPML( ( P - org ) / vec2( h * brandLogoAsp(), h ), brandLogoLod( h ) ); }

// The width a logo takes left of a text line.
float brandLogoGap( float h ) { return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35 : 0.0; }

vec4 brandLogoBeside( vec2 P, vec2 textOrg, float h )
{
	if( !brandWithText() )
		return vec4( 0.0 );
	float lh = h * 1.25 * brandLogoPos.z;
	vec2 org = vec2( textOrg.x - brandLogoGap( h ), textOrg.y + ( h - lh ) * 0.5 ) + brandLogoPos.xy * h * 3.0;
	return brandLogoAt( P, org, lh );
}

vec4 brandLogoAfter( vec2 P, vec2 textOrg, float h, float textW )
{
	if( !brandWithText() )
		return vec4( 0.0 );
	float lh = h * 1.25 * brandLogoPos.z;
	vec2 org = vec2( textOrg.x + textW + h * 0.35, textOrg.y + ( h - lh ) * 0.5 ) + brandLogoPos.xy * h * 3.0;
	return brandLogoAt( P, org, lh );
}

// Left-aligned at org, right-aligned at org, centred on org.
float brandL( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org, h ); }
float brandR( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org - vec2( brandW( k ) * h, 0.0 ), h ); }
float brandC( int k, vec2 P, vec2 org, float h ) { return brandText( k, P, org - vec2( brandW( k ) * h * 0.5, 0.0 ), h ); }

// Bold by smearing the coverage sideways by b * 0.075 line heights.
float brandLB( int k, vec2 P, vec2 org, float h, float b )
{
	float c = brandL( k, P, org, h );
	if( b > 0.0 )
		c = max( c, brandL( k, P - vec2( b * 0.075 * h, 0.0 ), org, h ) );
	return c;
}

float brandRB( int k, vec2 P, vec2 org, float h, float b )
{
	float c = brandR( k, P, org, h );
	if( b > 0.0 )
		c = max( c, brandR( k, P + vec2( b * 0.075 * h, 0.0 ), org, h ) );
	return c;
}

// The logo placed on the screen on its own (placements 2 and up), over a premultiplied colour.
vec4 brandScreen( vec4 c, vec2 uv )
{
	float place = floor( brandLogoInfo.z + 0.5 );
	if( !brandHasLogo() || place < 2.0 )
		return c;
	float A = ASPECT();
	float h = 0.16 * brandLogoPos.z;
	float w = h * brandLogoAsp();
	if( w > 0.92 * A )
	{
		h *= 0.92 * A / w;
		w = 0.92 * A;
	}
	const float m = 0.045;
	vec2 org;
	if( place == 2.0 )
		org = vec2( m, 1.0 - m - h );
	else if( place == 3.0 )
		org = vec2( A - m - w, 1.0 - m - h );
	else if( place == 4.0 )
		org = vec2( m, m );
	else if( place == 5.0 )
		org = vec2( A - m - w, m );
	else
		org = vec2( ( A - w ) * 0.5, ( 1.0 - h ) * 0.5 );
	org += brandLogoPos.xy * vec2( A, 1.0 );
	vec4 l = brandLogoAt( toP( uv ), org, h );
	return l + c * ( 1.0 - l.a );
}
