#include <cstdint>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/timesource/timesource.h"
#include "platform/platform.h"
#include "testutil.h"
#include "timezone.h"

using timesource::FindSourceTime;
using timesource::FoundTime;
using timesource::MetadataResult;
using timesource::NoTimeReason;
using timesource::SourcedTime;
using timesource::TimeRequest;
using timesource::TimeSource;

namespace
{

platform::FileTime At(int64_t sec, int32_t nsec)
{
    platform::FileTime time;
    time.sec = sec;
    time.nsec = nsec;
    time.valid = true;
    return time;
}

/// A stamp with three different times, as a file system with birth times reports it.
platform::FileStamp SomeStamp()
{
    platform::FileStamp stamp;
    stamp.regular = true;
    stamp.access = At(1700000000, 111111111);
    stamp.modification = At(1600000000, 222222222);
    stamp.birth = At(1500000000, 333333333);
    return stamp;
}

TEST(ParseTimeSource, TakesTheFiveWordsExactly)
{
    struct WordCase
    {
        const char* word;
        bool valid;
        TimeSource source;
    };
    const WordCase cases[] = {
        {"metadata", true, TimeSource::Metadata}, {"name", true, TimeSource::Name},
        {"created", true, TimeSource::Created},   {"modified", true, TimeSource::Modified},
        {"accessed", true, TimeSource::Accessed}, {"Name", false, TimeSource::Given},
        {"names", false, TimeSource::Given},      {" name", false, TimeSource::Given},
        {"", false, TimeSource::Given},           {"given", false, TimeSource::Given},
        {"reference", false, TimeSource::Given},  {"creation", false, TimeSource::Given},
    };
    for (const WordCase& c : cases)
    {
        TimeSource source = TimeSource::Given;
        EXPECT_EQ(timesource::ParseTimeSource(c.word, source), c.valid) << c.word;
        EXPECT_EQ(source, c.source) << c.word;
        if (c.valid)
        {
            EXPECT_EQ(timesource::TimeSourceWord(c.source), c.word);
        }
    }
    EXPECT_EQ(timesource::TimeSourceWord(TimeSource::Given), "");
    EXPECT_EQ(timesource::TimeSourceWord(TimeSource::Reference), "");
    EXPECT_EQ(timesource::TimeSourceWords(), "metadata, name, created, modified, accessed");
}

TEST(DescribeNoTime, SaysEachReasonInWordsOfItsOwn)
{
    EXPECT_EQ(timesource::DescribeNoTime(NoTimeReason::NoDateInName), "no date in its name");
    EXPECT_EQ(timesource::DescribeNoTime(NoTimeReason::NoCaptureTime), "no capture time in its metadata");
    EXPECT_EQ(timesource::DescribeNoTime(NoTimeReason::NoCreationTime),
              "no creation time: its file system keeps none");
    EXPECT_EQ(timesource::DescribeNoTime(NoTimeReason::None), "");
    std::set<wxString> texts;
    for (int reason = static_cast<int>(NoTimeReason::NoGivenTime);
         reason <= static_cast<int>(NoTimeReason::SkippedMetadataTime); ++reason)
    {
        const wxString text = timesource::DescribeNoTime(static_cast<NoTimeReason>(reason));
        EXPECT_FALSE(text.empty()) << reason;
        EXPECT_TRUE(texts.insert(text).second) << text;
    }
    for (TimeSource source :
         {TimeSource::Given, TimeSource::Created, TimeSource::Modified, TimeSource::Accessed,
          TimeSource::Metadata, TimeSource::Name, TimeSource::Reference})
        EXPECT_TRUE(texts.insert(timesource::DescribeTimeSource(source)).second) << static_cast<int>(source);
}

TEST(FindSourceTime, TakesTheFilesOwnTimesToTheNanosecond)
{
    const platform::FileStamp stamp = SomeStamp();
    struct OwnCase
    {
        TimeSource source;
        platform::FileTime expected;
    };
    const OwnCase cases[] = {
        {TimeSource::Created, stamp.birth},
        {TimeSource::Modified, stamp.modification},
        {TimeSource::Accessed, stamp.access},
    };
    for (const OwnCase& c : cases)
    {
        TimeRequest request;
        request.source = c.source;
        const SourcedTime taken = FindSourceTime(request, "IMG_20210304_143005.jpg", stamp, nullptr);
        ASSERT_TRUE(taken.found) << static_cast<int>(c.source);
        EXPECT_EQ(taken.time, c.expected) << static_cast<int>(c.source);
        EXPECT_EQ(taken.reason, NoTimeReason::None);
    }
}

TEST(FindSourceTime, SaysWhenTheFileSystemKeepsNoSuchTime)
{
    // A file system without birth times (FAT over some drivers, older kernels' tmpfs): the platform reports
    // an invalid birth time, and the file has no creation time to take. The other times are still there.
    platform::FileStamp stamp = SomeStamp();
    stamp.birth = platform::FileTime();
    TimeRequest request;
    request.source = TimeSource::Created;
    SourcedTime taken = FindSourceTime(request, "a.txt", stamp, nullptr);
    EXPECT_FALSE(taken.found);
    EXPECT_FALSE(taken.time.valid);
    EXPECT_EQ(taken.reason, NoTimeReason::NoCreationTime);
    request.source = TimeSource::Modified;
    EXPECT_TRUE(FindSourceTime(request, "a.txt", stamp, nullptr).found);

    stamp.access = platform::FileTime();
    stamp.modification = platform::FileTime();
    request.source = TimeSource::Accessed;
    EXPECT_EQ(FindSourceTime(request, "a.txt", stamp, nullptr).reason, NoTimeReason::NoAccessTime);
    request.source = TimeSource::Modified;
    EXPECT_EQ(FindSourceTime(request, "a.txt", stamp, nullptr).reason, NoTimeReason::NoModificationTime);
}

TEST(FindSourceTime, GivesEveryFileTheGivenOrReferenceTime)
{
    const platform::FileTime fixed = At(-2208988800, 5);
    for (TimeSource source : {TimeSource::Given, TimeSource::Reference})
    {
        TimeRequest request;
        request.source = source;
        request.fixed = fixed;
        for (const char* name : {"IMG_20210304_143005.jpg", "a.txt"})
        {
            const SourcedTime taken = FindSourceTime(request, name, SomeStamp(), nullptr);
            ASSERT_TRUE(taken.found);
            EXPECT_EQ(taken.time, fixed);
        }
        request.fixed = platform::FileTime();
        EXPECT_EQ(FindSourceTime(request, "a.txt", SomeStamp(), nullptr).reason,
                  source == TimeSource::Given ? NoTimeReason::NoGivenTime : NoTimeReason::NoReferenceTime);
    }
}

TEST(FindSourceTime, ReadsTheNameInTheRunsTimeZone)
{
    ScopedTimeZone zone("Europe/Berlin");
    struct NameCase
    {
        const char* name;
        bool found;
        int64_t sec;
        int32_t nsec;
        NoTimeReason reason;
    };
    const NameCase cases[] = {
        {"IMG_20210304_143005.jpg", true, 1614864605, 0, NoTimeReason::None},
        // Stated offsets win over the zone: a Pixel's UTC name, ISO 8601 with an offset.
        {"PXL_20210304_143005123.jpg", true, 1614868205, 123000000, NoTimeReason::None},
        {"2021-03-04T14:30:05+01:00.log", true, 1614864605, 0, NoTimeReason::None},
        {"IMG-20210304-WA0001.jpg", true, 1614812400, 0, NoTimeReason::None},
        {"IMG_1234.jpg", false, 0, 0, NoTimeReason::NoDateInName},
        {"20211332.jpg", false, 0, 0, NoTimeReason::NoDateInName},
        // A local time the clocks skip in this zone is no time.
        {"2021-03-28 02.30.00.jpg", false, 0, 0, NoTimeReason::SkippedNameTime},
        {"2021-03-28T02:30:00Z.jpg", true, 1616898600, 0, NoTimeReason::None},
    };
    TimeRequest request;
    request.source = TimeSource::Name;
    for (const NameCase& c : cases)
    {
        const SourcedTime taken = FindSourceTime(request, c.name, SomeStamp(), nullptr);
        EXPECT_EQ(taken.found, c.found) << c.name;
        EXPECT_EQ(taken.reason, c.reason) << c.name;
        if (c.found)
        {
            EXPECT_EQ(taken.time, At(c.sec, c.nsec)) << c.name;
        }
        if (c.found || c.reason == NoTimeReason::SkippedNameTime)
        {
            EXPECT_EQ(taken.written.tag, "name") << c.name;
        }
    }
}

/// Answers every question with what the test set, and notes what it was asked.
class StandInReader : public timesource::MetadataTimeReader
{
public:
    MetadataResult result = MetadataResult::Found;
    FoundTime time;
    int calls = 0;
    bool sawOpenFile = false;

    MetadataResult ReadTime(platform::HeldFile& file, FoundTime& found) override
    {
        ++calls;
        sawOpenFile = file.IsOpen();
        if (result == MetadataResult::Found)
            found = time;
        return result;
    }
};

FoundTime Written(int year, int month, int day, int hour, int minute, int second, int32_t nanoseconds,
                  bool hasOffset, int32_t offset)
{
    FoundTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.nanoseconds = nanoseconds;
    time.hasOffset = hasOffset;
    time.offsetSeconds = offset;
    time.tag = "Exif.Photo.DateTimeOriginal";
    return time;
}

TEST(FindSourceTime, AsksTheMetadataReaderThroughTheHeldFile)
{
    ScopedTimeZone zone("Europe/Berlin");
    TempDir dir;
    const std::string path = dir.MakeFile("photo.jpg", "not really a photo");
    platform::HeldFile held;
    platform::FileStamp stamp;
    ASSERT_TRUE(held.Open(platform::FileAt{nullptr, path.c_str(), true}, stamp));

    struct MetadataCase
    {
        MetadataResult result;
        FoundTime time;
        bool found;
        int64_t sec;
        int32_t nsec;
        NoTimeReason reason;
    };
    const MetadataCase cases[] = {
        {MetadataResult::Found, Written(2021, 3, 4, 14, 30, 5, 0, false, 0), true, 1614864605, 0,
         NoTimeReason::None},
        {MetadataResult::Found, Written(2021, 3, 4, 14, 30, 5, 250000000, true, -5 * 3600), true, 1614886205,
         250000000, NoTimeReason::None},
        {MetadataResult::Found, Written(2021, 3, 28, 2, 30, 0, 0, false, 0), false, 0, 0,
         NoTimeReason::SkippedMetadataTime},
        {MetadataResult::Found, Written(2021, 2, 29, 12, 0, 0, 0, false, 0), false, 0, 0,
         NoTimeReason::InvalidMetadataTime},
        {MetadataResult::Found, Written(0, 0, 0, 0, 0, 0, 0, false, 0), false, 0, 0,
         NoTimeReason::InvalidMetadataTime},
        {MetadataResult::NoMetadata, FoundTime(), false, 0, 0, NoTimeReason::NoMetadata},
        {MetadataResult::NoCaptureTime, FoundTime(), false, 0, 0, NoTimeReason::NoCaptureTime},
        {MetadataResult::Unreadable, FoundTime(), false, 0, 0, NoTimeReason::UnreadableMetadata},
        {MetadataResult::UnknownFormat, FoundTime(), false, 0, 0, NoTimeReason::UnknownFormat},
        {MetadataResult::Unavailable, FoundTime(), false, 0, 0, NoTimeReason::MetadataUnavailable},
    };
    StandInReader reader;
    TimeRequest request;
    request.source = TimeSource::Metadata;
    request.reader = &reader;
    for (const MetadataCase& c : cases)
    {
        reader.result = c.result;
        reader.time = c.time;
        const int callsBefore = reader.calls;
        // The name holds a date too: metadata is what counts.
        const SourcedTime taken = FindSourceTime(request, "IMG_20200101_000000.jpg", stamp, &held);
        const std::string what =
            std::to_string(static_cast<int>(c.result)) + " " + std::to_string(c.time.year);
        EXPECT_EQ(reader.calls, callsBefore + 1) << what;
        EXPECT_TRUE(reader.sawOpenFile) << what;
        EXPECT_EQ(taken.found, c.found) << what;
        EXPECT_EQ(taken.reason, c.reason) << what;
        if (c.found)
        {
            EXPECT_EQ(taken.time, At(c.sec, c.nsec)) << what;
            EXPECT_EQ(taken.written.tag, "Exif.Photo.DateTimeOriginal") << what;
        }
    }

    // Without a reader, or without the file held, there is nothing to read it with.
    const int callsBefore = reader.calls;
    request.reader = nullptr;
    EXPECT_EQ(FindSourceTime(request, "a.jpg", stamp, &held).reason, NoTimeReason::MetadataUnavailable);
    request.reader = &reader;
    EXPECT_EQ(FindSourceTime(request, "a.jpg", stamp, nullptr).reason, NoTimeReason::UnreadableMetadata);
    platform::HeldFile closed;
    EXPECT_EQ(FindSourceTime(request, "a.jpg", stamp, &closed).reason, NoTimeReason::UnreadableMetadata);
    EXPECT_EQ(reader.calls, callsBefore);
}

TEST(FindSourceTime, TakesARealFilesTimesAsItsStampHasThem)
{
    TempDir dir;
    const std::string path = dir.MakeFile("a.txt");
    const struct timespec times[2] = {{1400000000, 123456789}, {1300000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    platform::HeldFile held;
    platform::FileStamp stamp;
    ASSERT_TRUE(held.Open(platform::FileAt{nullptr, path.c_str(), true}, stamp));

    TimeRequest request;
    request.source = TimeSource::Accessed;
    EXPECT_EQ(FindSourceTime(request, "a.txt", stamp, &held).time, At(1400000000, 123456789));
    request.source = TimeSource::Modified;
    EXPECT_EQ(FindSourceTime(request, "a.txt", stamp, &held).time, At(1300000000, 987654321));
    // The birth time is the file's own where the file system keeps one, else there is none.
    request.source = TimeSource::Created;
    const SourcedTime created = FindSourceTime(request, "a.txt", stamp, &held);
    EXPECT_EQ(created.found, stamp.birth.valid);
    if (created.found)
    {
        EXPECT_EQ(created.time, stamp.birth);
    }
    else
    {
        EXPECT_EQ(created.reason, NoTimeReason::NoCreationTime);
    }
}

TEST(ReadReferenceTime, FollowsLinksAsTouchDoes)
{
    TempDir dir;
    const std::string target = dir.MakeFile("reference.txt");
    const struct timespec times[2] = {{1400000000, 1}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    ASSERT_EQ(symlink("reference.txt", (dir / "link").c_str()), 0);
    // The link's own time differs: the reference is the file it leads to.
    const struct timespec linkTimes[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "link").c_str(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    const struct timespec folderTimes[2] = {{1000000000, 0}, {-86400, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "folder").c_str(), folderTimes, 0), 0);
    ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);

    struct ReferenceCase
    {
        std::string path;
        bool found;
        platform::FileTime expected;
    };
    const ReferenceCase cases[] = {
        {target, true, At(1234567890, 123456789)},       {dir / "link", true, At(1234567890, 123456789)},
        {dir / "folder", true, At(-86400, 5)},           {dir / "missing", false, platform::FileTime()},
        {dir / "dangling", false, platform::FileTime()},
    };
    for (const ReferenceCase& c : cases)
    {
        platform::FileTime time = At(42, 42);
        platform::ErrorCode error = 0;
        EXPECT_EQ(timesource::ReadReferenceTime(wxString::FromUTF8(c.path), time, error), c.found) << c.path;
        if (c.found)
        {
            EXPECT_EQ(time, c.expected) << c.path;
        }
        else
        {
            EXPECT_EQ(time, At(42, 42)) << c.path;
            EXPECT_EQ(platform::KindOf(error), platform::ErrorKind::NotFound) << c.path;
        }
    }
}

} // namespace
