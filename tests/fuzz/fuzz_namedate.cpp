// Fuzz target: reading the date and time in a file name. Any bytes read without harm and quickly; the same
// name reads the same way twice; a date found is a real calendar date and time of day in the years a name
// may have (no leap second), with milliseconds or finer inside a second, an offset within 14 hours, the
// tag "name", the year's digits in the name, and an instant when it states its offset.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/timesource/namedate.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);

    const auto start = std::chrono::steady_clock::now();
    timesource::FoundTime found;
    const bool parsed = timesource::ParseNameDate(name, found);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    FUZZ_CHECK(elapsed < std::chrono::seconds(1));

    timesource::FoundTime again;
    FUZZ_CHECK(timesource::ParseNameDate(name, again) == parsed);
    if (!parsed)
        return 0;
    FUZZ_CHECK(again.year == found.year && again.month == found.month && again.day == found.day &&
               again.hour == found.hour && again.minute == found.minute && again.second == found.second &&
               again.nanoseconds == found.nanoseconds && again.hasOffset == found.hasOffset &&
               again.offsetSeconds == found.offsetSeconds);

    FUZZ_CHECK(timesource::IsValid(found));
    FUZZ_CHECK(found.year >= timesource::kFirstNameYear && found.year <= timesource::kLastNameYear);
    FUZZ_CHECK(found.second <= 59);
    FUZZ_CHECK(found.nanoseconds >= 0 && found.nanoseconds <= 999999999);
    FUZZ_CHECK(!found.hasOffset || (found.offsetSeconds >= -14 * 3600 && found.offsetSeconds <= 14 * 3600));
    FUZZ_CHECK(found.hasOffset || found.offsetSeconds == 0);
    FUZZ_CHECK(found.tag == "name");
    char year[8];
    std::snprintf(year, sizeof year, "%04d", found.year);
    FUZZ_CHECK(name.find(year) != std::string::npos);
    if (found.hasOffset)
    {
        platform::FileTime instant;
        FUZZ_CHECK(timesource::ToInstant(found, instant) && instant.valid);
    }
    return 0;
}
