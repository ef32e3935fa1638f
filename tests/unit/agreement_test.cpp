// The window's gathering and preview, the unattended run, --dry-run and --explain decide which files a run
// changes on one walk: on trees with pruned folders, hard links in and out of them, links to files and
// folders, paths through links and "..", unreadable folders and a folder named "a;b", they agree file by
// file.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/support/pathsplit.h"
#include "core/touch/touchfile.h"
#include "core/walk/explain.h"
#include "core/walk/filedata.h"
#include "core/walk/traverser.h"
#include "core/walk/treetouch.h"
#include "platform/platform.h"
#include "testutil.h"

namespace
{

using Identity = platform::FileId;

constexpr time_t kOld = 946684800; // 2000-01-01, every file's time before a run

// Gives the device and inode of the regular file that a path reaches, so all hard links to a file,
// and by default symbolic links to it, yield the same identity. Returns false, with id unchanged,
// for a folder, a missing file or a path that may not be searched.
bool IdentityOf(const std::string& path, Identity& id, bool follow = true)
{
    struct stat st;
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0 || !S_ISREG(st.st_mode))
        return false;
    id = Identity();
    id.volume = st.st_dev;
    id.low = st.st_ino;
    return true;
}

/// Every name below `dir` (links not followed, folders included), as paths.
void Names(const std::string& dir, std::vector<std::string>& out)
{
    // A folder that cannot be opened adds nothing further; its own path is already in the list,
    // put there by the call for its parent.
    platform::Tree tree(wxString::FromUTF8(dir));
    if (!tree.IsOpen())
        return;
    platform::TreeCursor cursor(tree);
    platform::DirSearch search(cursor);
    while (search.Next())
    {
        const std::string path = dir + "/" + search.GetNativeName();
        out.push_back(path);
        // A link to a folder is listed but not entered. Otherwise sub/loop, which points at its
        // own folder, would lead the recursion round in circles.
        if (search.GetType() == platform::DirSearch::EntryType::Directory)
            Names(path, out);
    }
}

void SetOld(const std::vector<std::string>& names)
{
    // The access time is left alone and the modification time becomes kOld. Because links are not
    // followed, a link's own time is set and its target is untouched, even when that lies outside
    // the tree.
    const struct timespec ts[2] = {{0, UTIME_OMIT}, {kOld, 0}};
    for (const std::string& name : names)
        utimensat(AT_FDCWD, name.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// Keeps the paths in the order they are reported, since the test compares order as well as
// content.
struct Listing : CTreePreviewSink
{
    void AddFile(const std::string& strPath) override { paths.push_back(strPath); }
    std::vector<std::string> paths;
};

// The second test is needed because "not selected by" contains "selected by" too.
bool SaysSelected(const wxString& verdict)
{
    return verdict.Contains("selected by") && !verdict.Contains("not selected");
}

/// One tree, with the paths --explain is asked about beyond the names in it.
struct TreeCase
{
    const char* name;
    // Fills tmp, the tree that is walked; outside is a second folder that links can point to.
    void (*make)(const TempDir& tmp, const TempDir& outside);
    std::vector<std::string> extraPaths; // below the tree
};

void MakePruned(const TempDir& t, const TempDir&)
{
    for (const char* dir : {"src", "src/obj", "src/obj/deep", "obj", "keep", "build", "sub", "sub/build"})
        mkdir((t / dir).c_str(), 0755);
    for (const char* file : {"a.txt", "b.bak", "README", "src/m.c", "src/obj/m.o", "src/obj/deep/x.txt",
                             "obj/o.txt", "build/out.o", "sub/build/kept.o", "sub/c.txt"})
        t.MakeFile(file);
    // A hard link into a pruned folder, and one out of it.
    link((t / "a.txt").c_str(), (t / "src/obj/hard.txt").c_str());
    // Two names, one inode: a change made through either name shows under both. This is why the
    // modes are compared by file identity and not just by path.
    link((t / "src/obj/m.o").c_str(), (t / "keep/m-out.o").c_str());
}

void MakeLinks(const TempDir& t, const TempDir& outside)
{
    for (const char* dir : {"sub", "sub/deep"})
        mkdir((t / dir).c_str(), 0755);
    for (const char* file : {"a.txt", "sub/c.txt", "sub/deep/d.txt", "sub/deep/a.txt"})
        t.MakeFile(file);
    // This file is never among the names listed below tmp, so it cannot enter the set of changed
    // files. Paths that reach it through a link must therefore be explained as not selected.
    outside.MakeFile("secret.txt");
    symlink("a.txt", (t / "to-a.txt").c_str());
    // Makes ".." differ from plain text editing: link/.. is sub, not the top folder. So
    // link/../c.txt reaches sub/c.txt, while link/../a.txt reaches nothing, although a.txt exists
    // at the top.
    symlink("sub/deep", (t / "link").c_str());
    symlink("sub", (t / "sub-link").c_str());
    symlink(outside.Path().c_str(), (t / "out").c_str());
    symlink((outside / "secret.txt").c_str(), (t / "secret.txt").c_str());
    symlink(".", (t / "sub/loop").c_str());
    symlink("nowhere", (t / "dangling.txt").c_str());
}

void MakeSemicolon(const TempDir& t, const TempDir&)
{
    for (const char* dir : {"x", "x/a;b", "x/a", "x/b", "x/a;b/in"})
        mkdir((t / dir).c_str(), 0755);
    // The no.txt files lie in folders that a path wrongly cut at the semicolon could lead to; the
    // walk starts at x/a;b and must not touch them.
    for (const char* file : {"x/a;b/f.txt", "x/a;b/in/g.txt", "x/a/no.txt", "x/b/no.txt"})
        t.MakeFile(file);
}

void MakeUnreadable(const TempDir& t, const TempDir&)
{
    for (const char* dir : {"open", "locked", "locked/in"})
        mkdir((t / dir).c_str(), 0755);
    for (const char* file : {"open/a.txt", "locked/b.txt", "locked/in/c.txt"})
        t.MakeFile(file);
    // Gives locked/b.txt a second name that can still be reached once its own folder is closed.
    link((t / "locked/b.txt").c_str(), (t / "open/b-too.txt").c_str());
    // Has to come last: without permissions on the folder, nothing more could be created or linked
    // in it.
    chmod((t / "locked").c_str(), 0);
}

const TreeCase kTrees[] = {
    {"pruned", MakePruned, {"src/obj/../m.c", "src/obj/deep/../hard.txt"}},
    {"links",
     MakeLinks,
     {"link/a.txt", "link/../a.txt", "link/../c.txt", "sub-link/c.txt", "out/secret.txt"}},
    {"semicolon", MakeSemicolon, {}},
    {"unreadable", MakeUnreadable, {"locked/in/c.txt"}},
};

// Each list runs on each tree with and without recursion, 4 * 5 * 2 = 40 combinations. The last
// list asks for readme in small letters while the pruned tree holds README, so the modes must also
// agree on letter case.
const char* const kRules[] = {"*.*", "*.*;~*.bak;~*\\obj\\*\\*.*;~\\build\\*\\*.*", "*.txt;*.o", "\\*.txt",
                              "*.*;~\\*\\obj\\*.o;readme"};

} // namespace

TEST(Agreement, EveryModeSelectsTheSameFilesOnTheSameTrees)
{
    for (const TreeCase& tree : kTrees)
    {
        // Root reads any folder: the unreadable tree shows nothing then.
        if (tree.make == MakeUnreadable && geteuid() == 0)
            continue;
        for (const char* rules : kRules)
            for (bool recurse : {true, false})
            {
                SCOPED_TRACE(std::string(tree.name) + ", " + rules + (recurse ? ", -s" : ""));
                // Fresh folders for each combination, as the real run at the end changes the file
                // times.
                TempDir tmp, outside;
                tree.make(tmp, outside);
                // The window's Path field and the command line's path value name the same start folders.
                const std::string start = tree.make == MakeSemicolon ? tmp / "x/a;b" : tmp.Path();
                const wxArrayString folders = SplitStartFolders(wxString::FromUTF8(start));
                ASSERT_EQ(folders.size(), 1u);
                wxArrayString cliFolders;
                wxString mask;
                SplitPathAndMask(wxString::FromUTF8(start), cliFolders, mask);
                ASSERT_EQ(cliFolders.size(), 1u);
                // The command line's splitter leaves a "/" at the end of the folder and the
                // window's does not; apart from that both must give the same folder.
                EXPECT_EQ(cliFolders[0], folders[0] + "/");
                std::vector<std::string> names;
                // Lists the whole of tmp and not just the start folder, so a change outside the
                // start folder, such as to x/a/no.txt, is noticed too.
                Names(tmp.Path(), names);
                SetOld(names);

                // The window's gathering, and its preview: the touch's first look at each record, each file
                // once through its first record.
                CFileArray files;
                CDirFileDataTraverser traverser(&files, rules, recurse, nullptr, nullptr);
                traverser.ScanPaths(folders);
                std::vector<std::string> gathered;
                std::set<Identity> gatheredIds;
                // A file with several hard links can have several records. Skipping the repeats
                // leaves one path for each file, which is what the preview and --dry-run are
                // compared with.
                for (const CFileData* record : files)
                    if (!record->m_bRepeat)
                    {
                        gathered.push_back(record->GetPath().utf8_string());
                        gatheredIds.insert(record->m_id);
                    }
                std::vector<std::string> previewed;
                {
                    CTouchSession session;
                    std::set<Identity> seen;
                    for (const CFileData* record : files)
                    {
                        platform::FileInfo info;
                        // The insert succeeds the first time an identity is seen, so later records
                        // of the same file are passed over without relying on m_bRepeat.
                        if (session.LookAt(*record, info) == Look::File && seen.insert(info.id).second)
                            previewed.push_back(record->GetPath().utf8_string());
                    }
                }

                // --dry-run.
                Listing listing;
                CTreeTouchRequest request;
                request.folders = cliFolders;
                request.strRules = rules;
                request.bRecurse = recurse;
                // A preview sink makes the call list files instead of changing them. The same
                // request is used again below without the sink, so both modes get identical
                // folders, rules and recursion.
                request.pPreview = &listing;
                RunTreeTouch(request);

                EXPECT_EQ(previewed, gathered) << "the window's preview lists what it gathered";
                EXPECT_EQ(listing.paths, gathered)
                    << "--dry-run lists what the window gathers, in that order";

                // The unattended run: a shift moves each file it selects once.
                request.pPreview = nullptr;
                // A shift in seconds reveals repeated work, which a fixed date would hide: a file
                // handled twice through two hard links would end at kOld + 120 and fail the check
                // below.
                request.nOffset = 60;
                request.nThreads = 2;
                RunTreeTouch(request);
                std::set<Identity> changed;
                for (const std::string& name : names)
                {
                    struct stat st;
                    // Symbolic links are left out here, since their own times say nothing about
                    // the file they point to.
                    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                        continue;
                    EXPECT_TRUE(st.st_mtime == kOld || st.st_mtime == kOld + 60) << name << " moved once";
                    if (st.st_mtime == kOld + 60)
                    {
                        Identity id;
                        id.volume = st.st_dev;
                        id.low = st.st_ino;
                        changed.insert(id);
                    }
                }
                // Comparing sets of identities makes hard links count once: a.txt and
                // src/obj/hard.txt contribute a single entry.
                EXPECT_EQ(changed, gatheredIds) << "the run changes exactly the files the window gathers";

                // --explain about every name in the tree and some paths through links and "..": selected
                // exactly when the run changed the file that the path reaches.
                std::vector<std::string> asked = names;
                for (const std::string& extra : tree.extraPaths)
                    asked.push_back(tmp / extra);
                for (const std::string& path : asked)
                {
                    wxString verdict;
                    Identity id;
                    // Follows links, unlike the loop above, because the question is about the file
                    // at the end of the path.
                    const bool reached = IdentityOf(path, id);
                    // A refusal to explain is accepted just for paths that reach no regular file.
                    if (!ExplainSelection(cliFolders, rules, recurse, wxString::FromUTF8(path), verdict))
                    {
                        EXPECT_FALSE(reached) << path << ": a path that reaches a file is explained";
                        continue;
                    }
                    if (!reached)
                        continue; // a folder, a device, a link to nothing
                    EXPECT_EQ(SaysSelected(verdict), changed.count(id) > 0) << path << ": " << verdict;
                }
            }
    }
}

TEST(Agreement, PathListWithASemicolonInAFolderName)
{
    TempDir tmp;
    for (const char* dir : {"a;b", "a", "b", "c"})
        mkdir((tmp / dir).c_str(), 0755);
    const std::string p = tmp.Path();
    struct Case
    {
        std::string list;
        std::vector<std::string> folders;
    };
    // Both a and "a;b" exist, so p/a;b could be cut in two, yet it must stay one folder. In
    // p/a;b;p/c the first semicolon belongs to a name and the second separates. Empty parts
    // vanish, and a folder that does not exist, such as p/nope, is still returned.
    const Case cases[] = {
        {p + "/a;b", {p + "/a;b"}},
        {p + "/a;" + p + "/b", {p + "/a", p + "/b"}},
        {p + "/a;b;" + p + "/c", {p + "/a;b", p + "/c"}},
        {p + "/c;" + p + "/a;b", {p + "/c", p + "/a;b"}},
        {";;" + p + "/c;", {p + "/c"}},
        {p + "/nope;" + p + "/c", {p + "/nope", p + "/c"}},
    };
    for (const Case& c : cases)
    {
        const wxArrayString folders = SplitStartFolders(wxString::FromUTF8(c.list));
        std::vector<std::string> got;
        for (const wxString& folder : folders)
            got.push_back(folder.utf8_string());
        EXPECT_EQ(got, c.folders) << c.list;
    }
}
