#include "tools/common/Interruption.h"

#include <windows.h>

namespace tools
{
namespace
{
volatile LONG received = -1;

BOOL WINAPI Record( DWORD event )
{
	if( event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT )
		return FALSE;
	// The second request is left to the default handler, which ends the process.
	return InterlockedCompareExchange( &received, LONG( event ), -1 ) == -1 ? TRUE : FALSE;
}
} // namespace

void CatchInterruptions()
{
	SetConsoleCtrlHandler( Record, TRUE );
}

int InterruptionStatus()
{
	const LONG event = received;
	return event < 0 ? 0 : event == CTRL_C_EVENT ? 130 : 143;
}

const char* InterruptionName()
{
	const LONG event = received;
	return event == CTRL_C_EVENT ? "Ctrl-C" : event == CTRL_BREAK_EVENT ? "Ctrl-Break" : "the console closing";
}
} // namespace tools
