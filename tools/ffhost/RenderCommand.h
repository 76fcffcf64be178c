// ffhost's render command (see `ffhost render --help`).
#pragma once

namespace ffhost
{
// argv holds the command's own arguments, after "render". Answers the exit status.
int RunRender( int argc, char** argv );
} // namespace ffhost
