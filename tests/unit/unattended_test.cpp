#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "app/unattended.h"
#include "testutil.h"

namespace
{

struct OffsetCase
{
    const char* text;
    int32_t offset;
};

const OffsetCase kOffsetCases[] = {
    {"3600", 3600},
    {"-3600", -3600},
    {"+60", 60},
    {"12abc", 12}, // a leading number is taken
    {"abc", 0},
    {"", 0},
    {"-", 0},
    {"0x10", 0},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MAX}, // clamped, not wrapped
    {"-2147483649", INT32_MIN},
    {"99999999999999999999999", INT32_MAX},
};

TEST(ParseOffset, TakesLeadingNumberAndClampsToThirtyTwoBits)
{
    for (const OffsetCase& c : kOffsetCases)
        EXPECT_EQ(ParseOffset(c.text), c.offset) << "text '" << c.text << "'";
}

struct TimeCase
{
    const char* date; // null: option not given
    const char* time;
    const char* expected; // local time, "%Y-%m-%d %H:%M:%S"
};

// The current time is 2026-12-15 05:32:47 local.
const TimeCase kTimeCases[] = {
    {nullptr, nullptr, "2026-12-15 05:32:47"},
    {nullptr, "14:30", "2026-12-15 14:30:47"}, // the seconds the text does not give stay
    {nullptr, "2:30 PM", "2026-12-15 14:30:47"},
    {"2021-03-04", nullptr, "2021-03-04 05:32:47"},
    {"2021-03-04", "14:30", "2021-03-04 14:30:00"},
    {"2021-07-15", "14:30:15", "2021-07-15 14:30:15"},
    {"2021-03-04xyz", "14:30", "2021-03-04 14:30:00"}, // text after the date is ignored
    {"nonsense", nullptr, "2026-12-15 05:32:47"},
    {"nonsense", "14:30", "2026-12-15 14:30:47"},
    {"2021-03-04", "nonsense", "2021-03-04 05:32:47"},
    {"", "", "2026-12-15 05:32:47"},
};

TEST(ResolveTouchTime, CombinesDateAndTimeOptions)
{
    const wxDateTime now(15, wxDateTime::Dec, 2026, 5, 32, 47);
    for (const TimeCase& c : kTimeCases)
    {
        const wxString date = c.date ? c.date : "";
        const wxString time = c.time ? c.time : "";
        const wxDateTime result = ResolveTouchTime(c.date ? &date : nullptr, c.time ? &time : nullptr, now);
        ASSERT_TRUE(result.IsValid());
        EXPECT_EQ(result.Format("%Y-%m-%d %H:%M:%S").utf8_string(), c.expected)
            << "date " << (c.date ? c.date : "(none)") << ", time " << (c.time ? c.time : "(none)");
        EXPECT_EQ(result.GetMillisecond(), 0);
    }
}

time_t ModificationTime(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

void SetModificationTime(const std::string& path, time_t when)
{
    struct utimbuf times = {when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

TEST(TouchPathArgument, GivesSelectedFilesTheTimeAndLeavesTheRest)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    const std::string names[] = {"a.txt", "b.doc", "sub/c.txt"};
    for (const std::string& name : names)
    {
        dir.MakeFile(name);
        SetModificationTime(dir / name, 946684800);
    }
    const wxDateTime when(wxDateTime((time_t)1626352200));

    TouchPathArgument(dir.Wx("*.txt"), false, when, 0);
    EXPECT_EQ(ModificationTime(dir / "a.txt"), 1626352200);
    EXPECT_EQ(ModificationTime(dir / "b.doc"), 946684800);
    EXPECT_EQ(ModificationTime(dir / "sub/c.txt"), 946684800);

    TouchPathArgument(dir.Wx("*.txt"), true, when, 0);
    EXPECT_EQ(ModificationTime(dir / "sub/c.txt"), 1626352200);
}

TEST(TouchPathArgument, ShiftsEachFileFromItsOwnTime)
{
    TempDir dir;
    dir.MakeFile("a.txt");
    dir.MakeFile("b.txt");
    SetModificationTime(dir / "a.txt", 946684800);
    SetModificationTime(dir / "b.txt", 1000000000);

    TouchPathArgument(dir.Wx(), false, wxDateTime((time_t)1626352200), -3600);
    EXPECT_EQ(ModificationTime(dir / "a.txt"), 946684800 - 3600);
    EXPECT_EQ(ModificationTime(dir / "b.txt"), 1000000000 - 3600);
}

} // namespace
