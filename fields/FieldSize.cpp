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
} // namespace

FieldSize ComputeFieldSize( unsigned int viewportWidth, unsigned int viewportHeight )
{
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
