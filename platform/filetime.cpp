// A file time's arithmetic, the same on every system: to and from the toolkit's date and time (whole
// milliseconds, rounded towards the past, saturated at the ends of the range), moved by seconds, and
// written in the toolkit's form.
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

bool SetDateTimesAt(const FileAt& at, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                    const FileInfo& known)
{
    FileTime times[3];
    FileTime* present[3] = {nullptr, nullptr, nullptr};
    wxDateTime* values[3] = {access, modification, creation};
    for (int i = 0; i < 3; ++i)
    {
        if (!values[i])
            continue;
        times[i] = FileTime::FromDateTime(*values[i]);
        present[i] = &times[i];
    }
    if (!SetFileTimesAt(at, present[0], present[1], present[2], known))
        return false;
    for (int i = 0; i < 3; ++i)
        if (values[i])
            *values[i] = times[i].ToDateTime();
    return true;
}

} // namespace platform
