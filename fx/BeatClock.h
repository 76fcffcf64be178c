// The beat clock of the main pass: whole bars counted from the host's bar phase, plus the
// phase. A phase that falls by more than half a bar between two main passes starts a new
// bar; a smaller fall is jitter or a host nudging the phase back, not a new bar.
#pragma once

namespace fx
{
class BeatClock
{
public:
	// The value of `beatClock` for this main pass.
	float Advance( float barPhase );
	// The value the passes before the main pass send: the bar count as the previous main
	// pass left it, so on the frame where the phase wraps they see one bar less.
	float BeforeMain( float barPhase ) const { return static_cast< float >( barCount_ ) + barPhase; }

private:
	int barCount_ = 0;
	float lastPhase_ = 0.0f;
};
} // namespace fx
