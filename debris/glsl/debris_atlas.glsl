// Debris atlas: 12 x 8 tiles of 32 x 32 texels, the tile of piece i at column i mod 12, row
// i div 12. A piece born this frame gets the square of the effect's picture around its
// birthplace (half side `size` in picture heights, so square on screen); every other texel
// keeps what the current atlas holds.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
	vec2 tile = floor( uv * vec2( 12.0, 8.0 ) );
	int i = clamp( int( tile.y * 12.0 + tile.x ), 0, kPieces - 1 );
	vec4 s2 = pieceTexel( s2Tex, i );
	if( s2.b < 0.5 )
	{
		fragColor = texture( prevAtlas, uv );
		return;
	}
	vec2 loc = fract( uv * vec2( 12.0, 8.0 ) ) * 2.0 - 1.0;
	vec2 c = pieceTexel( s0Tex, i ).rg;
	fragColor = texture( fxTex, c + loc * s2.r * vec2( 1.0 / aspect, 1.0 ) );
}
