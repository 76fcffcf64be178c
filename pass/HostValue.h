// Host-sent numbers reach the pass programs as uniforms; these helpers keep NaN, infinities
// and absurd magnitudes out of them, so no field ever stores a value that is not finite.
#pragma once

#include <algorithm>
#include <cmath>

namespace pass
{
// `value` clamped to lo..hi; `fallback` when it is NaN (infinities clamp to the bounds).
inline float ClampedOr( float value, float lo, float hi, float fallback )
{
	if( std::isnan( value ) )
		return fallback;
	return std::min( hi, std::max( lo, value ) );
}
} // namespace pass
