#include <cstdio>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/support/localtime.h"
#include "core/timesource/foundtime.h"
#include "timezone.h"

using timesource::FoundTime;

namespace
{

constexpr int64_t kNoInstant = INT64_MIN;
constexpr int32_t kLocal = INT32_MIN; // no offset stated: local time

struct InstantCase
{
    const char* zone;
    int year, month, day, hour, minute, second;
    int32_t nanoseconds;
    int32_t offset;   // kLocal, or seconds east of UTC
    int64_t expected; // seconds since 1970 UTC, or kNoInstant
};

const InstantCase kInstantCases[] = {
    // Local time in Berlin: winter (UTC+1) and summer (UTC+2).
    {"Europe/Berlin", 2021, 1, 15, 12, 0, 0, 0, kLocal, 1610708400},
    {"Europe/Berlin", 2021, 7, 15, 12, 0, 0, 0, kLocal, 1626343200},
    // The hour repeated when summer time ends: its first occurrence, still summer time.
    {"Europe/Berlin", 2021, 10, 31, 2, 30, 0, 0, kLocal, 1635640200},
    {"Europe/Berlin", 2021, 10, 31, 3, 0, 0, 0, kLocal, 1635645600},
    // The hour skipped when summer time begins has no instant; the seconds around it have.
    {"Europe/Berlin", 2021, 3, 28, 2, 30, 0, 0, kLocal, kNoInstant},
    {"Europe/Berlin", 2021, 3, 28, 2, 0, 0, 0, kLocal, kNoInstant},
    {"Europe/Berlin", 2021, 3, 28, 1, 59, 59, 0, kLocal, 1616893199},
    {"Europe/Berlin", 2021, 3, 28, 3, 0, 0, 0, kLocal, 1616893200},
    {"America/New_York", 2021, 11, 7, 1, 30, 0, 0, kLocal, 1636263000},
    // A stated offset is that instant, whatever the zone, even at a local time the zone skips.
    {"Europe/Berlin", 2021, 7, 15, 12, 0, 0, 0, 3600, 1626346800},
    {"Europe/Berlin", 2021, 7, 15, 12, 0, 0, 0, -(5 * 3600 + 30 * 60), 1626370200},
    {"Europe/Berlin", 2021, 1, 1, 0, 0, 0, 0, 14 * 3600, 1609408800},
    {"Europe/Berlin", 2021, 3, 28, 2, 30, 0, 0, 0, 1616898600},
    {"UTC", 2021, 3, 28, 2, 30, 0, 0, kLocal, 1616898600},
    // Sub-seconds kept to the nanosecond.
    {"Europe/Berlin", 2021, 7, 15, 12, 0, 0, 123456789, kLocal, 1626343200},
    {"Europe/Berlin", 2021, 7, 15, 12, 0, 0, 999999999, 3600, 1626346800},
    // Before 1970 and after 2038, local and with an offset; the first and last days of the years 1-9999.
    {"Europe/Berlin", 1965, 7, 4, 12, 0, 0, 0, kLocal, -141829200},
    {"Europe/Berlin", 1890, 7, 1, 12, 0, 0, 0, kLocal, -2508843208}, // local mean time, UTC+0:53:28
    {"Europe/Berlin", 1969, 12, 31, 23, 59, 59, 500000000, 0, -1},
    {"Europe/Berlin", 1900, 1, 1, 0, 0, 0, 0, 0, -2208988800},
    {"Europe/Berlin", 2040, 7, 1, 12, 0, 0, 0, kLocal, 2224749600},
    {"Europe/Berlin", 2100, 7, 1, 12, 0, 0, 0, kLocal, 4118119200},
    {"UTC", 9999, 12, 31, 23, 59, 59, 0, 0, 253402300799},
    {"UTC", 1, 1, 1, 0, 0, 0, 0, 0, -62135596800},
    // February 29 of a leap year only (1900 was none, 2000 was one).
    {"Europe/Berlin", 2020, 2, 29, 0, 0, 0, 0, kLocal, 1582930800},
    {"Europe/Berlin", 2000, 2, 29, 12, 0, 0, 0, kLocal, 951822000},
    {"Europe/Berlin", 2021, 2, 29, 0, 0, 0, 0, kLocal, kNoInstant},
    {"Europe/Berlin", 1900, 2, 29, 0, 0, 0, 0, 0, kNoInstant},
    // A leap second is read as the second before it.
    {"UTC", 2016, 12, 31, 23, 59, 60, 0, 0, 1483228799},
    {"UTC", 2016, 12, 31, 23, 59, 60, 0, kLocal, 1483228799},
    // Fields that are no date and time, and offsets and fractions out of range.
    {"UTC", 2021, 13, 1, 0, 0, 0, 0, kLocal, kNoInstant},
    {"UTC", 2021, 0, 1, 0, 0, 0, 0, 0, kNoInstant},
    {"UTC", 2021, 4, 31, 0, 0, 0, 0, 0, kNoInstant},
    {"UTC", 2021, 4, 0, 0, 0, 0, 0, 0, kNoInstant},
    {"UTC", 2021, 4, 1, 24, 0, 0, 0, kLocal, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 60, 0, 0, 0, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 0, 61, 0, 0, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 0, -1, 0, 0, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 0, 0, 1000000000, 0, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 0, 0, -1, 0, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 0, 0, 0, 18 * 3600, 1617213600},
    {"UTC", 2021, 4, 1, 12, 0, 0, 0, 18 * 3600 + 1, kNoInstant},
    {"UTC", 2021, 4, 1, 12, 0, 0, 0, -18 * 3600 - 1, kNoInstant},
    {"UTC", 0, 12, 31, 0, 0, 0, 0, 0, kNoInstant},
    {"UTC", 10000, 1, 1, 0, 0, 0, 0, 0, kNoInstant},
};

std::string Describe(const InstantCase& c)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %04d-%02d-%02d %02d:%02d:%02d.%09d offset %d", c.zone, c.year,
                  c.month, c.day, c.hour, c.minute, c.second, c.nanoseconds, c.offset);
    return text;
}

TEST(ToInstant, ReadsLocalTimesAndStatedOffsetsToTheNanosecond)
{
    for (const InstantCase& c : kInstantCases)
    {
        ScopedTimeZone zone(c.zone);
        FoundTime found;
        found.year = c.year;
        found.month = c.month;
        found.day = c.day;
        found.hour = c.hour;
        found.minute = c.minute;
        found.second = c.second;
        found.nanoseconds = c.nanoseconds;
        found.hasOffset = c.offset != kLocal;
        found.offsetSeconds = found.hasOffset ? c.offset : 0;

        platform::FileTime instant;
        instant.sec = 4711;
        const bool converted = timesource::ToInstant(found, instant);
        if (c.expected == kNoInstant)
        {
            EXPECT_FALSE(converted) << Describe(c);
            EXPECT_FALSE(instant.valid) << Describe(c);
            EXPECT_EQ(instant.sec, 4711) << Describe(c);
            continue;
        }
        ASSERT_TRUE(converted) << Describe(c);
        EXPECT_TRUE(instant.valid) << Describe(c);
        EXPECT_EQ(instant.sec, c.expected) << Describe(c);
        EXPECT_EQ(instant.nsec, c.nanoseconds) << Describe(c);
    }
}

TEST(LocalInstant, TellsTheInstantBeforeTheEpochFromAFailure)
{
    // mktime answers -1 both for 1969-12-31 23:59:59 UTC and for a failure.
    ScopedTimeZone zone("UTC");
    int64_t seconds = 4711;
    ASSERT_TRUE(LocalInstant(1969, 12, 31, 23, 59, 59, seconds));
    EXPECT_EQ(seconds, -1);
    seconds = 4711;
    EXPECT_FALSE(LocalInstant(2021, 2, 30, 0, 0, 0, seconds));
    EXPECT_FALSE(LocalInstant(2021, 1, 1, 0, 0, 60, seconds));
    EXPECT_FALSE(LocalInstant(2021, 0, 1, 0, 0, 0, seconds));
    EXPECT_FALSE(LocalInstant(-2147483647, 1, 1, 0, 0, 0, seconds));
    EXPECT_EQ(seconds, 4711);
}

TEST(DaysInMonth, FollowsTheGregorianLeapYears)
{
    struct MonthCase
    {
        int year, month, days;
    };
    const MonthCase cases[] = {
        {2021, 1, 31}, {2021, 2, 28},  {2020, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28},
        {2021, 4, 30}, {2021, 12, 31}, {2021, 0, 0},  {2021, 13, 0}, {4, 2, 29},
    };
    for (const MonthCase& c : cases)
        EXPECT_EQ(timesource::DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

} // namespace
