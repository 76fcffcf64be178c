// Shared between the platform layer's implementation files; not part of its interface.
#pragma once

namespace platform
{
void WriteStandardOutputLine( const char* text );
} // namespace platform
