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
			vec2 sum = vec2( 0.0 );
			for( int k = 0; k < 9; ++k )
			{
				float angle = 2.39996 * float( k );
				float radius = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
				vec2 offset = vec2( cos( angle ) * radius * aspYX, sin( angle ) * radius );
				sum += inertiaD( uv0 + offset ) * ( k == 0 ? 2.0 : 1.0 );
			}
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
