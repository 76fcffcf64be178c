// Debris simulation: one step of every piece, one fragment per piece.
//
// All four quarters of the new state come from one computation on the same current state
// and the same uniforms, so one draw writes them at once to four colour attachments rather
// than four draws each keeping one quarter: the result is the same texel for texel, at a
// quarter of the cost.
layout( location = 0 ) out vec4 state0Out;
layout( location = 1 ) out vec4 state1Out;
layout( location = 2 ) out vec4 state2Out;
layout( location = 3 ) out vec4 state3Out;

uniform sampler2D fxTex;     // this frame's effect picture, premultiplied
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D physTex;   // rg body velocity; x 1.6 is taken as uv/s
uniform sampler2D fieldTex;  // mask field: r mask, g small blur, b wide blur
uniform sampler2D motionTex; // motion field, r motion history (read when useMotion is 1)

uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float aspect;
uniform float useMotion;

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide; // "Collide" x the material's own
uniform float mFloor;   // "Ground"

const int kCandidates = 24;
// Depth at birth: in front of the picture by a hair more than the render's layer rule needs
// (in front below -0.05).
const float kBirthDepth = -0.06;
// Half the span of the central differences of the wide blur, in uv.
const float kGradientStep = 0.004;

vec2 bodyVelocity( vec2 p )
{
	return texture( physTex, p ).rg * 1.6;
}

// Differences of the wide blur across +-kGradientStep on each axis, in uv.
vec2 wideBlurDifferences( vec2 p )
{
	vec2 ex = vec2( kGradientStep, 0.0 );
	vec2 ey = vec2( 0.0, kGradientStep );
	return vec2( texture( fieldTex, p + ex ).b - texture( fieldTex, p - ex ).b,
	             texture( fieldTex, p + ey ).b - texture( fieldTex, p - ey ).b );
}

void main()
{
	int i = int( gl_FragCoord.x );
	float fi = float( i );
	vec4 s0 = pieceTexel( s0Tex, i );
	vec4 s1 = pieceTexel( s1Tex, i );
	vec4 s2 = pieceTexel( s2Tex, i );
	vec4 s3 = pieceTexel( s3Tex, i );
	// A piece whose state is not finite would stay in its slot for ever (a NaN life is
	// neither above 0 nor below it) and poison the render's sums: it dies with every field
	// cleared, and the slot is free at once.
	if( !isFinite4( s0 ) || !isFinite4( s1 ) || !isFinite4( s2 ) || !isFinite4( s3 ) )
	{
		s0 = vec4( 0.0 );
		s1 = vec4( 0.0 );
		s2 = vec4( 0.0 );
		s3 = vec4( 0.0 );
	}

	vec2 pos = s0.rg;
	vec2 vel = s0.ba;
	float life = s1.r;
	float grav = s1.g;
	float ang = s1.b;
	float spin = s1.a;
	float size = s2.r;
	float sd = s2.g;
	float spawned = 0.0;
	// A cleared slot holds 0: such a piece never divides its life by it.
	float lifeS = s2.a > 0.1 ? s2.a : 1.0;
	float z = s3.r;
	float vz = s3.g;
	float tilt = s3.b;
	float tspd = s3.a;

	float sizeMid = ( mSizeMin + mSizeMax ) * 0.5;

	if( life > 0.0 )
	{
		// Drag towards the terminal velocity by the exact solution of dv/dt = ( gv - v ) / tau,
		// so the flight does not depend on the frame rate. Bigger pieces keep their speed
		// longer and fall faster.
		float tau = max( mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 ), 1e-4 );
		float k = exp( -dt / tau );
		vec2 gv = vec2( 0.0, -grav * tau );
		vec2 v0 = vel;
		vel = gv + ( v0 - gv ) * k;

		vel += vec2( h21( vec2( fi, seed ) ) - 0.5, h21( vec2( seed, fi + 5.0 ) ) - 0.5 ) * mTurb * vec2( 1.0 / aspect, 1.0 ) *
		       sqrt( dt ) * 4.0;

		// The exact integral of the drag step; the turbulence kick moves it from the next frame.
		pos += gv * dt + ( v0 - gv ) * tau * ( 1.0 - k );

		// The body: only a piece that has left its birthplace (0.08 s) and flies at the body's
		// depth bounces off it; the others pass through.
		if( mCollide > 0.0 && ( 1.0 - life ) * mLife > 0.08 && abs( z ) < 0.28 )
		{
			vec4 field = texture( fieldTex, pos );
			if( field.r > 0.5 )
			{
				vec2 g = wideBlurDifferences( pos );
				vec2 gP = vec2( g.x / aspect, g.y );
				float gl = length( gP );
				if( gl > 1e-6 )
				{
					vec2 n = -gP / gl;
					vec2 vP = vec2( vel.x * aspect, vel.y );
					vec2 bP = bodyVelocity( pos ) * vec2( aspect, 1.0 );
					vec2 vr = vP - bP;
					float vn = dot( vr, n );
					if( vn < 0.0 )
					{
						vec2 vt = vr - vn * n;
						float r = mRest * mCollide;
						float fr = mFric * mCollide;
						vr = -r * vn * n + vt * ( 1.0 - fr );
						// Grazing hits make it tumble.
						spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;
						tspd += abs( vn ) * 6.0 * fr;
						vec2 v = bP + vr;
						vel = vec2( v.x / aspect, v.y );
					}
					float pen = max( ( field.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
					pos += vec2( n.x / aspect, n.y ) * pen * mCollide;
				}
			}
		}

		// The floor, for pieces that really fall.
		if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
		{
			float fy = 0.03 + size * 0.5;
			if( pos.y < fy )
			{
				pos.y = fy;
				if( vel.y < 0.0 )
				{
					vel.y = -vel.y * mRest;
					// A bounce this slow would never end: the piece settles.
					if( vel.y < 0.06 )
						vel.y = 0.0;
					vel.x *= 1.0 - mFric * 0.7;
					spin *= 0.4;
					tspd *= 0.3;
				}
				vel.x *= exp( -dt * 6.0 * mFric );
				// Lying on the floor it turns flat: a quarter of the way to a multiple of pi.
				tilt += ( floor( tilt / kPi + 0.5 ) * kPi - tilt ) * 0.25;
			}
		}

		if( mCollide > 0.0 )
		{
			if( pos.x < 0.0 && vel.x < 0.0 )
			{
				pos.x = 0.0;
				vel.x = -vel.x * mRest;
			}
			if( pos.x > 1.0 && vel.x > 0.0 )
			{
				pos.x = 1.0;
				vel.x = -vel.x * mRest;
			}
		}

		vz *= k;
		z = clamp( z + vz * dt, -1.1, 3.0 );

		ang += spin * dt;
		spin *= exp( -dt / 1.5 );
		tilt += tspd * dt;
		tspd *= exp( -dt / 2.0 );

		life -= dt / max( mLife * lifeS, 1e-3 );

		if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 )
			life = 0.0;
	}
	else if( h21( vec2( fi, seed ) ) < min( amount * 0.6 * mSpawn, 0.95 ) )
	{
		// The slot won this frame's draw: look for a place on the moving outline.
		for( int kc = 0; kc < kCandidates; ++kc )
		{
			float fk = float( kc );
			vec2 c = vec2( h21( vec2( fi * 1.37 + fk, seed * 1.1 ) ), h21( vec2( fk * 2.11 + fi, seed * 1.7 + 3.0 ) ) );
			vec2 bv = bodyVelocity( c );
			float spd = length( bv * vec2( aspect, 1.0 ) );
			float edge = 1.0 - abs( texture( fieldTex, c ).b - 0.5 ) * 2.0;
			float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
			// The effect must be drawn there: a piece carries a patch of it.
			if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 )
				continue;

			vec2 gn = wideBlurDifferences( c );
			float gl = length( gn );
			vec2 nout = gl > 1e-5 ? -gn / gl : vec2( 0.0 );

			// Where the body moves slowly only an underside may drip, and only now and then.
			bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
			if( spd < 0.15 && !drip )
				continue;
			if( drip && h21( vec2( fi + 3.0, seed * 2.3 ) ) > 0.25 )
				continue;

			vec4 hh = vec4( h21( vec2( fi, seed + 7.0 ) ), h21( vec2( fi + 9.0, seed ) ), h21( vec2( seed, fi * 3.0 ) ),
			                h21( vec2( seed * 0.7, fi + 11.0 ) ) );
			float strong = smoothstep( 0.15, 1.2, spd );
			vec2 inherited = bv * mInherit * inertia;

			pos = c;
			if( drip )
			{
				vel = vec2( 0.0, -0.05 );
				vz = 0.0;
			}
			else
			{
				vel = inherited + nout * mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) * vec2( 1.0 / aspect, 1.0 ) * inertia +
				      ( hh.xy - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
				// Some fly at the camera, some away from it.
				vz = ( hh.w - 0.5 ) * 2.0 * ( mPop * 1.8 + 0.15 ) * ( 0.4 + strong ) * inertia;
			}
			// Born just in front of the picture: this effect's picture is opaque almost
			// everywhere, and a piece that started in the body's plane would be hidden behind
			// it until its depth speed carried it out. One flying away still passes behind
			// within a frame or two.
			z = kBirthDepth;
			life = 1.0;

			// Floating materials draw a light gravity of their own.
			grav = mG >= 0.0 && mG < 0.5 ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
			ang = 0.0;
			spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
			tilt = 0.0;
			tspd = ( hh.z - 0.5 ) * 2.0 * ( mSpin * 1.2 + 0.4 ) * ( 0.4 + strong );

			// Violent moves give bigger chunks (or, with a negative mSizeBy, smaller drops);
			// the exponential spreads sizes log-normally.
			float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
			// The spread has a draw of its own: taken from hh.w, which also signs the depth
			// speed, every piece flying at the camera would be a small one.
			float spread = h21( vec2( seed * 1.3 + 5.0, fi + 17.0 ) );
			size = mix( sizeMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z ) * exp( ( spread - 0.5 ) * 1.9 );
			size = clamp( size, mSizeMin * 0.4, mSizeMax * 2.0 );

			// Heavy pieces pop and scatter less; each takes 0.7 to 1.3 of the body's velocity.
			float massK = clamp( size / max( sizeMid, 1e-4 ), 0.4, 2.5 );
			if( !drip )
				vel = ( vel - inherited ) / sqrt( massK ) + inherited * ( 0.7 + 0.6 * fract( hh.y * 5.3 ) );

			lifeS = 0.6 + 0.8 * fract( hh.x * 7.31 + hh.w );
			sd = hh.x * 97.0;
			spawned = 1.0;
			break;
		}
	}

	state0Out = vec4( pos, vel );
	state1Out = vec4( max( life, 0.0 ), grav, ang, spin );
	state2Out = vec4( size, sd, spawned, lifeS );
	state3Out = vec4( z, vz, tilt, tspd );

	// Whatever overflowed in this step dies the same way.
	if( !isFinite4( state0Out ) || !isFinite4( state1Out ) || !isFinite4( state2Out ) || !isFinite4( state3Out ) )
	{
		state0Out = vec4( 0.0 );
		state1Out = vec4( 0.0 );
		state2Out = vec4( 0.0 );
		state3Out = vec4( 0.0 );
	}
}
