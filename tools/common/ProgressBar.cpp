/*
 * Keeps one line on standard error up to date, but only when standard error is a terminal, showing
 * a bar, the frames done, the rate and the time left. Update takes the current frame count and
 * limits how often it redraws; Finish erases the line if one was drawn.
 */
#include "tools/common/ProgressBar.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tools
{
namespace
{
const int kBarWidth = 30;
const int kLineWidth = 78;

bool StandardErrorIsTerminal()
{
#ifdef _WIN32
	return _isatty( _fileno( stderr ) ) != 0;
#else
	return isatty( fileno( stderr ) ) != 0;
#endif
}
} // namespace

// A total of at least 1 keeps every division by total_ away from zero.
ProgressBar::ProgressBar( int total )
	: total_( std::max( 1, total ) ), terminal_( StandardErrorIsTerminal() ), start_( Clock::now() ), lastDrawn_( start_ )
{
}

void ProgressBar::Update( int done )
{
	if( !terminal_ )
		return;
	const Clock::time_point now = Clock::now();
	const double elapsed = std::chrono::duration< double >( now - start_ ).count();
	// Nothing is drawn in the first second, then at most once every 100 ms, except that the final
	// count is always drawn.
	if( elapsed < 1.0 || ( drawn_ && now - lastDrawn_ < std::chrono::milliseconds( 100 ) && done < total_ ) )
		return;
	lastDrawn_ = now;
	drawn_ = true;
	done = std::min( std::max( done, 0 ), total_ );
	// With 45 of 120 frames done, 45 * 30 / 120 fills 11 of the 30 marks.
	const int filled = done * kBarWidth / total_;
	char bar[ kBarWidth + 1 ];
	for( int i = 0; i < kBarWidth; ++i )
		bar[ i ] = i < filled ? '#' : '.';
	bar[ kBarWidth ] = '\0';
	const double rate = done > 0 ? done / elapsed : 0.0;
	// The time left comes from the average rate since the start.
	const double left = rate > 0.0 ? ( total_ - done ) / rate : 0.0;
	char line[ 160 ];
	std::snprintf( line, sizeof( line ), "[%s] %d/%d frames  %.1f fps  %.0f s left", bar, done, total_, rate, left );
	// The line is padded to 78 columns, so a shorter line covers the tail of the previous one.
	std::fprintf( stderr, "\r%-*s", kLineWidth, line );
	std::fflush( stderr );
}

void ProgressBar::Finish()
{
	if( !drawn_ )
		return;
	// The line is blanked and the cursor returned, so the next output starts at column 0.
	std::fprintf( stderr, "\r%-*s\r", kLineWidth, "" );
	std::fflush( stderr );
	drawn_ = false;
}
} // namespace tools
