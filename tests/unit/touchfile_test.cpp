#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include <wx/log.h>

#include "platform/platform.h"
#include "testutil.h"
#include "core/touch/touchfile.h"

namespace
{

platform::FileId MakeId(uint64_t volume, uint64_t low, uint64_t high = 0)
{
    platform::FileId id;
    id.volume = volume;
    id.high = high;
    id.low = low;
    return id;
}

constexpr uint32_t RO = platform::kAttrReadOnly, HID = platform::kAttrHidden, SYS = platform::kAttrSystem,
                   ARC = platform::kAttrArchive;
constexpr int kLeave = 2;

struct Times
{
    int64_t accessMs, modificationMs;
};

int64_t Ms(const struct timespec& ts)
{
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Times StatTimes(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return {Ms(st.st_atim), Ms(st.st_mtim)};
}

/// Gives a file fixed access and modification times (with milliseconds) to compare against.
void SetTimes(const std::string& path, int64_t accessMs, int64_t modificationMs)
{
    struct timespec ts[2] = {{accessMs / 1000, (accessMs % 1000) * 1000000},
                             {modificationMs / 1000, (modificationMs % 1000) * 1000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

wxDateTime At(int64_t ms)
{
    return wxDateTime(wxLongLong(ms));
}
int64_t MsOf(const wxDateTime& dt)
{
    return dt.GetValue().GetValue();
}

const int64_t kOld = 1614868200123; // 2021-03-04 14:30:00.123 UTC
const int64_t kOldAccess = 1600000000456;
const int64_t kNew = 1700000000789;

class TouchFileTest : public ::testing::Test
{
protected:
    TempDir dir;
    wxLogNull quiet;

    std::string File(const std::string& name, uint32_t attributes = 0)
    {
        std::string path = dir.MakeFile(name);
        if (attributes)
        {
            EXPECT_TRUE(platform::SetAttributeWord(wxString::FromUTF8(path), attributes));
        }
        SetTimes(path, kOldAccess, kOld);
        return path;
    }
    static uint32_t Attributes(const std::string& path)
    {
        return platform::GetAttributeWord(wxString::FromUTF8(path)) &
               (RO | HID | SYS | ARC | platform::kAttrDirectory);
    }
};

TEST_F(TouchFileTest, DirectoryAndMissingPathAreNotFilesAndStayUnchanged)
{
    const std::string sub = dir / "sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    SetTimes(sub, kOldAccess, kOld);
    for (const std::string& path : {sub, dir / "missing.txt"})
    {
        wxDateTime mod = At(kNew);
        EXPECT_EQ(TouchFile(wxString::FromUTF8(path), &mod, nullptr, nullptr, 0, 1, 1, 1, 1, true),
                  platform::kInvalidAttributes)
            << path;
    }
    EXPECT_EQ(StatTimes(sub).modificationMs, kOld);
    EXPECT_EQ(Attributes(sub), platform::kAttrDirectory);
}

TEST_F(TouchFileTest, ReadOnlyFileGetsTheTimeAndStaysReadOnly)
{
    const std::string path = File("ro.txt", RO);
    wxDateTime mod = At(kNew);
    EXPECT_EQ(
        TouchFile(wxString::FromUTF8(path), &mod, nullptr, nullptr, 0, kLeave, kLeave, kLeave, kLeave, false),
        platform::GetAttributeWord(wxString::FromUTF8(path)));
    EXPECT_EQ(StatTimes(path).modificationMs, kNew);
    EXPECT_EQ(StatTimes(path).accessMs, kOldAccess) << "an absent access time is never written";
    EXPECT_EQ(Attributes(path), RO);
    EXPECT_EQ(MsOf(mod), kNew);
}

TEST_F(TouchFileTest, HiddenSystemFileEndsWithTargetWordAndNewTime)
{
    const std::string path = File("hs.txt", HID | SYS);
    wxDateTime mod = At(kNew);
    const uint32_t word =
        TouchFile(wxString::FromUTF8(path), &mod, nullptr, nullptr, 0, kLeave, kLeave, kLeave, 1, true);
    EXPECT_EQ(word & (RO | HID | SYS | ARC), RO | HID | SYS);
    EXPECT_EQ(Attributes(path), RO | HID | SYS);
    EXPECT_EQ(StatTimes(path).modificationMs, kNew);
}

// Each row: attributes before, requests (archive, hidden, system, read-only), whether a time is written,
// attributes after.
struct AttributeCase
{
    const char* name;
    uint32_t before;
    int archive, hidden, system, readOnly;
    bool withTime;
    uint32_t after;
};
const AttributeCase kAttributeCases[] = {
    {"ReadOnlySetWithTime", 0, kLeave, kLeave, kLeave, 1, true, RO},
    {"ReadOnlyClearedAttributesOnly", RO, kLeave, kLeave, kLeave, 0, false, 0},
    {"EachBitOnItsOwn", HID | ARC, 0, 0, 1, kLeave, false, SYS},
    {"AllLeftKeepsTheWord", RO | SYS, kLeave, kLeave, kLeave, kLeave, true, RO | SYS},
    {"AllSetWithTime", ARC, 1, 1, 1, 1, true, RO | HID | SYS | ARC},
};

class TouchFileAttributes : public TouchFileTest, public ::testing::WithParamInterface<AttributeCase>
{
};

TEST_P(TouchFileAttributes, EndsWithTheTargetWordAndKeepsOrSetsTimes)
{
    const AttributeCase& c = GetParam();
    const std::string path = File("a.txt", c.before);
    wxDateTime mod = At(kNew);
    const uint32_t word = TouchFile(wxString::FromUTF8(path), c.withTime ? &mod : nullptr, nullptr, nullptr,
                                    0, c.archive, c.hidden, c.system, c.readOnly, true);
    EXPECT_EQ(word & (RO | HID | SYS | ARC), c.after);
    EXPECT_EQ(Attributes(path), c.after);
    EXPECT_EQ(StatTimes(path).modificationMs, c.withTime ? kNew : kOld);
    EXPECT_EQ(StatTimes(path).accessMs, kOldAccess);
}

INSTANTIATE_TEST_SUITE_P(Requests, TouchFileAttributes, ::testing::ValuesIn(kAttributeCases),
                         [](const ::testing::TestParamInfo<AttributeCase>& info) { return info.param.name; });

TEST_F(TouchFileTest, NothingRequestedChangesNothing)
{
    const std::string path = File("n.txt", RO | ARC);
    EXPECT_EQ(TouchFile(wxString::FromUTF8(path), nullptr, nullptr, nullptr, 3600, 0, 0, 0, 0, false) &
                  (RO | HID | SYS | ARC),
              RO | ARC);
    EXPECT_EQ(Attributes(path), RO | ARC);
    EXPECT_EQ(StatTimes(path).modificationMs, kOld);
}

TEST_F(TouchFileTest, OffsetShiftsTheFilesOwnModificationTimeOnly)
{
    const std::string path = File("shift.txt");
    wxDateTime mod = At(kNew); // ignored: the file's own time is shifted
    TouchFile(wxString::FromUTF8(path), &mod, nullptr, nullptr, 3600, kLeave, kLeave, kLeave, kLeave, false);
    EXPECT_EQ(StatTimes(path).modificationMs, kOld + 3600 * 1000);
    EXPECT_EQ(StatTimes(path).accessMs, kOldAccess);
    EXPECT_EQ(MsOf(mod), kOld + 3600 * 1000) << "the value holds the time written";
}

TEST_F(TouchFileTest, OffsetOnAFileMadeNormalShiftsItsOwnTimeAndRestoresTheWord)
{
    const std::string path = File("rohs.txt", RO | HID | SYS);
    wxDateTime mod = At(kNew);
    EXPECT_EQ(TouchFile(wxString::FromUTF8(path), &mod, nullptr, nullptr, 3600, kLeave, kLeave, kLeave,
                        kLeave, false) &
                  (RO | HID | SYS | ARC),
              RO | HID | SYS);
    EXPECT_EQ(StatTimes(path).modificationMs, kOld + 3600 * 1000);
    EXPECT_EQ(MsOf(mod), kOld + 3600 * 1000);
    EXPECT_EQ(Attributes(path), RO | HID | SYS);
}

TEST_F(TouchFileTest, NegativeOffsetMovesEachTimeFromItsOwnValue)
{
    const std::string path = File("all.txt");
    wxDateTime creationBefore;
    ASSERT_TRUE(platform::GetFileTimes(wxString::FromUTF8(path), nullptr, nullptr, &creationBefore));
    wxDateTime mod = At(kNew), creation = At(kNew), access = At(kNew);
    TouchFile(wxString::FromUTF8(path), &mod, &creation, &access, -60, kLeave, kLeave, kLeave, kLeave, false);
    EXPECT_EQ(StatTimes(path).modificationMs, kOld - 60000);
    EXPECT_EQ(StatTimes(path).accessMs, kOldAccess - 60000);
    EXPECT_EQ(MsOf(mod), kOld - 60000);
    EXPECT_EQ(MsOf(access), kOldAccess - 60000);
    if (creationBefore.IsValid())
    {
        wxDateTime creationAfter;
        ASSERT_TRUE(platform::GetFileTimes(wxString::FromUTF8(path), nullptr, nullptr, &creationAfter));
        EXPECT_EQ(MsOf(creation), MsOf(creationAfter)) << "the value holds what the file now reports";
        EXPECT_EQ(MsOf(creationAfter), MsOf(creationBefore) - 60000);
    }
}

TEST_F(TouchFileTest, ZeroOffsetWritesTheGivenInstantsWithMilliseconds)
{
    const std::string path = File("exact.txt");
    wxDateTime mod = At(kNew), access = At(kNew + 1);
    TouchFile(wxString::FromUTF8(path), &mod, nullptr, &access, 0, kLeave, kLeave, kLeave, kLeave, false);
    EXPECT_EQ(StatTimes(path).modificationMs, kNew);
    EXPECT_EQ(StatTimes(path).accessMs, kNew + 1);
}

TEST_F(TouchFileTest, ForeignReadOnlyFileFailsCleanlyAndKeepsItsAttributes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the file to another user";
    const std::string path = File("foreign.txt", RO);
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        // As nobody: the time write is refused, the read-only bit must survive, nothing may crash.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        wxLogNull quietChild;
        wxDateTime mod = At(kNew);
        const uint32_t word =
            TouchFile(wxString::FromUTF8(path), &mod, nullptr, nullptr, 0, kLeave, 1, kLeave, kLeave, true);
        _exit((word & RO) ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(StatTimes(path).modificationMs, kOld);
    EXPECT_EQ(Attributes(path), RO) << "nothing of another user's file may change";
}

} // namespace

// The identity set against a plain std::set, on the patterns file systems hand out: numbers in runs (a
// folder's files), scattered 64-bit numbers, the same numbers on other devices, the edges of a 64-number
// run, 0 and the largest number. Each case inserts every identity twice, the second round in another order.
TEST(FileIdSetTest, AgreesWithAReferenceSetOnEveryPattern)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> ids;
    };
    std::vector<Case> cases;
    {
        Case dense{"dense runs, one device", {}};
        for (uint64_t i = 0; i < 20000; ++i)
            dense.ids.push_back({2049, 1000 + i});
        cases.push_back(dense);
    }
    {
        Case scattered{"scattered 64-bit numbers", {}};
        uint64_t x = 0x243F6A8885A308D3ull;
        for (int i = 0; i < 20000; ++i)
        {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            scattered.ids.push_back({7, x});
        }
        cases.push_back(scattered);
    }
    {
        Case devices{"the same numbers on three devices", {}};
        for (uint64_t device : {0ull, 1ull, ~0ull})
            for (uint64_t i = 0; i < 3000; ++i)
                devices.ids.push_back({device, i * 37});
        cases.push_back(devices);
    }
    {
        Case edges{"run edges, 0 and the largest number", {}};
        for (uint64_t base : {0ull, 64ull, 1ull << 32, ~0ull - 63})
            for (uint64_t offset : {0ull, 1ull, 62ull, 63ull})
                edges.ids.push_back({3, base + offset});
        edges.ids.push_back({0, 0});
        edges.ids.push_back({0, ~0ull});
        cases.push_back(edges);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFileIdSet set;
        std::set<std::pair<uint64_t, uint64_t>> reference;
        for (const auto& id : c.ids)
            ASSERT_EQ(set.Insert(MakeId(id.first, id.second)), reference.insert(id).second)
                << id.first << ":" << id.second;
        EXPECT_EQ(set.GetCount(), reference.size());
        for (auto it = c.ids.rbegin(); it != c.ids.rend(); ++it)
            ASSERT_FALSE(set.Insert(MakeId(it->first, it->second))) << it->first << ":" << it->second;
        EXPECT_EQ(set.GetCount(), reference.size());
        // A neighbour of every stored number is new unless it was stored too.
        for (const auto& id : c.ids)
        {
            const std::pair<uint64_t, uint64_t> next{id.first, id.second + 1};
            ASSERT_EQ(set.Insert(MakeId(next.first, next.second)), reference.insert(next).second)
                << next.first << ":" << next.second;
        }
        EXPECT_EQ(set.GetCount(), reference.size());
    }
}

// A 128-bit file id (Windows) whose upper halves differ is another file, whatever its lower half.
TEST(FileIdSetTest, UpperHalfOfTheFileIdTellsFilesApart)
{
    CFileIdSet set;
    for (uint64_t high : {0u, 1u, 2u})
        for (uint64_t low : {5u, 6u, 64u})
            ASSERT_TRUE(set.Insert(MakeId(9, low, high))) << high << ":" << low;
    for (uint64_t high : {0u, 1u, 2u})
        EXPECT_FALSE(set.Insert(MakeId(9, 6, high))) << high;
    EXPECT_EQ(set.GetCount(), 9u);
}

// Two threads inserting the same identities in the shared set: each is new exactly once.
TEST(FileIdSetTest, SharedSetCountsEachFileOnceAcrossThreads)
{
    CSharedFileIdSet set;
    std::atomic<size_t> added{0};
    auto work = [&](uint64_t seed)
    {
        for (uint64_t i = 0; i < 50000; ++i)
            added += set.Insert(MakeId(1 + (i % 3), (i * 2654435761u + seed) % 60000));
    };
    std::thread a(work, 0), b(work, 0);
    a.join();
    b.join();
    std::set<std::pair<uint64_t, uint64_t>> reference;
    for (uint64_t i = 0; i < 50000; ++i)
        reference.insert({1 + (i % 3), (i * 2654435761u) % 60000});
    EXPECT_EQ(added.load(), reference.size());
}
