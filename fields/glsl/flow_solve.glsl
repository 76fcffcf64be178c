#version 410 core
// The flow at one level: Lucas-Kanade over a 5 x 5 window (taps 1.5 texels apart, Gaussian
// weights) of the gradient pass's terms, solved for what the coarser level's estimate left
// over, plus a trust in the result. Out: rg flow in uv per second, b trust 0..1.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D gradTex;  // rg spatial gradient per uv, b temporal derivative per second, a signal
uniform sampler2D priorTex; // the coarser level's flow: rg uv per second, b its trust
uniform vec2 texel;
uniform float dt;
uniform float usePrior;     // 0 at the coarsest level
uniform float finest;       // 1 at the field size: the noise floor applies to the result

void main()
{
	vec2 e = max( texel, vec2( 1e-6 ) );
	float h = max( dt, 1e-4 );

	// The window works in texels, which are square on screen, so that its least-squares
	// answer prefers no direction; uv units would stretch it along the picture's long side.
	float sxx = 0.0;
	float sxy = 0.0;
	float syy = 0.0;
	float sxt = 0.0;
	float syt = 0.0;
	float stt = 0.0;
	float weights = 0.0;
	for( int j = -2; j <= 2; ++j )
	{
		for( int i = -2; i <= 2; ++i )
		{
			vec3 d = texture( gradTex, uv + vec2( float( i ), float( j ) ) * e * 1.5 ).rgb;
			d.xy *= e;
			float w = exp( -float( i * i + j * j ) * 0.25 );
			sxx += d.x * d.x * w;
			sxy += d.x * d.y * w;
			syy += d.y * d.y * w;
			sxt += d.x * d.z * w;
			syt += d.y * d.z * w;
			stt += d.z * d.z * w;
			weights += w;
		}
	}

	// Regularised solve: the ridge term keeps a window without structure from producing
	// an arbitrary flow. The remainder comes out in texels per second.
	float tr = sxx + syy;
	float texelArea = e.x * e.y;
	float lambda = 0.02 * tr + 0.001 * texelArea;
	float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
	vec2 rest = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 * texelArea * texelArea );

	// The window linearises the signal: on the smooth reduced levels it can place a motion
	// of up to about three texels a frame. A remainder beyond that is a guess, so it is
	// bounded and trusted less, rather than allowed to grow into a velocity the picture
	// never showed.
	float reach = length( rest * h );
	rest *= min( 1.0, 4.0 / max( reach, 1e-6 ) );
	float withinReach = 1.0 - smoothstep( 2.5, 4.0, reach );

	// How much of the temporal change the motion explains: near all of it for a body that
	// moves as one, little where something appears, disappears or passes in front.
	float residual = stt + 2.0 * dot( rest, vec2( sxt, syt ) ) + rest.x * rest.x * sxx + 2.0 * rest.x * rest.y * sxy + rest.y * rest.y * syy;
	// A change of the signal below 0.02 a frame (quantisation, the warp's interpolation) says
	// nothing either way.
	float quiet = weights * 0.0004 / ( h * h );
	float explained = 1.0 - smoothstep( 0.3, 0.7, max( residual, 0.0 ) / ( stt + quiet ) );

	// The window solved for what the coarser estimate left over; that estimate passes its
	// doubt on. Where the window sees no structure its remainder is 0: inside a broad body
	// the coarser estimate, which sees the body's outline, is all there is; in empty space
	// around the body nothing moves, however close the coarser windows saw the body.
	vec3 prior = usePrior > 0.5 ? texture( priorTex, uv ).rgb : vec3( 0.0, 0.0, 1.0 );
	float structure = smoothstep( 20.0, 200.0, sxx / ( e.x * e.x ) + syy / ( e.y * e.y ) );
	float body = smoothstep( 0.2, 0.5, texture( gradTex, uv ).a );
	vec2 flow = clamp( prior.rg * mix( body, 1.0, structure ) + rest * e * structure, -4.0, 4.0 );
	float trust = prior.b * mix( usePrior * body, withinReach * explained, structure );
	// Below 0.01 uv per second (a sixth of a field texel a frame at 30 frames a second) it is
	// keying or sensor noise, not motion.
	flow *= finest > 0.5 ? smoothstep( 0.01, 0.025, length( flow ) ) : 1.0;
	fragColor = vec4( flow, trust, 1.0 );
}
