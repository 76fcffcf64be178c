// The progress of a long render on standard error: a bar, frames done of the total, frames
// a second and the time left, redrawn in place. Shown only when standard error is a
// terminal and only once the work has taken longer than a second, so quick runs, logs and
// pipes see nothing of it.
#pragma once

#include <chrono>

namespace tools
{
class ProgressBar
{
public:
	explicit ProgressBar( int total );
	void Update( int done );
	// Clears the line, if one was drawn.
	void Finish();

private:
	using Clock = std::chrono::steady_clock;
	int total_ = 0;
	bool terminal_ = false;
	bool drawn_ = false;
	Clock::time_point start_;
	Clock::time_point lastDrawn_;
};
} // namespace tools
