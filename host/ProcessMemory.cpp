/*
 * Reports this process's resident memory in MiB, or −1 when it cannot be read. On Windows it uses
 * the working set; elsewhere it reads /proc/self/statm. SettledResidentMiB first asks the C
 * runtime to return its free heap pages, then takes the same reading.
 */
#include "host/ProcessMemory.h"

#ifdef _WIN32
#include <windows.h>
#include <malloc.h>
#include <psapi.h>
#else
#include <fstream>
#include <unistd.h>
// (unistd.h brings the C library's own macros, so the test below sees them)
#if defined( __GLIBC__ )
#include <malloc.h>
#endif
#endif

namespace host
{
double ResidentMiB()
{
#ifdef _WIN32
	PROCESS_MEMORY_COUNTERS counters = {};
	if( !GetProcessMemoryInfo( GetCurrentProcess(), &counters, sizeof( counters ) ) )
		return -1.0;
	return double( counters.WorkingSetSize ) / ( 1024.0 * 1024.0 );
#else
	std::ifstream statm( "/proc/self/statm" );
	long long totalPages = 0;
	long long residentPages = 0;
	// The first statm field is the total size and the second the resident size, both in pages;
	// 25600 pages of 4096 bytes make 100 MiB.
	if( !( statm >> totalPages >> residentPages ) )
		return -1.0;
	return double( residentPages ) * double( sysconf( _SC_PAGESIZE ) ) / ( 1024.0 * 1024.0 );
#endif
}

double SettledResidentMiB()
{
#ifdef _WIN32
	_heapmin();
#elif defined( __GLIBC__ )
	malloc_trim( 0 );
#endif
	return ResidentMiB();
}
}
