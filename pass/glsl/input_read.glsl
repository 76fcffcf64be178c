// ---------------------------------------------------------------- OrvFX input read
// The one way every program reads the host's picture (or the stabilised copy of it). Hosts
// with a half-float or float pipeline hand over whatever the effects before us left: colour
// above alpha, values far above 1, NaN and infinities. Every read gives a valid
// premultiplied colour whatever the texture holds; a picture that already is one (any 8-bit
// input) comes back unchanged.

// Non-finite channels become 0, found from the bits (an optimising compiler may fold isnan
// and isinf away); alpha is clamped to 0..1 and colour to 0..alpha. The select does no
// arithmetic, so a NaN cannot travel through it.
vec4 fxValidPM( vec4 c )
{
	bvec4 undefined = equal( floatBitsToUint( c ) & uvec4( 0x7F800000u ), uvec4( 0x7F800000u ) );
	c = mix( c, vec4( 0.0 ), undefined );
	float a = clamp( c.a, 0.0, 1.0 );
	return vec4( clamp( c.rgb, vec3( 0.0 ), vec3( a ) ), a );
}

// A filtered read at texture coordinate tc of a picture whose visible part is 0..visible
// (maxUV). The coordinate stays half a texel inside that part: clamp-to-edge stops only at
// the allocation's border, so at the right and top edges the filter would otherwise mix in
// half a texel of the host's padding.
vec4 fxReadPicture( sampler2D picture, vec2 tc, vec2 visible )
{
	vec2 halfTexel = 0.5 / vec2( max( textureSize( picture, 0 ), ivec2( 1 ) ) );
	return fxValidPM( texture( picture, clamp( tc, halfTexel, max( visible - halfTexel, halfTexel ) ) ) );
}
