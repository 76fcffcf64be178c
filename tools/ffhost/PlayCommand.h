// ffhost's play command (see `ffhost play --help`): the plugin live in a window.
#pragma once

namespace ffhost
{
// argv holds the command's own arguments, after "play". Answers the exit status.
int RunPlay( int argc, char** argv );
} // namespace ffhost
