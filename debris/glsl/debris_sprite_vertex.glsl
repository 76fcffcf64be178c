// Debris sprites, vertex side. One instanced draw of the kit's quad: instance i < 96 puts
// the quad over the pixels where piece i can show, instance 96 + i over those where its
// contact shadow can show. A piece that shows nowhere (a free slot, a piece too high for a
// shadow, a pixel block in its dark step) gets a quad of no area, so no pixel pays for it.
// The fragment side decides every pixel as a pass over the whole picture would: the quads
// only choose which pixels are asked, and each holds every pixel where its piece could add
// more than the 0.001 of coverage below which a piece is skipped.
layout( location = 1 ) in vec2 vUV; // the quad's corner, 0..1

flat out int piece;
flat out int shadowQuad;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform int quadShape; // the material's shape
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;

// How far each shape reaches from its centre, in units of its size, before the blur
// stretches it: the outline of the shard (0.72 + 0.14 + 0.08), the polygon (0.82), the leaf
// (0.42 wide, 1 long), the grain (1), the pixel block (0.7 on each axis); the cloud's lobes
// and the light's halo fall below 0.001 of coverage by 1.9 and 4.4. The drop and the spark
// are stretched in their own way and have their own sizes below.
const float kShapeReach[ 9 ] = float[]( 0.94, 0.82, 1.09, 1.0, 1.9, 4.4, 1.07, 1.0, 0.99 );
// Rounding room on every reach.
const float kMargin = 1.02;

// The pixels of the picture (aspect space) this quad covers: a rectangle of half extents
// `halfExtent` around `centre`, its first axis along `axis`.
struct Rectangle
{
	vec2 centre;
	vec2 axis;
	vec2 halfExtent;
};

Rectangle pieceRectangle( int i, vec4 s0, vec4 s1, vec4 s2, vec4 s3, Projection p )
{
	float life = s1.r;
	float age = ( 1.0 - life ) * mLife;
	float ph = s2.g;
	float endB = 1.0 - smoothstep( 0.0, 0.5, life );
	float sz = max( p.sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB ), 1e-4 );
	float blurLen = p.spd * lastDt * 0.5 / sz;
	bool moving = p.spd > 1e-4;

	// The end-of-life blob reaches beyond the shape: outside it a piece keeps at most
	// 0.35 x 0.85 exp( -1.6 r^2 ) x endB ( 1 - 0.85 endB ) times its fade, depth and blur
	// factors, which falls below 0.001 (0.0009, for rounding) beyond this r.
	float keep = smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen ) * ( 1.0 - clamp( abs( s3.r ) * 0.35, 0.0, 0.6 ) * 0.35 );
	float blobReach = sqrt( max( log( max( 0.2975 / 0.0009 * keep * endB * ( 1.0 - 0.85 * endB ), 1e-30 ) ), 0.0 ) / 1.6 );

	Rectangle r;
	r.centre = p.cp + vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * p.persp;
	r.axis = moving ? p.vP / p.spd : vec2( 0.0, 1.0 );
	float reach = max( kShapeReach[ clamp( quadShape, 0, 8 ) ], blobReach );
	if( quadShape == 3 )
		r.halfExtent = vec2( max( 1.0 + mStretch * p.spd * 8.0 + blurLen, blobReach ), max( 1.0, blobReach ) );
	else if( quadShape == 6 )
		r.halfExtent = vec2( max( 1.0 + mStretch * p.spd * 14.0 + blurLen, blobReach ), max( 1.07, blobReach ) );
	else
		r.halfExtent = vec2( reach * ( moving ? 1.0 + blurLen : 1.0 ), reach );
	if( mQuant > 0.5 )
	{
		// On the grid: no flutter, no blur.
		float q = max( sz, 0.004 );
		r.centre = ( floor( p.cp / q ) + 0.5 ) * q;
		r.halfExtent = vec2( reach );
	}
	r.halfExtent *= sz * kMargin;
	return r;
}

void main()
{
	piece = gl_InstanceID % kPieces;
	shadowQuad = gl_InstanceID / kPieces;
	vec4 s0 = pieceTexel( s0Tex, piece );
	vec4 s1 = pieceTexel( s1Tex, piece );
	vec4 s2 = pieceTexel( s2Tex, piece );
	vec4 s3 = pieceTexel( s3Tex, piece );
	float life = s1.r;
	Projection p = projectPiece( s0, s2, s3, aspect, lastDt, mStretch, mExpand, mFlutA );

	Rectangle r;
	bool drawn;
	if( shadowQuad == 0 )
	{
		// A pixel block in the dark step of its flicker shows nowhere.
		drawn = life > 0.0 && !( quadShape == 8 && h21( vec2( float( piece ), floor( ptime * 15.0 ) ) ) < 0.18 );
		r = pieceRectangle( piece, s0, s1, s2, s3, p );
		// Nothing of a piece lies beyond its reach circle: the smaller of the two.
		if( r.halfExtent.x * r.halfExtent.y > p.ext * p.ext )
		{
			r.centre = p.cp;
			r.axis = vec2( 1.0, 0.0 );
			r.halfExtent = vec2( p.ext );
		}
	}
	else
	{
		// A shadow needs a piece that lives and is near the floor. Its ellipse (five times
		// flatter than wide) falls below 1e-4 of coverage beyond its reach.
		drawn = life >= 0.001 && s0.g - 0.03 < kShadowHeight;
		float reach = shadowReach( p.sz0 ) * kMargin;
		r.axis = vec2( 1.0, 0.0 );
		r.centre = vec2( p.cp.x, 0.03 );
		r.halfExtent = vec2( reach, reach / 5.0 );
	}

	// Aspect space to clip space over the viewport. A quad that is not finite draws nothing.
	vec2 side = vec2( -r.axis.y, r.axis.x );
	vec2 corner = r.centre + r.axis * r.halfExtent.x * ( vUV.x * 2.0 - 1.0 ) + side * r.halfExtent.y * ( vUV.y * 2.0 - 1.0 );
	vec2 clip = vec2( corner.x / aspect, corner.y ) * 2.0 - 1.0;
	drawn = drawn && isFinite4( vec4( r.centre, r.halfExtent ) ) && isFinite4( r.axis.xyxy );
	gl_Position = drawn ? vec4( clip, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
