// Debris contact shadow, fragment side: a soft ellipse on the floor line under a low piece,
// fainter the higher the piece flies, into the third layer, where the largest of all shadows
// is kept (a max blend): in its alpha beside the glow behind for the shapes that glow (the
// colour adds nothing), else in its only channel. It reaches
// beyond the piece's own extent, and counts pieces that the reach of their sprite leaves out.
flat in vec4 pieceA; // centre x ( aspect space ), sz0, height above the floor line, 1 if it lives

out vec4 shadowOut;

uniform vec2 viewSize;    // the output's size
uniform vec2 layerOrigin; // the output's pixel at the layers' row 0: the band's start
uniform float aspect;
uniform int shadowInAlpha;

void main()
{
	vec2 uv = ( gl_FragCoord.xy + layerOrigin ) / viewSize;
	if( uv.y >= kShadowTop )
		discard;
	float sz0 = pieceA.y;
	vec2 sp = vec2( uv.x * aspect - pieceA.x, ( uv.y - 0.03 ) * 5.0 );
	float shadow = exp( -dot( sp, sp ) / max( sz0 * sz0 * 2.0, 1e-6 ) ) * exp( -max( pieceA.z, 0.0 ) * 12.0 ) * pieceA.w * 0.5;
	shadowOut = shadowInAlpha != 0 ? vec4( 0.0, 0.0, 0.0, shadow ) : vec4( shadow, 0.0, 0.0, 0.0 );
}
