// What the process may use of the machine, how it ends, and the desktop that is always there.
#include "platform/windows/internal.h"

#include <malloc.h>

#include <cstdio>
#include <thread>

namespace platform
{

namespace
{
/// Handles are not limited per process the way descriptors are: only memory bounds them.
constexpr unsigned kHandleLimit = 1u << 20;
} // namespace

unsigned GetUsableCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    {
        unsigned count = 0;
        for (DWORD_PTR mask = process; mask != 0; mask &= mask - 1)
            ++count;
        return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

unsigned RaiseOpenFileLimit()
{
    return kHandleLimit;
}

unsigned GetOpenFileLimit()
{
    return kHandleLimit;
}

void ReturnFreeMemory()
{
    _heapmin();
    HeapCompact(GetProcessHeap(), 0);
}

void ShareOneHeap()
{
    // Every thread already allocates from the process's one heap.
}

void ExitNow(int code)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    std::exit(code);
#else
    ExitProcess(static_cast<UINT>(code));
#endif
}

wxString DescribeDisplay()
{
    return wxString();
}

bool IsDisplayReachable()
{
    return true;
}

unsigned long GetProcessId()
{
    return GetCurrentProcessId();
}

} // namespace platform
