// A date and time as a file or its name writes it, and the instant it stands for.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace timesource
{

/// A date and time as a file or its name writes it: the wall clock fields, optionally with the UTC offset
/// the file states and a fraction of a second.
struct FoundTime
{
    int year = 0, month = 0, day = 0;     // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0; // 0-23, 0-59, 0-60 (a leap second is read as :59)
    int32_t nanoseconds = 0;              // sub-seconds, when the file gives them
    bool hasOffset = false;               // the file states the offset from UTC
    int32_t offsetSeconds = 0;            // east of UTC positive; a video's UTC time has offset 0
    std::string tag;                      // where it was found: "Exif.Photo.DateTimeOriginal",
                                          // "Xmp.photoshop.DateCreated", "QuickTime mvhd", "name", ...
};

/// The widest offset from UTC a time may state: 18 hours either way (real zones stay within -12 and +14).
constexpr int32_t kMaxOffsetSeconds = 18 * 3600;

/// The number of days of `month` (1-12) in `year` of the Gregorian calendar (also before its introduction);
/// 0 for a month outside 1-12.
int DaysInMonth(int year, int month);

/// True when the fields are a calendar date of the years 1-9999 and a time of day (second 60, a leap
/// second, included), the sub-seconds are 0-999,999,999 and a stated offset is within kMaxOffsetSeconds.
bool IsValid(const FoundTime& time);

/// The instant `time` stands for, to the nanosecond. With an offset it is that instant; without one it is
/// local time in the process's time zone (TZ), converted as LocalInstant does: a local time the clocks
/// skip has no instant, one they show twice is its first occurrence. A leap second (:60) is read as :59.
/// Returns false, leaving `instant` as it was, for fields that are not valid (IsValid) and for a skipped
/// local time.
bool ToInstant(const FoundTime& time, platform::FileTime& instant);

} // namespace timesource
