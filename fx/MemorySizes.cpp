#include "fx/MemorySizes.h"

#include <algorithm>
#include <cmath>

namespace fx
{
namespace
{
const int kMinimumSide = 8;
// Sides beyond this are no size a GL texture can have; keeping products below it keeps the
// rounding and the pixel counts within range whatever a viewport reports.
const float kLargestSide = 1048576.0f;

int RoundedSide( float product )
{
	if( !( product > 0.0f ) )
		return 0;
	return static_cast< int >( std::lround( std::min( product, kLargestSide ) ) );
}
} // namespace

pass::Size CapPixels( pass::Size size, long long budget )
{
	const double pixels = static_cast< double >( size.width ) * static_cast< double >( size.height );
	const double ratio = pixels / static_cast< double >( std::max( 1LL, budget ) );
	if( !( ratio > 1.0 ) )
		return size;
	const double factor = 1.0 / std::sqrt( ratio );
	return pass::Size{ std::max( kMinimumSide, static_cast< int >( size.width * factor ) ),
	                   std::max( kMinimumSide, static_cast< int >( size.height * factor ) ) };
}

pass::Size ScaledMemorySize( int width, int height, float scale, long long cap )
{
	const pass::Size scaled{ std::max( kMinimumSide, RoundedSide( static_cast< float >( width ) * scale ) ),
	                         std::max( kMinimumSide, RoundedSide( static_cast< float >( height ) * scale ) ) };
	return CapPixels( scaled, cap );
}

pass::Size PreSize( pass::Size working, int unclampedHeight, const PreSettings& settings )
{
	if( settings.fixedWidth > 0 )
		return pass::Size{ settings.fixedWidth, settings.fixedHeight };
	const float workingHeight = static_cast< float >( working.height );
	float scale = settings.scale;
	float height = workingHeight * scale;
	// Below 720 rows the smooth part of an effect starts to show its texels when it is
	// scaled up; a working size that is itself that small is drawn at full size.
	if( unclampedHeight > 720 && height < 720.0f )
	{
		scale = 720.0f / workingHeight;
		height = 720.0f;
	}
	else if( unclampedHeight <= 720 && height < workingHeight )
	{
		scale = 1.0f;
		height = workingHeight;
	}
	const pass::Size size{ std::max( kMinimumSide, RoundedSide( scale * static_cast< float >( working.width ) ) ),
	                       std::max( kMinimumSide, RoundedSide( height ) ) };
	return CapPixels( size, std::max( kMinimumPreBudget, settings.budget ) );
}
} // namespace fx
