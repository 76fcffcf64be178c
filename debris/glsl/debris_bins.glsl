// Debris binning: for each cell of a coarse grid over the output, the set of pieces that can
// touch a pixel of it (96 bits in rgb). The render then visits only those: every pixel
// would otherwise walk all 96 pieces, and a branch that skips a far piece saves nothing on
// processors that run the pixels of a group in lock step. A piece is in a cell when its
// reach circle meets the cell, or when its floor shadow, where it is not negligible (below
// 1e-4 of coverage), meets the cell's bottom strip.
out uvec4 binOut;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 binCount;
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

// A pixel centre on a cell's border may land in either cell.
const float kMargin = 1e-4;

void main()
{
	vec2 cell = floor( gl_FragCoord.xy );
	vec2 lo = cell / binCount;
	vec2 hi = ( cell + 1.0 ) / binCount;
	vec2 loP = vec2( lo.x * aspect, lo.y ) - kMargin;
	vec2 hiP = vec2( hi.x * aspect, hi.y ) + kMargin;

	uvec4 bits = uvec4( 0u );
	for( int i = 0; i < kPieces; ++i )
	{
		vec4 s0 = pieceTexel( s0Tex, i );
		vec4 s1 = pieceTexel( s1Tex, i );
		if( s1.r <= 0.0 )
			continue;
		Projection p = projectPiece( s0, pieceTexel( s2Tex, i ), pieceTexel( s3Tex, i ), aspect, lastDt, mStretch, mExpand, mFlutA );
		vec2 d = p.cp - clamp( p.cp, loP, hiP );
		bool touches = dot( d, d ) <= p.ext * p.ext;
		// 0.5 exp( -x^2 / 2 s^2 ) < 1e-4 beyond x = 4.13 s.
		if( s0.g - 0.03 < kShadowHeight && lo.y < kShadowTop )
			touches = touches || abs( d.x ) <= 4.2 * sqrt( max( p.sz0 * p.sz0, 5e-7 ) );
		if( touches )
			bits[ i / 32 ] |= 1u << uint( i % 32 );
	}
	binOut = bits;
}
