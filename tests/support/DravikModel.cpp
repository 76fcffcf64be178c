#include "support/DravikModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvtest
{
namespace
{
// Just enough of GLSL's vector arithmetic to keep the model readable next to the program.
// Everything is float on purpose: block and cell decisions must round as the GPU's do.
struct Vec2
{
	float x;
	float y;
};

struct Vec3
{
	float x;
	float y;
	float z;
};

Vec2 operator+( Vec2 a, Vec2 b ) { return { a.x + b.x, a.y + b.y }; }
Vec2 operator-( Vec2 a, Vec2 b ) { return { a.x - b.x, a.y - b.y }; }
Vec2 operator*( Vec2 a, float s ) { return { a.x * s, a.y * s }; }
Vec2 operator/( Vec2 a, float s ) { return { a.x / s, a.y / s }; }
Vec3 operator*( Vec3 a, float s ) { return { a.x * s, a.y * s, a.z * s }; }
Vec3 operator+( Vec3 a, float s ) { return { a.x + s, a.y + s, a.z + s }; }

// GLSL's min, max and clamp as the hardware computes them: a NaN operand yields the other
// one, as x86 and llvmpipe's maxnum-style lowering do for the first operand.
float Min( float a, float b ) { return std::fmin( a, b ); }
float Max( float a, float b ) { return std::fmax( a, b ); }
float Clamp( float x, float lo, float hi ) { return Min( Max( x, lo ), hi ); }
Vec3 Clamp( Vec3 c, float lo, float hi ) { return { Clamp( c.x, lo, hi ), Clamp( c.y, lo, hi ), Clamp( c.z, lo, hi ) }; }
float Mix( float a, float b, float t ) { return a * ( 1.0f - t ) + b * t; }
Vec3 Mix( Vec3 a, Vec3 b, float t ) { return { Mix( a.x, b.x, t ), Mix( a.y, b.y, t ), Mix( a.z, b.z, t ) }; }
float Fract( float x ) { return x - std::floor( x ); }
float Luma( Vec3 c ) { return c.x * 0.299f + c.y * 0.587f + c.z * 0.114f; }

// The guarded forms every pow and smoothstep of the program is rewritten to.
float GuardedPow( float x, float y ) { return std::pow( Max( x, 1e-30f ), y ); }
float GuardedSmoothstep( float a, float b, float x )
{
	float d = b - a;
	float t = std::fabs( d ) < 1e-20f ? ( x < a ? 0.0f : 1.0f ) : Clamp( ( x - a ) / d, 0.0f, 1.0f );
	return t * t * ( 3.0f - 2.0f * t );
}

Rgba SafePM( Rgba c )
{
	for( float v : c )
	{
		if( !std::isfinite( v ) )
			return { { 0.0f, 0.0f, 0.0f, 0.0f } };
	}
	float a = Clamp( c[ 3 ], 0.0f, 1.0f );
	return { { Min( Clamp( c[ 0 ], 0.0f, 1.0f ), a ), Min( Clamp( c[ 1 ], 0.0f, 1.0f ), a ),
		Min( Clamp( c[ 2 ], 0.0f, 1.0f ), a ), a } };
}

// int( x ) of a float outside int's range (or NaN) is undefined in C++; x86 and llvmpipe
// give INT_MIN, which the palette switch treats as "any other".
int PaletteIndex( float palette )
{
	float v = palette + 0.5f;
	if( !( v > -2147483648.0f && v < 2147483648.0f ) )
		return -1;
	return static_cast< int >( v );
}
} // namespace

InputImage InputImage::FromVisible( int visibleWidth, int visibleHeight, const std::vector< uint8_t >& visible,
	int allocatedWidth, int allocatedHeight, std::array< uint8_t, 4 > fill )
{
	InputImage image;
	image.visibleWidth = visibleWidth;
	image.visibleHeight = visibleHeight;
	image.allocatedWidth = std::max( allocatedWidth, visibleWidth );
	image.allocatedHeight = std::max( allocatedHeight, visibleHeight );
	image.texels.resize( static_cast< size_t >( image.allocatedWidth ) * image.allocatedHeight * 4 );
	for( int y = 0; y < image.allocatedHeight; ++y )
	{
		for( int x = 0; x < image.allocatedWidth; ++x )
		{
			uint8_t* texel = &image.texels[ ( static_cast< size_t >( y ) * image.allocatedWidth + x ) * 4 ];
			const uint8_t* from = fill.data();
			const size_t visibleIndex = ( static_cast< size_t >( y ) * visibleWidth + x ) * 4;
			if( x < visibleWidth && y < visibleHeight && visibleIndex + 4 <= visible.size() )
				from = &visible[ visibleIndex ];
			std::copy( from, from + 4, texel );
		}
	}
	return image;
}

InputImage InputImage::Uniform( int width, int height, std::array< uint8_t, 4 > rgba )
{
	InputImage image;
	image.allocatedWidth = image.visibleWidth = width;
	image.allocatedHeight = image.visibleHeight = height;
	image.texels.resize( static_cast< size_t >( width ) * height * 4 );
	for( size_t i = 0; i < image.texels.size(); i += 4 )
		std::copy( rgba.begin(), rgba.end(), &image.texels[ i ] );
	return image;
}

Rgba ModelImage::At( int x, int y ) const
{
	const float* p = &rgba[ ( static_cast< size_t >( y ) * width + x ) * 4 ];
	return { { p[ 0 ], p[ 1 ], p[ 2 ], p[ 3 ] } };
}

std::vector< uint8_t > ModelImage::ToRgba8() const
{
	std::vector< uint8_t > bytes( rgba.size() );
	for( size_t i = 0; i < rgba.size(); ++i )
		bytes[ i ] = static_cast< uint8_t >( std::lround( Clamp( rgba[ i ], 0.0f, 1.0f ) * 255.0f ) );
	return bytes;
}

DravikModel::DravikModel( const InputImage& input, int viewportWidth, int viewportHeight, InputFiltering filtering )
	: allocatedWidth_( input.allocatedWidth )
	, allocatedHeight_( input.allocatedHeight )
	, maxU_( static_cast< float >( input.visibleWidth ) / static_cast< float >( input.allocatedWidth ) )
	, maxV_( static_cast< float >( input.visibleHeight ) / static_cast< float >( input.allocatedHeight ) )
	, resolutionX_( static_cast< float >( viewportWidth ) )
	, resolutionY_( static_cast< float >( viewportHeight ) )
	, viewportWidth_( viewportWidth )
	, viewportHeight_( viewportHeight )
	, filtering_( filtering )
	, texels_( input.texels )
{
}

bool DravikModel::Covers( const DravikParams& params )
{
	// vol3D's early return; NaN fails it too and takes the unmodelled path.
	return params.volume3D <= 0.001f;
}

Rgba DravikModel::SourcePM( float u, float v ) const
{
	// The texture coordinate exactly as the program forms it, then GL_LINEAR over the four
	// texels around it, clamp-to-edge at the allocation's border (not the picture's: that is
	// why the fill shows at the right and top edges).
	float s = Clamp( u, 0.0f, 1.0f ) * maxU_;
	float t = Clamp( v, 0.0f, 1.0f ) * maxV_;
	auto texel = [ this ]( int x, int y, int channel )
	{
		x = std::clamp( x, 0, allocatedWidth_ - 1 );
		y = std::clamp( y, 0, allocatedHeight_ - 1 );
		return static_cast< int >( texels_[ ( static_cast< size_t >( y ) * allocatedWidth_ + x ) * 4 + channel ] );
	};
	Rgba result;
	if( filtering_ == InputFiltering::FixedPoint8 )
	{
		// Positions in 1/256 texel, relative to texel centres; floor division keeps the
		// texel index and the weight right left of and below the first texel centre.
		auto floorDiv256 = []( long value ) { return value >= 0 ? value / 256 : -( ( -value + 255 ) / 256 ); };
		long sx = std::lrint( s * static_cast< float >( allocatedWidth_ ) * 256.0f ) - 128;
		long sy = std::lrint( t * static_cast< float >( allocatedHeight_ ) * 256.0f ) - 128;
		long x0 = floorDiv256( sx );
		long y0 = floorDiv256( sy );
		long wx = sx - x0 * 256;
		long wy = sy - y0 * 256;
		auto lerp = [ &floorDiv256 ]( long a, long b, long w ) { return a + floorDiv256( ( b - a ) * w + 128 ); };
		for( int channel = 0; channel < 4; ++channel )
		{
			int ix = static_cast< int >( x0 );
			int iy = static_cast< int >( y0 );
			long bottom = lerp( texel( ix, iy, channel ), texel( ix + 1, iy, channel ), wx );
			long top = lerp( texel( ix, iy + 1, channel ), texel( ix + 1, iy + 1, channel ), wx );
			result[ channel ] = static_cast< float >( lerp( bottom, top, wy ) ) / 255.0f;
		}
		return result;
	}
	float fs = s * static_cast< float >( allocatedWidth_ ) - 0.5f;
	float ft = t * static_cast< float >( allocatedHeight_ ) - 0.5f;
	float x0 = std::floor( fs );
	float y0 = std::floor( ft );
	float wx = fs - x0;
	float wy = ft - y0;
	int ix = static_cast< int >( x0 );
	int iy = static_cast< int >( y0 );
	for( int channel = 0; channel < 4; ++channel )
	{
		auto unorm = [ & ]( int x, int y ) { return static_cast< float >( texel( x, y, channel ) ) / 255.0f; };
		float bottom = Mix( unorm( ix, iy ), unorm( ix + 1, iy ), wx );
		float top = Mix( unorm( ix, iy + 1 ), unorm( ix + 1, iy + 1 ), wx );
		result[ channel ] = Mix( bottom, top, wy );
	}
	return result;
}

Rgba DravikModel::Pixel( const DravikParams& params, int x, int y ) const
{
	const float aspect = resolutionX_ / Max( resolutionY_, 1.0f );
	auto toP = [ aspect ]( Vec2 uv ) { return Vec2{ uv.x * aspect, uv.y }; };
	auto toUV = [ aspect ]( Vec2 p ) { return Vec2{ p.x / aspect, p.y }; };
	auto srcPM = [ this ]( Vec2 p ) { return SourcePM( p.x, p.y ); };
	auto straight = []( const Rgba& pm )
	{
		return pm[ 3 ] > 1e-4f ? Vec3{ pm[ 0 ] / pm[ 3 ], pm[ 1 ] / pm[ 3 ], pm[ 2 ] / pm[ 3 ] } : Vec3{ 0.0f, 0.0f, 0.0f };
	};

	// Framework wrapper: the interpolated texture coordinate at the pixel centre; with a
	// still picture the inertia step leaves it as it is.
	Vec2 texCoord = { ( static_cast< float >( x ) + 0.5f ) / resolutionX_ * maxU_,
		( static_cast< float >( y ) + 0.5f ) / resolutionY_ * maxV_ };

	// Effect main: the wave moves the coordinate that everything after it reads.
	// Mix fades the wave and the light band with the rest of the effect.
	Vec2 u0 = { texCoord.x / maxU_, texCoord.y / maxV_ };
	const float strength = params.mix >= 1.0f ? 1.0f : ( params.mix > 0.0f ? params.mix : 0.0f );
	texCoord.y += std::sin( u0.x * 12.0f - params.time * 1.6f ) * 0.003f * maxV_ * strength;

	// natureMain
	Vec2 uv = { texCoord.x / maxU_, texCoord.y / maxV_ };
	Vec2 P = toP( uv );
	int pal = PaletteIndex( params.palette );
	float cs = params.cell / 1080.0f;
	float angle = params.angle * 0.017453292519943295f;
	Vec2 off = Vec2{ std::cos( angle ), std::sin( angle ) } * params.height * 0.12f;
	float hs = cs * 0.36f;
	Vec3 col = { 0.0f, 0.0f, 0.0f };
	float aa = 0.0f;
	float best = 1e9f;
	for( int j = 0; j < 20; ++j )
	{
		float t = static_cast< float >( j ) / 19.0f;
		Vec2 q = ( P - off * t ) / cs;
		Vec2 cid = { std::floor( q.x ), std::floor( q.y ) };
		Vec2 c = ( cid + Vec2{ 0.5f, 0.5f } ) * cs;
		if( c.y >= best )
			continue;
		Rgba sp = srcPM( toUV( c ) );
		if( sp[ 3 ] < 0.1f )
			continue;
		Vec3 sc = { sp[ 0 ] / sp[ 3 ], sp[ 1 ] / sp[ 3 ], sp[ 2 ] / sp[ 3 ] };
		float h = GuardedPow( Luma( sc ), params.gamma );
		Vec2 d = P - c;

		float t0 = 0.0f;
		float t1 = h;
		auto narrow = [ &t0, &t1, hs ]( float o, float dd )
		{
			if( std::fabs( o ) < 1e-6f )
			{
				if( std::fabs( dd ) > hs )
				{
					t0 = 1.0f;
					t1 = 0.0f;
				}
				return;
			}
			float a0 = ( dd - hs ) / o;
			float a1 = ( dd + hs ) / o;
			t0 = Max( t0, Min( a0, a1 ) );
			t1 = Min( t1, Max( a0, a1 ) );
		};
		narrow( off.x, d.x );
		narrow( off.y, d.y );
		if( t0 > t1 )
			continue;

		best = c.y;
		Vec3 base;
		if( pal == 0 )
			base = sc;
		else if( pal == 1 )
			base = Vec3{ 1.0f, 0.12f, 0.08f } * ( 0.3f + h );
		else if( pal == 2 )
			base = Vec3{ 0.2f, 0.9f, 1.0f } * ( 0.3f + h );
		else
			base = Vec3{ 0.0f, 0.0f, 0.0f } + ( 0.3f + 0.7f * h );

		if( h <= t1 + 1e-4f )
		{
			Vec2 fp = ( d - off * t1 ) / hs;
			col = base * ( 0.85f + 0.25f * ( 1.0f - Max( std::fabs( fp.x ), std::fabs( fp.y ) ) ) );
		}
		else
		{
			col = base * ( d.y - off.y * t1 < -0.9f * hs ? 0.3f : 0.5f );
		}
		aa = 1.0f;
	}

	Vec2 e = { std::fabs( uv.x - 0.5f ), std::fabs( uv.y - 0.5f ) };
	float frame = ( 1.0f - GuardedSmoothstep( 0.0f, 0.0025f, std::fabs( Max( e.x, e.y ) - 0.46f ) ) ) * params.box * 0.6f;
	col = col + 0.8f * frame;

	// finish( col, max( aa, frame ), uv ), with vol3D's amount at or below 0.001: the input
	// side of the blend read where the pixel is (before the wave), and at Mix 0 the input as
	// read.
	Rgba o = srcPM( u0 );
	if( !( params.mix > 0.0f ) )
		return o;
	Vec3 orig = straight( o );
	Vec3 colour = Mix( orig, Clamp( col, 0.0f, 1.0f ), params.mix );
	float coverage = Mix( o[ 3 ], Clamp( Max( aa, frame ), 0.0f, 1.0f ), params.mix );
	Rgba frag = SafePM( { { colour.x * coverage, colour.y * coverage, colour.z * coverage, coverage } } );

	// Light sweep, then the final clamp that keeps the colour premultiplied.
	float band = ( u0.x - 0.4f * u0.y - Fract( params.time * 0.1f ) * 2.0f + 0.4f ) * 8.0f;
	float light = frag[ 3 ] * 0.12f * std::exp( -( band * band ) ) * strength;
	for( int channel = 0; channel < 3; ++channel )
		frag[ channel ] = Clamp( frag[ channel ] + light, 0.0f, frag[ 3 ] );
	return frag;
}

ModelImage DravikModel::Render( const DravikParams& params ) const
{
	ModelImage image;
	if( !Covers( params ) )
		return image;
	image.width = viewportWidth_;
	image.height = viewportHeight_;
	image.rgba.resize( static_cast< size_t >( viewportWidth_ ) * viewportHeight_ * 4 );
	for( int y = 0; y < viewportHeight_; ++y )
	{
		for( int x = 0; x < viewportWidth_; ++x )
		{
			Rgba p = Pixel( params, x, y );
			std::copy( p.begin(), p.end(), &image.rgba[ ( static_cast< size_t >( y ) * viewportWidth_ + x ) * 4 ] );
		}
	}
	return image;
}

std::string ReadbackComparison::Describe() const
{
	char line[ 320 ];
	if( sizeMismatch )
	{
		std::snprintf( line, sizeof( line ), "model and read-back differ in size" );
		return line;
	}
	std::snprintf( line, sizeof( line ),
		"%d of %d pixels (%.4f) beyond tolerance; max error %.4f at (%d, %d): model (%.4f, %.4f, %.4f, %.4f) "
		"read-back (%.4f, %.4f, %.4f, %.4f)",
		beyondTolerance, pixels, static_cast< double >( fractionBeyond ), static_cast< double >( maxError ), worstX,
		worstY, static_cast< double >( worstExpected[ 0 ] ), static_cast< double >( worstExpected[ 1 ] ),
		static_cast< double >( worstExpected[ 2 ] ), static_cast< double >( worstExpected[ 3 ] ),
		static_cast< double >( worstActual[ 0 ] ), static_cast< double >( worstActual[ 1 ] ),
		static_cast< double >( worstActual[ 2 ] ), static_cast< double >( worstActual[ 3 ] ) );
	return line;
}

ReadbackComparison CompareWithReadback( const ModelImage& model, const uint8_t* rgba8, int width, int height,
	float tolerance )
{
	ReadbackComparison result;
	if( model.width != width || model.height != height || model.Empty() || !rgba8 )
	{
		result.sizeMismatch = true;
		return result;
	}
	result.pixels = width * height;
	result.maxError = -1.0f;
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width; ++x )
		{
			Rgba expected = model.At( x, y );
			Rgba actual;
			float error = 0.0f;
			for( int channel = 0; channel < 4; ++channel )
			{
				actual[ channel ] = static_cast< float >( rgba8[ ( static_cast< size_t >( y ) * width + x ) * 4 + channel ] ) / 255.0f;
				float diff = std::fabs( expected[ channel ] - actual[ channel ] );
				// A NaN in the model is a model fault; count it as the largest possible error.
				error = std::max( error, std::isnan( diff ) ? 1.0f : diff );
			}
			if( error > tolerance )
				++result.beyondTolerance;
			if( error > result.maxError )
			{
				result.maxError = error;
				result.worstX = x;
				result.worstY = y;
				result.worstExpected = expected;
				result.worstActual = actual;
			}
		}
	}
	result.fractionBeyond = static_cast< float >( result.beyondTolerance ) / static_cast< float >( result.pixels );
	return result;
}
} // namespace orvtest
