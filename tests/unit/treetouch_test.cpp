// The unattended run's walk-and-touch on worker threads: the same files, the same single change per file
// and the same failures whatever the number of threads.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "platform/faulthook.h"
#include "logrecords.h"
#include "testutil.h"
#include "core/journal/journal.h"
#include "core/walk/treetouch.h"

namespace
{

/// The messages kept, sorted (threads log in no fixed order).
std::vector<std::string> Sorted(const LogRecords& log)
{
    std::vector<std::string> lines;
    for (const wxString& message : log.Messages())
        lines.push_back(message.utf8_string());
    std::sort(lines.begin(), lines.end());
    return lines;
}

constexpr time_t kBase = 1600000000; // every file's modification time before a run

/// The modification time of every regular file below `root` (links not followed), by relative path.
std::map<std::string, time_t> Mtimes(const TempDir& root)
{
    std::map<std::string, time_t> times;
    const std::string command = "cd '" + root.Path() + "' && find . -type f -printf '%P %T@\\n'";
    FILE* pipe = popen(command.c_str(), "r");
    char path[4096];
    double when = 0;
    while (pipe && std::fscanf(pipe, "%4095s %lf", path, &when) == 2)
        times[path] = static_cast<time_t>(when);
    if (pipe)
        pclose(pipe);
    return times;
}

/// A tree of many folders (so that several threads get work), hard links across folders, a link to a
/// file and one to a folder outside the tree, an excluded obj folder and files the rules leave out.
void MakeTree(const TempDir& root, const TempDir& outside)
{
    for (int a = 0; a < 12; ++a)
    {
        const std::string dirA = root / ("a" + std::to_string(a));
        mkdir(dirA.c_str(), 0755);
        for (int b = 0; b < 8; ++b)
        {
            const std::string dirB = dirA + "/b" + std::to_string(b);
            mkdir(dirB.c_str(), 0755);
            for (int f = 0; f < 6; ++f)
                root.MakeFile("a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(f) +
                              (f % 2 ? ".txt" : ".dat"));
        }
        mkdir((dirA + "/obj").c_str(), 0755);
        root.MakeFile("a" + std::to_string(a) + "/obj/built.txt");
    }
    // Hard links: three names of one file in three folders.
    ASSERT_EQ(link((root / "a0/b0/f1.txt").c_str(), (root / "a5/b3/link1.txt").c_str()), 0);
    ASSERT_EQ(link((root / "a0/b0/f1.txt").c_str(), (root / "a11/b7/link2.txt").c_str()), 0);
    outside.MakeFile("secret.txt");
    ASSERT_EQ(symlink(outside.Path().c_str(), (root / "a1/out").c_str()), 0);
    ASSERT_EQ(symlink((outside / "secret.txt").c_str(), (root / "a2/secret.txt").c_str()), 0);
    ASSERT_EQ(system(("find '" + root.Path() + "' '" + outside.Path() + "' -type f -exec touch -m -d @" +
                      std::to_string(kBase) + " {} +")
                         .c_str()),
              0);
}

CTreeTouchRequest Request(const std::vector<std::string>& folders, const char* rules, int32_t offset)
{
    CTreeTouchRequest request;
    for (const std::string& folder : folders)
        request.folders.Add(wxString::FromUTF8(folder));
    request.strRules = rules;
    request.bRecurse = true;
    request.dtTouch = wxDateTime(static_cast<time_t>(kBase + 1000));
    request.nOffset = offset;
    return request;
}

} // namespace

TEST(TreeTouch, OneThreadOrManyGiveTheSameFilesTheSameSingleChange)
{
    struct Case
    {
        const char* rules;
        int32_t offset;
    };
    // A set and a shift, with a rule list that selects *.txt but leaves every obj folder out.
    const Case cases[] = {{"*.txt;~*\\obj\\*\\*.*", 0}, {"*.txt;~*\\obj\\*\\*.*", 60}, {"*", -3600}};
    for (const Case& c : cases)
    {
        std::map<std::string, time_t> results[2];
        const unsigned threads[2] = {1, 4};
        for (int run = 0; run < 2; ++run)
        {
            TempDir root, outside;
            MakeTree(root, outside);
            // The start folder named twice and a folder inside it as well: still each file once.
            CTreeTouchRequest request =
                Request({root.Path(), root.Path() + "/", root / "a0"}, c.rules, c.offset);
            request.nThreads = threads[run];
            LogRecords log;
            EXPECT_EQ(RunTreeTouch(request), 0u) << c.rules;
            EXPECT_TRUE(Sorted(log).empty()) << Sorted(log).front();
            results[run] = Mtimes(root);
            EXPECT_EQ(Mtimes(outside).at("secret.txt"), kBase) << "the walk left the tree";
        }
        EXPECT_EQ(results[0], results[1]) << c.rules << " " << c.offset;

        // And the result is the asked one.
        const std::map<std::string, time_t>& got = results[0];
        const time_t changed = c.offset ? kBase + c.offset : kBase + 1000;
        const bool txtOnly = std::strcmp(c.rules, "*") != 0;
        for (const auto& entry : got)
        {
            const bool obj = entry.first.find("/obj/") != std::string::npos;
            const bool txt =
                entry.first.size() > 4 && entry.first.compare(entry.first.size() - 4, 4, ".txt") == 0;
            const bool selected = !txtOnly || (txt && !obj);
            EXPECT_EQ(entry.second, selected ? changed : kBase) << entry.first;
        }
    }
}

TEST(TreeTouch, CountsTheFilesTheRulesSelect)
{
    struct Case
    {
        const char* rules;
        bool preview;
        size_t selected;
    };
    // 12 x 8 x 6 files in the b folders, half of them .txt, 12 in obj folders, 2 more names of one file.
    const Case cases[] = {
        {"*.txt;~*\\obj\\*\\*.*", false, 12 * 8 * 3 + 2}, // hard links count as the names they are
        {"*.txt;~*\\obj\\*\\*.*", true, 12 * 8 * 3 + 2},
        {"*.none", false, 0},
        {"f1.txt", true, 12 * 8},
    };
    for (const Case& c : cases)
    {
        TempDir root, outside;
        MakeTree(root, outside);
        CTreeTouchRequest request = Request({root.Path()}, c.rules, 60);
        struct NullSink : CTreePreviewSink
        {
            void AddFile(const std::string&) override {}
        } sink;
        if (c.preview)
            request.pPreview = &sink;
        size_t selected = 4711;
        LogRecords log;
        EXPECT_EQ(RunTreeTouch(request, &selected), 0u) << c.rules;
        EXPECT_EQ(selected, c.selected) << c.rules << (c.preview ? " (preview)" : "");
    }
}

namespace
{
int FailSomeWrites(platform::testing::FaultPoint point, const char* name)
{
    return point == platform::testing::FaultPoint::TimeWrite && std::strcmp(name, "f3.txt") == 0 ? EPERM : 0;
}
} // namespace

TEST(TreeTouch, FailuresAreTheSameWhateverTheThreads)
{
    std::vector<std::string> messages[2];
    size_t counts[2] = {0, 0};
    const unsigned threads[2] = {1, 3};
    for (int run = 0; run < 2; ++run)
    {
        TempDir root, outside;
        MakeTree(root, outside);
        CTreeTouchRequest request = Request({root.Path(), root / "missing"}, "*.txt", 0);
        request.nThreads = threads[run];
        const platform::testing::FaultHook previous = platform::testing::SetFaultHook(&FailSomeWrites);
        {
            LogRecords log;
            counts[run] = RunTreeTouch(request);
            messages[run] = Sorted(log);
        }
        platform::testing::SetFaultHook(previous);
        // Paths differ from run to run (fresh folders): compare what follows them.
        for (std::string& message : messages[run])
        {
            const size_t at = message.find(root.Path());
            if (at != std::string::npos)
                message.replace(at, root.Path().size(), "ROOT");
        }
        std::sort(messages[run].begin(), messages[run].end());
    }
    // 12 x 8 folders hold an f3.txt each; one more message for the missing start folder.
    EXPECT_EQ(counts[0], 12u * 8u + 1u);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(messages[0], messages[1]);
    ASSERT_FALSE(messages[0].empty());
    EXPECT_NE(messages[0].front().find("Cannot read the folder 'ROOT/missing'"), std::string::npos)
        << messages[0].front();
    EXPECT_NE(messages[0].back().find("Failed to modify file times for 'ROOT/a9/b7/f3.txt'"),
              std::string::npos)
        << messages[0].back();
}

namespace
{
/// Keeps the paths a preview hands over, in order.
class CollectedPaths : public CTreePreviewSink
{
public:
    void AddFile(const std::string& strPath) override { paths.push_back(strPath); }
    std::vector<std::string> paths;
};

std::string Identity(const std::string& path)
{
    struct stat st = {};
    if (lstat(path.c_str(), &st) != 0)
        return "gone";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}
} // namespace

TEST(TreeTouch, PreviewListsEachFileTheRunChangesOnceInAFixedOrderAndChangesNothing)
{
    TempDir root, outside;
    MakeTree(root, outside);
    // Two folders inside the third: their files come first, in the order the folders are given, and the
    // third lists only what they did not (hard links included).
    const std::vector<std::string> folders = {root / "a1", root / "a0", root.Path()};
    CTreeTouchRequest request = Request(folders, "*.txt;~*\\obj\\*\\*.*", 0);
    request.nThreads = 4;
    CollectedPaths preview;
    request.pPreview = &preview;
    const std::map<std::string, time_t> before = Mtimes(root);
    LogRecords log;
    EXPECT_EQ(RunTreeTouch(request), 0u);
    EXPECT_EQ(Mtimes(root), before) << "the preview changed a file";

    std::vector<std::string> listed;
    for (const std::string& path : preview.paths)
        listed.push_back(Identity(path));
    std::vector<std::string> unique = listed;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "a file listed twice";

    // The order: a1's files, then a0's, each folder's in name order, then the rest of the tree.
    ASSERT_GE(preview.paths.size(), 6u);
    EXPECT_EQ(preview.paths[0], root / "a1/b0/f1.txt");
    EXPECT_EQ(preview.paths[1], root / "a1/b0/f3.txt");
    const auto firstA0 = std::find(preview.paths.begin(), preview.paths.end(), root / "a0/b0/f1.txt");
    ASSERT_NE(firstA0, preview.paths.end());
    EXPECT_EQ(firstA0 - preview.paths.begin(), 8 * 3);
    EXPECT_TRUE(std::is_sorted(preview.paths.begin(), firstA0));
    EXPECT_EQ(preview.paths[8 * 3 * 2], root / "a10/b0/f1.txt");
    CollectedPaths again;
    request.pPreview = &again;
    RunTreeTouch(request);
    EXPECT_EQ(again.paths, preview.paths);

    // The run with the same request changes exactly the files listed.
    request.pPreview = nullptr;
    EXPECT_EQ(RunTreeTouch(request), 0u);
    std::vector<std::string> changed;
    for (const auto& entry : Mtimes(root))
        if (entry.second != kBase)
            changed.push_back(Identity(root / entry.first));
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    EXPECT_EQ(changed, unique);
}

// A shift that would move a time past the end of what the file system keeps moves nothing: each such file
// keeps its time and gets one line with the range; the others are shifted.
TEST(TreeTouch, AShiftPastTheFileSystemsRangeLeavesThoseFilesAsTheyWere)
{
    TempDir root;
    struct statfs fs;
    ASSERT_EQ(statfs(root.Path().c_str(), &fs), 0);
    if (fs.f_type != 0xEF53)
        GTEST_SKIP() << "the range is known here for ext4 only";
    const time_t kLate = 15000000000; // 2445-04-30, a year before ext4's last second
    root.MakeFile("late.txt");
    root.MakeFile("early.txt");
    const struct timespec late[2] = {{kLate, 0}, {kLate, 0}};
    const struct timespec early[2] = {{kBase, 0}, {kBase, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "late.txt").c_str(), late, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "early.txt").c_str(), early, 0), 0);

    for (const bool bJournal : {false, true})
    {
        SCOPED_TRACE(bJournal ? "with a journal" : "without a journal");
        CTreeTouchRequest request = Request({root.Path()}, "*.txt", 730 * 86400);
        TempDir state;
        journal::CStore store(state.Path());
        journal::CWriter writer;
        if (bJournal)
        {
            journal::Header header;
            header.kind = journal::RunKind::Shift;
            header.offset = request.nOffset;
            writer.CreateOnFirstWrite(store.GetFolder(), header);
            request.pJournal = &writer;
        }
        LogRecords log;
        EXPECT_EQ(RunTreeTouch(request), 1u);
        log.Stop();
        if (bJournal)
        {
            EXPECT_TRUE(writer.Finish());
        }
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_TRUE(log.Contains("late.txt")) << log.Messages()[0];
        EXPECT_TRUE(log.Contains("to 2446-05-1")) << log.Messages()[0];
        const std::map<std::string, time_t> times = Mtimes(root);
        EXPECT_EQ(times.at("late.txt"), kLate);
        EXPECT_EQ(times.at("early.txt"), kBase + (bJournal ? 2 : 1) * 730 * 86400);
    }
}

// A journalled run holds the files of a batch open from their look to their write, as many as the
// descriptors allow: with few to spare, or none, every file is still changed once and nothing fails.
TEST(TreeTouch, AJournalledRunWithFewDescriptorsChangesEveryFile)
{
    for (const rlim_t nLimit : {rlim_t(40), rlim_t(300)})
    {
        SCOPED_TRACE(nLimit);
        TempDir root, state;
        for (int i = 0; i < 300; ++i)
            root.MakeFile("f" + std::to_string(i) + ".txt");
        ASSERT_EQ(system(("find '" + root.Path() + "' -type f -exec touch -m -d @" + std::to_string(kBase) +
                          " {} +")
                             .c_str()),
                  0);
        const pid_t pid = fork();
        if (pid == 0)
        {
            const struct rlimit limit = {nLimit, nLimit};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(100);
            wxLogNull quiet;
            journal::CStore store(state.Path());
            journal::CWriter writer;
            journal::Header header;
            header.kind = journal::RunKind::Shift;
            header.offset = 60;
            writer.CreateOnFirstWrite(store.GetFolder(), header);
            CTreeTouchRequest request = Request({root.Path()}, "*.txt", 60);
            request.nThreads = 3;
            request.pJournal = &writer;
            const size_t nFailures = RunTreeTouch(request);
            _exit(nFailures == 0 && writer.Finish() ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (const auto& entry : Mtimes(root))
            EXPECT_EQ(entry.second, kBase + 60) << entry.first;
    }
}
