// Debris quads, vertex side. Instanced draws of the kit's quad, one kind per draw
// (`quadKind`): 0 puts instances 3 i to 3 i + 2 over the pixels where piece i can show, 1 over
// those where its contact shadow can show, 2 (one instance) over the band along the floor
// where any shadow can lie. A piece's three quads make an octagon around the ellipse its
// drawing fills (the middle and the two ends), or, for a spark's streak, a rectangle (the
// ends then have no area). A piece that shows nowhere (a free slot, a piece too high for a shadow, a
// pixel block in its dark step) gets a quad of no area, so no pixel pays for it. The
// fragment side decides every pixel as a pass over the whole picture would: the quads only
// choose which pixels are asked, and each holds every pixel where its piece could add more
// than the 0.001 of coverage below which a piece is skipped.
//
// Whatever is the same for every pixel of a piece is worked out here, once per corner
// rather than once per pixel, and handed on unchanged (flat).
layout( location = 1 ) in vec2 vUV; // the quad's corner, 0..1

flat out int piece;
// A piece: its placing, its turn and light, its fading, and what its shape needs. A shadow:
// pieceA holds ( centre x, sz0, height above the floor line, 1 if it lives ).
flat out vec4 pieceA; // centre of the reach ( aspect space ), reach, size sz
flat out vec4 pieceB; // centre of the shape, blur share ( 1 - 1 / ( 1 + blurLen ), 0 when none ), 1 in front
flat out vec4 pieceC; // travel direction e, speed, blurLen
flat out vec4 pieceD; // cos and sin of the turn, foreshortening, phase
flat out vec4 pieceE; // normal of the flat piece, its light from the key
flat out vec4 pieceF; // backside, variety, coverage kept ( depth and fade ), colour kept ( depth )
flat out vec4 pieceG; // life, endB, age, near the floor
flat out vec4 pieceH; // the shape's colour where it does not vary over the piece
flat out vec4 pieceI; // the shape's own: see below

uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform int quadKind;
uniform int quadShape; // the material's shape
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

// How far each shape reaches from its centre, in units of its size, before the blur
// stretches it: the outline of the shard (0.72 + 0.14 + 0.08), the polygon (0.82), the leaf
// (0.42 wide, 1 long), the grain (1), the pixel block (0.7 on each axis); the cloud's lobes
// and the light's halo fall below 0.001 of coverage by 1.9 and 4.4. The drop and the spark
// are stretched in their own way and have their own sizes below.
const float kShapeReach[ 9 ] = float[]( 0.94, 0.82, 1.09, 1.0, 1.9, 4.4, 1.07, 1.0, 0.99 );
// Rounding room on every reach, and on the top of the floor's band.
const float kMargin = 1.02;
const float kBandMargin = 0.002;
const float kOctagonCut = 0.4143;

vec3 unpm( vec4 c, vec3 dflt )
{
	return c.a > 1e-3 ? c.rgb / c.a : dflt;
}

vec4 atlasCentre( int i )
{
	return textureLod( atlasTex, ( vec2( float( i % 12 ), float( i / 12 ) ) + 0.5 ) / vec2( 12.0, 8.0 ), 0.0 );
}

void main()
{
	piece = ( gl_InstanceID / 3 ) % kPieces;
	int part = gl_InstanceID % 3;
	int i = piece;
	vec4 s0 = pieceTexel( s0Tex, i );
	vec4 s1 = pieceTexel( s1Tex, i );
	vec4 s2 = pieceTexel( s2Tex, i );
	vec4 s3 = pieceTexel( s3Tex, i );
	float life = s1.r;
	float dz = s3.r;
	Projection p = projectPiece( s0, s2, s3, aspect, lastDt, mStretch, mExpand, mFlutA );

	pieceB = vec4( 0.0 );
	pieceC = vec4( 0.0 );
	pieceD = vec4( 0.0 );
	pieceE = vec4( 0.0 );
	pieceF = vec4( 0.0 );
	pieceG = vec4( 0.0 );
	pieceH = vec4( 0.0 );
	pieceI = vec4( 0.0 );

	// The rectangle this quad covers: half extents `halfExtent` around `centre`, the first
	// along `axis`.
	vec2 centre;
	vec2 axis = vec2( 1.0, 0.0 );
	vec2 halfExtent;
	// Where the octagon's slanted sides meet its straight ones, in units of the half extents:
	// tan( 22.5 degrees ) with rounding room; 1 makes a rectangle.
	float cut = 1.0;
	bool drawn;
	if( quadKind == 0 )
	{
		float age = ( 1.0 - life ) * mLife;
		float ph = s2.g;
		// Rises over the last half of the life.
		float endB = 1.0 - smoothstep( 0.0, 0.5, life );
		float sz = max( p.sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-4 );
		bool moving = p.spd > 1e-4;
		vec2 e = moving ? p.vP / p.spd : vec2( 0.0, quadShape == 3 ? -1.0 : 1.0 );
		// One frame of shutter: stretched along the travel by 1 + blurLen. Drops and sparks
		// stretch in their own shapes; on the grid nothing blurs.
		float blurLen = p.spd * lastDt * 0.5 / sz;
		float blurShare = moving && quadShape != 3 && quadShape != 6 && mQuant <= 0.5 ? 1.0 - 1.0 / ( 1.0 + blurLen ) : 0.0;
		vec2 shapeCentre = p.cp + vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * p.persp;
		if( mQuant > 0.5 )
		{
			// The digital look: centres on a grid of the piece's own size, no flutter.
			float q = max( sz, 0.004 );
			shapeCentre = ( floor( p.cp / q ) + 0.5 ) * q;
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
		float fore = max( abs( ct ), quadShape == 2 ? 0.38 : 0.2 );
		float ca = cos( ang );
		float sa = sin( ang );
		// (ca, sa) is a unit vector, so this normal has length 1 without normalising.
		float st = sin( tilt );
		vec3 n = vec3( ca * st, sa * st, ct );

		// Depth haze: thinner off the body's plane, darker behind it; then the fade.
		float keep = ( 1.0 - clamp( abs( dz ) * 0.35, 0.0, 0.6 ) * 0.35 ) * smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
		float darken = dz > 0.0 ? 1.0 - clamp( dz * 0.18, 0.0, 0.45 ) : 1.0;

		pieceA = vec4( p.cp, p.ext, sz );
		pieceB = vec4( shapeCentre, blurShare, dz < -0.05 ? 1.0 : 0.0 );
		pieceC = vec4( e, p.spd, blurLen );
		pieceD = vec4( ca, sa, fore, ph );
		pieceE = vec4( n, abs( dot( n, kKeyLight ) ) );
		pieceF = vec4( ct < 0.0 ? 0.62 : 1.0, 0.72 + 0.56 * fract( ph * 3.17 ), keep, darken );
		pieceG = vec4( life, endB, age, exp( -max( s0.g - 0.03, 0.0 ) * 10.0 ) );

		vec4 tileCentre = atlasCentre( i );
		if( quadShape == 1 )
			pieceI.x = 3.0 + floor( fract( ph * 0.37 ) * 3.0 ); // the polygon's sides
		else if( quadShape == 3 )
		{
			pieceH.rgb = unpm( tileCentre, vec3( 0.6 ) ); // the drop's body colour
			pieceI.x = 1.0 + mStretch * p.spd * 8.0 + blurLen; // its stretch
		}
		else if( quadShape == 4 )
		{
			// The cloud's two rolling lobes, and the thinning that keeps its mass as it grows.
			float rot = age * ( 0.6 + 0.4 * fract( ph ) );
			pieceI = vec4( vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45, vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) * 0.4 );
			float grow = 1.0 + mExpand * ( 1.0 - life );
			pieceH.a = 1.0 / ( grow * grow );
		}
		else if( quadShape == 5 )
		{
			float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
			pieceH.rgb = mix( unpm( tileCentre, vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ) * 1.6;
			pieceI.x = mix( 1.0, tw, mTwinkle );
		}
		else if( quadShape == 6 )
		{
			// Cooling from white through orange to red.
			float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
			vec3 hot = mix( unpm( tileCentre, vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8;
			pieceH.rgb = mix( hot, vec3( 1.0, 0.35, 0.08 ), 0.6 * cool );
			pieceI.x = 1.0 + mStretch * p.spd * 14.0 + blurLen; // the streak's length
			pieceI.y = mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
		}
		else if( quadShape == 7 )
			pieceH.rgb = unpm( tileCentre, vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) );

		// The end-of-life blob reaches beyond the shape: outside it a piece keeps at most
		// 0.35 x 0.85 exp( -1.6 r^2 ) x endB ( 1 - 0.85 endB ) times its fade, depth and blur
		// factors, which falls below 0.001 (0.0009, for rounding) beyond this r.
		float blobReach = sqrt( max( log( max( 0.2975 / 0.0009 * keep * endB * ( 1.0 - 0.85 * endB ), 1e-30 ) ), 0.0 ) / 1.6 );
		float reach = max( kShapeReach[ clamp( quadShape, 0, 8 ) ], blobReach );
		centre = shapeCentre;
		axis = e;
		// Every shape but the spark's streak fills an ellipse within these half extents (a
		// circle of `reach` squeezed along the travel by the blur; the drop's own ellipse).
		if( quadShape == 3 || quadShape == 6 )
			halfExtent = vec2( max( pieceI.x, blobReach ), max( quadShape == 3 ? 1.0 : 1.07, blobReach ) );
		else
			halfExtent = vec2( reach / ( 1.0 - blurShare ), reach );
		halfExtent *= sz * kMargin;
		cut = quadShape == 6 ? 1.0 : kOctagonCut;
		// Nothing of a piece lies beyond its reach circle: the smaller of the two.
		if( halfExtent.x * halfExtent.y > p.ext * p.ext )
		{
			centre = p.cp;
			axis = vec2( 1.0, 0.0 );
			halfExtent = vec2( p.ext );
			cut = kOctagonCut;
		}
		// A pixel block in the dark step of its flicker shows nowhere.
		drawn = life > 0.0 && !( quadShape == 8 && h21( vec2( float( i ), floor( ptime * 15.0 ) ) ) < 0.18 );
	}
	else if( quadKind == 1 )
	{
		// A shadow needs a piece that lives and is near the floor. Its ellipse (five times
		// flatter than wide) falls below 1e-4 of coverage beyond its reach, and nothing of it
		// is drawn from the band's top up.
		drawn = life >= 0.001 && s0.g - 0.03 < kShadowHeight;
		float reach = shadowReach( p.sz0 ) * kMargin;
		float bottom = 0.03 - reach / 5.0;
		float top = min( 0.03 + reach / 5.0, kShadowTop + kBandMargin );
		centre = vec2( p.cp.x, 0.5 * ( bottom + top ) );
		halfExtent = vec2( reach, 0.5 * ( top - bottom ) );
		pieceA = vec4( p.cp.x, p.sz0, s0.g - 0.03, life >= 0.001 ? 1.0 : 0.0 );
	}
	else
	{
		// The band: the whole width, from the bottom to the top of every shadow.
		drawn = gl_InstanceID == 0;
		part = 0;
		centre = vec2( 0.5 * aspect, 0.5 * ( kShadowTop + kBandMargin ) );
		halfExtent = vec2( 0.5 * aspect + kBandMargin, 0.5 * ( kShadowTop + kBandMargin ) + kBandMargin );
	}

	// Aspect space to clip space over the viewport. A quad that is not finite draws nothing.
	// The corner of this part of the octagon, in units of the half extents, keeping the
	// quad's turning sense: the middle, then the end above and the end below, each narrowing
	// to `cut` at the far side.
	vec2 unit;
	if( part == 0 )
		unit = vec2( vUV.x * 2.0 - 1.0, ( vUV.y * 2.0 - 1.0 ) * cut );
	else if( part == 1 )
		unit = vec2( ( vUV.x * 2.0 - 1.0 ) * mix( 1.0, cut, vUV.y ), mix( cut, 1.0, vUV.y ) );
	else
		unit = vec2( ( vUV.x * 2.0 - 1.0 ) * mix( cut, 1.0, vUV.y ), mix( -1.0, -cut, vUV.y ) );
	vec2 side = vec2( -axis.y, axis.x );
	vec2 corner = centre + axis * halfExtent.x * unit.x + side * halfExtent.y * unit.y;
	vec2 clip = vec2( corner.x / aspect, corner.y ) * 2.0 - 1.0;
	drawn = drawn && isFinite4( vec4( centre, halfExtent ) ) && isFinite4( axis.xyxy );
	gl_Position = drawn ? vec4( clip, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
