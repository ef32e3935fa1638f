#include "core/timesource/foundtime.h"

#include "core/support/localtime.h"

namespace timesource
{

namespace
{

/// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (negative before it).
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

bool IsValid(const FoundTime& time)
{
    if (time.year < 1 || time.year > 9999 || time.day < 1 || time.day > DaysInMonth(time.year, time.month))
        return false;
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
        time.second > 60)
        return false;
    if (time.nanoseconds < 0 || time.nanoseconds > 999999999)
        return false;
    return !time.hasOffset ||
           (time.offsetSeconds >= -kMaxOffsetSeconds && time.offsetSeconds <= kMaxOffsetSeconds);
}

bool ToInstant(const FoundTime& time, platform::FileTime& instant)
{
    if (!IsValid(time))
        return false;
    const int second = time.second == 60 ? 59 : time.second;
    int64_t seconds = 0;
    if (time.hasOffset)
        seconds = DaysFromCivil(time.year, time.month, time.day) * 86400 + time.hour * 3600 +
                  time.minute * 60 + second - time.offsetSeconds;
    else if (!LocalInstant(time.year, time.month, time.day, time.hour, time.minute, second, seconds))
        return false;
    instant.sec = seconds;
    instant.nsec = time.nanoseconds;
    instant.valid = true;
    return true;
}

} // namespace timesource
