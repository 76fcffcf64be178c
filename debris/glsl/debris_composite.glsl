// Debris composite: the effect's picture with the layers the sprites drew, into the host's
// framebuffer. Bottom to top: the floor shadow, the glow behind, the pieces behind, the
// picture, the glow in front, the pieces in front.
//
// Built three times: with DEBRIS_LAYERS 0 it draws the picture alone over the whole viewport
// (what the composite gives wherever the layers are empty); with DEBRIS_LAYERS 3 or 4 it is
// drawn on the sprites' own quads, the only pixels where a layer holds anything, and lays in
// the first three layers, or all four for the shapes that glow (without glows the third holds
// the shadow alone). Where quads overlap they
// write the same colour. The layers are laid in at `pieceAmount`, the share of the effect the
// frame shows: at 1 as drawn, lower fading them with the rest of the effect. At a large
// output the layers hold one band of rows at a time, and each band's composite is kept to
// its rows.
out vec4 fragColor;

uniform sampler2D fxTex; // the effect's picture at working size, premultiplied
uniform vec2 viewOrigin; // the host viewport: the layers start at its corner
uniform vec2 viewSize;
#if DEBRIS_LAYERS >= 3
uniform vec2 layerOrigin;          // the viewport's pixel at the layers' row 0: the band's start
uniform sampler2D frontLayer;      // pieces in front, premultiplied
uniform sampler2D backLayer;       // pieces behind, premultiplied
uniform sampler2D glowBehindLayer; // rgb glow behind, a floor shadow; or the shadow alone
uniform float pieceAmount;         // 0..1
#endif
#if DEBRIS_LAYERS == 4
uniform sampler2D glowFrontLayer; // rgb glow in front
#endif

void main()
{
	vec2 uv = ( gl_FragCoord.xy - viewOrigin ) / viewSize;
	vec4 f = texture( fxTex, uv );
	vec4 o = f;
#if DEBRIS_LAYERS >= 3
	ivec2 texel = ivec2( gl_FragCoord.xy - viewOrigin ) - ivec2( layerOrigin );
	vec4 front = texelFetch( frontLayer, texel, 0 );
	vec4 back = texelFetch( backLayer, texel, 0 );
	vec4 glowBehind = texelFetch( glowBehindLayer, texel, 0 );
#if DEBRIS_LAYERS == 4
	vec3 glowB = glowBehind.rgb;
	vec3 glowF = texelFetch( glowFrontLayer, texel, 0 ).rgb;
	float floorShadow = glowBehind.a;
#else
	vec3 glowB = vec3( 0.0 );
	vec3 glowF = vec3( 0.0 );
	float floorShadow = glowBehind.r;
#endif

	vec4 gB = vec4( glowB, clamp( max( glowB.r, max( glowB.g, glowB.b ) ), 0.0, 1.0 ) );
	vec4 gF = vec4( glowF, clamp( max( glowF.r, max( glowF.g, glowF.b ) ), 0.0, 1.0 ) );
	vec4 behind = back + gB * ( 1.0 - back.a );
	behind = ( behind + vec4( 0.0, 0.0, 0.0, floorShadow ) * ( 1.0 - behind.a ) ) * pieceAmount;
	vec4 res = f + behind * ( 1.0 - f.a );
	vec4 infront = ( front + gF * ( 1.0 - front.a ) ) * pieceAmount;
	o = infront + res * ( 1.0 - infront.a );
#endif

	// The simulation keeps the state finite and a half float holds any sum of glows the
	// pieces make; should anything still overflow, the picture alone is shown rather than a
	// NaN reaching the host.
	if( !isFinite4( o ) )
		o = f;
	float a = clamp( o.a, 0.0, 1.0 );
	fragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( a ) ), a );
}
