// A touch run over gathered records: each file once, no link followed between the walk and the write,
// however deep the tree, and shifts to the nanosecond.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "core/journal/journal.h"
#include "core/journal/undo.h"
#include "core/walk/filedata.h"
#include "core/walk/traverser.h"
#include "platform/faulthook.h"
#include "logrecords.h"
#include "testutil.h"
#include "core/touch/touchfile.h"

namespace
{

constexpr int kLeave = 2;

struct timespec Modification(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return {-1, 0};
    return st.st_mtim;
}

void SetModification(const std::string& path, time_t sec, long nsec)
{
    const struct timespec ts[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

/// Gathers every file below `dir` (recursively) into `files`.
void Gather(CFileArray& files, const std::string& dir, const char* rules = "*.*")
{
    CDirFileDataTraverser traverser(&files, rules, true, nullptr, nullptr);
    traverser.SetPathOnlyRecords(true);
    traverser.ScanPath(wxString::FromUTF8(dir));
}

/// Shifts every record's modification time by `offset` seconds in one session; returns the repeats.
int ShiftAll(const CFileArray& files, int offset)
{
    CTouchSession session;
    int repeats = 0;
    for (const CFileData* record : files)
    {
        wxDateTime modification;
        bool repeat = false;
        session.Touch(*record, &modification, nullptr, nullptr, offset, kLeave, kLeave, kLeave, kLeave, false,
                      &repeat);
        repeats += repeat;
    }
    return repeats;
}

TEST(TouchSession, EachFileOnceHoweverManyPathsReachIt)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    dir.MakeFile("a.txt");
    ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "sub/hard.txt").c_str()), 0);
    dir.MakeFile("sub/b.txt");
    SetModification(dir / "a.txt", 1000000000, 5);
    SetModification(dir / "sub/b.txt", 1000000000, 5);

    // The tree, then its subfolder again, then the tree once more: three start folders, one list.
    CFileArray files;
    Gather(files, dir.Path());
    Gather(files, dir / "sub");
    Gather(files, dir.Path());
    ASSERT_EQ(files.GetCount(), 3u * 2u + 2u);
    EXPECT_EQ(ShiftAll(files, 60), 6);
    EXPECT_EQ(Modification(dir / "a.txt").tv_sec, 1000000060);
    EXPECT_EQ(Modification(dir / "sub/b.txt").tv_sec, 1000000060);
}

TEST(TouchSession, ShiftKeepsNanosecondsAndSaturatesInsteadOfWrapping)
{
    TempDir dir;
    dir.MakeFile("f.txt");
    SetModification(dir / "f.txt", 1577836800, 123456789);
    CFileArray files;
    Gather(files, dir.Path());
    ShiftAll(files, 60);
    ShiftAll(files, -60);
    EXPECT_EQ(Modification(dir / "f.txt").tv_sec, 1577836800);
    EXPECT_EQ(Modification(dir / "f.txt").tv_nsec, 123456789);

    // Arithmetic at the end of the range: the file system clamps, nothing wraps into the past.
    const platform::FileTime far{INT64_MAX - 10, 5, true};
    EXPECT_EQ(far.Shifted(INT32_MAX).sec, INT64_MAX);
    EXPECT_EQ(far.Shifted(INT32_MAX).nsec, 999999999);
    const platform::FileTime early{INT64_MIN + 10, 5, true};
    EXPECT_EQ(early.Shifted(INT32_MIN).sec, INT64_MIN);
    EXPECT_EQ(early.Shifted(-10).sec, INT64_MIN);
    EXPECT_EQ(early.Shifted(-10).nsec, 5);

    SetModification(dir / "f.txt", 9223372036LL, 0);
    {
        wxLogNull quiet;
        ShiftAll(files, INT32_MAX);
    }
    EXPECT_GE(Modification(dir / "f.txt").tv_sec, 9223372036LL) << "shifted forward, never back";
}

// Between the walk and the touch, a folder of the tree is swapped for a link to a folder outside it that
// holds files of the same names: the touch must reach neither those files nor anything else outside.
TEST(TouchSession, FolderSwappedForALinkAfterTheWalkRedirectsNothing)
{
    TempDir dir;
    for (const char* folder : {"tree", "tree/sub", "outside"})
        ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0);
    for (const char* file : {"tree/a.txt", "tree/sub/b.txt", "outside/b.txt"})
    {
        dir.MakeFile(file);
        SetModification(dir / file, 946684800, 0);
    }
    CFileArray files;
    Gather(files, dir / "tree");
    ASSERT_EQ(files.GetCount(), 2u);

    ASSERT_EQ(rename((dir / "tree/sub").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/sub").c_str()), 0);
    LogRecords log;
    EXPECT_EQ(ShiftAll(files, 60), 0);
    EXPECT_EQ(Modification(dir / "tree/a.txt").tv_sec, 946684860);
    EXPECT_EQ(Modification(dir / "outside/b.txt").tv_sec, 946684800) << "the link was followed";
    EXPECT_EQ(Modification(dir / "moved/b.txt").tv_sec, 946684800);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("tree/sub/b.txt"), wxString::npos) << log.Messages()[0];
}

// The file itself is swapped for a link at the last moment, between the look at it and the time write:
// the write changes the link's own time, never the file it points to.
std::string g_swapFile;
std::string g_swapTarget;
int SwapBeforeTimeWrite(platform::testing::FaultPoint point, const char*)
{
    if (point == platform::testing::FaultPoint::TimeWrite && !g_swapFile.empty())
    {
        unlink(g_swapFile.c_str());
        if (symlink(g_swapTarget.c_str(), g_swapFile.c_str()) != 0)
            return EIO;
        g_swapFile.clear();
    }
    return 0;
}

TEST(TouchSession, FileSwappedForALinkJustBeforeTheWriteRedirectsNothing)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "tree").c_str(), 0755), 0);
    dir.MakeFile("tree/a.txt");
    dir.MakeFile("secret");
    SetModification(dir / "secret", 946684800, 0);
    CFileArray files;
    Gather(files, dir / "tree");
    ASSERT_EQ(files.GetCount(), 1u);

    g_swapFile = dir / "tree/a.txt";
    g_swapTarget = dir / "secret";
    const platform::testing::FaultHook previous = platform::testing::SetFaultHook(&SwapBeforeTimeWrite);
    {
        wxLogNull quiet;
        CTouchSession session;
        wxDateTime when(wxLongLong(1700000000000));
        session.Touch(*files[0], &when, nullptr, nullptr, 0, kLeave, kLeave, kLeave, kLeave, false);
    }
    platform::testing::SetFaultHook(previous);
    ASSERT_TRUE(g_swapFile.empty()) << "the swap happened";
    EXPECT_EQ(Modification(dir / "secret").tv_sec, 946684800) << "the link was followed";
}

// A tree deeper than PATH_MAX allows, walked and touched with few descriptors to spare: every file is
// found and touched, and nothing below some depth is silently skipped.
TEST(TouchSession, DeepTreesAreWalkedAndTouchedWholly)
{
    TempDir dir;
    const int kDepth = 1200;
    const std::string name = "d123456789";
    {
        int fd = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kDepth; ++i)
        {
            const int f = openat(fd, (std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644);
            const struct timespec ts[2] = {{0, UTIME_OMIT}, {946684800, 0}};
            futimens(f, ts);
            close(f);
            ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
            const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
        }
        close(fd);
    }
    CFileArray files;
    LogRecords log;
    {
        const LowFileLimit limit(64);
        Gather(files, dir.Path());
        EXPECT_EQ(files.GetCount(), size_t(kDepth));
        EXPECT_EQ(ShiftAll(files, 60), 0);
    }
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];

    // Every file moved by exactly one minute, down to the deepest.
    int fd = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kDepth; ++i)
    {
        struct stat st;
        ASSERT_EQ(fstatat(fd, (std::to_string(i) + ".txt").c_str(), &st, 0), 0);
        ASSERT_EQ(st.st_mtim.tv_sec, 946684860) << "level " << i;
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    close(fd);
}

} // namespace

namespace
{
std::atomic<bool>* g_cancelAtThirdWrite = nullptr;
std::atomic<int> g_timeWrites{0};

int CancelAtThirdTimeWrite(platform::testing::FaultPoint point, const char*)
{
    if (point == platform::testing::FaultPoint::TimeWrite && ++g_timeWrites == 3 && g_cancelAtThirdWrite)
        g_cancelAtThirdWrite->store(true);
    return 0;
}
} // namespace

// The window's journalled touch of a folder's records: one batch of records, then the changes. A cancel
// in the middle ends after the file in hand; the files recorded but left as they were are no trouble for
// the undo, which gives the changed ones their old times back and finds nothing changed behind its back.
TEST(TouchSession, ACancelInAJournalledBatchLeavesTheRestAsTheUndoExpectsThem)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i)
    {
        paths.push_back(dir.MakeFile("f" + std::to_string(i) + ".txt"));
        SetModification(paths.back(), 1234567890, 123456789);
    }
    CFileArray files;
    Gather(files, dir.Path());
    ASSERT_EQ(files.GetCount(), 10u);
    std::vector<CFileData*> records;
    for (CFileData* record : files)
        records.push_back(record);

    journal::CStore store(dir / "state");
    ASSERT_TRUE(store.IsOpen());
    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Window;
    header.times = journal::kModification;
    ASSERT_TRUE(writer.Create(store.GetFolder(), header));

    CTouchSession session;
    session.SetJournal(&writer);
    CTouchSession::RecordTouch touch;
    touch.bModification = true;
    touch.dtChosen = wxDateTime(static_cast<time_t>(1500000000));
    std::atomic<bool> cancel{false};
    g_cancelAtThirdWrite = &cancel;
    g_timeWrites = 0;
    LogRecords log;
    const platform::testing::FaultHook previous = platform::testing::SetFaultHook(&CancelAtThirdTimeWrite);
    const size_t done = session.TouchRecords(records.data(), records.size(), touch, cancel);
    platform::testing::SetFaultHook(previous);
    g_cancelAtThirdWrite = nullptr;
    ASSERT_TRUE(writer.Finish());
    log.Stop();
    EXPECT_TRUE(log.records.empty()) << log.Messages()[0];

    EXPECT_EQ(done, 3u) << "the file in hand when the cancel came is done, the rest not";
    size_t changed = 0;
    for (size_t i = 0; i < records.size(); ++i)
    {
        const bool isChanged = Modification(paths[i]).tv_sec == 1500000000;
        changed += isChanged;
        EXPECT_EQ(records[i]->m_runState == CFileData::RunState::Done, isChanged) << paths[i];
    }
    EXPECT_EQ(changed, 3u);

    const std::vector<journal::RunInfo> runs = store.ListRuns(true);
    ASSERT_EQ(runs.size(), 1u);
    const UndoResult result = UndoRun(store, runs[0], false);
    EXPECT_TRUE(result.problems.empty()) << DescribeUndoProblem(result.problems[0], runs[0].runId);
    for (const std::string& path : paths)
    {
        EXPECT_EQ(Modification(path).tv_sec, 1234567890) << path;
        EXPECT_EQ(Modification(path).tv_nsec, 123456789) << path;
    }
}
