#version 410 core
// The largest value within a window of texels: texel ( i, j ) holds the largest value, in
// the given channel, of the source texels i + window.x .. i + window.z and j + window.y ..
// j + window.w, the window clamped to the filled part of the source (-1 if all are lower).
// The passes that bound what a later pass can read (the block search's reach, the inertia's
// reach) widen their maxima with it.
out vec4 fragColor;

uniform sampler2D source;
uniform vec2 sourceCount; // filled texels on each axis
uniform vec4 window;      // xy the lowest offset on each axis, zw the highest
uniform int channel;      // 0 .. 3

void main()
{
	ivec2 here = ivec2( floor( gl_FragCoord.xy ) );
	ivec2 last = max( ivec2( sourceCount ) - 1, ivec2( 0 ) );
	ivec2 low = clamp( here + ivec2( window.xy ), ivec2( 0 ), last );
	ivec2 high = clamp( here + ivec2( window.zw ), ivec2( 0 ), last );
	float highest = -1.0;
	for( int j = low.y; j <= high.y; ++j )
	{
		for( int i = low.x; i <= high.x; ++i )
			highest = max( highest, texelFetch( source, ivec2( i, j ), 0 )[ channel ] );
	}
	fragColor = vec4( highest, 0.0, 0.0, 1.0 );
}
