#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include <wx/log.h>

#include "core/support/pathsplit.h"
#include "platform/platform.h"
#include "testutil.h"

namespace
{

/// A small tree with its "Work" folder as the current directory for the duration of one test:
/// Data/a.txt, Data/a;b/, Data/x\/, Work/b.txt, Work/Sub/, Work/a;b/, Work/x\/, Work/y/, Data/y/; there is no
/// Nope and no folder "y\".
class PathSplitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir((m_dir / "Data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((m_dir / "Work").c_str(), 0755), 0);
        for (const char* folder :
             {"Work/Sub", "Work/a;b", "Work/x\\", "Work/y", "Data/a;b", "Data/x\\", "Data/y"})
            ASSERT_EQ(mkdir((m_dir / folder).c_str(), 0755), 0) << folder;
        m_dir.MakeFile("Data/a.txt");
        m_dir.MakeFile("Work/b.txt");
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(m_dir.Path().c_str(), resolved), nullptr);
        m_root = resolved;
        char previous[PATH_MAX];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        m_previousDir = previous;
        ASSERT_EQ(chdir((m_root + "/Work").c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_previousDir.c_str()), 0); }

    /// `text` with every "@" replaced by the tree's canonical root folder.
    wxString Rooted(const char* text) const
    {
        wxString s = wxString::FromUTF8(text);
        s.Replace("@", wxString::FromUTF8(m_root));
        return s;
    }

    std::string CurrentDir() const
    {
        char buffer[PATH_MAX];
        return getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    TempDir m_dir;
    std::string m_root;
    std::string m_previousDir;
};

struct SplitCase
{
    const char* value;
    const char* folder; // the one start folder; "" for none
    const char* mask;
};

// "@" stands for the tree's root; the current directory is @/Work.
const SplitCase kSplitCases[] = {
    // A folder part that exists: the value is split at its last "/".
    {"@/Data", "@/Data/", "*"},
    {"@/Data/", "@/Data/", "*"},
    {"@/Data/*.txt", "@/Data/", "*.txt"},
    {"@/Data/a.txt", "@/Data/", "a.txt"},
    {"Sub/*.txt", "Sub/", "*.txt"}, // the start folder stays relative
    {"/", "/", "*"},
    {"/*.txt", "/", "*.txt"},
    // With ";" the first piece is the start folder, not a mask in its parent.
    {"@/Data;*.txt", "@/Data/", "*.txt"},
    {"@/Data/;*.txt", "@/Data/", "*.txt"},
    {"../Data;*.txt", "@/Data/", "*.txt"},
    // Rules keep their "\" directory parts: only "/" separates folders.
    {"@/Data/*.*;~\\*\\obj\\*\\*.*", "@/Data/", "*.*;~\\*\\obj\\*\\*.*"},
    {"@/Data/a.txt;*.doc", "@/Data/", "a.txt;*.doc"},
    // A folder that does not exist.
    {"@/Nope/*.txt", "@/Nope/", "*.txt"},
    {"@/Nope/b.txt", "@/Nope/", "b.txt"}, // not b.txt of the current directory
    {"Nope/b.txt", "", "b.txt"},
    // Masks only: the current directory.
    {"*.txt", "@/Work/", "*.txt"},
    {"b.txt", "@/Work/", "b.txt"},
    {"*.txt;*.doc", "@/Work/", "*.txt;*.doc"},
    {"b.txt;*.doc", "@/Work/", "b.txt;*.doc"},
    // A folder name without "/" is that folder.
    {"Sub", "Sub/", "*"},
    {"Sub/", "Sub/", "*"},
    // A relative start folder followed by masks: made absolute.
    {"Sub;*.txt;*.doc", "@/Work/Sub/", "*.txt;*.doc"},
    {"Sub;;*.txt", "@/Work/Sub/", "*.txt"},
    {"Sub;*.txt;;*.doc", "@/Work/Sub/", "*.txt;;*.doc"},
    {"Sub;", "@/Work/Sub/", ""},
    {"./Sub/../Sub;*.txt", "@/Work/Sub/", "*.txt"},
    // A relative start folder that cannot be resolved gives no start folder, never the root.
    {"Nope;*.txt", "", "*.txt"},
    {"../Nope;*.txt", "", "*.txt"},
    {"b.txt/x;*.txt", "", "*.txt"},
    {"Local Hard Drives;*.txt", "Local Hard Drives/", "*.txt"},
    {"local hard drives;;*.txt", "local hard drives/", "*.txt"},
    // Folders whose names hold ";" or end with "\" are those folders.
    {"@/Data/a;b", "@/Data/a;b/", "*"},
    {"@/Data/a;b/", "@/Data/a;b/", "*"},
    {"a;b", "a;b/", "*"},
    // Followed by anything, such a name is split at its ";" like any other value.
    {"@/Data/a;b;*.txt", "@/Data/a/", "b;*.txt"},
    {"a;b;*.txt", "", "b;*.txt"},
    {"x\\", "x\\/", "*"},
    {"x\\/*.txt", "x\\/", "*.txt"},
    {"@/Data/x\\", "@/Data/x\\/", "*"},
    {"@/Data/x\\;*.txt", "@/Data/x\\/", "*.txt"},
    // "\" is a name character: "y\" is no folder here, and never the folder "y".
    {"y\\", "@/Work/", "y\\"},
    {"@/Data/y\\", "@/Data/", "y\\"},
};

TEST_F(PathSplitTest, SplitsEveryKindOfValue)
{
    wxLogNull quiet; // relative folders that do not exist are said; that is the next test's business
    for (const SplitCase& c : kSplitCases)
    {
        wxArrayString folders;
        folders.push_back("left over");
        wxString mask = "unchanged";
        SplitPathAndMask(Rooted(c.value), folders, mask);
        if (*c.folder)
        {
            ASSERT_EQ(folders.size(), 1u) << "value " << c.value;
            EXPECT_EQ(folders[0].utf8_string(), Rooted(c.folder).utf8_string()) << "value " << c.value;
        }
        else
        {
            EXPECT_TRUE(folders.empty()) << "value " << c.value << ": " << folders[0];
        }
        EXPECT_EQ(mask.utf8_string(), Rooted(c.mask).utf8_string()) << "value " << c.value;
        EXPECT_EQ(CurrentDir(), m_root + "/Work") << "value " << c.value;
    }
}

TEST_F(PathSplitTest, RelativeStartFolderThatCannotBeResolvedIsSaid)
{
    struct Capture : wxLog
    {
        std::vector<wxString> lines;
        void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
        {
            if (level <= wxLOG_Warning)
                lines.push_back(msg);
        }
    } capture;
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    wxArrayString folders;
    wxString mask;
    SplitPathAndMask("Nope;*.txt", folders, mask);
    SplitPathAndMask("Sub;*.txt", folders, mask);
    wxLog::SetActiveTarget(previous);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("'Nope'"), wxString::npos) << capture.lines[0];
}

TEST_F(PathSplitTest, ResolvesLinksInRelativeStartFolder)
{
    ASSERT_EQ(symlink((m_root + "/Data").c_str(), (m_root + "/Work/Link").c_str()), 0);
    wxArrayString folders;
    wxString mask;
    SplitPathAndMask("Link;*.txt", folders, mask);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].utf8_string(), m_root + "/Data/");
    EXPECT_EQ(mask, "*.txt");
}

TEST_F(PathSplitTest, APlainPathThatNamesNothingIsMissing)
{
    ASSERT_EQ(symlink("gone", (m_root + "/Work/dangling").c_str()), 0);
    struct MissingCase
    {
        const char* value;
        bool missing;
    };
    const MissingCase cases[] = {
        {"@/Dat", true},        // a mistyped folder
        {"Nope", true},         // relative
        {"@/Data/a.tx", true},  // a mistyped file
        {"@/Nope/a.txt", true}, // in a folder that does not exist
        {"@/Data/", false},
        {"dangling", true}, // a link to nothing names nothing
        {"", true},
        {"@/Data", false},
        {"Sub", false},
        {"@/Data/a.txt", false},
        {"a;b", false},   // a folder whose name holds ";"
        {"@/Da*", false}, // a wildcard: a mask, whatever it matches
        {"@/Nope/*.txt", false},
        {"@/Data/?.doc", false},
        {"@/Da*/nope", true}, // only the last part counts
    };
    for (const MissingCase& c : cases)
        EXPECT_EQ(IsMissingPlainPath(Rooted(c.value)), c.missing) << c.value;
}

TEST_F(PathSplitTest, KeepsNamesThatAreNotUtf8)
{
    // A folder whose name is the Latin-1 byte 0xE9: the split path reaches the same folder.
    const std::string name = m_root + "/Data/caf\xe9";
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    wxArrayString folders;
    wxString mask;
    SplitPathAndMask(platform::FromNative(name + "/*.txt"), folders, mask);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(platform::ToNative(folders[0]), name + "/");
    EXPECT_EQ(mask, "*.txt");
}

} // namespace
