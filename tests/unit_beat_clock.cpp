// The beat clock of the main pass: whole bars counted from the host's bar phase, a fall of
// more than half a bar from one main pass to the next counting as a new bar.
#include "fx/BeatClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Pass
{
	float phase; // the host's bar phase at this main pass
	int bars;    // whole bars counted after it
};

struct BeatCase
{
	const char* what;
	std::vector< Pass > passes;
};

// The cases at the half-bar boundary use phases whose differences are exact in single
// precision, so the comparison is decided by the rule and not by rounding.
TEST( BeatClock, AFallOfMoreThanHalfABarStartsANewBar )
{
	const BeatCase cases[] = {
		{ "a first pass starts from bar 0 and phase 0", { { 0.3f, 0 } } },
		{ "a rising phase stays in its bar", { { 0.125f, 0 }, { 0.5f, 0 }, { 0.875f, 0 }, { 0.875f, 0 } } },
		{ "0.9 then 0.1: the next bar", { { 0.9f, 0 }, { 0.1f, 1 } } },
		{ "0.6 then 0.2 is no new bar", { { 0.6f, 0 }, { 0.2f, 0 } } },
		{ "a fall of 0.45 is no new bar", { { 0.75f, 0 }, { 0.3f, 0 } } },
		{ "a fall of exactly half a bar is no new bar", { { 0.75f, 0 }, { 0.25f, 0 } } },
		{ "a fall of 0.55 is a new bar", { { 0.75f, 0 }, { 0.2f, 1 } } },
		{ "a full bar back, 1 to 0", { { 1.0f, 0 }, { 0.0f, 1 } } },
		// Each pass compares with the one before it, not with the last bar's start.
		{ "a slow slide down never wraps", { { 0.9f, 0 }, { 0.625f, 0 }, { 0.375f, 0 }, { 0.125f, 0 }, { 0.0f, 0 } } },
		{ "bars add up", { { 0.5f, 0 }, { 0.9375f, 0 }, { 0.0625f, 1 }, { 0.5f, 1 }, { 0.96875f, 1 }, { 0.03125f, 2 }, { 0.875f, 2 },
			{ 0.125f, 3 } } },
		{ "a wrap after a pass that stood still", { { 0.8f, 0 }, { 0.8f, 0 }, { 0.1f, 1 } } },
	};
	for( const BeatCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		fx::BeatClock clock;
		for( size_t i = 0; i < c.passes.size(); ++i )
		{
			const Pass& pass = c.passes[ i ];
			EXPECT_EQ( clock.Advance( pass.phase ), float( pass.bars ) + pass.phase ) << "pass " << i << ", phase " << pass.phase;
		}
	}
}
} // namespace
