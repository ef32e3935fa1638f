// The walk engine itself, through a sink that records what it hears: the decisions about every kind of
// entry, the fixed order, the same files on one worker or many, a cancel, a folder swapped for a link
// between its listing and its reading, a folder met again below itself (a bind mount), deep trees with few
// descriptors, failures.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/walk/explain.h"
#include "core/walk/walk.h"
#include "logrecords.h"
#include "testutil.h"

namespace
{

/// Records the files handed over and, when asked, every decision, from any worker.
class CRecordingSink : public walk::CSink
{
public:
    // Steps are off by default, so tests that only compare the files leave `steps` and `rules` out
    // of it.
    explicit CRecordingSink(bool bSteps = false) : m_bSteps(bSteps) {}

    bool WantsSteps() const override { return m_bSteps; }

    // The engine may call this from several workers at once, so the list and the count taken from
    // it are guarded together. Cancel() is called with m_lock still held, and std::mutex is not
    // recursive: a Cancel() that called back into this sink on the same thread would deadlock.
    void OnFile(walk::CEngine& engine, walk::CWorkerState*, const walk::Folder& folder,
                const char* name) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        files.push_back(walk::CEngine::PathOf(folder, name).utf8_string());
        // Zero means no cancel. Because the test is >=, every file that arrives after the limit
        // asks for the cancel again, so Cancel() has to bear repeated calls.
        if (cancelAfter && files.size() >= cancelAfter)
            engine.Cancel();
    }

    walk::FolderTagPtr OnSubfolder(walk::CEngine&, walk::CWorkerState*, const walk::Folder& parent,
                                   const char* name) override
    {
        // Calling an empty std::function throws, hence the test. The hook runs without m_lock, so
        // one that touches shared data on several workers needs its own lock; the one set in this
        // file runs with a single worker.
        if (onSubfolder)
            onSubfolder(parent, name);
        return nullptr;
    }

    void OnStep(walk::CEngine&, walk::CWorkerState*, const walk::Folder& folder, const char* name,
                walk::Step step, const RuleDecision& decision) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An empty name means that the decision is about the folder itself, so the folder's own
        // path becomes the key.
        const std::string path =
            *name ? walk::CEngine::PathOf(folder, name).utf8_string() : folder.path.utf8_string();
        // A later decision about the same path replaces the earlier one; the map shows the last
        // word, not how many there were.
        steps[path] = step;
        // Rules are kept counting from one: index 0 is stored as 1. A decision that no rule made
        // leaves no entry.
        if (decision.nRule != RuleDecision::kNone)
            rules[path] = decision.nRule + 1;
    }

    // The results are public and read without the lock, which holds only because the tests look at
    // them after Run() or a successful Wait().
    std::vector<std::string> files;
    std::map<std::string, walk::Step> steps;
    std::map<std::string, size_t> rules;
    size_t cancelAfter = 0;
    std::function<void(const walk::Folder&, const char*)> onSubfolder;

private:
    const bool m_bSteps;
    std::mutex m_lock;
};

walk::Request RequestFor(const std::string& start, const char* rules, bool recurse, unsigned threads = 0)
{
    walk::Request request;
    request.folders.Add(wxString::FromUTF8(start));
    request.strRules = rules;
    request.bRecurse = recurse;
    request.nThreads = threads;
    return request;
}

// Works on a copy, so the order in which the sink heard the files is left as it was.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Walk, DecidesAboutEveryKindOfEntry)
{
    TempDir tmp, outside;
    for (const char* dir : {"sub", "sub/deep", "obj", "sub/obj"})
        mkdir((tmp / dir).c_str(), 0755);
    for (const char* file :
         {"a.txt", "b.bak", "README", "sub/c.txt", "sub/deep/d.txt", "obj/o.txt", "sub/obj/p.txt"})
        tmp.MakeFile(file);
    outside.MakeFile("secret.txt");
    // The target is relative and resolves beside the link, so this one leads to a file that the
    // rules select. The link must still be turned down for what it is.
    symlink("a.txt", (tmp / "to-a.txt").c_str());
    symlink(outside.Path().c_str(), (tmp / "out").c_str());
    // The name matches the same patterns as a regular file, so only the entry's type can rule it
    // out.
    mkfifo((tmp / "fifo.txt").c_str(), 0644);

    using S = walk::Step;
    struct Case
    {
        const char* rules;
        bool recurse;
        // Only the entries named here are checked, so a case lists just the decisions it is about;
        // `files`, in contrast, must be complete.
        std::map<std::string, S> steps; // below the tree
        std::vector<std::string> files;
    };
    // The first case shows that *.* also takes a name without a dot (README) and that an excluded
    // folder hides its files: obj/o.txt is not in the list. In the third, the leading backslash
    // ties the pattern to the start folder, so sub/c.txt is selected while a.txt, sub/deep/d.txt
    // and sub/obj/p.txt are not.
    const Case cases[] = {
        {"*.*;~*.bak;~*\\obj\\*\\*.*",
         true,
         {{"a.txt", S::FileSelected},
          {"b.bak", S::FileNotSelected},
          {"README", S::FileSelected},
          {"sub", S::FolderEntered},
          {"obj", S::FolderExcluded},
          {"sub/obj", S::FolderExcluded},
          {"sub/deep", S::FolderEntered},
          {"to-a.txt", S::NotFileOrFolder},
          {"out", S::NotFileOrFolder},
          {"fifo.txt", S::NotFileOrFolder}},
         {"README", "a.txt", "sub/c.txt", "sub/deep/d.txt"}},
        {"*.txt",
         false,
         {{"a.txt", S::FileSelected}, {"README", S::FileNotSelected}, {"sub", S::FolderNotSearched}},
         {"a.txt"}},
        {"\\sub\\*.txt",
         true,
         {{"a.txt", S::FileNotSelected}, {"sub/c.txt", S::FileSelected}},
         {"sub/c.txt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rules);
        const walk::Request request = RequestFor(tmp.Path(), c.rules, c.recurse, 1);
        CRecordingSink sink(true);
        walk::CEngine engine(request, sink);
        engine.Run();
        for (const auto& [name, step] : c.steps)
        {
            // Looked up with count() first, because operator[] would insert a zero step for a
            // missing path and the comparison below could then pass by chance.
            ASSERT_EQ(sink.steps.count(tmp / name), 1u) << name;
            EXPECT_EQ(static_cast<int>(sink.steps[tmp / name]), static_cast<int>(step)) << name;
        }
        std::vector<std::string> expected;
        for (const std::string& file : c.files)
            expected.push_back(tmp / file);
        // This request does not ask for a sorted walk, so both sides are sorted before comparing.
        // A file reached through a link would show here as one too many.
        EXPECT_EQ(Sorted(sink.files), Sorted(expected));
        for (const std::string& file : sink.files)
            EXPECT_EQ(file.find(outside.Path()), std::string::npos) << "no link was followed";
        EXPECT_EQ(engine.GetLogged(), 0u);
    }
}

TEST(Walk, OneWorkerOrManyHandOverTheSameFilesAndSortedOnOneInTheFixedOrder)
{
    TempDir tmp;
    // Filled in the order the files are created below, which is also the order expected of the
    // sorted walk. The folders are made in reverse, b before a and z before y, so creation order
    // cannot pass for name order. Z.txt comes before m.txt because capitals sort first.
    std::vector<std::string> fixed;
    for (const char* dir : {"b", "a", "a/z", "a/y"})
        mkdir((tmp / dir).c_str(), 0755);
    // The fixed order: a folder's files by name, then its subfolders by name, each with all below it.
    for (const char* file : {"Z.txt", "m.txt", "a/2.txt", "a/y/1.txt", "a/z/0.txt", "b/x.txt"})
    {
        tmp.MakeFile(file);
        fixed.push_back(tmp / file);
    }
    for (int i = 0; i < 300; ++i)
        tmp.MakeFile("b/f" + std::to_string(i) + ".txt");
    for (unsigned threads : {1u, 2u, 8u})
    {
        CRecordingSink sink;
        walk::CEngine engine(RequestFor(tmp.Path(), "*.*", true, threads), sink);
        engine.Run();
        // Six named files and 300 numbered ones make 306; a file missed or handed over twice by
        // itself would change the count. The order is not compared here, since bSorted is not set.
        EXPECT_EQ(sink.files.size(), fixed.size() + 300) << threads;
        EXPECT_EQ(engine.GetSelected(), fixed.size() + 300);
        // The start folder counts as well: itself, b, a, a/z and a/y.
        EXPECT_EQ(engine.GetFoldersRead(), 5u);
    }
    walk::Request sorted = RequestFor(tmp.Path(), "*.*", true, 1);
    sorted.bSorted = true;
    CRecordingSink sink;
    walk::CEngine engine(sorted, sink);
    engine.Run();
    std::vector<std::string> withoutB;
    // Drops b/f0.txt to b/f299.txt, which are not in `fixed`; b/x.txt stays and must come last.
    for (const std::string& file : sink.files)
        if (file.find("/b/f") == std::string::npos)
            withoutB.push_back(file);
    EXPECT_EQ(withoutB, fixed);
}

TEST(Walk, ACancelStopsEveryWorkerSoon)
{
    TempDir tmp;
    for (int d = 0; d < 20; ++d)
    {
        mkdir((tmp / std::to_string(d)).c_str(), 0755);
        for (int i = 0; i < 100; ++i)
            tmp.MakeFile(std::to_string(d) + "/" + std::to_string(i) + ".txt");
    }
    CRecordingSink sink;
    sink.cancelAfter = 50;
    walk::CEngine engine(RequestFor(tmp.Path(), "*.*", true, 2), sink);
    // Started and then waited for with a limit, so that a cancel that does not take hold fails the
    // test instead of walking on unnoticed.
    engine.Start();
    ASSERT_TRUE(engine.Wait(5000));
    EXPECT_TRUE(engine.IsCancelled());
    // Each worker ends after the entry in hand: a few past the cancel at most, never the whole tree.
    EXPECT_GE(sink.files.size(), 50u);
    // The tree holds 2000 files. With two workers, anything from 50 to 59 passes, which leaves
    // room for files already in hand when the cancel came.
    EXPECT_LT(sink.files.size(), 60u);
}

TEST(Walk, AFolderSwappedForALinkAfterItsListingIsNotFollowed)
{
    TempDir tmp, outside;
    mkdir((tmp / "sub").c_str(), 0755);
    tmp.MakeFile("sub/mine.txt");
    outside.MakeFile("secret.txt");
    CRecordingSink sink;
    // The parent decides to enter "sub"; before any worker reads it, it becomes a link to outside.
    sink.onSubfolder = [&](const walk::Folder&, const char* name)
    {
        if (std::string(name) == "sub")
        {
            // The real folder is moved aside, not deleted, so the name is free for the link.
            // Neither mine.txt nor secret.txt may then be handed over.
            rename((tmp / "sub").c_str(), (tmp / "moved").c_str());
            symlink(outside.Path().c_str(), (tmp / "sub").c_str());
        }
    };
    LogRecords log;
    walk::CEngine engine(RequestFor(tmp.Path(), "*.*", true, 1), sink);
    engine.Run();
    log.Stop();
    // The message is only evaluated when the check fails, so files[0] is not touched on an empty
    // list.
    EXPECT_TRUE(sink.files.empty()) << sink.files[0];
    ASSERT_EQ(log.records.size(), 1u) << "the folder that could not be read is said";
    EXPECT_TRUE(log.Contains(wxString::FromUTF8(tmp / "sub")));
}

// A bind mount of the start folder inside itself: the folder met again below itself is not walked again,
// and each file is handed over once. Needs a mount namespace of its own (root).
TEST(Walk, AFolderMetAgainBelowItselfIsNotWalkedTwice)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "bind mounts need root";
    TempDir tmp;
    mkdir((tmp / "t").c_str(), 0755);
    mkdir((tmp / "t/again").c_str(), 0755);
    tmp.MakeFile("t/a.txt");
    // The mount is made in a child process with a mount namespace of its own, so it goes away with
    // the child and the parent can clear up its folder without meeting it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The order matters: the mounts are made private before the bind, or it could spread back
        // to the namespace the child came from. _exit() runs no destructors, so the child does not
        // remove the folder that the parent's TempDir still owns.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount((tmp / "t").c_str(), (tmp / "t/again").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        CRecordingSink sink(true);
        const walk::Request request = RequestFor(tmp / "t", "*.*", true, 1);
        walk::CEngine engine(request, sink);
        engine.Run();
        const bool once = sink.files == std::vector<std::string>{tmp / "t/a.txt"};
        const bool again =
            sink.steps.count(tmp / "t/again") && sink.steps[tmp / "t/again"] == walk::Step::FolderAgain;
        // --explain retraces the same walk: the file below the mount is the one the run reaches as
        // t/a.txt, and the mount is the folder met again.
        wxString file, folder;
        const bool explained =
            ExplainSelection(request.folders, "*.*", true, wxString::FromUTF8(tmp / "t/again/a.txt"), file) &&
            ExplainSelection(request.folders, "*.*", true, wxString::FromUTF8(tmp / "t/again"), folder);
        const bool saysOtherName = file.EndsWith(wxString::FromUTF8("by another name: " + tmp / "t/a.txt"));
        const bool saysAgain = folder.StartsWith("a folder the walk meets again below itself");
        // The first check that fails gives the code: a file handed over twice reports 1 even if
        // the later checks fail too.
        _exit(!once ? 1 : !again ? 2 : !explained ? 3 : !saysOtherName ? 4 : !saysAgain ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit; a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here";
    // 1: walked twice, 2: not said to be met again, 3-5: --explain not about the same walk.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "walked once, and the folder below itself said";
}

TEST(Walk, DeepTreesWithFewDescriptorsAreWalkedWholly)
{
    TempDir tmp;
    const int kDepth = 600;
    {
        int fd = open(tmp.Path().c_str(), O_RDONLY | O_DIRECTORY);
        // Goes down by descriptor and closes each parent once its child is open, so building the
        // tree holds two at most. Each round leaves one f.txt, which gives 600 files; the last
        // folder made stays empty.
        for (int i = 0; i < kDepth; ++i)
        {
            close(openat(fd, "f.txt", O_CREAT | O_WRONLY, 0644));
            mkdirat(fd, "d", 0755);
            const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
        }
        close(fd);
    }
    CRecordingSink sink;
    LogRecords log;
    {
        // Set only after the tree is built and dropped with the engine. At 48 descriptors, a walk
        // that kept one open per level would run out long before level 600.
        const LowFileLimit limit(48);
        walk::CEngine engine(RequestFor(tmp.Path(), "*.*", true, 4), sink);
        engine.Run();
    }
    log.Stop();
    EXPECT_EQ(sink.files.size(), size_t(kDepth));
    EXPECT_TRUE(log.records.empty()) << log.Messages()[0];
}

TEST(Walk, StartFoldersThatCannotBeOpenedAreSaidAndTheOthersWalked)
{
    TempDir tmp;
    tmp.MakeFile("a.txt");
    // The missing folder comes first, so the walk has to go on past the failure to reach a.txt.
    walk::Request request = RequestFor(tmp / "nope", "*.*", true);
    request.folders.Add(wxString::FromUTF8(tmp.Path()));
    // An empty entry is expected to pass silently: it adds neither a tree nor a message to the
    // counts below.
    request.folders.Add("");
    CRecordingSink sink;
    LogRecords log;
    walk::CEngine engine(request, sink);
    engine.Run();
    log.Stop();
    EXPECT_EQ(sink.files, std::vector<std::string>{tmp / "a.txt"});
    EXPECT_EQ(engine.GetTreeCount(), 1u);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.Contains(wxString::FromUTF8(tmp / "nope")));
    EXPECT_EQ(engine.GetLogged(), 1u);
}
