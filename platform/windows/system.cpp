// What the process may use of the machine, how it ends, and the desktop that is always there.
#include "platform/windows/internal.h"

#include <malloc.h>

#include <climits>
#include <clocale>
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

bool BreakDownLocalTime(int64_t sec, std::tm& local)
{
    // FILETIME starts in 1601.
    constexpr int64_t kSecondsTo1970 = 11644473600ll;
    if (sec < -kSecondsTo1970 || sec > INT64_MAX / 10000000 - kSecondsTo1970)
        return false;
    const uint64_t units = static_cast<uint64_t>(sec + kSecondsTo1970) * 10000000u;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(units);
    ft.dwHighDateTime = static_cast<DWORD>(units >> 32);
    SYSTEMTIME utc;
    SYSTEMTIME here;
    TIME_ZONE_INFORMATION zone;
    if (!FileTimeToSystemTime(&ft, &utc))
        return false;
    // The zone's rules of that year where the system knows them, else the ones in force now.
    if (!GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) &&
        GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return false;
    if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &here))
        return false;
    local = std::tm();
    local.tm_year = here.wYear - 1900;
    local.tm_mon = here.wMonth - 1;
    local.tm_mday = here.wDay;
    local.tm_hour = here.wHour;
    local.tm_min = here.wMinute;
    local.tm_sec = here.wSecond;
    local.tm_wday = here.wDayOfWeek;
    static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int year = here.wYear;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    local.tm_yday = kDaysBefore[here.wMonth - 1] + here.wDay - 1 + (leap && here.wMonth > 2 ? 1 : 0);
    // Daylight saving time when the offset of that instant is not the zone's standard one.
    FILETIME localFt;
    if (SystemTimeToFileTime(&here, &localFt))
    {
        const int64_t localUnits = static_cast<int64_t>(
            (static_cast<uint64_t>(localFt.dwHighDateTime) << 32) | localFt.dwLowDateTime);
        const int64_t biasMinutes = (static_cast<int64_t>(units) - localUnits) / 600000000;
        local.tm_isdst = biasMinutes != zone.Bias + zone.StandardBias ? 1 : 0;
    }
    return true;
}

void UseUserLocaleForCommandLine()
{
    // The C runtime's categories that the command line uses; what it writes to a console is UTF-8, as
    // its lines are (ToStoredText).
    for (const int category : {LC_CTYPE, LC_TIME})
        std::setlocale(category, "");
    SetConsoleOutputCP(CP_UTF8);
}

bool ShowsCommandLineErrorsInWindow()
{
    // qvtouch.com runs in a console: the console says it.
    return false;
}

} // namespace platform
