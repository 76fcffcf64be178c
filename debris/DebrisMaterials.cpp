#include "debris/DebrisMaterials.h"

#include <algorithm>
#include <cmath>

namespace debris
{
namespace
{
int ClampRow( long long row )
{
	return static_cast< int >( std::min< long long >( kMaterialRows - 1, std::max< long long >( 0, row ) ) );
}
} // namespace

MaterialChoice ChooseMaterial( float option, int defaultRow )
{
	if( std::isnan( option ) )
		return { false, 0 };
	// Rounded in float and then saturated, so 1e30 or infinity does not overflow the index.
	const float rounded = std::round( option );
	const long long index = rounded >= 1e9f ? 1000000000LL : rounded <= -1e9f ? -1000000000LL : static_cast< long long >( rounded );
	if( index == 0 )
		return { false, 0 };
	if( index > 1 )
		return { true, ClampRow( index - 2 ) };
	return { true, ClampRow( defaultRow ) };
}

bool DebrisRuns( float materialOption, float amount )
{
	// A NaN amount fails the comparison: no debris.
	return ChooseMaterial( materialOption, 0 ).debrisOn && amount > 0.001f;
}
} // namespace debris
