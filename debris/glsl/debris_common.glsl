#version 410 core
// Shared head of the three debris programs: each program's own text follows this one.
// The pieces live in 96 x 1 float textures, one texel per piece:
//   s0Tex: pos.xy (uv, y up), vel.xy (uv/s)
//   s1Tex: life (1 at birth, 0 = free slot), grav (uv/s^2, negative rises), ang, spin
//   s2Tex: size (half extent, picture heights), sd (random phase), spawned, lifeS
//   s3Tex: z (depth, negative towards the camera), vz, tilt, tspd
in vec2 uv;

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
