// The memory test effect: everything the framework offers beside the block-relief effect's
// needs switched on (echo history, state memory with two passes, pre pass, Studio 3D), each
// result shown on its own by View so that tests can read it back, and all of them together
// in "All" as an effect would use them.
//
// View: 0 "All", 1 "Source", 2 "Echo", 3 "Echo Age", 4 "State", 5 "Pre".

// The wave moves the effect's own sampling coordinate, as real effects do: it assigns to
// i_uv, in main and in a helper the pre pass calls.
void waveCoordinate()
{
	float y = i_uv.y / maxUV.y;
	i_uv.x += Wave * 0.02 * sin( y * 25.0 + time * 3.0 ) * maxUV.x;
}

// Echo views: four bands, left to right echoTex0 .. echoTex3.
int echoBand( vec2 uv )
{
	return int( clamp( floor( uv.x * 4.0 ), 0.0, 3.0 ) );
}

// Pre: a smooth ramp over the picture with a negative blue, which only the pre pass's float
// target keeps (the "Pre" view shows it negated).
vec4 fxPre( vec2 uv )
{
	waveCoordinate();
	vec2 p = i_uv / maxUV;
	return vec4( p.x, p.y, -0.5, 1.0 );
}

// State: r counts the passes that ran into this memory (1/128 each; a pass that did not
// read the previous pass's output would count fewer), g the time step (stateDt x 15, 0.25
// at 1/60 s), b the last pass's number (stateIter / 2), a a fading trail of the bright parts
// of the subject for the "All" view.
vec4 fxState( vec2 uv )
{
	vec4 previous = stateCell( uv );
	float subject = maskAt( uv ) * luma( srcRGB( uv ) );
	float trail = max( subject, previous.a * pow( clamp( Trail, 0.0, 1.0 ), stateDt * 60.0 ) );
	return vec4( previous.r + 1.0 / 128.0, stateDt * 15.0, float( stateIter ) * 0.5, trail );
}

void main()
{
	waveCoordinate();
	vec2 uv = i_uv / maxUV;
	vec4 source = srcPM( uv );
	int view = int( View + 0.5 );
	vec4 colour;
	if( view == 1 )
	{
		colour = source;
	}
	else if( view == 2 )
	{
		colour = echoAt( echoBand( uv ), uv );
	}
	else if( view == 3 )
	{
		// Ages in seconds (an 8-bit step is about 4 ms) and the count in quarters.
		colour = vec4( clamp( echoAge[ echoBand( uv ) ], 0.0, 1.0 ), float( echoCount ) * 0.25, 0.0, 1.0 );
	}
	else if( view == 4 )
	{
		colour = vec4( clamp( stateAt( uv ).rgb, 0.0, 1.0 ), 1.0 );
	}
	else if( view == 5 )
	{
		vec4 p = preAt( uv );
		colour = vec4( clamp( vec3( p.r, p.g, -p.b ), 0.0, 1.0 ), 1.0 );
	}
	else
	{
		// Older frames behind the subject, fainter with age; the state's trail as a cool
		// glow; the pre pass's ramp as a tint.
		vec4 echoes = vec4( 0.0 );
		for( int i = 1; i < 4; ++i )
			echoes = max( echoes, echoAt( i, uv ) * ( 0.6 / float( i ) ) );
		colour = over( source, echoes * clamp( Echo_Mix, 0.0, 1.0 ) );
		float glow = clamp( stateAt( uv ).a * Glow, 0.0, 1.0 ) * 0.8;
		colour = over( colour, vec4( vec3( 0.2, 0.6, 1.0 ) * glow, glow ) );
		vec3 tint = vec3( 0.6 ) + 0.4 * clamp( vec3( preAt( uv ).rg, 1.0 ), 0.0, 1.0 );
		colour.rgb *= mix( vec3( 1.0 ), tint, clamp( Pre_Mix, 0.0, 1.0 ) );
	}
	fragColor = safePM( mix( source, colour, clamp( Mix, 0.0, 1.0 ) ) );
}
