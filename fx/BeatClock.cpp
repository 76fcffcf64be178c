/*
 * Turns the host's bar phase into a running count of whole bars plus the phase.
 */
#include "fx/BeatClock.h"

namespace fx
{
float BeatClock::Advance( float barPhase )
{
	if( lastPhase_ - 0.5f > barPhase )
		++barCount_;
	lastPhase_ = barPhase;
	return static_cast< float >( barCount_ ) + barPhase;
}
} // namespace fx
