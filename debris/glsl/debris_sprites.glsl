// Debris sprites, fragment side: one pixel of one piece (or of its contact shadow), into
// the layer it belongs to. The layers are four half-float targets the size of the output:
//   0 the pieces in front of the picture, 1 the pieces behind it: premultiplied, drawn with
//     "over" blending; a GL draw blends in primitive order, so with the instances in index
//     order a later piece lies over an earlier one, as it must;
//   2 rgb the glow behind the picture, added up; a the contact shadow, the largest of all;
//   3 rgb the glow in front, added up.
// A pixel that no piece touches keeps (0, 0, 0, 0) in every layer, which is what a piece's
// absence means to the composite. Every piece is a small flat (or round) object in the
// room: it takes light from a key light and from the picture around it, blurs along its
// travel, hazes with depth, turns into a soft blob at the end of its life and casts a
// shadow on the floor.
flat in int piece;
flat in int shadowQuad;

layout( location = 0 ) out vec4 frontOut;
layout( location = 1 ) out vec4 backOut;
layout( location = 2 ) out vec4 glowBehindOut;
layout( location = 3 ) out vec4 glowFrontOut;

uniform sampler2D fxTex;    // the effect's picture at working size, premultiplied
uniform sampler2D atlasTex; // the pieces' tiles
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;

uniform vec2 viewSize; // the layers' size: the output's
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
// The material's shape is fixed per program (DEBRIS_SHAPE is defined ahead of this text): each
// shape has its own build, so no pixel runs the other eight shapes' code.
const int mShape = DEBRIS_SHAPE;
const bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

// Key light from the upper left, towards the viewer. Used as it stands (length 0.985): the
// look was tuned with it.
const vec3 kKeyLight = vec3( -0.4472, 0.6202, 0.6202 );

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
	vec2 uv = gl_FragCoord.xy / viewSize;
	vec2 P = vec2( uv.x * aspect, uv.y );
	int i = piece;
	vec4 s0 = pieceTexel( s0Tex, i );
	vec4 s1 = pieceTexel( s1Tex, i );
	vec4 s2 = pieceTexel( s2Tex, i );
	vec4 s3 = pieceTexel( s3Tex, i );
	vec2 pos = s0.rg;
	float life = s1.r;
	float dz = s3.r;

	Projection proj = projectPiece( s0, s2, s3, aspect, lastDt, mStretch, mExpand, mFlutA );
	float persp = proj.persp;
	vec2 cp = proj.cp;
	vec2 vP = proj.vP;
	float spd = proj.spd;
	float sz0 = proj.sz0;
	float ext = proj.ext;
	vec2 dp0 = P - cp;

	frontOut = vec4( 0.0 );
	backOut = vec4( 0.0 );
	glowBehindOut = vec4( 0.0 );
	glowFrontOut = vec4( 0.0 );

	if( shadowQuad != 0 )
	{
		// The contact shadow: a soft ellipse on the floor line under the piece, fainter the
		// higher the piece flies. It reaches beyond the piece's own extent.
		float hgt = pos.y - 0.03;
		if( uv.y >= kShadowTop )
			discard;
		vec2 sp = vec2( P.x - cp.x, ( P.y - 0.03 ) * 5.0 );
		glowBehindOut.a = exp( -dot( sp, sp ) / max( sz0 * sz0 * 2.0, 1e-6 ) ) * exp( -max( hgt, 0.0 ) * 12.0 ) *
		                  ( life >= 0.001 ? 1.0 : 0.0 ) * 0.5;
		return;
	}

	if( dot( dp0, dp0 ) > ext * ext || life <= 0.0 )
		discard;

	// The light the surroundings give the piece here, and what the floor below reflects.
	vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) +
	            texture( fxTex, uv + vec2( 0.0, 0.05 ) ) + texture( fxTex, uv - vec2( 0.0, 0.05 ) );
	vec3 env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );
	vec3 floorColour = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env );

	float age = ( 1.0 - life ) * mLife;
	float ph = s2.g;
	// Rises over the last half of the life.
	float endB = 1.0 - smoothstep( 0.0, 0.5, life );
	float sz = max( sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-4 );

	vec2 dp = dp0 - vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * persp;

	// One frame of shutter: stretched along the travel by 1 + blurLen. Drops and sparks
	// stretch in their own shapes.
	float blurLen = spd * lastDt * 0.5 / sz;
	if( spd > 1e-4 && mShape != 3 && mShape != 6 )
	{
		vec2 e = vP / spd;
		dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
	}

	// The digital look: centres on a grid of the piece's own size, no flutter, no blur.
	if( mQuant > 0.5 )
	{
		float q = max( sz, 0.004 );
		dp = P - ( floor( cp / q ) + 0.5 ) * q;
	}

	float ang = s1.b;
	float tilt = s3.b;
	if( mFlutW > 0.0 )
	{
		ang += 0.7 * sin( mFlutW * age + ph * 1.3 );
		tilt += 0.9 * sin( mFlutW * 0.7 * age + ph );
	}
	float ct = cos( tilt );
	// Seen edge on, a piece still shows a sliver; a leaf a wider one.
	float fore = max( abs( ct ), mShape == 2 ? 0.38 : 0.2 );

	float ca = cos( ang );
	float sa = sin( ang );
	vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
	vec2 lf = vec2( l.x / fore, l.y );

	// (ca, sa) is a unit vector, so this normal has length 1 without normalising.
	float st = sin( tilt );
	vec3 n = vec3( ca * st, sa * st, ct );
	float dif = abs( dot( n, kKeyLight ) );
	float backside = ct < 0.0 ? 0.62 : 1.0;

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
		float nn = 3.0 + floor( fract( ph * 0.37 ) * 3.0 );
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
		vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
		float r = length( q );
		m = 1.0 - smoothstep( 0.85, 1.0, r );
		vec3 body = unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.6 ) );
		vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - dot( q, q ) * 0.81, 0.0 ) ) );
		float fr = ( 1.0 - nd.z ) * ( 1.0 - nd.z ) * ( 1.0 - nd.z );
		vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr ) +
		           vec3( 1.0 ) * pow( max( reflect( -kKeyLight, nd ).z, 0.0 ), 50.0 ) * 1.6;
		c = vec4( col, 0.85 + 0.15 * fr );
		n = nd;
		dif = 1.0;
		backside = 1.0;
	}
	else if( mShape == 4 )
	{
		// Cloud of three rolling lobes.
		float rot = age * ( 0.6 + 0.4 * fract( ph ) );
		vec2 o1 = vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45;
		vec2 o2 = vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) * 0.4;
		float r = length( l );
		vec2 d1 = l - o1;
		vec2 d2 = l - o2;
		m = ( exp( -2.2 * r * r ) + 0.7 * exp( -3.0 * dot( d1, d1 ) ) + 0.6 * exp( -3.5 * dot( d2, d2 ) ) ) * 0.32;
		c = vec4( unpm( atlasAt( tile, clamp( l * 0.15 + 0.5, 0.02, 0.98 ) ), vec3( 0.5 ) ), 1.0 );
		emissive = mAdditive;
	}
	else if( mShape == 5 )
	{
		// Glowing point with cross rays.
		float r = length( l );
		float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
		m = ( exp( -14.0 * r * r ) +
		      0.5 * ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) + exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) ) *
		    mix( 1.0, tw, mTwinkle );
		c = vec4( mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ) * 1.6, 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 6 )
	{
		// Spark streak behind its head, cooling from white through orange to red.
		vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
		vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
		float len = 1.0 + mStretch * spd * 14.0 + blurLen;
		float along = clamp( q.x / len, -1.0, 0.3 );
		m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) ) *
		    mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
		float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
		vec3 hot = mix( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8;
		c = vec4( mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
		emissive = 1.0;
	}
	else if( mShape == 7 )
	{
		// Round grain.
		m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
		c = vec4( unpm( atlasAt( tile, vec2( 0.5 ) ), vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) ), 1.0 );
	}
	else
	{
		// Pixel block that drops out in steps of 1/15 s.
		if( h21( vec2( float( i ), floor( ptime * 15.0 ) ) ) < 0.18 )
			discard;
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
		float nearFloor = exp( -max( pos.y - 0.03, 0.0 ) * 10.0 );
		vec3 floorBounce = floorColour * 0.25 * nearFloor;
		vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
		col = mix( col, 0.55 * col, thick );
		if( shiny )
			col += vec3( 1.0 ) * pow( max( reflect( -kKeyLight, n ).z, 0.0 ), 40.0 ) * 0.8;
		c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
	}

	c.rgb *= 0.72 + 0.56 * fract( ph * 3.17 );
	if( mShape == 4 )
	{
		// The same mass over a bigger area.
		float grow = 1.0 + mExpand * ( 1.0 - life );
		m /= grow * grow;
	}
	if( mShape == 5 )
		m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );

	// End of life: every shape melts into a soft blob and fades.
	float rb = length( lf );
	float blob = exp( -1.6 * rb * rb ) * 0.85;
	m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );

	// Depth haze: thinner off the body's plane, darker behind it.
	m *= 1.0 - clamp( abs( dz ) * 0.35, 0.0, 0.6 ) * 0.35;
	if( dz > 0.0 )
		c.rgb *= 1.0 - clamp( dz * 0.18, 0.0, 0.45 );

	m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
	if( m <= 0.001 )
		discard;

	bool inFront = dz < -0.05;
	vec3 glow = vec3( 0.0 );
	if( emissive > 0.0 )
	{
		glow = c.rgb * m * emissive;
		c *= 1.0 - emissive;
	}
	c *= m;
	if( inFront )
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
