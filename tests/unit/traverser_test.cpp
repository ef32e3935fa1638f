// The directory walk: order, paths, counters, progress points, cancel, rules applied per directory, links.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "catalog.h"
#include "core/walk/traverser.h"
#include "testutil.h"

// Every statx of this executable passes through here (the platform layer is linked in statically), so a
// test can see which entries a walk asked the file system about. Outside a recording it only forwards.
namespace
{
bool g_recordStatx = false;
std::vector<std::string> g_statxNames;
std::mutex g_statxLock;                  // the walk's workers look at files at once
std::atomic<unsigned> g_statxDelayUs{0}; // a slow file system: each look at a file takes this long
} // namespace

extern "C" int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buf)
{
    using StatxFn = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const StatxFn real = reinterpret_cast<StatxFn>(dlsym(RTLD_NEXT, "statx"));
    // A look at an open folder itself (an empty path) is not a look at a file.
    if (g_recordStatx && path && *path)
    {
        std::lock_guard<std::mutex> guard(g_statxLock);
        g_statxNames.emplace_back(path);
    }
    if (g_statxDelayUs && path && *path)
        usleep(g_statxDelayUs);
    return real(dirfd, path, flags, mask, buf);
}

namespace
{
std::vector<std::string> Paths(const CFileArray& files)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < files.GetCount(); ++i)
        paths.push_back(files[i]->GetPath().utf8_string());
    return paths;
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

/// Every file below `dir` ("/"-terminated) in the gathering's fixed order: the folder's files by the byte
/// order of their names, then its subfolders in that order, each with everything below it.
void ReferenceWalk(const std::string& dir, std::vector<std::string>& out)
{
    platform::Tree tree(wxString::FromUTF8(dir));
    platform::TreeCursor cursor(tree);
    platform::DirSearch search(cursor);
    std::vector<std::string> files, folders;
    while (search.Next())
    {
        if (search.GetType() == platform::DirSearch::EntryType::File)
            files.push_back(search.GetNativeName());
        else if (search.GetType() == platform::DirSearch::EntryType::Directory)
            folders.push_back(search.GetNativeName());
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : files)
        out.push_back(dir + name);
    for (const std::string& name : folders)
        ReferenceWalk(dir + name + "/", out);
}

/// The names of one directory's entries in search order, and their types.
std::vector<std::string> Listing(const std::string& dir,
                                 platform::DirSearch::EntryType only = platform::DirSearch::EntryType::Other,
                                 bool all = true)
{
    std::vector<std::string> names;
    platform::Tree tree(wxString::FromUTF8(dir));
    platform::TreeCursor cursor(tree);
    platform::DirSearch search(cursor);
    while (search.Next())
        if (all || search.GetType() == only)
            names.push_back(search.GetName().utf8_string());
    return names;
}

/// A progress sink that records what it is shown and answers "cancel" from its `cancelAt`-th call on.
struct FakeProgress : CProgressSink
{
    bool ShowProgress(const wxString& strMessage) override
    {
        messages.push_back(strMessage.utf8_string());
        if (thread != std::thread::id() && thread != std::this_thread::get_id())
            otherThread = true;
        if (traverser)
            seenAt.push_back(traverser->GetFilesSeen());
        if (log)
            log->push_back("progress");
        return cancelAt == 0 || messages.size() < cancelAt;
    }
    size_t cancelAt = 0;
    const CDirFileDataTraverser* traverser = nullptr;
    std::vector<std::string> messages;
    std::vector<uint64_t> seenAt;
    std::vector<std::string>* log = nullptr;
    std::thread::id thread;   // the thread the reports must come from (unset: any)
    bool otherThread = false; // a report came from another thread
};

struct FakeStatus : CStatusSink
{
    void SetStatusText(const wxString& strText, int nField) override
    {
        texts.push_back(strText.utf8_string());
        fields.push_back(nField);
        if (log)
            log->push_back("status");
    }
    std::vector<std::string> texts;
    std::vector<int> fields;
    std::vector<std::string>* log = nullptr;
};

/// A small tree:  a.txt  README  b.dat  sub/c.txt  sub/deep/d.txt  sub/deep/e.dat  obj/o.txt
void MakeTree(const TempDir& tmp)
{
    tmp.MakeFile("a.txt");
    tmp.MakeFile("README");
    tmp.MakeFile("b.dat");
    mkdir((tmp / "sub").c_str(), 0755);
    tmp.MakeFile("sub/c.txt");
    mkdir((tmp / "sub/deep").c_str(), 0755);
    tmp.MakeFile("sub/deep/d.txt");
    tmp.MakeFile("sub/deep/e.dat");
    mkdir((tmp / "obj").c_str(), 0755);
    tmp.MakeFile("obj/o.txt");
}

std::vector<std::string> Walk(const wxString& start, const wxString& rules, bool recurse)
{
    CFileArray files;
    CDirFileDataTraverser traverser(&files, rules, recurse, nullptr, nullptr);
    traverser.ScanPath(start);
    return Paths(files);
}
} // namespace

TEST(Traverser, ListsEveryFileInTheFixedOrder)
{
    TempDir tmp;
    MakeTree(tmp);
    std::vector<std::string> expected;
    ReferenceWalk(tmp.Path() + "/", expected);
    ASSERT_EQ(expected.size(), 7u);

    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.*", true, nullptr, nullptr);
    traverser.ScanPath(tmp.Wx());
    EXPECT_EQ(Paths(files), expected);
    EXPECT_EQ(traverser.GetFilesSeen(), 7u);
    // The start folder, sub, sub/deep and obj, whatever order the listing gives.
    EXPECT_EQ(traverser.GetDirCount(), 4u);
    // The record carries the file's own attributes and size.
    for (size_t i = 0; i < files.GetCount(); ++i)
    {
        EXPECT_EQ(files[i]->m_ullSize, 1u);
        EXPECT_TRUE(files[i]->m_dtModification.IsValid());
        EXPECT_EQ(files[i]->m_dwAttributes & platform::kAttrDirectory, 0u);
    }
}

TEST(Traverser, WithoutRecursionOnlyStartDirectoryFilesAndOneDirectory)
{
    TempDir tmp;
    MakeTree(tmp);
    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.*", false, nullptr, nullptr);
    traverser.ScanPath(tmp.Wx());
    EXPECT_EQ(Sorted(Paths(files)), Sorted({tmp / "README", tmp / "a.txt", tmp / "b.dat"}));
    EXPECT_EQ(traverser.GetFilesSeen(), 3u);
    EXPECT_EQ(traverser.GetDirCount(), 1u);
}

TEST(Traverser, EveryStartFolderSearchedIsCounted)
{
    // Two start folders whose only entry is a subfolder, one empty start folder, one that does not exist.
    TempDir tmp;
    for (const char* dir : {"one", "one/only", "two", "two/only", "empty"})
        mkdir((tmp / dir).c_str(), 0755);
    tmp.MakeFile("one/only/x.txt");
    tmp.MakeFile("two/only/y.txt");
    struct Case
    {
        std::vector<const char*> starts;
        bool recurse;
        uint64_t dirs;
    };
    const Case cases[] = {
        {{"one"}, true, 2},   {{"one", "two"}, true, 4},       {{"one", "two"}, false, 2},
        {{"empty"}, true, 1}, {{"missing", "empty"}, true, 1},
    };
    for (const Case& c : cases)
    {
        CFileArray files;
        CDirFileDataTraverser traverser(&files, "*.*", c.recurse, nullptr, nullptr);
        wxLogNull quiet;
        for (const char* start : c.starts)
            traverser.ScanPath(tmp.Wx(start));
        EXPECT_EQ(traverser.GetDirCount(), c.dirs)
            << c.starts.size() << " start folders, first " << c.starts[0];
    }
}

TEST(Traverser, TrailingSeparatorsGiveTheSameList)
{
    TempDir tmp;
    MakeTree(tmp);
    const std::vector<std::string> plain = Walk(tmp.Wx(), "*.*", true);
    ASSERT_EQ(plain.size(), 7u);
    for (const char* suffix : {"/", "//"})
        EXPECT_EQ(Walk(tmp.Wx() + suffix, "*.*", true), plain) << "suffix " << suffix;
    // "\" is a name character here: the folder "x\" is not "x".
    wxLogNull quiet;
    EXPECT_TRUE(Walk(tmp.Wx() + "\\", "*.*", true).empty());
}

TEST(Traverser, DotlessNameIsOfferedWithDotAndRecordedWithRealPath)
{
    TempDir tmp;
    tmp.MakeFile("README");
    tmp.MakeFile("notes.txt");
    tmp.MakeFile("trail."); // a real trailing dot stays as it is
    EXPECT_EQ(Sorted(Walk(tmp.Wx(), "*.*", false)),
              Sorted({tmp / "README", tmp / "notes.txt", tmp / "trail."}));
    EXPECT_EQ(Sorted(Walk(tmp.Wx(), "readme", false)), Sorted({tmp / "README"}));
    EXPECT_EQ(Sorted(Walk(tmp.Wx(), "*.", false)), Sorted({tmp / "README", tmp / "trail."}));
    EXPECT_TRUE(Walk(tmp.Wx(), "*.txt;~readme", false) == std::vector<std::string>{tmp / "notes.txt"});
}

TEST(Traverser, RulesSeeTheDirectoryRelativeToTheStart)
{
    TempDir tmp;
    MakeTree(tmp);
    struct Case
    {
        const char* rules;
        std::vector<std::string> expected; // relative to the start
    };
    const Case cases[] = {
        {"\\*.txt", {"a.txt"}},
        {"\\sub\\*.txt", {"sub/c.txt"}},
        {"\\sub\\deep\\*.*", {"sub/deep/d.txt", "sub/deep/e.dat"}},
        {"\\*\\deep\\*.dat", {"sub/deep/e.dat"}},
        {"\\sub\\*\\*.txt", {"sub/c.txt", "sub/deep/d.txt"}},
        {"*.txt;~\\sub\\*\\*.*", {"a.txt", "obj/o.txt"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> expected;
        for (const std::string& rel : c.expected)
            expected.push_back(tmp / rel);
        for (const char* suffix : {"", "/"})
            EXPECT_EQ(Sorted(Walk(tmp.Wx() + suffix, c.rules, true)), Sorted(expected))
                << "rules " << c.rules << " start suffix '" << suffix << "'";
    }
}

TEST(Traverser, ExcludedDirectoryIsNeitherEnteredNorCounted)
{
    TempDir tmp;
    mkdir((tmp / "obj").c_str(), 0755);
    tmp.MakeFile("obj/o.txt");
    mkdir((tmp / "src").c_str(), 0755);
    tmp.MakeFile("src/s.txt");
    mkdir((tmp / "src/obj").c_str(), 0755);
    tmp.MakeFile("src/obj/p.txt");

    CFileArray files;
    FakeProgress progress;
    CDirFileDataTraverser traverser(&files, "*.*;~\\*\\obj\\*\\*.*", true, &progress, nullptr);
    traverser.ScanPath(tmp.Wx());
    EXPECT_EQ(Paths(files), std::vector<std::string>{tmp / "src/s.txt"});
    EXPECT_EQ(traverser.GetFilesSeen(), 1u); // o.txt and p.txt were never seen
    EXPECT_EQ(traverser.GetDirCount(), 2u);  // the start folder and src
    for (const std::string& message : progress.messages)
        EXPECT_EQ(message.find("obj"), std::string::npos) << message;
}

TEST(Traverser, TwoStartPathsFillOneListAndCountsCarryOn)
{
    TempDir one;
    TempDir two;
    one.MakeFile("1.txt");
    two.MakeFile("2.txt");
    two.MakeFile("3.txt");
    CFileArray files;
    FakeStatus status;
    CDirFileDataTraverser traverser(&files, "*.*", false, nullptr, nullptr);
    traverser.SetStatusBar(&status);
    traverser.ScanPath(one.Wx());
    traverser.ScanPath(two.Wx());
    ASSERT_EQ(files.GetCount(), 3u);
    EXPECT_EQ(Paths(files)[0], one / "1.txt");
    EXPECT_EQ(Sorted({Paths(files)[1], Paths(files)[2]}), Sorted({two / "2.txt", two / "3.txt"}));
    EXPECT_EQ(traverser.GetFilesSeen(), 3u);
    EXPECT_EQ(traverser.GetDirCount(), 2u); // both start folders were searched
    ASSERT_FALSE(status.texts.empty());
    EXPECT_EQ(status.texts.back(), "Found 3 files in 2 directories\n" + two.Path());
    EXPECT_EQ(status.fields.back(), 0);
}

TEST(Traverser, MissingStartPathAddsNothingAndShowsThePath)
{
    TempDir tmp;
    const std::string missing = tmp / "nope";
    CFileArray files;
    FakeStatus status;
    CDirFileDataTraverser traverser(&files, "*.*", true, nullptr, nullptr);
    traverser.SetStatusBar(&status);
    traverser.ScanPath("");
    EXPECT_TRUE(status.texts.empty());
    traverser.ScanPath(wxString::FromUTF8(missing));
    EXPECT_EQ(files.GetCount(), 0u);
    EXPECT_EQ(traverser.GetFilesSeen(), 0u);
    ASSERT_EQ(status.texts.size(), 1u);
    EXPECT_EQ(status.texts[0], "Found 0 files in 0 directories\n" + missing);
}

TEST(Traverser, ProgressIsShownFromTheCallingThreadWhileTheWorkersWalk)
{
    TempDir tmp;
    for (int i = 0; i < 120; ++i)
        tmp.MakeFile("f" + std::to_string(i) + ".txt");
    CFileArray files;
    std::vector<std::string> log;
    FakeProgress progress;
    FakeStatus status;
    progress.log = &log;
    status.log = &log;
    CDirFileDataTraverser traverser(&files, "*.*", false, &progress, nullptr);
    traverser.SetThreads(2);
    progress.traverser = &traverser;
    progress.thread = std::this_thread::get_id();
    traverser.SetStatusBar(&status);
    g_statxDelayUs = 2000; // 120 files at 2 ms: a walk of more than 100 ms on two workers
    traverser.ScanPath(tmp.Wx());
    g_statxDelayUs = 0;
    EXPECT_EQ(files.GetCount(), 120u);
    ASSERT_GE(progress.messages.size(), 2u) << "at least every 50 ms";
    EXPECT_FALSE(progress.otherThread) << "the sinks hear only the thread that called";
    EXPECT_TRUE(std::is_sorted(progress.seenAt.begin(), progress.seenAt.end()));
    EXPECT_EQ(progress.messages[0].substr(progress.messages[0].find('\n')), "\n" + tmp.Path());
    // The status text follows each dialog report, and once more at the end of the scan.
    ASSERT_EQ(status.texts.size(), progress.messages.size() + 1);
    EXPECT_EQ(log.back(), "status");
    EXPECT_EQ(status.texts.back(), "Found 120 files in 1 directory\n" + tmp.Path());
}

// Each count of the progress text takes the form of its noun that the catalog's plural rule gives for it,
// in the program's English and in German (where the folders follow "in": "in 2 Verzeichnissen").
TEST(Traverser, StatusMessageGivesEachCountItsPluralForm)
{
    struct Case
    {
        const char* lang;
        uint64_t files;
        uint64_t dirs;
        const char* text;
    };
    const Case cases[] = {
        {"en", 0, 0, "Found 0 files in 0 directories"},
        {"en", 1, 1, "Found 1 file in 1 directory"},
        {"en", 2, 1, "Found 2 files in 1 directory"},
        {"en", 1, 2, "Found 1 file in 2 directories"},
        {"en", 1000000, 1000000, "Found 1000000 files in 1000000 directories"},
        {"en", 4294967297, 4294967297,
         "Found 4294967297 files in 4294967297 directories"}, // 1 as an unsigned
        {"de", 0, 0, "0 Dateien in 0 Verzeichnissen gefunden"},
        {"de", 1, 1, "1 Datei in 1 Verzeichnis gefunden"},
        {"de", 2, 1, "2 Dateien in 1 Verzeichnis gefunden"},
        {"de", 1, 2, "1 Datei in 2 Verzeichnissen gefunden"},
        {"de", 1000000, 1000000, "1000000 Dateien in 1000000 Verzeichnissen gefunden"},
        {"de", 4294967297, 4294967297, "4294967297 Dateien in 4294967297 Verzeichnissen gefunden"},
    };
    for (const Case& c : cases)
    {
        CatalogLanguage language(c.lang);
        EXPECT_EQ(CDirFileDataTraverser::FormatStatusMessage(c.files, c.dirs, "/data"),
                  wxString::FromUTF8(c.text) + "\n/data")
            << c.lang << " " << c.files << " " << c.dirs;
    }
}

TEST(Traverser, StatusMessageAfterAGatheringOfOneFileInOneFolder)
{
    TempDir tmp;
    tmp.MakeFile("a.txt");
    for (const char* lang : {"en", "de"})
    {
        CatalogLanguage language(lang);
        CFileArray files;
        FakeStatus status;
        CDirFileDataTraverser traverser(&files, "*.*", false, nullptr, nullptr);
        traverser.SetStatusBar(&status);
        traverser.ScanPath(tmp.Wx());
        ASSERT_FALSE(status.texts.empty());
        EXPECT_EQ(status.texts.back(), std::string(lang) == "en"
                                           ? "Found 1 file in 1 directory\n" + tmp.Path()
                                           : "1 Datei in 1 Verzeichnis gefunden\n" + tmp.Path());
    }
}

TEST(Traverser, CancelStopsTheWorkersSoonAndKeepsWhatWasGathered)
{
    TempDir tmp;
    for (int i = 0; i < 400; ++i)
        tmp.MakeFile("f" + std::to_string(i) + ".txt");
    for (bool withFlag : {true, false})
    {
        CFileArray files;
        bool cancel = false;
        FakeProgress progress;
        progress.cancelAt = 1;
        CDirFileDataTraverser traverser(&files, "*.*", false, &progress, withFlag ? &cancel : nullptr);
        traverser.SetThreads(2);
        g_statxDelayUs = 2000; // 400 files at 2 ms: 400 ms on two workers, far beyond the first report
        const auto begun = std::chrono::steady_clock::now();
        traverser.ScanPath(tmp.Wx());
        const auto took = std::chrono::steady_clock::now() - begun;
        g_statxDelayUs = 0;
        EXPECT_GE(progress.messages.size(), 1u) << "with flag " << withFlag; // and it answers Cancel since
        EXPECT_TRUE(traverser.IsCancelled());
        EXPECT_EQ(cancel, withFlag);
        EXPECT_LT(files.GetCount(), 400u) << "the walk stopped early";
        EXPECT_LT(took, std::chrono::milliseconds(250))
            << "the first report comes within 50 ms, the end soon after";
        // A later start path of the same gathering adds nothing.
        TempDir more;
        more.MakeFile("m.txt");
        const size_t nBefore = files.GetCount();
        traverser.ScanPath(more.Wx());
        EXPECT_EQ(files.GetCount(), nBefore);
    }
}

TEST(Traverser, CancelFlagWithoutDialogIsReadAtEveryReport)
{
    TempDir tmp;
    mkdir((tmp / "a").c_str(), 0755);
    tmp.MakeFile("a/x.txt");
    CFileArray files;
    bool cancel = true;
    CDirFileDataTraverser traverser(&files, "*.*", true, nullptr, &cancel);
    traverser.ScanPath(tmp.Wx());
    EXPECT_EQ(files.GetCount(), 0u);
    EXPECT_EQ(traverser.GetFilesSeen(), 0u);
    EXPECT_EQ(traverser.GetDirCount(), 0u);
}

TEST(Traverser, LinksAreNeitherFilesNorFoldersToEnter)
{
    TempDir tmp;
    tmp.MakeFile("f.txt");
    mkdir((tmp / "a").c_str(), 0755);
    tmp.MakeFile("a/g.txt");
    mkdir((tmp / "outside").c_str(), 0755);
    tmp.MakeFile("outside/secret.txt");
    mkdir((tmp / "t").c_str(), 0755);
    ASSERT_EQ(rename((tmp / "a").c_str(), (tmp / "t/a").c_str()), 0);
    ASSERT_EQ(rename((tmp / "f.txt").c_str(), (tmp / "t/f.txt").c_str()), 0);
    ASSERT_EQ(symlink("..", (tmp / "t/a/loop").c_str()), 0);
    ASSERT_EQ(symlink("a", (tmp / "t/c").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "outside").c_str(), (tmp / "t/out").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "outside/secret.txt").c_str(), (tmp / "t/secret.txt").c_str()), 0);
    ASSERT_EQ(symlink("/", (tmp / "t/a/root").c_str()), 0);

    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.*", true, nullptr, nullptr);
    traverser.ScanPath(wxString::FromUTF8(tmp / "t"));
    EXPECT_EQ(Sorted(Paths(files)), Sorted({tmp / "t/f.txt", tmp / "t/a/g.txt"}));
    EXPECT_EQ(traverser.GetFilesSeen(), 2u);
    const bool fileFirst = Listing(tmp / "t").front() == "f.txt";
    EXPECT_EQ(traverser.GetDirCount(), (fileFirst ? 1u : 0u) + 1u) << "only a is entered";

    // A start folder named by a link is that folder: its files are listed under the name given.
    CFileArray linked;
    CDirFileDataTraverser again(&linked, "*.*", false, nullptr, nullptr);
    again.ScanPath(wxString::FromUTF8(tmp / "t/out"));
    EXPECT_EQ(Paths(linked), std::vector<std::string>{tmp / "t/out/secret.txt"});
}

TEST(Traverser, SpecialEntriesAreNeverFiles)
{
    TempDir tmp;
    tmp.MakeFile("real.txt");
    ASSERT_EQ(mkfifo((tmp / "fifo.txt").c_str(), 0644), 0);
    ASSERT_EQ(symlink((tmp / "gone").c_str(), (tmp / "dangling.txt").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = tmp / "sock.txt";
    ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.*", true, nullptr, nullptr);
    traverser.ScanPath(tmp.Wx());
    close(sock);
    EXPECT_EQ(Paths(files), std::vector<std::string>{tmp / "real.txt"});
    EXPECT_EQ(traverser.GetFilesSeen(), 1u);
}

TEST(Traverser, RootStaysRootAndPathsHaveOneSeparator)
{
    std::vector<std::string> expected;
    for (const std::string& name : Listing("/", platform::DirSearch::EntryType::File, false))
        expected.push_back("/" + name);
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(Walk("/", "*.*", false), expected);
    EXPECT_EQ(Walk("//", "*.*", false), expected);

    // The first directory entered under the root shows as "/name" and the rules see it as "\name\".
    CFileArray files;
    FakeProgress progress;
    progress.cancelAt = 1;
    CDirFileDataTraverser traverser(&files, "*.*", true, &progress, nullptr);
    traverser.ScanPath("/");
    ASSERT_GE(progress.messages.size(), 1u);
    const std::string& message = progress.messages[0];
    const std::string where = message.substr(message.find('\n') + 1);
    EXPECT_EQ(where[0], '/');
    EXPECT_EQ(where.find("//"), std::string::npos) << where;
}

TEST(Traverser, PathOnlyRecordsReadNoFile)
{
    TempDir tmp;
    tmp.MakeFile("keep.txt");
    mkdir((tmp / "sub").c_str(), 0755);
    tmp.MakeFile("sub/keep2.txt");

    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.txt", true, nullptr, nullptr);
    traverser.SetPathOnlyRecords(true);
    g_statxNames.clear();
    g_recordStatx = true;
    traverser.ScanPath(tmp.Wx());
    g_recordStatx = false;

    EXPECT_EQ(Sorted(Paths(files)), Sorted({tmp / "keep.txt", tmp / "sub/keep2.txt"}));
    EXPECT_TRUE(g_statxNames.empty()) << g_statxNames.front();
    for (const CFileData* record : files)
    {
        EXPECT_EQ(record->m_dwAttributes, 0u);
        EXPECT_FALSE(record->m_dtModification.IsValid());
        EXPECT_EQ(record->m_ullSize, 0u);
    }
}

TEST(Traverser, OnlySelectedFilesAreAskedForTheirTimes)
{
    TempDir tmp;
    tmp.MakeFile("keep.txt");
    tmp.MakeFile("skip.dat");
    mkdir((tmp / "sub").c_str(), 0755);
    tmp.MakeFile("sub/also.dat");
    tmp.MakeFile("sub/keep2.txt");

    CFileArray files;
    CDirFileDataTraverser traverser(&files, "*.txt", true, nullptr, nullptr);
    g_statxNames.clear();
    g_recordStatx = true;
    traverser.ScanPath(tmp.Wx());
    g_recordStatx = false;

    EXPECT_EQ(Sorted(Paths(files)), Sorted({tmp / "keep.txt", tmp / "sub/keep2.txt"}));
    EXPECT_EQ(traverser.GetFilesSeen(), 4u);
    auto asked = [&](const std::string& name)
    {
        for (const std::string& seen : g_statxNames)
            if (seen == name ||
                (seen.size() > name.size() &&
                 seen.compare(seen.size() - name.size() - 1, std::string::npos, "/" + name) == 0))
                return true;
        return false;
    };
    EXPECT_TRUE(asked("keep.txt")); // the records' times did come from the file system
    EXPECT_TRUE(asked("keep2.txt"));
    EXPECT_FALSE(asked("skip.dat"));
    EXPECT_FALSE(asked("also.dat"));
}
