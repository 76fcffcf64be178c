// What the tools report of their own process's memory.
#pragma once

namespace host
{
// Resident memory of this process in MiB (the driver's copies of textures included, since
// llvmpipe keeps them in ordinary memory); negative where it cannot be read.
double ResidentMiB();

// Resident memory once the C library's allocator has handed its free pages back to the
// system: what the process holds, without what the allocator keeps in reserve after large
// frames were freed (the right value for a leak check).
double SettledResidentMiB();
}
