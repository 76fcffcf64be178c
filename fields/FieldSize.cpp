#include "fields/FieldSize.h"

#include <algorithm>
#include <cmath>

namespace fields
{
namespace
{
const int kFieldWidth = 480;
const int kMinFieldHeight = 16;
// The smallest largest texture GL 4.1 guarantees: a degenerate viewport (a sliver thousands
// of times taller than wide) still gets field targets it can create instead of failing
// every frame.
const int kMaxFieldHeight = 16384;
const int kZeroSideFieldHeight = 270;
} // namespace

FieldSize ComputeFieldSize( unsigned int viewportWidth, unsigned int viewportHeight )
{
	// A viewport with a side of 0 (a host's minimised or collapsed layout) has no aspect to
	// follow. Taking the side as 1 would make a sliver of a field up to 16384 rows tall,
	// seconds a frame for nothing anyone sees: such a viewport gets the field of a 16:9
	// picture.
	if( viewportWidth == 0 || viewportHeight == 0 )
		return FieldSize{ kFieldWidth, kZeroSideFieldHeight };
	const double width = static_cast< double >( std::max( 1u, viewportWidth ) );
	const double height = static_cast< double >( std::max( 1u, viewportHeight ) );
	// In double precision the quotient of two 32-bit sizes that is exactly a half stays a
	// half (division is correctly rounded) and std::round takes it away from zero.
	const double rounded = std::round( kFieldWidth * height / width );
	const double clamped = std::min( static_cast< double >( kMaxFieldHeight ), std::max( static_cast< double >( kMinFieldHeight ), rounded ) );
	return FieldSize{ kFieldWidth, static_cast< int >( clamped ) };
}

float PhysicsTimeStep( double lastTime, double hostTime )
{
	const double kDefaultStep = 1.0 / 60.0;
	// Written so that NaN in either time also lands on the default step.
	if( !( lastTime >= 0.0 ) || !( hostTime > lastTime ) )
		return static_cast< float >( kDefaultStep );
	const double step = std::min( 1.0 / 15.0, std::max( 1.0 / 240.0, hostTime - lastTime ) );
	return static_cast< float >( step );
}
} // namespace fields
