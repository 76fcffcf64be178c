#version 410 core
// Shared head of the debris programs: each program's own text follows this one.
// The pieces live in 96 x 1 float textures, one texel per piece:
//   s0Tex: pos.xy (uv, y up), vel.xy (uv/s)
//   s1Tex: life (1 at birth, 0 = free slot), grav (uv/s^2, negative rises), ang, spin
//   s2Tex: size (half extent, picture heights), sd (random phase), spawned, lifeS
//   s3Tex: z (depth, negative towards the camera), vz, tilt, tspd

const int kPieces = 96;
const float kPi = 3.14159;

// One hash for the whole debris: the render's per-piece variety must agree with the
// simulation's draws for the same piece.
float h21( vec2 p )
{
	p = fract( p * vec2( 123.34, 456.21 ) );
	p += dot( p, p + 45.32 );
	return fract( p.x * p.y );
}

// Finite by bit pattern: comparisons with NaN are not something to lean on in a compiler
// that may assume there are none.
bool isFinite4( vec4 v )
{
	return !any( equal( floatBitsToUint( v ) & uvec4( 0x7F800000u ), uvec4( 0x7F800000u ) ) );
}

vec4 pieceTexel( sampler2D state, int i )
{
	return texelFetch( state, ivec2( i, 0 ), 0 );
}

// Where a piece appears and how far its drawing can reach. The quad a piece is drawn on and
// the test its pixels make both take it from here, so they agree to the bit. The camera sits
// two picture heights in front of the body's plane.
const float kCameraDistance = 2.0;

struct Projection
{
	float persp; // nearer is bigger
	vec2 cp;     // centre, aspect space
	vec2 vP;     // velocity, aspect space
	float spd;
	float sz0;   // half extent before growth
	float ext;   // nothing of the piece lies farther from cp
};

Projection projectPiece( vec4 s0, vec4 s2, vec4 s3, float aspect, float lastDt, float mStretch, float mExpand, float mFlutA )
{
	Projection p;
	vec2 C = vec2( aspect * 0.5, 0.5 );
	p.persp = kCameraDistance / max( kCameraDistance + s3.r, 0.35 );
	p.cp = C + ( vec2( s0.r * aspect, s0.g ) - C ) * p.persp;
	p.vP = vec2( s0.b * aspect, s0.a ) * p.persp;
	p.spd = length( p.vP );
	p.sz0 = s2.r * p.persp;
	p.ext = p.sz0 * ( 1.0 + mStretch * p.spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 + p.spd * lastDt * 1.5;
	return p;
}

// Key light from the upper left, towards the viewer. Used as it stands (length 0.985): the
// look was tuned with it.
const vec3 kKeyLight = vec3( -0.4472, 0.6202, 0.6202 );

// The render's contact shadow: only pixels below this height, only pieces lower than 0.2
// above the floor line.
const float kShadowTop = 0.08;
const float kShadowHeight = 0.2;

// Half the width of a piece's contact shadow beyond which it is negligible:
// 0.5 exp( -x^2 / 2 s^2 ) < 1e-4 beyond x = 4.13 s.
float shadowReach( float sz0 )
{
	return 4.2 * sqrt( max( sz0 * sz0, 5e-7 ) );
}
