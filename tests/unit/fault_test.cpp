// Faults on real files: files that change between the walk and the touch, another user's read-only file,
// a file system without extended attributes, times the file system cannot store, and a time write that
// fails while the attributes are lifted. In each, the program must not crash, must change nothing it was
// not asked to, and must report what the file really holds.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <grp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <wx/log.h>

#include "core/walk/traverser.h"
#include "platform/faulthook.h"
#include "platform/platform.h"
#include "logrecords.h"
#include "testutil.h"
#include "core/journal/journal.h"
#include "core/touch/touchfile.h"
#include "core/walk/treetouch.h"
#include "core/journal/undo.h"

namespace
{

constexpr uint32_t RO = platform::kAttrReadOnly, HID = platform::kAttrHidden, SYS = platform::kAttrSystem,
                   ARC = platform::kAttrArchive;
constexpr int kLeave = 2;
constexpr uid_t kNobody = 65534;

const int64_t kOld = 1614868200123; // 2021-03-04 14:30:00.123 UTC
const int64_t kNew = 1700000000789; // 2023-11-14 22:13:20.789 UTC

wxDateTime At(int64_t ms)
{
    return wxDateTime(wxLongLong(ms));
}
int64_t MsOf(const wxDateTime& dt)
{
    return dt.GetValue().GetValue();
}

int64_t ModificationMs(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

/// The file's change time and times: any write to the file's metadata changes the line.
std::string StatLine(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "missing";
    return std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + " " +
           std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_atim.tv_sec) + " " +
           std::to_string(st.st_mode);
}

void SetModification(const std::string& path, int64_t ms)
{
    struct timespec ts[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

uint32_t Attributes(const std::string& path)
{
    return platform::GetAttributeWord(wxString::FromUTF8(path));
}

/// The raw DOS attribute record of a file ("" when it has none).
std::string RawRecord(const std::string& path)
{
    char buffer[256];
    const ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

/// Runs `body` in a child process as the user nobody; returns its exit code (200 when it did not exit).
int RunAsNobody(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

/// A small file system mounted on a fresh folder for one test, unmounted at the end.
class Mount
{
public:
    /// `type` "ramfs" (keeps no extended attributes) or "ext4-128" (an ext4 image whose 128-byte inodes
    /// store times from 1901-12-13 to 2038-01-19 only).
    explicit Mount(const std::string& type)
    {
        if (geteuid() != 0)
        {
            m_why = "needs root to mount";
            return;
        }
        if (type == "ramfs")
        {
            if (mount("none", m_dir.Path().c_str(), "ramfs", 0, "mode=0777") != 0)
                m_why = std::string("cannot mount ramfs: ") + std::strerror(errno);
        }
        else
        {
            m_image = m_dir.Path() + ".img";
            const std::string mountPoint = m_dir.Path();
            const std::string make = "truncate -s 4M '" + m_image + "' && mkfs.ext4 -q -F -I 128 '" +
                                     m_image + "' >/dev/null 2>&1 && mount -o loop '" + m_image + "' '" +
                                     mountPoint + "' 2>/dev/null && chmod 0777 '" + mountPoint + "'";
            if (std::system(make.c_str()) != 0)
                m_why = "cannot make and mount an ext4 image (mkfs.ext4, loop devices)";
        }
        m_mounted = m_why.empty();
    }
    ~Mount()
    {
        if (m_mounted)
        {
            std::system(("rm -rf '" + m_dir.Path() + "'/* 2>/dev/null").c_str());
            umount2(m_dir.Path().c_str(), MNT_DETACH);
        }
        if (!m_image.empty())
            unlink(m_image.c_str());
    }
    bool IsMounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_why; }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
    std::string m_image;
    std::string m_why;
    bool m_mounted = false;
};

/// Installs a fault hook while it exists, and puts the previous one back.
class ScopedFaultHook
{
public:
    explicit ScopedFaultHook(platform::testing::FaultHook hook)
        : m_previous(platform::testing::SetFaultHook(hook))
    {
    }
    ~ScopedFaultHook() { platform::testing::SetFaultHook(m_previous); }
    ScopedFaultHook(const ScopedFaultHook&) = delete;
    ScopedFaultHook& operator=(const ScopedFaultHook&) = delete;

private:
    platform::testing::FaultHook m_previous;
};

/// Injects `error` at `point` (for every path) while it exists.
class InjectFault
{
public:
    InjectFault(platform::testing::FaultPoint point, int error) : m_hook(Prepare(point, error)) {}
    static int s_calls;

private:
    static platform::testing::FaultHook Prepare(platform::testing::FaultPoint point, int error)
    {
        s_point = point;
        s_error = error;
        return &Hook;
    }
    static int Hook(platform::testing::FaultPoint point, const char*)
    {
        if (point != s_point)
            return 0;
        ++s_calls;
        return s_error;
    }
    static platform::testing::FaultPoint s_point;
    static int s_error;
    ScopedFaultHook m_hook;
};
platform::testing::FaultPoint InjectFault::s_point;
int InjectFault::s_error = 0;
int InjectFault::s_calls = 0;

// ---------------------------------------------------------------------------------------------------------

TEST(Fault, FilesChangedBetweenWalkAndTouchAreSkippedAndTheOthersTouched)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::vector<std::string> names = {"a-kept.txt",       "b-removed.txt",  "c-now-folder.txt",
                                            "d-unreadable.txt", "e-now-fifo.txt", "f-kept.txt"};
    for (const std::string& name : names)
    {
        const std::string path = dir.MakeFile(name);
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        SetModification(path, kOld);
    }

    // The walk and the touch run as an ordinary user: an unreadable file is the user's own, so only
    // its contents are shut away, not its times.
    const int result = RunAsNobody(
        [&]
        {
            CFileArray files;
            CDirFileDataTraverser traverser(&files, "*.txt", false, nullptr, nullptr);
            traverser.ScanPath(dir.Wx());
            if (files.GetCount() != names.size())
                return 1;
            const std::string p = dir.Path() + "/";
            if (unlink((p + "b-removed.txt").c_str()) != 0 || unlink((p + "c-now-folder.txt").c_str()) != 0 ||
                mkdir((p + "c-now-folder.txt").c_str(), 0755) != 0 ||
                chmod((p + "d-unreadable.txt").c_str(), 0) != 0 ||
                unlink((p + "e-now-fifo.txt").c_str()) != 0 ||
                mkfifo((p + "e-now-fifo.txt").c_str(), 0644) != 0)
                return 2;
            struct timespec ts[2] = {{0, UTIME_OMIT}, {kOld / 1000, (kOld % 1000) * 1000000}};
            utimensat(AT_FDCWD, (p + "c-now-folder.txt").c_str(), ts, 0);

            LogRecords log;
            int lines = 0;
            for (CFileData* record : files)
            {
                wxDateTime modification = At(kNew);
                const uint32_t word = TouchFile(record->GetPath(), &modification, nullptr, nullptr, 0, kLeave,
                                                kLeave, kLeave, kLeave, false);
                const std::string name = record->GetPath().AfterLast('/').utf8_string();
                const bool gone = name[0] == 'b' || name[0] == 'c' || name[0] == 'e';
                if ((word == platform::kInvalidAttributes) != gone)
                    return 10 + name[0] - 'a';
                ++lines;
            }
            // Nothing that is not a file is touched. The file that is gone and the one that is now a FIFO
            // are said, one message each; a folder is never touched and needs no word.
            if (lines != static_cast<int>(names.size()) || log.Messages().size() != 2 ||
                log.Messages()[0].find("b-removed.txt") == std::string::npos ||
                log.Messages()[1].find("e-now-fifo.txt") == std::string::npos)
                return 3;
            return 0;
        });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ModificationMs(dir / "a-kept.txt"), kNew);
    EXPECT_EQ(ModificationMs(dir / "d-unreadable.txt"), kNew);
    EXPECT_EQ(ModificationMs(dir / "f-kept.txt"), kNew);
    EXPECT_EQ(ModificationMs(dir / "c-now-folder.txt"), kOld) << "a folder is never changed";
    EXPECT_EQ(ModificationMs(dir / "b-removed.txt"), -1) << "nothing is created";
}

TEST(Fault, AnotherUsersReadOnlyFileLogsTheFailureAndKeepsEverything)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string path = dir.MakeFile("theirs.txt");
    ASSERT_TRUE(platform::SetAttributeWord(wxString::FromUTF8(path), RO | HID));
    SetModification(path, kOld);
    const std::string record = RawRecord(path);
    ASSERT_FALSE(record.empty());

    const int result = RunAsNobody(
        [&]
        {
            LogRecords log;
            wxDateTime modification = At(kNew);
            // Clear hidden, set archive, leave the rest: none of it may happen, and the result must say so.
            const uint32_t word = TouchFile(wxString::FromUTF8(path), &modification, nullptr, nullptr, 0, 1,
                                            0, kLeave, kLeave, true);
            if (!log.Contains(wxString::Format("Failed to modify file times for '%s'", path)))
                return 1;
            if (word != (RO | HID))
                return 2;
            // The value handed back is what the file holds, not what was asked for.
            if (MsOf(modification) != kOld)
                return 3;
            return 0;
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ModificationMs(path), kOld);
    EXPECT_EQ(Attributes(path), RO | HID);
    EXPECT_EQ(RawRecord(path), record);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

/// A file system that keeps no extended attributes: hidden, system and archive cannot be stored; the time
/// and read-only still change, and the word handed back is the word the file really has.
void CheckWithoutExtendedAttributes(const std::string& dirPath)
{
    const std::string plain = dirPath + "/plain.txt";
    const std::string dot = dirPath + "/.dotfile";
    for (const std::string& path : {plain, dot})
    {
        std::ofstream(path) << "x";
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        SetModification(path, kOld);
    }

    wxLogNull quiet;
    wxDateTime modification = At(kNew);
    uint32_t word =
        TouchFile(wxString::FromUTF8(plain), &modification, nullptr, nullptr, 0, 1, 1, 1, kLeave, true);
    EXPECT_EQ(ModificationMs(plain), kNew);
    EXPECT_EQ(MsOf(modification), kNew);
    EXPECT_EQ(Attributes(plain), 0u);
    EXPECT_EQ(word, Attributes(plain)) << "the result must not claim bits that could not be stored";

    // Read-only needs no record: it is set, and lifted and put back around a later time change.
    modification = At(kNew);
    word = TouchFile(wxString::FromUTF8(plain), &modification, nullptr, nullptr, 0, kLeave, kLeave, kLeave, 1,
                     true);
    EXPECT_EQ(word, RO);
    EXPECT_EQ(Attributes(plain), RO);
    SetModification(plain, kOld);
    modification = At(kNew);
    word = TouchFile(wxString::FromUTF8(plain), &modification, nullptr, nullptr, 0, kLeave, kLeave, kLeave,
                     kLeave, false);
    EXPECT_EQ(ModificationMs(plain), kNew);
    EXPECT_EQ(Attributes(plain), RO);

    // A dot-file reads hidden from its name; lifting and restoring it around the time write needs no record.
    modification = At(kNew);
    word = TouchFile(wxString::FromUTF8(dot), &modification, nullptr, nullptr, 0, kLeave, kLeave, kLeave,
                     kLeave, false);
    EXPECT_EQ(word, HID);
    EXPECT_EQ(ModificationMs(dot), kNew);
    EXPECT_EQ(Attributes(dot), HID);
}

TEST(Fault, FileSystemWithoutExtendedAttributes)
{
    Mount ramfs("ramfs");
    if (!ramfs.IsMounted())
        GTEST_SKIP() << ramfs.WhyNot();
    errno = 0;
    ASSERT_LT(setxattr((ramfs.Dir().Path()).c_str(), "user.probe", "1", 1, 0), 0);
    ASSERT_EQ(errno, ENOTSUP) << "this ramfs keeps extended attributes: the test would prove nothing";
    CheckWithoutExtendedAttributes(ramfs.Dir().Path());
}

TEST(Fault, RecordWritesRefusedAsWhereNoExtendedAttributesAreKept)
{
    // The same through the platform's seam, on any machine: every record write fails with ENOTSUP.
    TempDir dir;
    InjectFault refuse(platform::testing::FaultPoint::RecordWrite, ENOTSUP);
    CheckWithoutExtendedAttributes(dir.Path());
}

// Small inodes keep whole seconds from 1901-12-13 to 2038-01-19 only: a time beyond is refused before
// anything is written, the file and its record keep their times and one line gives the range.
TEST(Fault, TimesOutsideTheFileSystemsRangeAreRefusedAndTheFileKeepsItsTimes)
{
    Mount ext4("ext4-128");
    if (!ext4.IsMounted())
        GTEST_SKIP() << ext4.WhyNot();
    const std::string dir = ext4.Dir().Path();
    const int64_t kKept = kOld - kOld % 1000;
    const struct
    {
        const char* name;
        int64_t asked;
        int64_t stored;
        bool refused;
    } cases[] = {
        {"late.txt", 4102444800000, kKept, true},        // 2100-01-01
        {"early.txt", -5364662400000, kKept, true},      // 1800-01-01
        {"inside.txt", kNew, kNew - kNew % 1000, false}, // whole seconds only on 128-byte inodes
    };
    for (const auto& c : cases)
    {
        std::ofstream(dir + "/" + c.name) << "x";
        SetModification(dir + "/" + c.name, kKept);
    }

    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.txt", false, nullptr, nullptr);
    traverser.ScanPath(wxString::FromUTF8(dir));
    ASSERT_EQ(files.GetCount(), 3u);
    for (CFileData* record : files)
    {
        const std::string name = record->GetPath().AfterLast('/').utf8_string();
        const auto& c =
            *std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) { return name == k.name; });
        SCOPED_TRACE(name);
        const std::string before = StatLine(record->GetPath().utf8_string());
        LogRecords log;
        wxDateTime modification = At(c.asked);
        TouchFile(record->GetPath(), &modification, nullptr, nullptr, 0, kLeave, kLeave, kLeave, kLeave,
                  false);
        log.Stop();
        record->UpdateTimes(nullptr, nullptr, &modification);
        EXPECT_EQ(ModificationMs(record->GetPath().utf8_string()), c.stored);
        EXPECT_EQ(MsOf(record->m_dtModification), c.stored);
        if (c.refused)
        {
            ASSERT_EQ(log.records.size(), 1u);
            EXPECT_TRUE(log.Contains("its file system keeps times from 1901-12-1")) << log.Messages()[0];
            EXPECT_TRUE(log.Contains(wxString::FromUTF8(name)));
            EXPECT_EQ(StatLine(record->GetPath().utf8_string()), before) << "nothing was written";
        }
        else
            EXPECT_TRUE(log.records.empty());
    }
}

TEST(Fault, FailedTimeWriteWhileAttributesAreLiftedPutsThemBack)
{
    TempDir dir;
    const std::string path = dir.MakeFile("locked.txt");
    ASSERT_TRUE(platform::SetAttributeWord(wxString::FromUTF8(path), RO | HID | SYS | ARC));
    SetModification(path, kOld);
    const std::string record = RawRecord(path);

    const struct
    {
        const char* what;
        bool setAttributes;
        uint32_t result;
    } cases[] = {{"times only", false, RO | HID | SYS | ARC}, {"times and attributes", true, RO | SYS | ARC}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InjectFault::s_calls = 0;
        InjectFault fail(platform::testing::FaultPoint::TimeWrite, EIO);
        LogRecords log;
        wxDateTime modification = At(kNew);
        // Without attribute requests the file gets back the word it had; with them (clear hidden), the
        // target word: the attribute change does not depend on the times.
        const uint32_t word = TouchFile(wxString::FromUTF8(path), &modification, nullptr, nullptr, 0, kLeave,
                                        0, kLeave, kLeave, c.setAttributes);
        EXPECT_EQ(InjectFault::s_calls, 1);
        EXPECT_TRUE(log.Contains(wxString::Format("Failed to modify file times for '%s'", path)));
        EXPECT_EQ(Attributes(path), c.result);
        if (!c.setAttributes)
        {
            EXPECT_EQ(RawRecord(path), record) << "the record is byte for byte as before";
        }
        EXPECT_EQ(ModificationMs(path), kOld);
        EXPECT_EQ(MsOf(modification), kOld) << "the caller sees the time the file kept";
        EXPECT_EQ(word, c.result);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// A user who can write the tree puts a hard link to someone else's file in the place of a file after the
// run looked at it and before it writes: the write goes to the file looked at, never to the other one.

/// On the first time write, renames `s_swap` over `s_target` (both in one folder of the tree).
class SwapBeforeTimeWrite
{
public:
    SwapBeforeTimeWrite(std::string swap, std::string target)
        : m_hook(Prepare(std::move(swap), std::move(target)))
    {
    }
    static bool s_done;

private:
    static platform::testing::FaultHook Prepare(std::string swap, std::string target)
    {
        s_swap = std::move(swap);
        s_target = std::move(target);
        s_done = false;
        return &Hook;
    }
    static int Hook(platform::testing::FaultPoint point, const char*)
    {
        if (point == platform::testing::FaultPoint::TimeWrite && !s_done)
        {
            s_done = true;
            if (rename(s_swap.c_str(), s_target.c_str()) != 0)
                return errno;
        }
        return 0;
    }
    static std::string s_swap;
    static std::string s_target;
    ScopedFaultHook m_hook;
};
std::string SwapBeforeTimeWrite::s_swap;
std::string SwapBeforeTimeWrite::s_target;
bool SwapBeforeTimeWrite::s_done = false;

/// A tree with the file a.txt (modified at kNew) and, outside it, another user's file (modified at kOld).
struct SwapSetUp
{
    SwapSetUp()
    {
        mkdir((dir / "tree").c_str(), 0755);
        mkdir((dir / "other").c_str(), 0755);
        target = dir.MakeFile("tree/a.txt");
        victim = dir.MakeFile("other/victim.dat");
        SetModification(target, kNew);
        SetModification(victim, kOld);
    }
    TempDir dir;
    std::string target;
    std::string victim;
};

TEST(Fault, AHardLinkSwappedInBetweenLookAndWriteIsNeverWritten)
{
    enum class How
    {
        Shift,
        JournalledShift,
        JournalledSet,
        WindowShift
    };
    const struct
    {
        const char* what;
        How how;
    } cases[] = {
        {"shift", How::Shift},
        {"journalled shift", How::JournalledShift},
        {"journalled set", How::JournalledSet},
        {"window's shift", How::WindowShift},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SwapSetUp files;
        const TempDir& dir = files.dir;
        const std::string& target = files.target;
        const std::string& victim = files.victim;
        ASSERT_EQ(link(victim.c_str(), (dir / "tree/.swap").c_str()), 0);
        SwapBeforeTimeWrite swap(dir / "tree/.swap", target);
        LogRecords log;
        if (c.how == How::WindowShift)
        {
            wxDateTime modification = At(kNew);
            TouchFile(wxString::FromUTF8(target), &modification, nullptr, nullptr, 60, kLeave, kLeave, kLeave,
                      kLeave, false);
        }
        else
        {
            journal::CStore store(dir / "state");
            journal::CWriter writer;
            journal::Header header;
            CTreeTouchRequest request;
            request.folders.Add(wxString::FromUTF8(dir / "tree"));
            request.strRules = "a.txt";
            request.nOffset = c.how == How::JournalledSet ? 0 : 60;
            request.dtTouch = At(kNew + 3600000);
            if (c.how != How::Shift)
            {
                header.kind = request.nOffset ? journal::RunKind::Shift : journal::RunKind::Set;
                header.offset = request.nOffset;
                header.target = platform::FileTime::FromDateTime(request.dtTouch);
                ASSERT_TRUE(writer.Create(store.GetFolder(), header));
                request.pJournal = &writer;
            }
            RunTreeTouch(request);
            if (request.pJournal)
            {
                EXPECT_TRUE(writer.Finish());
            }
        }
        log.Stop();
        EXPECT_TRUE(SwapBeforeTimeWrite::s_done);
        EXPECT_EQ(ModificationMs(victim), kOld) << "the other user's file is untouched";
    }
}

// The same during an undo: the undo looks at the file (identity, birth time, times), and a hard link put in
// its name's place before the old times are written back gets nothing.
TEST(Fault, AHardLinkSwappedInDuringAnUndoIsNeverWritten)
{
    SwapSetUp files;
    const TempDir& dir = files.dir;
    const std::string& target = files.target;
    const std::string& victim = files.victim;

    journal::CStore store(dir / "state");
    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Shift;
    header.offset = 60;
    ASSERT_TRUE(writer.Create(store.GetFolder(), header));
    CTreeTouchRequest request;
    request.folders.Add(wxString::FromUTF8(dir / "tree"));
    request.strRules = "a.txt";
    request.nOffset = 60;
    request.pJournal = &writer;
    EXPECT_EQ(RunTreeTouch(request), 0u);
    ASSERT_TRUE(writer.Finish());
    ASSERT_EQ(ModificationMs(target), kNew + 60000);

    ASSERT_EQ(link(victim.c_str(), (dir / "tree/.swap").c_str()), 0);
    journal::RunInfo run;
    wxString strError;
    ASSERT_TRUE(FindRunToUndo(store, std::string(), run, strError)) << strError;
    SwapBeforeTimeWrite swap(dir / "tree/.swap", target);
    LogRecords log;
    UndoRun(store, run, false);
    log.Stop();
    EXPECT_TRUE(SwapBeforeTimeWrite::s_done);
    EXPECT_EQ(ModificationMs(victim), kOld) << "the other user's file is untouched";
}
