// The undo journal: its bytes read back as written, torn or damaged journals read as far as they are whole,
// the state folder's safety and pruning, and undo of real runs to the nanosecond.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "testutil.h"
#include "touch/journal.h"
#include "filedata/filedata.h"
#include "touch/touchfile.h"
#include "touch/treetouch.h"
#include "touch/undo.h"

namespace
{

platform::FileTime Time(int64_t sec, int32_t nsec)
{
    platform::FileTime t;
    t.sec = sec;
    t.nsec = nsec;
    t.valid = true;
    return t;
}

/// Collects everything a journal hands on.
class CCollect : public journal::CVisitor
{
public:
    void OnFolder(const std::string& folder) override { events.push_back("D " + folder); }
    void OnFile(const journal::FileRecord& r) override
    {
        files.push_back(r), events.push_back("F " + r.name);
    }
    void OnCorrection(const journal::FileRecord& r) override { events.push_back("C " + r.name); }
    std::vector<std::string> events;
    std::vector<journal::FileRecord> files;
};

/// The bytes of a journal written by CWriter in a fresh state folder.
struct WrittenJournal
{
    TempDir dir;
    std::string bytes;
    journal::Header header;
};

void WriteSample(WrittenJournal& out, size_t nBatches)
{
    platform::PrivateFolder folder(out.dir / "state");
    ASSERT_TRUE(folder.IsOpen()) << folder.GetError();
    journal::CWriter writer;
    out.header.kind = journal::RunKind::Shift;
    out.header.offset = -3600;
    out.header.command = "qvtouch -p /data -s -o -3600";
    ASSERT_TRUE(writer.Create(folder, out.header));
    for (size_t b = 0; b < nBatches; ++b)
    {
        journal::CBatch batch;
        batch.Start("/data/folder " + std::to_string(b), 2049);
        const platform::FileTime old[2] = {Time(1600000000 + b, 123456789), Time(-5, 999999999)};
        batch.AddFile("a.txt", 2049, 100 + b, old, journal::kModification, nullptr);
        batch.AddFile("b\xff.bin", 77, 200 + b, old, journal::kModification,
                      nullptr); // another device, not UTF-8
        ASSERT_TRUE(writer.Write(batch));
    }
    ASSERT_TRUE(writer.Finish());
    const int fd = folder.OpenFile(journal::JournalFileName(out.header.runId));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::ReadFileData(fd, out.bytes));
    platform::CloseFileData(fd);
}

TEST(Journal, ReadsBackWhatWasWritten)
{
    WrittenJournal written;
    WriteSample(written, 2);
    journal::Header header;
    CCollect collect;
    const journal::ReadResult read = journal::ReadJournal(written.bytes, header, &collect);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.complete);
    EXPECT_FALSE(read.torn);
    EXPECT_EQ(read.files, 4u);
    EXPECT_EQ(read.endFiles, 4u);
    EXPECT_EQ(header.kind, journal::RunKind::Shift);
    EXPECT_EQ(header.offset, -3600);
    EXPECT_EQ(header.runId, written.header.runId);
    EXPECT_EQ(header.command, "qvtouch -p /data -s -o -3600");
    EXPECT_EQ(header.start, written.header.start);
    ASSERT_EQ(collect.files.size(), 4u);
    const journal::FileRecord& second = collect.files[1];
    EXPECT_EQ(second.name, "b\xff.bin");
    EXPECT_EQ(second.device, 77u);
    EXPECT_EQ(second.inode, 200u);
    EXPECT_EQ(second.oldTimes[0], Time(1600000000, 123456789));
    // The new time of a shift comes from the header: every nanosecond kept.
    EXPECT_EQ(second.newTimes[0], Time(1600000000 - 3600, 123456789));
    EXPECT_EQ(collect.files[2].device, 2049u);
    EXPECT_EQ(collect.events.front(), "D /data/folder 0");
}

TEST(Journal, TornLastBatchIsReadUpToItsLastWholeRecord)
{
    WrittenJournal written;
    WriteSample(written, 3);
    journal::Header header;
    const journal::ReadResult whole = journal::ReadJournal(written.bytes, header, nullptr);
    ASSERT_TRUE(whole.ok);
    // Every cut: never more files than written, never fewer than the batches before the cut hold.
    uint64_t nLast = 0;
    for (size_t cut = 0; cut < written.bytes.size(); ++cut)
    {
        CCollect collect;
        const journal::ReadResult read = journal::ReadJournal(written.bytes.substr(0, cut), header, &collect);
        if (!read.ok)
        {
            EXPECT_EQ(collect.files.size(), 0u);
            continue;
        }
        EXPECT_FALSE(read.damaged) << "cut at " << cut;
        EXPECT_FALSE(read.complete) << "cut at " << cut;
        EXPECT_GE(read.files, nLast) << "cut at " << cut;
        EXPECT_LE(read.files, 6u);
        for (const journal::FileRecord& file : collect.files)
            EXPECT_TRUE(file.name == "a.txt" || file.name == "b\xff.bin");
        nLast = read.files;
    }
    EXPECT_EQ(nLast, 6u); // the last record is whole once the end record alone is missing
}

TEST(Journal, LaterFormatIsRefusedCleanly)
{
    WrittenJournal written;
    WriteSample(written, 1);
    std::string later = written.bytes;
    later[8] = static_cast<char>(journal::kFormatVersion + 1);
    journal::Header header;
    CCollect collect;
    const journal::ReadResult read = journal::ReadJournal(later, header, &collect);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.newer);
    EXPECT_TRUE(collect.events.empty());
}

TEST(Journal, DamagedBytesNeverCrashAndStopAtTheDamage)
{
    WrittenJournal written;
    WriteSample(written, 2);
    std::mt19937 rng(15);
    journal::Header header;
    for (size_t i = 0; i < written.bytes.size(); ++i)
    {
        std::string damaged = written.bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ (1 + rng() % 255));
        CCollect collect;
        const journal::ReadResult read = journal::ReadJournal(damaged, header, &collect);
        // A changed byte is caught by a CRC, the magic or the version: never more than was written.
        EXPECT_LE(collect.files.size(), 4u);
        if (read.ok)
        {
            EXPECT_TRUE(read.damaged || read.torn || read.files == 4u) << "byte " << i;
        }
    }
    for (int n = 0; n < 200; ++n)
    {
        std::string noise(rng() % 300, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng());
        if (n % 2)
            noise = written.bytes.substr(0, 30) + noise;
        journal::ReadJournal(noise, header, nullptr);
    }
}

TEST(JournalStore, RefusesAFolderOthersMayChangeOrALink)
{
    TempDir dir;
    {
        platform::PrivateFolder made(dir / "deep/new/qvtouch");
        ASSERT_TRUE(made.IsOpen());
        struct stat st;
        ASSERT_EQ(stat((dir / "deep/new/qvtouch").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        const int fd = made.CreateFile("x.journal");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        platform::CloseFileData(fd);
        EXPECT_LT(made.CreateFile("x.journal"), 0); // never opened twice for writing
        EXPECT_EQ(errno, EEXIST);
    }
    mkdir((dir / "open").c_str(), 0777);
    chmod((dir / "open").c_str(), 0777);
    EXPECT_FALSE(platform::PrivateFolder(dir / "open").IsOpen());
    ASSERT_EQ(symlink((dir / "deep/new/qvtouch").c_str(), (dir / "link").c_str()), 0);
    platform::PrivateFolder link(dir / "link");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.GetError(), EPERM);
    EXPECT_FALSE(platform::PrivateFolder("relative/qvtouch").IsOpen());
}

/// A run of `nFiles` files recorded in `store` (one batch of files named f0, f1... in `folder`).
std::string RecordRun(journal::CStore& store, const std::string& folder, size_t nFiles)
{
    journal::CWriter writer;
    journal::Header header;
    header.target = Time(1700000000, 0);
    EXPECT_TRUE(writer.Create(store.GetFolder(), header));
    journal::CBatch batch;
    batch.Start(folder, 1);
    const platform::FileTime old[2] = {Time(1, 0), Time(1, 0)};
    for (size_t i = 0; i < nFiles; ++i)
        batch.AddFile(("f" + std::to_string(i)).c_str(), 1, i + 1, old, journal::kModification, nullptr);
    EXPECT_TRUE(writer.Write(batch));
    EXPECT_TRUE(writer.Finish());
    return header.runId;
}

TEST(JournalStore, KeepsTheNewestRunsWithinTheLimits)
{
    TempDir dir;
    journal::CStore store(dir / "state");
    ASSERT_TRUE(store.IsOpen());
    std::vector<std::string> ids;
    for (int i = 0; i < 13; ++i)
        ids.push_back(RecordRun(store, "/data", 10));
    store.MarkUndone(ids[0], ids[1]);
    store.Prune();
    std::vector<journal::RunInfo> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), journal::kKeepRuns);
    EXPECT_EQ(runs.front().runId, ids[3]);
    EXPECT_EQ(runs.back().runId, ids[12]);
    EXPECT_EQ(runs.back().files, 10u);
    EXPECT_TRUE(runs.back().complete);
    // The mark of a pruned run goes with it.
    EXPECT_LT(store.GetFolder().OpenFile(journal::UndoneFileName(ids[0])), 0);

    // Over the byte limit only the newest stays, however large it is.
    const std::string big = RecordRun(store, "/data", 200);
    store.Prune(journal::kKeepRuns, 1000);
    runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].runId, big);
    EXPECT_GT(runs[0].bytes, 1000u);
}

// ---------------------------------------------------------------------------------------------------------
// Undo of real runs.

void SetMtime(const std::string& path, int64_t sec, long nsec)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(sec), nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

/// A modification time as seconds and nanoseconds.
using Stamp = std::pair<int64_t, long>;

Stamp Mtime(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Stamp{-1, -1};
    return Stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

/// A tree with a state folder beside it, and one journalled run over it.
class UndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mkdir((dir / "tree").c_str(), 0755);
        mkdir((dir / "tree/sub").c_str(), 0755);
        store = std::make_unique<journal::CStore>(dir / "state");
        ASSERT_TRUE(store->IsOpen());
    }

    std::string File(const std::string& name, int64_t sec, long nsec)
    {
        const std::string path = dir.MakeFile("tree/" + name);
        SetMtime(path, sec, nsec);
        return path;
    }

    /// Runs the unattended walk over the tree with a journal; offset 0 sets 2021-03-04 12:00 UTC.
    std::string Run(int32_t nOffset = 0, const std::string& rules = "*.*")
    {
        journal::CWriter writer;
        journal::Header header;
        header.kind = nOffset ? journal::RunKind::Shift : journal::RunKind::Set;
        header.offset = nOffset;
        CTreeTouchRequest request;
        request.folders.Add(dir.Wx("tree"));
        request.strRules = rules;
        request.bRecurse = true;
        request.dtTouch = wxDateTime(static_cast<time_t>(kWhen));
        request.nOffset = nOffset;
        request.pJournal = &writer;
        if (!nOffset)
            header.target = platform::FileTime::FromDateTime(request.dtTouch);
        EXPECT_TRUE(writer.Create(store->GetFolder(), header));
        EXPECT_EQ(RunTreeTouch(request), 0u);
        EXPECT_TRUE(writer.Finish());
        return header.runId;
    }

    UndoResult Undo(const std::string& runId = std::string())
    {
        journal::RunInfo run;
        wxString strError;
        EXPECT_TRUE(FindRunToUndo(*store, runId, run, strError)) << strError;
        return UndoRun(*store, run, true);
    }

    static constexpr int64_t kWhen = 1614859200;
    TempDir dir;
    std::unique_ptr<journal::CStore> store;
};

TEST_F(UndoTest, GivesBackEveryNanosecondAndCanBeUndoneItself)
{
    const std::string a = File("a.txt", 1234567890, 123456789);
    const std::string b = File("sub/b.txt", -86400 * 365, 999999999); // before 1970
    const std::string runId = Run();
    EXPECT_EQ(Mtime(a), (Stamp{kWhen, 0}));
    const UndoResult result = Undo();
    EXPECT_TRUE(result.bRan);
    EXPECT_EQ(result.runId, runId);
    EXPECT_EQ(result.nRestored, 2u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1234567890, 123456789}));
    EXPECT_EQ(Mtime(b), (Stamp{-86400 * 365, 999999999}));

    // The run is marked; the newest run not undone is now the undo itself, which brings the run back.
    const std::vector<journal::RunInfo> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].undone);
    EXPECT_EQ(runs[0].undoneBy, result.undoRunId);
    EXPECT_EQ(runs[1].header.kind, journal::RunKind::Undo);
    EXPECT_EQ(Undo().nRestored, 2u);
    EXPECT_EQ(Mtime(a), (Stamp{kWhen, 0}));
}

TEST_F(UndoTest, ShiftIsUndoneAndRecordsAreLeftAsTheyWere)
{
    const std::string a = File("a.txt", 1500000000, 5);
    const std::string plain = File("plain.txt", 1500000000, 6);
    // A record Samba wrote, and a file with none: a times-only run and its undo keep both as they are.
    const std::string record("0x22\0", 5);
    const bool bXattr = setxattr(a.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) == 0;
    Run(-60);
    EXPECT_EQ(Mtime(a), (Stamp{1500000000 - 60, 5}));
    EXPECT_EQ(Undo().nRestored, 2u);
    EXPECT_EQ(Mtime(a), (Stamp{1500000000, 5}));
    EXPECT_EQ(Mtime(plain), (Stamp{1500000000, 6}));
    char value[16];
    if (bXattr)
    {
        EXPECT_EQ(getxattr(a.c_str(), "user.DOSATTRIB", value, sizeof value), 5);
        EXPECT_EQ(std::string(value, 5), record);
    }
    EXPECT_LT(getxattr(plain.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
}

TEST_F(UndoTest, LeavesAloneWhatChangedMovedOrWentAndSaysSo)
{
    const std::string changed = File("changed.txt", 1000000000, 1);
    const std::string linked = File("linked.txt", 1000000000, 2);
    const std::string moved = File("moved.txt", 1000000000, 3);
    const std::string gone = File("sub/gone.txt", 1000000000, 4);
    const std::string kept = File("kept.txt", 1000000000, 5);
    Run();
    SetMtime(changed, 1100000000, 0);
    // A link in a file's place is not followed: the file it points to keeps the run's time.
    ASSERT_EQ(unlink(linked.c_str()), 0);
    ASSERT_EQ(symlink(kept.c_str(), linked.c_str()), 0);
    // Another file under the moved one's name.
    ASSERT_EQ(rename(moved.c_str(), (dir / "tree/elsewhere.dat").c_str()), 0);
    dir.MakeFile("tree/moved.txt");
    SetMtime(moved, kWhen, 0);
    ASSERT_EQ(unlink(gone.c_str()), 0);

    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_EQ(Mtime(kept), (Stamp{1000000000, 5}));
    EXPECT_EQ(Mtime(changed), (Stamp{1100000000, 0}));
    EXPECT_EQ(Mtime(moved), (Stamp{kWhen, 0}));
    EXPECT_EQ(Mtime(dir / "tree/elsewhere.dat"), (Stamp{kWhen, 0}));
    std::vector<std::string> lines;
    for (const UndoProblem& problem : result.problems)
        lines.push_back(DescribeUndoProblem(problem, result.runId).utf8_string());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u);
    const std::string run = result.runId;
    EXPECT_EQ(lines[0], "'" + changed + "' was changed after the run " + run + ": left alone");
    EXPECT_EQ(lines[1], "'" + linked + "' is another file now (moved or replaced after the run " + run +
                            "): left alone");
    EXPECT_EQ(lines[2], "'" + moved + "' is another file now (moved or replaced after the run " + run +
                            "): left alone");
    EXPECT_EQ(lines[3].rfind("'" + gone + "' is gone since the run " + run + ": left alone (", 0), 0u)
        << lines[3];
}

TEST_F(UndoTest, HardLinkedFileIsRecordedOnceAndRestored)
{
    const std::string a = File("a.txt", 1300000000, 7);
    ASSERT_EQ(link(a.c_str(), (dir / "tree/sub/a-link.txt").c_str()), 0);
    Run(3600);
    EXPECT_EQ(Mtime(a), (Stamp{1300003600, 7})); // moved once, not twice
    const std::vector<journal::RunInfo> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].files, 1u);
    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1300000000, 7}));

    // A set may record the file under both names; undo gives it its old time once, and says nothing.
    Run();
    const UndoResult set = Undo();
    EXPECT_EQ(set.nRestored, 1u);
    EXPECT_TRUE(set.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1300000000, 7}));
}

TEST_F(UndoTest, RunStoppedAfterItsJournalBatchIsUndoneForTheFilesItChanged)
{
    // The journal has both files (written ahead), the run changed only the first before it ended.
    const std::string a = File("a.txt", 1200000000, 11);
    const std::string b = File("b.txt", 1200000000, 12);
    struct stat sa, sb;
    ASSERT_EQ(stat(a.c_str(), &sa), 0);
    ASSERT_EQ(stat(b.c_str(), &sb), 0);
    auto writer = std::make_unique<journal::CWriter>();
    journal::Header header;
    header.target = Time(kWhen, 0);
    ASSERT_TRUE(writer->Create(store->GetFolder(), header));
    journal::CBatch batch;
    char real[PATH_MAX];
    ASSERT_NE(realpath((dir / "tree").c_str(), real), nullptr);
    batch.Start(real, sa.st_dev);
    const platform::FileTime oldA[2] = {Time(1200000000, 11), {}};
    const platform::FileTime oldB[2] = {Time(1200000000, 12), {}};
    batch.AddFile("a.txt", sa.st_dev, sa.st_ino, oldA, journal::kModification, nullptr);
    batch.AddFile("b.txt", sb.st_dev, sb.st_ino, oldB, journal::kModification, nullptr);
    ASSERT_TRUE(writer->Write(batch));
    SetMtime(a, kWhen, 0);
    // While its run holds the journal, it is not taken for undo.
    journal::RunInfo running;
    wxString strError;
    EXPECT_FALSE(FindRunToUndo(*store, "", running, strError));
    EXPECT_FALSE(FindRunToUndo(*store, header.runId, running, strError));
    EXPECT_EQ(strError, "The run " + header.runId + " is still going on.");
    // No end record: the run was killed here.
    writer.reset();

    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_EQ(result.nUntouched, 1u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1200000000, 11}));
    EXPECT_EQ(Mtime(b), (Stamp{1200000000, 12}));
}

TEST_F(UndoTest, AttributesComeBackWithTheRecordBytesAndTheMode)
{
    // A Samba record with more than the word in it, and a file with none: a window run sets read-only,
    // hidden and system on both and a new time; undo gives back the exact bytes, no record, the modes.
    const std::string a = File("a.txt", 1400000000, 21);
    const std::string b = File("b.txt", 1400000000, 22);
    std::string record;
    {
        std::ifstream in(std::string(TESTDATA_DIR) + "/dosattrib/samba-v4.bin", std::ios::binary);
        record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(record.empty());
    if (setxattr(a.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    chmod(a.c_str(), 0640);
    chmod(b.c_str(), 0604);

    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Window;
    header.times = journal::kModification | journal::kAttributes;
    ASSERT_TRUE(writer.Create(store->GetFolder(), header));
    {
        CTouchSession session;
        session.SetJournal(&writer);
        for (const std::string& path : {a, b})
        {
            CFileData data;
            ASSERT_TRUE(data.InitFromPath(wxString::FromUTF8(path)));
            wxDateTime when(static_cast<time_t>(kWhen));
            EXPECT_NE(session.Touch(data, &when, nullptr, nullptr, 0, 0, 1, 1, 1, true),
                      INVALID_FILE_ATTRIBUTES);
        }
    }
    ASSERT_TRUE(writer.Finish());
    char value[512];
    ASSERT_GT(getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    struct stat st;
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0404u);

    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 2u);
    EXPECT_TRUE(result.problems.empty());
    const ssize_t n = getxattr(a.c_str(), "user.DOSATTRIB", value, sizeof value);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(value, static_cast<size_t>(n)), record);
    EXPECT_LT(getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_EQ(errno, ENODATA);
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(Mtime(a), (Stamp{1400000000, 21}));
    EXPECT_EQ(Mtime(b), (Stamp{1400000000, 22}));

    // And the undo of the undo sets them again.
    EXPECT_EQ(Undo().nRestored, 2u);
    EXPECT_GT(getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_EQ(Mtime(b), (Stamp{kWhen, 0}));
}

TEST_F(UndoTest, NoRunAnUnknownRunAndAnUndoneRunAreRefused)
{
    journal::RunInfo run;
    wxString strError;
    EXPECT_FALSE(FindRunToUndo(*store, "", run, strError));
    EXPECT_EQ(strError, "There is no run to undo.");
    File("a.txt", 1, 0);
    const std::string runId = Run();
    EXPECT_FALSE(FindRunToUndo(*store, "19990101-000000-1", run, strError));
    Undo(runId);
    EXPECT_FALSE(FindRunToUndo(*store, runId, run, strError));
    EXPECT_EQ(strError, "The run " + runId + " has already been undone.");
}

} // namespace
