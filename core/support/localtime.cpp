#include "core/support/localtime.h"

#include <climits>
#include <ctime>
#include <mutex>

namespace
{

/// mktime and localtime share the C library's time zone state, and localtime its one result buffer: one
/// thread at a time.
std::mutex g_clockMutex;

} // namespace

bool LocalInstant(int year, int month, int day, int hour, int minute, int second, int64_t& seconds)
{
    // Fields out of range would be carried into the next minute, day or month by mktime; the read-back below
    // refuses them, but a year far out could overflow tm_year first.
    if (year < INT_MIN + 1900 || month < 1 || month > 12)
        return false;

    std::lock_guard<std::mutex> lock(g_clockMutex);
    bool bFound = false;
    time_t earliest = 0;
    // The time zone database knows which offset each reading has; try the clock without a hint, and as
    // standard and as daylight-saving time, and keep the readings that really show these fields.
    for (int isdst : {-1, 0, 1})
    {
        std::tm tm = {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        tm.tm_isdst = isdst;
        const time_t t = std::mktime(&tm);
        // Read back with the C library, as mktime read it: the toolkit's own local fields ignore the time
        // zone's history before 1970 (daylight-saving time, local mean time). mktime's -1 is also a real
        // instant (1969-12-31 23:59:59 UTC): the read-back tells the two apart.
        const std::tm* shown = std::localtime(&t);
        if (!shown || shown->tm_year != year - 1900 || shown->tm_mon != month - 1 || shown->tm_mday != day ||
            shown->tm_hour != hour || shown->tm_min != minute || shown->tm_sec != second)
            continue;
        if (!bFound || t < earliest)
            earliest = t;
        bFound = true;
    }
    if (!bFound)
        return false;
    seconds = static_cast<int64_t>(earliest);
    return true;
}
