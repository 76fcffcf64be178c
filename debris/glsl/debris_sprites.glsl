// Debris sprites, fragment side: one pixel of one piece, into the layer it belongs to. The
// layers are half-float targets as wide as the output and as high as one band of its rows
// (the whole output up to 1920 x 1080; the fourth only for the shapes that glow):
//   0 the pieces in front of the picture, 1 the pieces behind it: premultiplied, drawn with
//     "over" blending; a GL draw blends in primitive order, so with the instances in index
//     order a later piece lies over an earlier one, as it must;
//   2 rgb the glow behind the picture, added up; a the contact shadow, the largest of all
//     (drawn by the shadow program; for the shapes that do not glow, the shadow alone);
//   3 rgb the glow in front, added up.
// A pixel that no piece touches keeps (0, 0, 0, 0) in every layer, which is what a piece's
// absence means to the composite. Every piece is a small flat (or round) object in the
// room: it takes light from a key light and from the picture around it, blurs along its
// travel, hazes with depth and turns into a soft blob at the end of its life.
flat in int piece;
// What is the same for every pixel of the piece (see the vertex side).
flat in vec4 pieceA;
flat in vec4 pieceB;
flat in vec4 pieceC;
flat in vec4 pieceD;
flat in vec4 pieceE;
flat in vec4 pieceF;
flat in vec4 pieceG;
flat in vec4 pieceH;
flat in vec4 pieceI;

layout( location = 0 ) out vec4 frontOut;
layout( location = 1 ) out vec4 backOut;
#if DEBRIS_SHAPE == 4 || DEBRIS_SHAPE == 5 || DEBRIS_SHAPE == 6
layout( location = 2 ) out vec4 glowBehindOut;
layout( location = 3 ) out vec4 glowFrontOut;
#else
// Nothing of this shape glows: its frames draw without the layers of the glows.
vec4 glowBehindOut;
vec4 glowFrontOut;
#endif

uniform sampler2D fxTex;    // the effect's picture at working size, premultiplied
uniform sampler2D atlasTex; // the pieces' tiles

uniform vec2 viewSize;    // the output's size
uniform vec2 layerOrigin; // the output's pixel at the layers' row 0: the band's start
uniform float aspect;
uniform float mAdditive;
// The material's shape is fixed per program (DEBRIS_SHAPE is defined ahead of this text): each
// shape has its own build, so no pixel runs the other eight shapes' code.
const int mShape = DEBRIS_SHAPE;
const bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

vec3 unpm( vec4 c, vec3 dflt )
{
	return c.a > 1e-3 ? c.rgb / c.a : dflt;
}

float satan( float y, float x )
{
	return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x );
}

vec4 atlasAt( vec2 tile, vec2 point )
{
	return texture( atlasTex, ( tile + point ) / vec2( 12.0, 8.0 ) );
}

void main()
{
	// The pixel's place over the output: uv as the whole-picture passes see it.
	vec2 uv = ( gl_FragCoord.xy + layerOrigin ) / viewSize;
	vec2 P = vec2( uv.x * aspect, uv.y );

	frontOut = vec4( 0.0 );
	backOut = vec4( 0.0 );
	glowBehindOut = vec4( 0.0 );
	glowFrontOut = vec4( 0.0 );

	// Only within the piece's reach.
	vec2 dp0 = P - pieceA.xy;
	float ext = pieceA.z;
	if( dot( dp0, dp0 ) > ext * ext )
		discard;
	int i = piece;
	float sz = pieceA.w;
	vec2 e = pieceC.xy;
	float spd = pieceC.z;
	float blurLen = pieceC.w;
	float ca = pieceD.x;
	float sa = pieceD.y;
	float fore = pieceD.z;
	float ph = pieceD.w;
	vec3 n = pieceE.xyz;
	float dif = pieceE.w;
	float backside = pieceF.x;
	float life = pieceG.x;
	float endB = pieceG.y;
	float age = pieceG.z;

	// The light the surroundings give the piece here, and what the floor below reflects.
	vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) +
	            texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
	vec3 env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );

	// From the shape's centre (flutter and the grid taken in), along the travel squeezed by
	// the blur.
	vec2 dp = P - pieceB.xy;
	dp -= e * dot( dp, e ) * pieceB.z;
	vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
	vec2 lf = vec2( l.x / fore, l.y );

	vec2 tile = vec2( float( i % 12 ), float( i / 12 ) );
	vec2 tuv = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );
	float m = 0.0;
	float emissive = 0.0;
	float thick = 0.0;
	vec4 c = vec4( 0.0 );

	if( mShape == 0 )
	{
		// Shard: a wobbly round outline.
		float th = satan( lf.y, lf.x );
		float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
		float r = length( lf );
		m = 1.0 - smoothstep( rr - 0.06, rr, r );
		thick = smoothstep( rr - 0.12 - ( 1.0 - fore ) * 0.25, rr - 0.04, r ) * 0.35;
		c = atlasAt( tile, tuv );
	}
	else if( mShape == 1 )
	{
		// Polygon chunk of 3 to 5 sides; its cut edges catch light.
		float nn = pieceI.x;
		float th = satan( lf.y, lf.x ) + ph;
		float rp = cos( kPi / nn ) / cos( mod( th, 6.28318 / nn ) - kPi / nn );
		float r = length( lf );
		m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
		thick = smoothstep( 0.82 * rp - 0.1 - ( 1.0 - fore ) * 0.35, 0.82 * rp - 0.02, r );
		c = atlasAt( tile, tuv );
		c.rgb += 0.3 * thick * c.a;
	}
	else if( mShape == 2 )
	{
		// Leaf with a midrib.
		float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
		m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * ( abs( lf.y ) <= 1.0 ? 1.0 : 0.0 );
		thick = smoothstep( w - 0.1, w - 0.02, abs( lf.x ) ) * 0.25;
		c = atlasAt( tile, tuv );
		c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
		c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -lf.x * lf.x * 90.0 ) * c.a;
	}
	else if( mShape == 3 )
	{
		// Drop: a small sphere, stretched along its travel, rimmed by the surroundings.
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		q.x /= pieceI.x;
		float r = length( q );
		m = 1.0 - smoothstep( 0.85, 1.0, r );
		vec3 body = pieceH.rgb;
		vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - dot( q, q ) * 0.81, 0.0 ) ) );
		float fr = ( 1.0 - nd.z ) * ( 1.0 - nd.z ) * ( 1.0 - nd.z );
		vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr ) +
		           vec3( 1.0 ) * pow( max( reflect( -kKeyLight, nd ).z, 0.0 ), 50.0 ) * 1.6;
		c = vec4( col, 0.85 + 0.15 * fr );
	}
	else if( mShape == 4 )
	{
		// Cloud of three rolling lobes.
		float r = length( l );
		vec2 d1 = l - pieceI.xy;
		vec2 d2 = l - pieceI.zw;
		m = ( exp( -2.2 * r * r ) + 0.7 * exp( -3.0 * dot( d1, d1 ) ) + 0.6 * exp( -3.5 * dot( d2, d2 ) ) ) * 0.32;
		c = vec4( unpm( atlasAt( tile, clamp( l * 0.15 + 0.5, 0.02, 0.98 ) ), vec3( 0.5 ) ), 1.0 );
		emissive = mAdditive;
	}
	else if( mShape == 5 )
	{
		// Glowing point with cross rays.
		float r = length( l );
		m = ( exp( -14.0 * r * r ) +
		      0.5 * ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) + exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) ) *
		    pieceI.x;
		c = vec4( pieceH.rgb, 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 6 )
	{
		// Spark streak behind its head.
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		float len = pieceI.x;
		float along = clamp( q.x / len, -1.0, 0.3 );
		m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) ) * pieceI.y;
		c = vec4( pieceH.rgb, 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 7 )
	{
		// Round grain.
		m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
		c = vec4( pieceH.rgb, 1.0 );
	}
	else
	{
		// Pixel block (its dark steps of 1/15 s have no quad).
		vec2 lq = dp / sz;
		float edge = max( abs( lq.x ), abs( lq.y ) );
		m = edge <= 0.7 ? 1.0 : 0.0;
		thick = edge >= 0.55 ? 0.4 : 0.0;
		c = atlasAt( tile, clamp( lq * 0.5 + 0.5, 0.02, 0.98 ) );
	}

	// The room: key light, the surroundings, the floor's bounce near the floor; the side
	// of the piece is in shade.
	if( mShape != 3 && emissive < 0.5 )
	{
		vec3 alb = unpm( c, vec3( 0.5 ) );
		vec3 floorColour = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env );
		vec3 floorBounce = floorColour * 0.25 * pieceG.w;
		vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
		col = mix( col, 0.55 * col, thick );
		if( shiny )
			col += vec3( 1.0 ) * pow( max( reflect( -kKeyLight, n ).z, 0.0 ), 40.0 ) * 0.8;
		c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
	}

	// Variety, then darker behind the body's plane.
	c.rgb *= pieceF.y * pieceF.w;
	if( mShape == 4 )
		m *= pieceH.a; // the same mass over a bigger area
	if( mShape == 5 )
		m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) ); // a halo

	// End of life: every shape melts into a soft blob and fades.
	float rb = length( lf );
	float blob = exp( -1.6 * rb * rb ) * 0.85;
	m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );
	// Thinner off the body's plane, and the fade.
	m *= pieceF.z;
	if( m <= 0.001 )
		discard;

	vec3 glow = vec3( 0.0 );
	if( emissive > 0.0 )
	{
		glow = c.rgb * m * emissive;
		c *= 1.0 - emissive;
	}
	c *= m;
	if( pieceB.w > 0.5 )
	{
		frontOut = c;
		glowFrontOut.rgb = glow;
	}
	else
	{
		backOut = c;
		glowBehindOut.rgb = glow;
	}
}
