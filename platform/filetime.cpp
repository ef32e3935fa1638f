// A file time's arithmetic, the same on every system: to and from the toolkit's date and time (whole
// milliseconds, rounded towards the past, saturated at the ends of the range), and moved by seconds.
#include "platform/files.h"

#include <cstdint>

namespace platform
{

wxDateTime FileTime::ToDateTime() const
{
    if (!valid)
        return wxInvalidDateTime;
    constexpr int64_t kMaxSec = INT64_MAX / 1000 - 1;
    int64_t ms;
    if (sec > kMaxSec)
        ms = INT64_MAX;
    else if (sec < -kMaxSec)
        ms = INT64_MIN;
    else
        ms = sec * 1000 + nsec / 1000000;
    return wxDateTime(wxLongLong(ms));
}

FileTime FileTime::FromDateTime(const wxDateTime& time)
{
    FileTime result;
    if (!time.IsValid())
        return result;
    const int64_t ms = time.GetValue().GetValue();
    int64_t sec = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest < 0)
    {
        rest += 1000;
        --sec;
    }
    result.sec = sec;
    result.nsec = static_cast<int32_t>(rest * 1000000);
    result.valid = true;
    return result;
}

FileTime FileTime::Shifted(int64_t seconds) const
{
    FileTime result = *this;
    if (!valid)
        return result;
    if (seconds > 0 && sec > INT64_MAX - seconds)
    {
        result.sec = INT64_MAX;
        result.nsec = 999999999;
    }
    else if (seconds < 0 && sec < INT64_MIN - seconds)
    {
        result.sec = INT64_MIN;
        result.nsec = 0;
    }
    else
        result.sec = sec + seconds;
    return result;
}

} // namespace platform
