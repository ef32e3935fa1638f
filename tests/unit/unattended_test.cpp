#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/msgout.h>

#include "catalog.h"
#include "cli/failurelog.h"
#include "cli/startup.h"
#include "cli/unattended.h"
#include "platform/faulthook.h"
#include "testutil.h"
#include "timezone.h"

namespace
{

struct OffsetCase
{
    const char* text;
    bool valid;
    int32_t offset;
};

const OffsetCase kOffsetCases[] = {
    {"3600", true, 3600},
    {"-3600", true, -3600},
    {"+60", true, 60},
    {"0", true, 0},
    {"-0", true, 0},
    {"007", true, 7},
    {" 60 ", true, 60}, // blanks around the number
    {"2147483647", true, INT32_MAX},
    {"-2147483648", true, INT32_MIN},
    {"+0002147483647", true, INT32_MAX},
    {"2147483648", false, 0}, // outside the 32-bit range: neither clamped nor wrapped
    {"-2147483649", false, 0},
    {"4294967296", false, 0}, // would wrap to 0
    {"4294967356", false, 0}, // would wrap to 60
    {"99999999999999999999999", false, 0},
    {"-99999999999999999999999", false, 0},
    {"12abc", false, 0}, // a leading number is not enough
    {"abc", false, 0},
    {"", false, 0},
    {" ", false, 0},
    {"-", false, 0},
    {"+-1", false, 0},
    {"0x10", false, 0},
    {"1e3", false, 0},
    {"3.5", false, 0},
    {"1 000", false, 0},
    {"\xd9\xa1\xd9\xa2", false, 0}, // Arabic-Indic digits
};

TEST(ParseOffset, TakesWholeNumbersInsideTheThirtyTwoBitRangeOnly)
{
    for (const OffsetCase& c : kOffsetCases)
    {
        const OptionValue option = {"o", wxString::FromUTF8(c.text)};
        int32_t offset = 4711;
        wxString error;
        const bool valid = ParseOffset(option, offset, error);
        EXPECT_EQ(valid, c.valid) << "text '" << c.text << "'";
        if (valid)
        {
            EXPECT_EQ(offset, c.offset) << "text '" << c.text << "'";
            EXPECT_TRUE(error.empty()) << "text '" << c.text << "'";
        }
        else
        {
            EXPECT_EQ(offset, 4711) << "text '" << c.text << "'";
            EXPECT_NE(error.find("'o'"), wxString::npos) << error;
            EXPECT_NE(error.find("'" + option.strValue + "'"), wxString::npos) << error;
        }
    }
}

TEST(ParseOffset, AnOffsetOutsideTheRangeIsToldWithTheRangeInTheUsersLanguage)
{
    const struct
    {
        const char* lang;
        const char* error;
    } cases[] = {
        {"en",
         "Option 'o': '2147483648' is outside the range of an offset (-2147483648 to 2147483647 seconds)."},
        {"de", "Option „o“: „2147483648“ liegt außerhalb des Bereichs einer Verschiebung (-2147483648 bis "
               "2147483647 Sekunden)."},
    };
    for (const auto& c : cases)
    {
        CatalogLanguage language(c.lang);
        int32_t offset = 0;
        wxString error;
        EXPECT_FALSE(ParseOffset({"o", "2147483648"}, offset, error));
        EXPECT_EQ(error, wxString::FromUTF8(c.error)) << c.lang;
    }
}

/// Runs ResolveTouchTime with the options "d" and "t" (null: not given). Returns false on a refused value.
bool Resolve(const char* date, const char* time, const wxDateTime& now, wxDateTime& result, wxString& error)
{
    const OptionValue dateOption = {"d", date ? wxString::FromUTF8(date) : wxString()};
    const OptionValue timeOption = {"t", time ? wxString::FromUTF8(time) : wxString()};
    return ResolveTouchTime(date ? &dateOption : nullptr, time ? &timeOption : nullptr, now, result, error);
}

std::string Describe(const char* date, const char* time)
{
    return std::string("date ") + (date ? date : "(none)") + ", time " + (time ? time : "(none)");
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
    {nullptr, "14:30", "2026-12-15 14:30:47"}, // the seconds the text does not give are those of now
    {nullptr, "14:30:15", "2026-12-15 14:30:15"},
    {nullptr, "9:05", "2026-12-15 09:05:47"},
    {nullptr, " 09:05 ", "2026-12-15 09:05:47"},
    {nullptr, "00:00:00", "2026-12-15 00:00:00"},
    {nullptr, "23:59:59", "2026-12-15 23:59:59"},
    {nullptr, "2:30 PM", "2026-12-15 14:30:47"},
    {nullptr, "2:30pm", "2026-12-15 14:30:47"},
    {nullptr, "12:30 AM", "2026-12-15 00:30:47"},
    {nullptr, "12:05:09 PM", "2026-12-15 12:05:09"},
    {nullptr, "noon", "2026-12-15 12:00:00"},
    {"2021-03-04", nullptr, "2021-03-04 05:32:47"}, // the time of day of now
    {"2021-03-04", "14:30", "2021-03-04 14:30:00"},
    {"2021-07-15", "14:30:15", "2021-07-15 14:30:15"},
    {"2021-3-4", "14:30", "2021-03-04 14:30:00"},
    {"2021/03/04", "14:30", "2021-03-04 14:30:00"},
    {" 2021-03-04 ", "14:30", "2021-03-04 14:30:00"},
    {"2024-02-29", "14:30", "2024-02-29 14:30:00"},
    {"2024-02-29", "noon", "2024-02-29 12:00:00"}, // the day stays the given one
    {"2021-03-04", "midnight", "2021-03-04 00:00:00"},
    {"4 March 2021", "2:30 PM", "2021-03-04 14:30:00"},
    {"March 4, 2021", "14:30", "2021-03-04 14:30:00"},
    {"Thursday, March 4, 2021", "14:30", "2021-03-04 14:30:00"},
    {"4-Mar-2021", "14:30", "2021-03-04 14:30:00"},
    {"12/31/2021", "14:30", "2021-12-31 14:30:00"},
    {"31/12/2021", "14:30", "2021-12-31 14:30:00"},
    {"4.3.2021", "14:30", "2021-04-03 14:30:00"}, // the library reads a number up to 12 as the month first
    {"today", "14:30", "2026-12-15 14:30:00"},    // the day of now
    {"Yesterday", nullptr, "2026-12-14 05:32:47"},
    {"TOMORROW", "Midnight", "2026-12-16 00:00:00"},
};

TEST(ResolveTouchTime, CombinesDateAndTimeOptions)
{
    const wxDateTime now(15, wxDateTime::Dec, 2026, 5, 32, 47);
    for (const TimeCase& c : kTimeCases)
    {
        wxDateTime result;
        wxString error;
        ASSERT_TRUE(Resolve(c.date, c.time, now, result, error)) << Describe(c.date, c.time) << ": " << error;
        ASSERT_TRUE(result.IsValid());
        EXPECT_EQ(result.Format("%Y-%m-%d %H:%M:%S").utf8_string(), c.expected) << Describe(c.date, c.time);
        EXPECT_EQ(result.GetMillisecond(), 0) << Describe(c.date, c.time);
    }
}

struct BadCase
{
    const char* date;
    const char* time;
    const char* option; // the option the message names
};

const BadCase kBadCases[] = {
    {"", nullptr, "d"},
    {" ", nullptr, "d"},
    {"nonsense", nullptr, "d"},
    {"2021-02-30", nullptr, "d"},
    {"2021-02-29", nullptr, "d"}, // not a leap year
    {"2021-13-01", nullptr, "d"}, // the library would read 13 January
    {"2021-00-10", nullptr, "d"},
    {"2021-03-00", nullptr, "d"},
    {"2021-03-32", nullptr, "d"},
    {"0000-01-01", nullptr, "d"},
    {"2021-03-04x", nullptr, "d"}, // text left over
    {"2021-03-04-", nullptr, "d"},
    {"2021-03-04 14:30", nullptr, "d"},
    {"2021-03/04", nullptr, "d"},
    {"20210-01-01", nullptr, "d"},
    {"21-03-04", nullptr, "d"}, // a two-digit year: the library would read 21 March of the year 4
    {"March 4, 21", nullptr, "d"},
    {"4 March 021", nullptr, "d"},
    {"1 2 3", nullptr, "d"},
    {"Feb 29 2021", nullptr, "d"},
    {"30/02/2021", nullptr, "d"},
    {"13/13/2021", nullptr, "d"},
    {"Friday, March 4, 2021", nullptr, "d"}, // the 4th was a Thursday
    {"todayx", nullptr, "d"},
    {nullptr, "", "t"},
    {nullptr, "nonsense", "t"},
    {nullptr, "25:00", "t"},
    {nullptr, "24:00", "t"},
    {nullptr, "14:60", "t"},
    {nullptr, "14:30:99", "t"},
    {nullptr, "14:30:60", "t"}, // the library would make 14:31:00 of it
    {nullptr, "14:30x", "t"},
    {nullptr, "14:5", "t"},
    {nullptr, "1430", "t"},
    {nullptr, "14", "t"},   // a bare hour
    {nullptr, "2 PM", "t"}, // a bare hour
    {nullptr, "14:30 PM", "t"},
    {nullptr, "0:30 AM", "t"},
    {nullptr, "13:00 PM", "t"},
    {nullptr, "-1:00", "t"},
    {nullptr, "noonx", "t"},
    {"2021-03-04", "25:00", "t"},
    {"2021-02-30", "14:30", "d"},
};

TEST(ResolveTouchTime, RefusesWhatIsNotADateOrTimeOfDay)
{
    const wxDateTime now(15, wxDateTime::Dec, 2026, 5, 32, 47);
    const wxDateTime unchanged(1, wxDateTime::Jan, 2000, 0, 0, 0);
    for (const BadCase& c : kBadCases)
    {
        wxDateTime result = unchanged;
        wxString error;
        EXPECT_FALSE(Resolve(c.date, c.time, now, result, error)) << Describe(c.date, c.time);
        EXPECT_EQ(result, unchanged) << Describe(c.date, c.time);
        const char* value = c.option[0] == 'd' ? c.date : c.time;
        EXPECT_NE(error.find(wxString::Format("'%s'", c.option)), wxString::npos)
            << Describe(c.date, c.time) << ": " << error;
        EXPECT_NE(error.find("'" + wxString::FromUTF8(value) + "'"), wxString::npos)
            << Describe(c.date, c.time) << ": " << error;
    }
}

TEST(ResolveTouchTime, NamesTheOptionAsGiven)
{
    const OptionValue date = {"D", "2021-02-30"};
    wxDateTime result;
    wxString error;
    EXPECT_FALSE(ResolveTouchTime(&date, nullptr, wxDateTime::Now(), result, error));
    EXPECT_NE(error.find("'D'"), wxString::npos) << error;
}

struct ZoneCase
{
    const char* zone;
    const char* date;
    const char* time;
    int64_t expected; // seconds since 1970 UTC, or kSkipped
};
constexpr int64_t kSkipped = INT64_MIN; // the clock skips this local time

const ZoneCase kZoneCases[] = {
    {"Europe/Berlin", "2021-03-28", "02:30", kSkipped},
    {"Europe/Berlin", "2021-03-28", "02:00", kSkipped},
    {"Europe/Berlin", "2021-03-28", "01:59:59", 1616893199},
    {"Europe/Berlin", "2021-03-28", "03:00:00", 1616893200},
    {"Europe/Berlin", "2021-10-31", "02:30:00", 1635640200}, // shown twice: the first, still summer time
    {"Europe/Berlin", "2021-10-31", "03:00:00", 1635645600},
    {"America/New_York", "2021-03-14", "02:30", kSkipped},
    {"America/New_York", "2021-11-07", "01:30:00", 1636263000},
    {"Australia/Lord_Howe", "2021-10-03", "02:15", kSkipped}, // a half-hour step
    {"Australia/Lord_Howe", "2021-04-04", "01:45:00", 1617461100},
    {"UTC", "2021-03-28", "02:30:00", 1616898600},
    // Before 1970 the zone's history still counts: summer time, and local mean time before time zones.
    {"America/New_York", "1969-07-20", "20:17:00", -14168580},
    {"Europe/Berlin", "1890-07-01", "12:00:00", -2508843208},
};

TEST(ResolveTouchTime, RefusesSkippedLocalTimesAndTakesTheFirstOfRepeatedOnes)
{
    for (const ZoneCase& c : kZoneCases)
    {
        ScopedTimeZone zone(c.zone);
        const wxDateTime now(15, wxDateTime::Dec, 2026, 5, 32, 47);
        wxDateTime result;
        wxString error;
        const bool valid = Resolve(c.date, c.time, now, result, error);
        const std::string what = std::string(c.zone) + " " + c.date + " " + c.time;
        if (c.expected == kSkipped)
        {
            EXPECT_FALSE(valid) << what;
            EXPECT_NE(error.find("'t'"), wxString::npos) << what << ": " << error;
            EXPECT_NE(error.find(wxString(c.date) + " " + c.time), wxString::npos) << what << ": " << error;
        }
        else
        {
            ASSERT_TRUE(valid) << what << ": " << error;
            EXPECT_EQ(result.GetValue().GetValue(), c.expected * 1000) << what;
        }
    }
}

TEST(ResolveTouchTime, RefusesASkippedTimeMadeWithTheCurrentTime)
{
    ScopedTimeZone zone("Europe/Berlin");
    wxDateTime result;
    wxString error;
    // A date alone takes the time of day of now, 02:30, which that day skips.
    EXPECT_FALSE(
        Resolve("2021-03-28", nullptr, wxDateTime(15, wxDateTime::Dec, 2026, 2, 30, 0), result, error));
    EXPECT_NE(error.find("'d'"), wxString::npos) << error;
    // A time alone is today's, and today is the day the clocks skip it.
    EXPECT_FALSE(Resolve(nullptr, "02:30", wxDateTime(28, wxDateTime::Mar, 2021, 1, 15, 0), result, error));
    EXPECT_NE(error.find("'t'"), wxString::npos) << error;
}

TEST(ResolveTouchTime, WithoutDateAndTimeIsNowEvenInARepeatedHour)
{
    ScopedTimeZone zone("Europe/Berlin");
    const wxDateTime now(static_cast<time_t>(1635643800)); // 2021-10-31 02:30 the second time, winter time
    wxDateTime result;
    wxString error;
    ASSERT_TRUE(Resolve(nullptr, nullptr, now, result, error)) << error;
    EXPECT_EQ(result, now);
}

/// A command line for wxCmdLineParser, the program name first.
class CommandLine
{
public:
    CommandLine(std::initializer_list<std::string> args)
    {
        m_strings.push_back(L"qvtouch");
        for (const std::string& a : args)
            m_strings.push_back(wxString::FromUTF8(a).ToStdWstring());
        for (std::wstring& s : m_strings)
            m_pointers.push_back(&s[0]);
        m_pointers.push_back(nullptr);
        m_parser = std::make_unique<wxCmdLineParser>(static_cast<int>(m_strings.size()), m_pointers.data());
        AddCommandLineOptions(*m_parser);
    }

    /// The parser, after a parse that is expected to succeed.
    const wxCmdLineParser& Parsed()
    {
        EXPECT_EQ(m_parser->Parse(false), 0);
        return *m_parser;
    }

private:
    std::vector<std::wstring> m_strings;
    std::vector<wchar_t*> m_pointers;
    std::unique_ptr<wxCmdLineParser> m_parser;
};

TEST(ReadUnattendedRequest, LowerCaseOptionsWinAndEveryValueIsChecked)
{
    const wxDateTime now(15, wxDateTime::Dec, 2026, 5, 32, 47);
    UnattendedRequest request;
    wxString error;

    CommandLine both({"-P", "/two", "-p", "/one", "-S", "-O", "60", "-o", "-30", "-D", "2021-01-01", "-d",
                      "2021-07-15", "-t", "14:30"});
    ASSERT_TRUE(ReadUnattendedRequest(both.Parsed(), now, request, error)) << error;
    EXPECT_TRUE(request.bPath);
    EXPECT_EQ(request.strPath, "/one");
    EXPECT_TRUE(request.bRecurse);
    EXPECT_TRUE(request.bShift);
    EXPECT_EQ(request.nOffset, -30);
    EXPECT_EQ(request.dtTouch.Format("%Y-%m-%d %H:%M:%S"), "2021-07-15 14:30:00");

    CommandLine zero({"-p", "/one", "-o", "0"});
    ASSERT_TRUE(ReadUnattendedRequest(zero.Parsed(), now, request, error)) << error;
    EXPECT_TRUE(request.bShift); // a shift by nothing, not "set to now"
    EXPECT_EQ(request.nOffset, 0);

    // A bad date counts even where the offset makes the date irrelevant.
    CommandLine ignoredDate({"-p", "/one", "-o", "60", "-D", "2021-02-30"});
    EXPECT_FALSE(ReadUnattendedRequest(ignoredDate.Parsed(), now, request, error));
    EXPECT_NE(error.find("'D'"), wxString::npos) << error;
}

TEST(ReadUnattendedRequest, AnEmptyRunNameIsABadValue)
{
    const wxDateTime now(15, wxDateTime::Dec, 2026, 5, 32, 47);
    UnattendedRequest request;
    wxString error;
    CommandLine empty({"--undo", ""});
    EXPECT_FALSE(ReadUnattendedRequest(empty.Parsed(), now, request, error));
    EXPECT_NE(error.find("'--undo'"), wxString::npos) << error;

    CommandLine named({"--undo", "20261215-181732-4711"});
    ASSERT_TRUE(ReadUnattendedRequest(named.Parsed(), now, request, error)) << error;
    EXPECT_EQ(request.strUndoRun, "20261215-181732-4711");
    CommandLine newest({"--undo"});
    ASSERT_TRUE(ReadUnattendedRequest(newest.Parsed(), now, request, error)) << error;
    EXPECT_TRUE(request.bUndo);
    EXPECT_TRUE(request.strUndoRun.empty());
}

/// Collects what is printed through wxMessageOutput while it lives.
class MessageCapture : public wxMessageOutput
{
public:
    MessageCapture() : m_pPrevious(wxMessageOutput::Set(this)) {}
    ~MessageCapture() override { wxMessageOutput::Set(m_pPrevious); }
    wxString m_strText;

protected:
    void Output(const wxString& str) override { m_strText += str; }

private:
    wxMessageOutput* m_pPrevious;
};

/// Runs `call` with the descriptor `target` (1 or 2) going to the open file `fd`; the C stream on it is
/// flushed before and after, and its error mark cleared.
template <typename Call> void WithDescriptorOn(int target, int fd, Call call)
{
    FILE* stream = target == 1 ? stdout : stderr;
    std::fflush(stream);
    const int saved = dup(target);
    dup2(fd, target);
    call();
    std::fflush(stream);
    std::clearerr(stream);
    dup2(saved, target);
    close(saved);
}

/// Runs `call` with standard error going to a file; returns what was written there.
template <typename Call> std::string CaptureStderr(Call call)
{
    char name[] = "/tmp/qvtouch-stderr-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    WithDescriptorOn(2, fd, call);
    close(fd);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    unlink(name);
    return text.str();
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

TEST(RunUnattendedTouch, BadValueTouchesNothingAndPrintsMessageAndUsage)
{
    TempDir dir;
    dir.MakeFile("a.txt");
    SetModificationTime(dir / "a.txt", 946684800);
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"-o", "abc"}, {"-O", "0x10"}, {"-d", "2021-02-30"}, {"-t", "25:00"}};
    for (const auto& option : bad)
    {
        CommandLine line({"-p", dir.Path(), option.first, option.second});
        MessageCapture output;
        int code = 0;
        const std::string printed = CaptureStderr([&] { code = RunUnattendedTouch(line.Parsed()); });
        EXPECT_EQ(code, kExitCommandLineError) << option.first;
        EXPECT_EQ(ModificationTime(dir / "a.txt"), 946684800) << option.first;
        EXPECT_TRUE(printed.empty()) << printed; // the message goes where the parser's errors go
        const wxString& text = output.m_strText;
        const wxString name = wxString::FromUTF8(option.first.substr(1));
        const wxString value = wxString::FromUTF8(option.second);
        EXPECT_NE(text.find("'" + name + "'"), wxString::npos) << text;
        EXPECT_NE(text.find("'" + value + "'"), wxString::npos) << text;
        EXPECT_LT(text.find(value), text.find("Usage:")) << text; // message first, then usage
    }
}

// The parser takes "--" with no option name after it for an option without a long name; that must never
// become -p (as root, "--=/" would touch every file in "/").
TEST(RunUnattendedTouch, DoubleDashWithoutANameIsABadCommandLine)
{
    TempDir dir;
    dir.MakeFile("a.txt");
    SetModificationTime(dir / "a.txt", 946684800);
    for (const std::string& arg : {"--=" + dir.Path(), "--\a" + dir.Path(), "--=" + dir.Path() + "/a.txt"})
    {
        CommandLine line({arg, "-s"});
        MessageCapture output;
        int code = 0;
        CaptureStderr([&] { code = RunUnattendedTouch(line.Parsed()); });
        EXPECT_EQ(code, kExitCommandLineError) << arg;
        EXPECT_EQ(ModificationTime(dir / "a.txt"), 946684800) << arg;
        EXPECT_NE(output.m_strText.find("after \"--\""), wxString::npos) << output.m_strText;
    }
}

TEST(RunUnattendedTouch, ZeroOffsetChangesNothing)
{
    TempDir dir;
    dir.MakeFile("a.txt");
    SetModificationTime(dir / "a.txt", 946684800);
    for (const char* zero : {"0", "-0", "+00"})
    {
        CommandLine line({"-p", dir.Path(), "-o", zero, "-d", "2021-07-15"});
        EXPECT_EQ(RunUnattendedTouch(line.Parsed()), kExitDone) << zero;
        EXPECT_EQ(ModificationTime(dir / "a.txt"), 946684800) << zero;
    }
}

/// Makes every time write to a path that ends with `s_suffix` fail with EPERM while it lives.
class FailTimeWrites
{
public:
    explicit FailTimeWrites(const char* suffix)
    {
        s_suffix = suffix;
        m_previous = platform::testing::SetFaultHook(&Hook);
    }
    ~FailTimeWrites() { platform::testing::SetFaultHook(m_previous); }

private:
    static int Hook(platform::testing::FaultPoint point, const char* path)
    {
        const std::string p(path);
        const bool match = p.size() >= s_suffix.size() &&
                           p.compare(p.size() - s_suffix.size(), std::string::npos, s_suffix) == 0;
        return point == platform::testing::FaultPoint::TimeWrite && match ? EPERM : 0;
    }
    static std::string s_suffix;
    platform::testing::FaultHook m_previous;
};
std::string FailTimeWrites::s_suffix;

TEST(RunUnattendedTouch, EachFailureIsOneLineOnStandardErrorAndTheExitCodeSaysSo)
{
    TempDir dir;
    dir.MakeFile("a.txt");
    dir.MakeFile("b.txt");
    SetModificationTime(dir / "a.txt", 946684800);
    SetModificationTime(dir / "b.txt", 946684800);

    CommandLine line({"-p", dir.Path(), "-d", "2021-07-15", "-t", "14:30"});
    const wxCmdLineParser& parser = line.Parsed();
    int code = 0;
    std::string printed;
    {
        FailTimeWrites fail("b.txt"); // the name the file is written by, in its folder
        printed = CaptureStderr([&] { code = RunUnattendedTouch(parser); });
    }
    EXPECT_EQ(code, kExitFailuresReported);
    EXPECT_NE(ModificationTime(dir / "a.txt"), 946684800); // the run went on
    EXPECT_EQ(ModificationTime(dir / "b.txt"), 946684800);
    EXPECT_EQ(printed.rfind("qvtouch: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("'" + (dir / "b.txt") + "'"), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    // The same run without a failure prints nothing.
    printed = CaptureStderr([&] { code = RunUnattendedTouch(parser); });
    EXPECT_EQ(code, kExitDone);
    EXPECT_EQ(printed, "");
}

/// Runs `call` with standard output going to /dev/full, where every write fails with ENOSPC.
template <typename Call> void WithFullStdout(Call call)
{
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    WithDescriptorOn(1, full, call);
    close(full);
}

// An answer that never arrived is no success, and a state folder that cannot be used is said the way
// every failure is: one line on standard error, exit code 2.
TEST(RunUnattendedTouch, LostAnswersAndStateFolderProblemsAreOneFailureLineEach)
{
    TempDir state;
    const char* previous = std::getenv("XDG_STATE_HOME");
    const std::string saved = previous ? previous : "";
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    // One run, so that there is a run to list.
    TempDir dir;
    dir.MakeFile("a.txt");
    CommandLine run({"-p", dir.Path(), "-o", "60"});
    ASSERT_EQ(RunUnattendedTouch(run.Parsed()), kExitDone);

    for (const char* option : {"--version", "--help", "--list-runs"})
    {
        CommandLine line({option});
        int code = 0;
        std::string printed;
        WithFullStdout([&] { printed = CaptureStderr([&] { code = RunUnattendedTouch(line.Parsed()); }); });
        EXPECT_EQ(code, kExitFailuresReported) << option;
        EXPECT_EQ(printed.rfind("qvtouch: Cannot write to standard output.", 0), 0u)
            << option << ": " << printed;
        EXPECT_NE(printed.find(std::strerror(ENOSPC)), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }

    // A state folder others may write to is refused, in the same one-line form.
    ASSERT_EQ(chmod((state / "qvtouch").c_str(), 0777), 0);
    CommandLine line({"--list-runs"});
    int code = 0;
    const std::string printed = CaptureStderr([&] { code = RunUnattendedTouch(line.Parsed()); });
    EXPECT_EQ(code, kExitFailuresReported);
    EXPECT_EQ(printed.rfind("qvtouch: ", 0), 0u) << printed;
    EXPECT_NE(printed.find(state / "qvtouch"), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    if (previous)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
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

    EXPECT_EQ(TouchPathArgument(dir.Wx("*.txt"), false, when, 0), 0u);
    EXPECT_EQ(ModificationTime(dir / "a.txt"), 1626352200);
    EXPECT_EQ(ModificationTime(dir / "b.doc"), 946684800);
    EXPECT_EQ(ModificationTime(dir / "sub/c.txt"), 946684800);

    EXPECT_EQ(TouchPathArgument(dir.Wx("*.txt"), true, when, 0), 0u);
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

TEST(TouchPathArgument, CountsFailuresAndPassesTheirMessagesOn)
{
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
    {
        dir.MakeFile(name);
        SetModificationTime(dir / name, 946684800);
    }
    char name[] = "/tmp/qvtouch-log-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    FILE* stream = fdopen(fd, "w+");
    size_t failures = 0;
    size_t lines = 0;
    {
        CFailureLog log(stream);
        wxLog* previous = wxLog::SetActiveTarget(&log);
        FailTimeWrites fail("t"); // every *.txt
        failures = TouchPathArgument(dir.Wx(), false, wxDateTime((time_t)1626352200), 0);
        lines = log.GetCount();
        wxLog::SetActiveTarget(previous);
    }
    std::fclose(stream);
    unlink(name);
    EXPECT_EQ(failures, 3u);
    EXPECT_EQ(lines, 3u);
    for (const char* file : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(ModificationTime(dir / file), 946684800) << file;
}

} // namespace
