// What the process may use of the machine.
#include <algorithm>
#include <malloc.h>
#include <sys/resource.h>
#include "platform/platform.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform
{

unsigned GetUsableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

unsigned RaiseOpenFileLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    // select() cannot take descriptors past 1024, but nothing here uses it.
    const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, rlim_t(1) << 20);
    if (limit.rlim_cur < wanted)
    {
        const rlim_t old = limit.rlim_cur;
        limit.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = old;
    }
    return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20));
}

unsigned GetOpenFileLimit()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20));
}

void ReturnFreeMemory()
{
    malloc_trim(0);
}

void ShareOneHeap()
{
    // Measured on a million records: 220 MB resident at the peak with an arena per worker, 194 MB with one,
    // and no slower (the workers spend their time in system calls, not in malloc).
    mallopt(M_ARENA_MAX, 1);
}

void ExitNow(int code)
{
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    std::exit(code);
#else
    _exit(code);
#endif
}

bool BreakDownLocalTime(int64_t sec, std::tm& local)
{
    const time_t t = static_cast<time_t>(sec);
    return localtime_r(&t, &local) != nullptr;
}

} // namespace platform
