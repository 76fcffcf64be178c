#include "host/DemoInput.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace host
{
namespace
{
// Everything is laid out in picture heights (P space: x runs 0..aspect, y 0..1 upwards),
// so the dancer keeps its shape at any output size and aspect.
const float kPi = 3.14159265f;
const float kTwoPi = 2.0f * kPi;

// The stage's coverage: above the 0.1 a cell needs to grow a block, far below the dancer's.
const float kStageAlpha = 0.3f;
// Half width of the soft edge of every shape.
const float kEdge = 0.007f;

struct Vec2
{
	float x;
	float y;
};

Vec2 operator+( Vec2 a, Vec2 b ) { return { a.x + b.x, a.y + b.y }; }
Vec2 operator-( Vec2 a, Vec2 b ) { return { a.x - b.x, a.y - b.y }; }
Vec2 operator*( Vec2 a, float s ) { return { a.x * s, a.y * s }; }
float Dot( Vec2 a, Vec2 b ) { return a.x * b.x + a.y * b.y; }
float Length( Vec2 a ) { return std::sqrt( Dot( a, a ) ); }

struct Colour
{
	float r;
	float g;
	float b;
};

float Clamp01( float v ) { return std::min( 1.0f, std::max( 0.0f, v ) ); }

float SmoothStep( float edge0, float edge1, float x )
{
	const float t = Clamp01( ( x - edge0 ) / ( edge1 - edge0 ) );
	return t * t * ( 3.0f - 2.0f * t );
}

float Fract( float v ) { return v - std::floor( v ); }

// The picture must come out byte for byte the same from every build of the host, Windows'
// included (its frames are compared with the Linux ones), and the C libraries' sin, cos and
// exp may differ in the last bit, which can flip a rounded byte. So the picture uses only
// correctly rounded arithmetic: these series stand in for the library's functions, with
// errors far below what eight bits can show.
float Sin( float x )
{
	// To -pi..pi, then to -pi/2..pi/2 by sin( pi - x ) = sin( x ).
	x -= kTwoPi * std::floor( x / kTwoPi + 0.5f );
	if( x > 0.5f * kPi )
		x = kPi - x;
	else if( x < -0.5f * kPi )
		x = -kPi - x;
	const float x2 = x * x;
	return x * ( 1.0f - x2 / 6.0f * ( 1.0f - x2 / 20.0f * ( 1.0f - x2 / 42.0f * ( 1.0f - x2 / 72.0f * ( 1.0f - x2 / 110.0f ) ) ) ) );
}

float Cos( float x ) { return Sin( x + 0.5f * kPi ); }

float Exp( float x )
{
	// e^x = 2^k e^r with |r| <= ln 2 / 2; ldexp is exact.
	const float kLn2 = 0.69314718f;
	x = std::max( -80.0f, std::min( 80.0f, x ) );
	const float k = std::floor( x / kLn2 + 0.5f );
	const float r = x - k * kLn2;
	const float series = 1.0f + r * ( 1.0f + r / 2.0f * ( 1.0f + r / 3.0f * ( 1.0f + r / 4.0f * ( 1.0f + r / 5.0f * ( 1.0f + r / 6.0f ) ) ) ) );
	return std::ldexp( series, static_cast< int >( k ) );
}

Colour Hsv( float hue, float saturation, float value )
{
	auto channel = [ & ]( float offset ) {
		const float k = std::fabs( Fract( hue + offset ) * 6.0f - 3.0f ) - 1.0f;
		return value * ( 1.0f - saturation + saturation * Clamp01( k ) );
	};
	return { channel( 0.0f ), channel( 2.0f / 3.0f ), channel( 1.0f / 3.0f ) };
}

// Integer hash to 0..1: the texture must be the same on every machine, so no rand().
float Hash( int x, int y )
{
	uint32_t h = static_cast< uint32_t >( x ) * 0x8da6b343u ^ static_cast< uint32_t >( y ) * 0xd8163841u;
	h ^= h >> 13;
	h *= 0x5bd1e995u;
	h ^= h >> 15;
	return static_cast< float >( h & 0xffffffu ) / 16777215.0f;
}

float ValueNoise( float x, float y )
{
	const float fx = std::floor( x );
	const float fy = std::floor( y );
	const int ix = static_cast< int >( fx );
	const int iy = static_cast< int >( fy );
	const float tx = SmoothStep( 0.0f, 1.0f, x - fx );
	const float ty = SmoothStep( 0.0f, 1.0f, y - fy );
	const float bottom = Hash( ix, iy ) + ( Hash( ix + 1, iy ) - Hash( ix, iy ) ) * tx;
	const float top = Hash( ix, iy + 1 ) + ( Hash( ix + 1, iy + 1 ) - Hash( ix, iy + 1 ) ) * tx;
	return bottom + ( top - bottom ) * ty;
}

float SegmentDistance( Vec2 p, Vec2 a, Vec2 b )
{
	const Vec2 pa = p - a;
	const Vec2 ba = b - a;
	const float h = Clamp01( Dot( pa, ba ) / std::max( 1e-9f, Dot( ba, ba ) ) );
	return Length( pa - ba * h );
}

// Rounded union, so that limbs grow out of the torso instead of crossing it.
float SmoothMin( float a, float b, float k )
{
	const float h = std::max( k - std::fabs( a - b ), 0.0f ) / k;
	return std::min( a, b ) - h * h * k * 0.25f;
}

struct Limb
{
	Vec2 from;
	Vec2 to;
	float radius;
};

struct Orb
{
	Vec2 centre;
	float radius;
	float hue;
	bool inFront;
};

// The dancer and the orbs at one instant.
struct Scene
{
	static const int kLimbCount = 11;
	Limb limbs[ kLimbCount ];
	Vec2 head;
	float headRadius;
	float centreX;
	Orb orbs[ 3 ];
	// Bounding box of everything that is not stage, soft edges included.
	Vec2 low;
	Vec2 high;
};

// A limb hanging from `joint`, turned `angle` radians outwards from straight down.
Vec2 Swing( Vec2 joint, float angle, float length, float side )
{
	return joint + Vec2{ side * Sin( angle ), -Cos( angle ) } * length;
}

// 0 outside start..start + length, rising smoothly to 1 over `ramp` and falling back.
float Bump( float t, float start, float length, float ramp )
{
	return SmoothStep( start, start + ramp, t ) * ( 1.0f - SmoothStep( start + length - ramp, start + length, t ) );
}

// The scene `seconds` into the dance at `pace`.
Scene BuildScene( double seconds, float pace, float aspect, DemoMotion motion )
{
	Scene scene;
	const float t = static_cast< float >( seconds * static_cast< double >( pace ) );

	// A cycle of 3.2 s: a glide to the right easing in and out (1.1 s), a pause, the glide
	// back, a pause. The default 48 frames show one glide and the stop after it, where the
	// inertial spring overshoots. At speed 1 nothing moves faster than about 0.1 picture
	// widths a second (1.5 field texels a frame at 30 frames a second); the faster speeds
	// are there to show that the body velocity keeps up with a quick performer.
	const float glide = 1.1f;
	const float cycle = std::fmod( t, 3.2f );
	float position = 0.0f; // 0 at the left stop, 1 at the right
	float speed = 0.0f;    // -1..1, positive to the right
	if( cycle < glide )
	{
		position = 0.5f - 0.5f * Cos( kPi * cycle / glide );
		speed = Sin( kPi * cycle / glide );
	}
	else if( cycle < 1.6f )
		position = 1.0f;
	else if( cycle < 1.6f + glide )
	{
		position = 0.5f + 0.5f * Cos( kPi * ( cycle - 1.6f ) / glide );
		speed = -Sin( kPi * ( cycle - 1.6f ) / glide );
	}
	const float centreX = 0.5f * aspect + 0.11f * ( position - 0.5f );
	scene.centreX = centreX;

	// The legs open while the body glides and close when it stands.
	const float stride = std::fabs( speed );
	const float sway = kTwoPi * 0.3f * t;
	// The throw's movements: a jump of 0.09 picture heights, and the raised arm thrown down
	// through 1.6 radians and back, each way in a quarter to a third of a second. They are meant to
	// outrun the flow's comfortable range: the debris breaks off a fast body.
	float jump = 0.0f;
	float throwDown = 0.0f;
	if( motion == DemoMotion::kThrow )
	{
		jump = 0.09f * Bump( cycle, 0.5f, 0.6f, 0.25f );
		throwDown = 1.6f * Bump( cycle, 1.3f, 0.6f, 0.3f );
	}
	const Vec2 pelvis{ centreX, 0.40f - 0.01f * stride + jump };
	const float lean = 0.1f * speed;
	const Vec2 up{ Sin( lean ), Cos( lean ) };
	const Vec2 neck = pelvis + up * 0.25f;
	scene.head = neck + up * 0.09f;
	scene.headRadius = 0.062f;

	const Vec2 shoulderL = neck + Vec2{ -0.065f, -0.025f };
	const Vec2 shoulderR = neck + Vec2{ 0.065f, -0.025f };
	const Vec2 hipL = pelvis + Vec2{ -0.04f, 0.0f };
	const Vec2 hipR = pelvis + Vec2{ 0.04f, 0.0f };

	// The left arm sways low, the right one is raised and waves slowly.
	const float upperL = 0.55f + 0.2f * Sin( sway );
	const Vec2 elbowL = Swing( shoulderL, upperL, 0.12f, -1.0f );
	const Vec2 handL = Swing( elbowL, upperL + 0.5f + 0.2f * Sin( sway + 0.8f ), 0.11f, -1.0f );
	const float upperR = 2.1f + 0.25f * Sin( sway + 2.0f ) - throwDown;
	const Vec2 elbowR = Swing( shoulderR, upperR, 0.12f, 1.0f );
	const Vec2 handR = Swing( elbowR, upperR + 0.5f + 0.3f * Sin( sway + 2.8f ), 0.11f, 1.0f );

	const float thigh = 0.1f + 0.12f * stride;
	const Vec2 kneeL = Swing( hipL, thigh, 0.17f, -1.0f );
	const Vec2 kneeR = Swing( hipR, thigh, 0.17f, 1.0f );
	const Vec2 footL = Swing( kneeL, thigh - 0.1f, 0.17f, -1.0f );
	const Vec2 footR = Swing( kneeR, thigh - 0.1f, 0.17f, 1.0f );

	const Limb limbs[ Scene::kLimbCount ] = {
		{ pelvis, neck, 0.068f },
		{ hipL, hipR, 0.05f },
		{ shoulderL, shoulderR, 0.035f },
		{ shoulderL, elbowL, 0.028f },
		{ elbowL, handL, 0.024f },
		{ shoulderR, elbowR, 0.028f },
		{ elbowR, handR, 0.024f },
		{ hipL, kneeL, 0.038f },
		{ kneeL, footL, 0.03f },
		{ hipR, kneeR, 0.038f },
		{ kneeR, footR, 0.03f },
	};
	std::copy( limbs, limbs + Scene::kLimbCount, scene.limbs );

	const float hues[ 3 ] = { 0.9f, 0.13f, 0.5f };
	for( int i = 0; i < 3; ++i )
	{
		const float angle = 0.5f * t + static_cast< float >( i ) * kTwoPi / 3.0f;
		Orb& orb = scene.orbs[ i ];
		orb.centre = Vec2{ centreX + 0.3f * Cos( angle ), 0.5f + 0.24f * Sin( angle ) };
		orb.radius = 0.036f + 0.004f * Sin( 1.5f * t + static_cast< float >( i ) );
		orb.hue = hues[ i ];
		// They circle the dancer: the lower half of the loop passes in front.
		orb.inFront = Sin( angle ) < 0.0f;
	}

	// The soft edge and the rounded union reach a little beyond the shapes' radii.
	const float margin = 0.02f + kEdge;
	scene.low = Vec2{ scene.head.x, scene.head.y };
	scene.high = scene.low;
	auto include = [ &scene ]( Vec2 p, float radius ) {
		scene.low = Vec2{ std::min( scene.low.x, p.x - radius ), std::min( scene.low.y, p.y - radius ) };
		scene.high = Vec2{ std::max( scene.high.x, p.x + radius ), std::max( scene.high.y, p.y + radius ) };
	};
	include( scene.head, scene.headRadius + margin );
	for( const Limb& limb : scene.limbs )
	{
		include( limb.from, limb.radius + margin );
		include( limb.to, limb.radius + margin );
	}
	for( const Orb& orb : scene.orbs )
		include( orb.centre, orb.radius + margin );
	return scene;
}

// Straight colour of the stage: a dim violet backdrop, lighter towards the floor and in a
// spotlight at the middle, with a faint grain so its low blocks are not all equal. It never
// changes: a stage that flickered or moved would give the optical flow motion where there
// is no body.
Colour StageColour( Vec2 p, float aspect )
{
	const float floorGlow = 1.0f - SmoothStep( 0.0f, 0.35f, p.y );
	const float dx = p.x - 0.5f * aspect;
	const float spot = Exp( -dx * dx * 6.0f ) * ( 0.6f + 0.4f * floorGlow );
	const float grain = ValueNoise( p.x * 45.0f, p.y * 45.0f ) - 0.5f;
	const float base = 0.09f + 0.08f * floorGlow + 0.05f * grain;
	return { base * 0.8f + 0.14f * spot, base * 0.55f + 0.11f * spot, base * 1.5f + 0.08f * spot };
}

// The opaque scene: courses of bricks 0.05 high and 0.14 long, every other course shifted
// by half a brick, each brick its own shade with a grain of its own, in pale mortar; below
// 0.1 a grey pavement with a coarser grain. Texture at every scale a block or a field texel
// sees, and none of it ever changes.
Colour WallColour( Vec2 p )
{
	const float grain = ValueNoise( p.x * 60.0f, p.y * 60.0f ) - 0.5f;
	if( p.y < 0.1f )
	{
		const float coarse = ValueNoise( p.x * 14.0f + 31.0f, p.y * 14.0f ) - 0.5f;
		const float value = 0.42f + 0.12f * coarse + 0.08f * grain;
		return { value, value * 0.98f, value * 0.95f };
	}
	const float courseHeight = 0.05f;
	const float brickLength = 0.14f;
	const float row = std::floor( ( p.y - 0.1f ) / courseHeight );
	const float along = p.x / brickLength + 0.5f * ( row - 2.0f * std::floor( row * 0.5f ) );
	const float column = std::floor( along );
	const float inCourse = ( p.y - 0.1f ) / courseHeight - row;
	const float inBrick = along - column;
	const float mortar = std::min( std::min( inCourse, 1.0f - inCourse ) * courseHeight, std::min( inBrick, 1.0f - inBrick ) * brickLength );
	if( mortar < 0.004f )
	{
		const float value = 0.62f + 0.06f * grain;
		return { value, value * 0.97f, value * 0.9f };
	}
	const float shade = Hash( static_cast< int >( column ), static_cast< int >( row ) );
	const float value = 0.3f + 0.22f * shade + 0.1f * grain;
	return { Clamp01( value * 1.45f ), Clamp01( value * 0.72f ), Clamp01( value * 0.5f ) };
}

// Straight colour of the dancer: hues running from the feet up through the body, a rippling
// pattern a few cells across and a finer grain, brighter inside than at the rim. The pattern
// is fixed to the body and travels with it, so the flow of the subject is the body's.
Colour DancerColour( Vec2 p, float distance, bool head, const Scene& scene )
{
	const float local = p.x - scene.centreX;
	const float grain = ValueNoise( local * 30.0f + 17.0f, p.y * 30.0f ) - 0.5f;
	const float depth = Clamp01( -distance / 0.035f );
	if( head )
	{
		const float value = ( 0.8f + 0.2f * depth ) * ( 0.92f + 0.16f * grain );
		return { Clamp01( value ), Clamp01( value * 0.8f ), Clamp01( value * 0.62f ) };
	}
	const float hue = Fract( 0.62f + 0.95f * ( p.y - 0.06f ) + 0.6f * local );
	const float ripple = 0.5f + 0.5f * Sin( 40.0f * local + 55.0f * p.y ) * Cos( 31.0f * p.y - 19.0f * local );
	const float value = ( 0.45f + 0.4f * ripple + 0.3f * grain ) * ( 0.7f + 0.3f * depth );
	const Colour colour = Hsv( hue, 0.72f, Clamp01( value ) );
	return { Clamp01( colour.r ), Clamp01( colour.g ), Clamp01( colour.b ) };
}

// An orb is a lit sphere: brightest off-centre towards the top left.
Colour OrbColour( Vec2 p, const Orb& orb )
{
	const Vec2 q = ( p - orb.centre ) * ( 1.0f / orb.radius );
	const Vec2 light{ -0.35f, 0.35f };
	const float highlight = Exp( -Dot( q - light, q - light ) * 2.5f );
	const Colour colour = Hsv( orb.hue, 0.85f - 0.6f * highlight, 0.7f + 0.3f * highlight );
	return { Clamp01( colour.r ), Clamp01( colour.g ), Clamp01( colour.b ) };
}

// Premultiplied "over" of a straight colour with coverage `alpha` onto `out`.
void Over( float out[ 4 ], const Colour& colour, float alpha )
{
	const float keep = 1.0f - alpha;
	out[ 0 ] = colour.r * alpha + out[ 0 ] * keep;
	out[ 1 ] = colour.g * alpha + out[ 1 ] * keep;
	out[ 2 ] = colour.b * alpha + out[ 2 ] * keep;
	out[ 3 ] = alpha + out[ 3 ] * keep;
}

float Coverage( float distance )
{
	return SmoothStep( kEdge, -kEdge, distance );
}

void DrawOrbs( float out[ 4 ], Vec2 p, const Scene& scene, bool inFront )
{
	for( const Orb& orb : scene.orbs )
	{
		if( orb.inFront != inFront )
			continue;
		const float alpha = Coverage( Length( p - orb.centre ) - orb.radius );
		if( alpha > 0.0f )
			Over( out, OrbColour( p, orb ), alpha );
	}
}

uint8_t ToByte( float value )
{
	return static_cast< uint8_t >( std::lround( Clamp01( value ) * 255.0f ) );
}
} // namespace

void RenderDemoFrame( int frameIndex, int width, int height, std::vector< uint8_t >& pixels, DemoMotion motion, float speed, DemoScene scene )
{
	RenderDemoAt( frameIndex / kDemoFrameRate, width, height, pixels, motion, speed, scene );
}

void RenderDemoAt( double seconds, int width, int height, std::vector< uint8_t >& pixels, DemoMotion motion, float speed,
	DemoScene backdrop )
{
	if( width < 1 || height < 1 )
	{
		pixels.clear();
		return;
	}
	pixels.resize( size_t( width ) * size_t( height ) * 4 );
	const float aspect = static_cast< float >( width ) / static_cast< float >( height );
	// NaN lands on the choreographed pace.
	const float pace = speed >= kDemoSlowestSpeed ? std::min( speed, kDemoFastestSpeed ) : ( speed < kDemoSlowestSpeed ? kDemoSlowestSpeed : 1.0f );
	const Scene scene = BuildScene( std::isfinite( seconds ) ? seconds : 0.0, pace, aspect, motion );
	const float pixelSize = 1.0f / static_cast< float >( height );

	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			const Vec2 p{ ( static_cast< float >( x ) + 0.5f ) * pixelSize, ( static_cast< float >( y ) + 0.5f ) * pixelSize };
			const bool wall = backdrop == DemoScene::kWall;
			const Colour stage = wall ? WallColour( p ) : StageColour( p, aspect );
			const float stageAlpha = wall ? 1.0f : kStageAlpha;
			float out[ 4 ] = { stage.r * stageAlpha, stage.g * stageAlpha, stage.b * stageAlpha, stageAlpha };

			if( p.x >= scene.low.x && p.x <= scene.high.x && p.y >= scene.low.y && p.y <= scene.high.y )
			{
				DrawOrbs( out, p, scene, false );
				float body = 1e9f;
				for( const Limb& limb : scene.limbs )
					body = SmoothMin( body, SegmentDistance( p, limb.from, limb.to ) - limb.radius, 0.03f );
				const float head = Length( p - scene.head ) - scene.headRadius;
				const float distance = std::min( body, head );
				const float alpha = Coverage( distance );
				if( alpha > 0.0f )
					Over( out, DancerColour( p, distance, head < body, scene ), alpha );
				DrawOrbs( out, p, scene, true );
			}

			// Quantised together so that no channel ends above the coverage.
			const uint8_t alphaByte = ToByte( out[ 3 ] );
			uint8_t* pixel = &pixels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ];
			pixel[ 0 ] = std::min( ToByte( out[ 0 ] ), alphaByte );
			pixel[ 1 ] = std::min( ToByte( out[ 1 ] ), alphaByte );
			pixel[ 2 ] = std::min( ToByte( out[ 2 ] ), alphaByte );
			pixel[ 3 ] = alphaByte;
		}
	}
}
} // namespace host
