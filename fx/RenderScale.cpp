/*
 * Maps the Render_Scale option and the output size to a scale factor, and the scaled output to the
 * working size. Every float-to-int step goes through RoundHalfAway.
 */
#include "fx/RenderScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fx
{
int RoundHalfAway( float value )
{
	// The range checks come before the cast, because converting an out-of-range float to int is
	// undefined.
	if( std::isnan( value ) )
		return 0;
	const float rounded = std::round( value );
	if( rounded >= static_cast< float >( std::numeric_limits< int >::max() ) )
		return std::numeric_limits< int >::max();
	if( rounded <= static_cast< float >( std::numeric_limits< int >::min() ) )
		return std::numeric_limits< int >::min();
	return static_cast< int >( rounded );
}

float ComputeRenderScale( float renderScaleOption, int viewportWidth, int viewportHeight )
{
	// An option of 1.6 rounds to 2 and gives 0.75. Any value other than 1, 2 or 3 falls through to
	// Auto.
	switch( RoundHalfAway( renderScaleOption ) )
	{
	case 1:
		return 1.0f;
	case 2:
		return 0.75f;
	case 3:
		return 0.5f;
	default:
		break;
	}
	const double area = static_cast< double >( viewportWidth ) * static_cast< double >( viewportHeight );
	if( area > 1.0 )
	{
		// 7680 x 4320 has four times kAutoScaleArea and gives 0.5. 4000 x 2250 gives about 0.96,
		// which is not below 0.92, so it stays at 1.0.
		const double scale = std::sqrt( kAutoScaleArea / area );
		if( scale < 0.92 )
			return static_cast< float >( scale );
	}
	return 1.0f;
}

WorkingSize ComputeWorkingSize( int viewportWidth, int viewportHeight, float renderScale )
{
	WorkingSize size;
	const int width = RoundHalfAway( static_cast< float >( viewportWidth ) * renderScale );
	size.unclampedHeight = RoundHalfAway( static_cast< float >( viewportHeight ) * renderScale );
	// The floor of 16 applies only to width and height; unclampedHeight keeps the rounded value.
	size.width = std::max( 16, width );
	size.height = std::max( 16, size.unclampedHeight );
	return size;
}
} // namespace fx
