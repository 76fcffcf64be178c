#version 410 core
// Body physics at field size, one step a frame in two stages drawn at once: stage 0 (colour
// 0) writes the spring velocity and this frame's signal (the next frame's "previous"
// signal), stage 1 (colour 1) the body velocity and the spring displacement. Both read the
// same inputs, so the displacement moves with the spring velocity stage 0 stores. The signal
// the flow passes track is 0.75 x soft mask + 0.25 x luma; stage 0 keeps both for them.
in vec2 uv;
layout( location = 0 ) out vec4 velocityOut;
layout( location = 1 ) out vec4 fieldOut;

uniform sampler2D fieldTex; // the newest mask field: g soft mask, a luma
uniform sampler2D physTex;  // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D physVTex; // rg spring velocity (uv/s), b previous soft mask, a previous luma
uniform sampler2D flowTex;  // rg body flow (uv/s), b its trust
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

const float kTwoPi = 6.28318530718;
// 1.6 Hz natural frequency, damping ratio 0.35: a visible overshoot when the body stops.
const float kStiffness = 101.0;
const float kDamping = 2.0 * 0.35 * 10.0498756; // 2 * 0.35 * sqrt( kStiffness )

void main()
{
	// Standalone program: keep the divisions finite whatever the uniforms hold.
	vec2 e = max( fieldTexel, vec2( 1e-6 ) );
	float h = max( dt, 1e-4 );

	// Every input but the carried velocity is at the field size and this pass draws at it:
	// the reads at uv sit on texel centres, where a filtered read gives the texel itself. They
	// are read unfiltered, clamped to the edge as the sampler would.
	ivec2 here = ivec2( gl_FragCoord.xy );
	ivec2 last = textureSize( fieldTex, 0 ) - 1;
	here = clamp( here, ivec2( 0 ), last );
	vec4 F = texelFetch( fieldTex, here, 0 );

	// The body flow of this frame (rg uv per second) and how far to trust it (b), from the
	// coarse-to-fine flow passes that ran just before.
	vec4 flowTexel = texelFetch( flowTex, here, 0 );
	vec2 flow = flowTexel.rg;
	float wf = clamp( flowTexel.b, 0.0, 1.0 ) * warm;

	vec4 Pp = texelFetch( physTex, here, 0 );
	vec4 Vp = texelFetch( physVTex, here, 0 );
	// The body velocity belongs to the part of the body that is here now, which was at
	// `from` a frame ago: a body that crosses several texels a frame carries its velocity
	// along instead of entering texels at rest. (The spring stays with its texel: its drive
	// is the change of the velocity there.)
	vec2 from = uv - flow * wf * h;
	vec2 carried = texture( physTex, from ).rg;

	// Neighbours inside the body count more, so a limb moves as a whole: eight of them on a
	// ring of 2.5 texels, summed in their order round it. Along the axes the ring lies halfway
	// between two texel centres, so those weights are the mean of two texels read unfiltered;
	// on the diagonals a filtered read.
	vec2 nbr = vec2( 0.0 );
	float nbrWeights = 0.0;
	const ivec2 kAxes[ 4 ] = ivec2[ 4 ]( ivec2( 1, 0 ), ivec2( 0, 1 ), ivec2( -1, 0 ), ivec2( 0, -1 ) );
	for( int k = 0; k < 4; ++k )
	{
		float angle = kTwoPi * float( 2 * k ) / 8.0;
		vec2 offset = vec2( cos( angle ), sin( angle ) ) * e * 2.5;
		float near = texelFetch( fieldTex, clamp( here + 2 * kAxes[ k ], ivec2( 0 ), last ), 0 ).g;
		float far = texelFetch( fieldTex, clamp( here + 3 * kAxes[ k ], ivec2( 0 ), last ), 0 ).g;
		float wm = 0.3 + 0.5 * ( near + far );
		nbr += wm * texture( physTex, from + offset ).rg;
		nbrWeights += wm;

		angle = kTwoPi * float( 2 * k + 1 ) / 8.0;
		offset = vec2( cos( angle ), sin( angle ) ) * e * 2.5;
		wm = 0.3 + texture( fieldTex, uv + offset ).g;
		nbr += wm * texture( physTex, from + offset ).rg;
		nbrWeights += wm;
	}
	nbr /= max( nbrWeights, 1e-3 );

	// Inside the body the velocity fades with a time constant of 2/3 s, in empty space 1/4 s.
	float inside = smoothstep( 0.3, 0.7, F.g );
	float keep = exp( -h * mix( 4.0, 1.5, inside ) );
	vec2 vel = mix( mix( nbr, carried, 0.35 ) * keep, flow, 0.6 * wf ) * warm;

	vec2 acc = clamp( ( vel - Pp.rg ) / h, -6.0, 6.0 );

	// Semi-implicit Euler: the velocity first, then the position with the new velocity.
	vec2 sv = Vp.rg + ( -kStiffness * Pp.ba - kDamping * Vp.rg - 3.0 * inertia * acc ) * h;
	vec2 D = clamp( Pp.ba + sv * h, -0.08, 0.08 );

	// Away from every body (outside it, where the wide blur stands no higher than an
	// empty stage's coverage) a spring has nothing left to hang on: one that a fast body left
	// behind settles within a frame or two (time constant 1/30 s) instead of ringing on its
	// own, so the body leaves a short wake rather than a field of churning springs.
	float away = ( 1.0 - inside ) * ( 1.0 - smoothstep( 0.32, 0.45, F.b ) );
	float settle = exp( -h * 30.0 * away );
	sv *= settle;
	D *= settle;

	velocityOut = vec4( sv * warm, F.g, F.a );
	fieldOut = vec4( vel, D * warm );
}
