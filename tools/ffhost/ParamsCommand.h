// ffhost's params command (see `ffhost --help`).
#pragma once

namespace ffhost
{
// argv holds the command's own arguments, after "params". Answers the exit status.
int RunParams( int argc, char** argv );
} // namespace ffhost
