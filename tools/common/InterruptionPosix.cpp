#include "tools/common/Interruption.h"

#include <csignal>

namespace tools
{
namespace
{
volatile std::sig_atomic_t received = 0;

extern "C" void Record( int signal )
{
	received = signal;
}
} // namespace

void CatchInterruptions()
{
	struct sigaction action = {};
	action.sa_handler = Record;
	sigemptyset( &action.sa_mask );
	// SA_RESETHAND: the second Ctrl-C is not caught. No SA_RESTART is needed: the loops that
	// block on a child's pipe retry and come back to the poll once the frame is done.
	action.sa_flags = SA_RESETHAND;
	sigaction( SIGINT, &action, nullptr );
	sigaction( SIGTERM, &action, nullptr );
}

int InterruptionStatus()
{
	const int signal = received;
	return signal == 0 ? 0 : 128 + signal;
}

const char* InterruptionName()
{
	const int signal = received;
	return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}
} // namespace tools
