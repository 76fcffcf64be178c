// What the tools report of their own process's memory.
#pragma once

namespace host
{
// Resident memory of this process in MiB (the driver's copies of textures included, since
// llvmpipe keeps them in ordinary memory); negative where it cannot be read.
double ResidentMiB();
}
