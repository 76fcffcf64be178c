// A stop asked of a running tool: Ctrl-C or SIGTERM (on Windows Ctrl-C, Ctrl-Break or the
// console closing). The handler only records it; the render polls between frames and then
// stops its children, removes its temporaries and leaves in normal code. A second request
// ends the process at once, as it would without the handler.
#pragma once

namespace tools
{
void CatchInterruptions();
// 0 while none came; else the exit status a shell gives for it (130 for Ctrl-C, 143 for
// SIGTERM and Ctrl-Break).
int InterruptionStatus();
// "SIGINT", "SIGTERM", "Ctrl-Break"...: what came, for the one line that says so.
const char* InterruptionName();
} // namespace tools
