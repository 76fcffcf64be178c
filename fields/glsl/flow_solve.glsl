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

// One tap of the window at ( i, j ) steps from the centre: the gradients d.xy taken to
// texels (e the texel size), Gaussian-weighted into the sums.
void addTap( vec3 d, int i, int j, vec2 e, inout vec3 sums0, inout vec3 sums1, inout float weights )
{
	d.xy *= e;
	float w = exp( -float( i * i + j * j ) * 0.25 );
	sums0 += d.xxy * d.xyy * w;
	sums1 += d.xyz * d.zzz * w;
	weights += w;
}

void main()
{
	vec2 e = max( texel, vec2( 1e-6 ) );
	float h = max( dt, 1e-4 );

	// The window works in texels, which are square on screen, so that its least-squares
	// answer prefers no direction; uv units would stretch it along the picture's long side.
	// The taps two steps apart lie three texels apart, on texel centres: those are read
	// unfiltered (clamped to the edge as the sampler would), the others between texels.
	ivec2 here = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( gradTex, 0 ) - 1;
	// The same fetch as the window's centre tap (written alike, so the two are one).
	vec4 centre = texelFetch( gradTex, clamp( here, ivec2( 0 ), last ), 0 );
	vec3 sums0 = vec3( 0.0 ); // xx, xy, yy
	vec3 sums1 = vec3( 0.0 ); // xt, yt, tt
	float weights = 0.0;
	for( int j = -2; j <= 2; j += 2 )
	{
		for( int i = -2; i <= 2; i += 2 )
		{
			addTap( texelFetch( gradTex, clamp( here + ivec2( 3 * i / 2, 3 * j / 2 ), ivec2( 0 ), last ), 0 ).rgb, i, j, e, sums0,
			        sums1, weights );
		}
	}
	// Odd rows take every column, even rows the odd columns.
	for( int j = -1; j <= 1; j += 2 )
	{
		for( int i = -2; i <= 2; ++i )
		{
			addTap( texture( gradTex, uv + vec2( float( i ), float( j ) ) * e * 1.5 ).rgb, i, j, e, sums0, sums1, weights );
		}
	}
	for( int j = -2; j <= 2; j += 2 )
	{
		for( int i = -1; i <= 1; i += 2 )
		{
			addTap( texture( gradTex, uv + vec2( float( i ), float( j ) ) * e * 1.5 ).rgb, i, j, e, sums0, sums1, weights );
		}
	}
	float sxx = sums0.x;
	float sxy = sums0.y;
	float syy = sums0.z;
	float sxt = sums1.x;
	float syt = sums1.y;
	float stt = sums1.z;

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
	float body = smoothstep( 0.2, 0.5, centre.a );
	vec2 flow = clamp( prior.rg * mix( body, 1.0, structure ) + rest * e * structure, -4.0, 4.0 );
	float trust = prior.b * mix( usePrior * body, withinReach * explained, structure );
	// Below 0.01 uv per second (a sixth of a field texel a frame at 30 frames a second) it is
	// keying or sensor noise, not motion.
	flow *= finest > 0.5 ? smoothstep( 0.01, 0.025, length( flow ) ) : 1.0;
	fragColor = vec4( flow, trust, 1.0 );
}
