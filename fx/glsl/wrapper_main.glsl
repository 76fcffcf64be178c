// The framework's main: displaces the effect's sampling coordinate by the body's inertial
// lag, runs the effect's own main (renamed fxMainOrv) and applies the framework's finishing
// steps that the feature flags switch on.
//
// A program built for fixed switches (FX_INERTIA_PATH, FX_REVEAL_ON) holds only the steps
// they run; the general program decides per frame from the uniforms that carry
// the frame's decisions (fxInertia, fxInertiaPre, fxMotionActive). Both compute the same
// picture: a constant condition only drops the step that the uniform would have skipped.
#ifdef FX_INERTIA_PATH
#define FX_INERTIA_ACTIVE ( FX_INERTIA_PATH != 0 )
#define FX_INERTIA_FROM_FIELD ( FX_INERTIA_PATH == 2 )
#else
#define FX_INERTIA_ACTIVE ( fxInertia > 0.0 )
#define FX_INERTIA_FROM_FIELD ( fxInertiaPre > 0.5 )
#endif
#ifdef FX_REVEAL_ON
#define FX_REVEAL_ACTIVE ( FX_REVEAL_ON != 0 )
#else
#define FX_REVEAL_ACTIVE ( fxMotionActive > 0.5 )
#endif
#if FX_INERTIA_LAG
// The largest displacement within the disc's reach around each square of the field, and the
// squares per uv on each axis (0 without the table this frame).
uniform sampler2D fxInertiaReach;
uniform vec2 fxInertiaReachScale;
// Tap k of the disc before the aspect: ( cos( angle ) * radius, sin( angle ) * radius ).
#define FX_DISC_TAP( k ) vec2( cos( 2.39996 * float( k ) ) * ( 0.04 * sqrt( float( k ) / 8.0 ) ), sin( 2.39996 * float( k ) ) * ( 0.04 * sqrt( float( k ) / 8.0 ) ) )
#endif
void main()
{
	vec2 uv0 = i_uv / maxUV;
	fxUV = i_uv;
	fxUV0 = i_uv;
#if FX_INERTIA_LAG
	if( FX_INERTIA_ACTIVE )
	{
		vec2 Dm;
		if( FX_INERTIA_FROM_FIELD )
		{
			// Large outputs: low-passed once per frame at field size.
			Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;
		}
		else
		{
			// Nine taps on a golden-angle disc of radius 0.04 picture heights, round on screen.
			// A viewport of width 0 (a host's code 18 or 23 may send one) must not divide by 0.
			float aspYX = resolution.y / max( resolution.x, 1.0 );
			// Where no displacement within the disc's reach comes up to the dead zone below
			// (the reach table holds the largest around each square of the field), the disc's
			// mean cannot either and the lag is zero whatever it reads: there the taps after
			// the first pair are left out. The loop ends early for a group of pixels that all
			// stop there, which is where the time goes (a branch would save nothing).
			int taps = 9;
			if( fxInertiaReachScale.x > 0.0 )
			{
				ivec2 square = clamp( ivec2( clamp( uv0, 0.0, 1.0 ) * fxInertiaReachScale ), ivec2( 0 ), textureSize( fxInertiaReach, 0 ) - 1 );
				taps = texelFetch( fxInertiaReach, square, 0 ).r < 0.00149 ? 3 : 9;
			}
			vec2 sum = inertiaD( uv0 ) * 2.0;
			// Taps k and k + 1 on each turn, in the disc's order; the offsets are the disc's
			// own constants (tap k at angle 2.39996 k and radius 0.04 sqrt( k / 8 )).
			int k = 1;
			do
			{
				vec2 a = k == 1 ? FX_DISC_TAP( 1 ) : k == 3 ? FX_DISC_TAP( 3 ) : k == 5 ? FX_DISC_TAP( 5 ) : FX_DISC_TAP( 7 );
				vec2 b = k == 1 ? FX_DISC_TAP( 2 ) : k == 3 ? FX_DISC_TAP( 4 ) : k == 5 ? FX_DISC_TAP( 6 ) : FX_DISC_TAP( 8 );
				sum += inertiaD( uv0 + vec2( a.x * aspYX, a.y ) );
				sum += inertiaD( uv0 + vec2( b.x * aspYX, b.y ) );
				k += 2;
			} while( k < taps );
			Dm = sum / 10.0;
		}
		float dl = length( Dm );
		if( dl > 0.02 )
			Dm *= 0.02 / dl;
		// No micro-jitter at rest.
		Dm *= smoothstep( 0.0015, 0.005, dl );
		// fxInertia is Inertia within its control's range: a host value of infinity times a
		// displacement of zero would make every coordinate NaN.
		fxUV = i_uv - Dm * fxInertia * maxUV;
	}
#endif
	fxMainOrv();
#if FX_MAKE_3D
	// The relief pushes colours 18 % away from grey and its rim is laid over the picture:
	// both can leave a channel above alpha or below 0, after the effect's own final guard.
	if( Studio_3D > 0.001 )
		fragColor = safePM( make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 ) );
#endif
#if FX_MOTION_REVEAL
	if( FX_REVEAL_ACTIVE )
	{
		// A host may send Motion above 1: the weight stays within the two pictures, and
		// the mix is guarded again, as it comes after the effect's own final guard.
		float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
		float weight = clamp( mix( 1.0, mv, min( Motion, 1.0 ) ), 0.0, 1.0 );
		fragColor = safePM( mix( srcPM( uv0 ), fragColor, weight ) );
	}
#endif
#if FX_BRAND
	fragColor = brandScreen( fragColor, uv0 );
#endif
}
