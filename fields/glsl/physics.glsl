#version 410 core
// Body physics at field size, one step a frame in two stages drawn at once: stage 0 (colour
// 0) writes the spring velocity and this frame's signal (the next frame's "previous"
// signal), stage 1 (colour 1) the body velocity and the spring displacement. Both read the
// same inputs, so the displacement moves with the spring velocity stage 0 stores.
in vec2 uv;
layout( location = 0 ) out vec4 velocityOut;
layout( location = 1 ) out vec4 fieldOut;

uniform sampler2D fieldTex; // the newest mask field: g soft mask, a luma
uniform sampler2D physTex;  // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D physVTex; // rg spring velocity (uv/s), b previous soft mask, a previous luma
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

const float kTwoPi = 6.28318530718;
// 1.6 Hz natural frequency, damping ratio 0.35: a visible overshoot when the body stops.
const float kStiffness = 101.0;
const float kDamping = 2.0 * 0.35 * 10.0498756; // 2 * 0.35 * sqrt( kStiffness )

// The tracked signal: mostly the soft mask (the body's shape), some luma for texture inside it.
float Signal( vec2 q )
{
	vec4 f = texture( fieldTex, q );
	return 0.75 * f.g + 0.25 * f.a;
}

float PreviousSignal( vec2 q )
{
	vec4 v = texture( physVTex, q );
	return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
	// Standalone program: keep the divisions finite whatever the uniforms hold.
	vec2 e = max( fieldTexel, vec2( 1e-6 ) );
	float h = max( dt, 1e-4 );

	vec4 F = texture( fieldTex, uv );
	vec4 Pp = texture( physTex, uv );
	vec4 Vp = texture( physVTex, uv );

	// Lucas-Kanade over a 5 x 5 window: the window's gradients pin down both components of
	// the flow where a single texel only sees the part normal to the edge.
	float sxx = 0.0;
	float sxy = 0.0;
	float syy = 0.0;
	float sxt = 0.0;
	float syt = 0.0;
	for( int j = -2; j <= 2; ++j )
	{
		for( int i = -2; i <= 2; ++i )
		{
			vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
			vec2 g = vec2( ( Signal( q + vec2( e.x, 0.0 ) ) - Signal( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
			               ( Signal( q + vec2( 0.0, e.y ) ) - Signal( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
			float t = ( Signal( q ) - PreviousSignal( q ) ) / h;
			float w = exp( -float( i * i + j * j ) * 0.25 );
			sxx += g.x * g.x * w;
			sxy += g.x * g.y * w;
			syy += g.y * g.y * w;
			sxt += g.x * t * w;
			syt += g.y * t * w;
		}
	}

	// Regularised solve: the ridge term keeps a window without structure from producing
	// an arbitrary flow.
	float tr = sxx + syy;
	float lambda = 0.02 * tr + 0.001;
	float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
	vec2 flow = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
	flow = clamp( flow, -4.0, 4.0 );
	// Below 0.03 uv per second it is keying or sensor noise, not motion.
	flow *= smoothstep( 0.03, 0.09, length( flow ) );

	// Trust the flow only where the window has structure to track.
	float wf = smoothstep( 20.0, 200.0, tr ) * warm;

	// Neighbours inside the body count more, so a limb moves as a whole.
	vec2 nbr = vec2( 0.0 );
	float nbrWeights = 0.0;
	for( int k = 0; k < 8; ++k )
	{
		float angle = kTwoPi * float( k ) / 8.0;
		vec2 q = uv + vec2( cos( angle ), sin( angle ) ) * e * 2.5;
		float wm = 0.3 + texture( fieldTex, q ).g;
		nbr += wm * texture( physTex, q ).rg;
		nbrWeights += wm;
	}
	nbr /= max( nbrWeights, 1e-3 );

	// Inside the body the velocity fades with a time constant of 2/3 s, in empty space 1/4 s.
	float inside = smoothstep( 0.3, 0.7, F.g );
	float keep = exp( -h * mix( 4.0, 1.5, inside ) );
	vec2 vel = mix( mix( nbr, Pp.rg, 0.35 ) * keep, flow, 0.6 * wf ) * warm;

	vec2 acc = clamp( ( vel - Pp.rg ) / h, -6.0, 6.0 );

	// Semi-implicit Euler: the velocity first, then the position with the new velocity.
	vec2 sv = Vp.rg + ( -kStiffness * Pp.ba - kDamping * Vp.rg - 3.0 * inertia * acc ) * h;
	vec2 D = clamp( Pp.ba + sv * h, -0.08, 0.08 );

	velocityOut = vec4( sv * warm, F.g, F.a );
	fieldOut = vec4( vel, D * warm );
}
