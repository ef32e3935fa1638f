// The core with Windows paths: the path value's split into start folders and rules, the undo journal's
// form of a path, and the fixed drives "Local Hard Drives" stands for.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/init.h>
#include <wx/string.h>

#include "core/support/pathsplit.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace
{

/// A fresh folder below the system's temporary folder, removed with what is in it at the end.
class TempDir
{
public:
    TempDir()
    {
        wchar_t base[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, base);
        m_path = wxString(base, n) +
                 wxString::Format(wxS("qvtouch-core-%lu-%u"), GetCurrentProcessId(), ++s_nCount);
        CreateDirectoryW(m_path.wc_str(), nullptr);
    }
    ~TempDir() { RemoveTree(m_path); }
    const wxString& Path() const { return m_path; }
    wxString Make(const wxString& relative) const
    {
        const wxString path = m_path + wxS("\\") + relative;
        CreateDirectoryW(path.wc_str(), nullptr);
        return path;
    }

private:
    static void RemoveTree(const wxString& path)
    {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((path + wxS("\\*")).wc_str(), &data);
        if (find != INVALID_HANDLE_VALUE)
        {
            do
            {
                const wxString name(data.cFileName);
                if (name == wxS(".") || name == wxS(".."))
                    continue;
                const wxString child = path + wxS("\\") + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child);
                else
                    DeleteFileW(child.wc_str());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(path.wc_str());
    }
    static unsigned s_nCount;
    wxString m_path;
};
unsigned TempDir::s_nCount = 0;

/// The current folder for the life of the object.
class InFolder
{
public:
    explicit InFolder(const wxString& path)
    {
        wchar_t buffer[32768];
        m_old = wxString(buffer, GetCurrentDirectoryW(32768, buffer));
        SetCurrentDirectoryW(path.wc_str());
    }
    ~InFolder() { SetCurrentDirectoryW(m_old.wc_str()); }

private:
    wxString m_old;
};

/// The system's own canonical form of an existing folder, for comparing with what the split resolved.
wxString Canonical(const wxString& path)
{
    wxString resolved;
    EXPECT_TRUE(platform::ResolveDir(path, resolved)) << path;
    return resolved;
}

class CoreWin : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { wxInitialize(); }
    static void TearDownTestSuite() { wxUninitialize(); }
};

struct SplitCase
{
    const char* value;  // "@" stands for the temporary folder, "@@" for it with "/" for "\"
    const char* folder; // the one start folder expected ("" for none), same notation
    const char* mask;
};

// The temporary folder holds Data\, Data\Sub\ and Semi;colon\.
const SplitCase kSplitCases[] = {
    {"@\\Data", "@\\Data\\", "*"},
    {"@\\Data\\", "@\\Data\\", "*"},
    {"@\\Data\\*.txt", "@\\Data\\", "*.txt"},
    {"@\\Data\\*.txt;*.md", "@\\Data\\", "*.txt;*.md"},
    {"@\\Data;*.txt;~\\*\\obj\\*\\*.*", "@\\Data\\", "*.txt;~\\*\\obj\\*\\*.*"},
    {"@@/Data/*.txt", "@@/Data\\", "*.txt"}, // the separator added is the system's
    {"@\\Semi;colon", "@\\Semi;colon\\", "*"},
    {"@\\Data\\nothing.txt", "@\\Data\\", "nothing.txt"},
    {"Local Hard Drives;*.txt", "Local Hard Drives\\", "*.txt"},
};

wxString Expand(const char* text, const wxString& temp)
{
    wxString forward(temp);
    forward.Replace(wxS("\\"), wxS("/"));
    wxString out = wxString::FromUTF8(text);
    out.Replace(wxS("@@"), forward);
    out.Replace(wxS("@"), temp);
    return out;
}

} // namespace

TEST_F(CoreWin, PathValueSplitsAtBothSeparatorsAndKeepsFoldersWithSemicolons)
{
    TempDir temp;
    temp.Make(wxS("Data"));
    temp.Make(wxS("Data\\Sub"));
    temp.Make(wxS("Semi;colon"));
    for (const SplitCase& c : kSplitCases)
    {
        const wxString value = Expand(c.value, temp.Path());
        SCOPED_TRACE(value.utf8_string());
        wxArrayString folders;
        wxString mask;
        SplitPathAndMask(value, folders, mask);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].utf8_string(), Expand(c.folder, temp.Path()).utf8_string());
        EXPECT_EQ(mask.utf8_string(), c.mask);
    }
}

// A drive root keeps its separator. A start folder followed by one mask stays as written (the walk opens
// it from the current folder and drive, as the system resolves it); one followed by ";" and rules is made
// absolute first, from the current folder and drive; one that does not exist then gives no start folder.
TEST_F(CoreWin, RootsStayAndPathsThatAreNotAbsoluteAreResolved)
{
    TempDir temp;
    const wxString data = temp.Make(wxS("Data"));
    temp.Make(wxS("Data\\Sub"));
    wxArrayString folders;
    wxString mask;
    SplitPathAndMask(wxS("C:\\*.txt"), folders, mask);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].utf8_string(), "C:\\");
    EXPECT_EQ(mask.utf8_string(), "*.txt");

    InFolder in(data);
    const wxString sub = Canonical(data + wxS("\\Sub"));
    const wxString drive = data.Left(2); // "C:"
    const wxString rooted = data.Mid(2); // "\Users\...\Data"
    for (const wxString& folder : {wxString(wxS("Sub")), drive + wxS("Sub"), rooted + wxS("\\Sub")})
    {
        const wxString value = folder + wxS("\\*.txt");
        SCOPED_TRACE(value.utf8_string());
        SplitPathAndMask(value, folders, mask);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].utf8_string(), (folder + wxS("\\")).utf8_string());
        EXPECT_EQ(Canonical(folders[0]).Lower().utf8_string(), sub.Lower().utf8_string());
        EXPECT_EQ(mask.utf8_string(), "*.txt");
    }
    for (const wxString& value : {wxString(wxS(".\\Sub;*.txt")), wxString(wxS("Sub/;*.txt")),
                                  drive + wxS("Sub;*.txt"), rooted + wxS("\\Sub;*.txt")})
    {
        SCOPED_TRACE(value.utf8_string());
        SplitPathAndMask(value, folders, mask);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_TRUE(platform::IsAbsolutePath(folders[0]));
        EXPECT_EQ(platform::TrimTrailingSeparators(folders[0]).Lower().utf8_string(),
                  sub.Lower().utf8_string());
        EXPECT_EQ(mask.utf8_string(), "*.txt");
    }
    SplitPathAndMask(wxS("Nope;*.txt"), folders, mask);
    EXPECT_TRUE(folders.empty());
}

TEST_F(CoreWin, PathFormsAreToldApart)
{
    const struct
    {
        const wchar_t* path;
        bool absolute;
        size_t root;
    } cases[] = {
        {L"C:\\data", true, 3},        {L"c:/data", true, 3},  {L"C:data", false, 0},
        {L"\\data", false, 1},         {L"data\\x", false, 0}, {L"\\\\server\\share\\x", true, 15},
        {L"\\\\?\\C:\\data", true, 7}, {L"C:\\", true, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(wxString(c.path).utf8_string());
        EXPECT_EQ(platform::IsAbsolutePath(c.path), c.absolute);
        EXPECT_EQ(platform::PathRootLength(c.path), c.root);
    }
    EXPECT_TRUE(platform::IsPathSeparator('\\'));
    EXPECT_TRUE(platform::IsPathSeparator('/'));
    EXPECT_EQ(platform::TrimTrailingSeparators(wxS("C:\\data\\\\")).utf8_string(), "C:\\data");
    EXPECT_EQ(platform::TrimTrailingSeparators(wxS("C:\\")).utf8_string(), "C:\\");
    EXPECT_EQ(platform::TrimTrailingSeparators(wxS("\\\\server\\share\\")).utf8_string(),
              "\\\\server\\share\\");
}

// The journal keeps a path as its root's name and the names below it, and undo opens that root again.
TEST_F(CoreWin, JournalPathsKeepTheirRoot)
{
    const struct
    {
        const wchar_t* native;
        const char* journal;
        const wchar_t* root;
        const wchar_t* below;
    } cases[] = {
        {L"C:\\data\\sub", "/C:/data/sub", L"C:\\", L"data\\sub"},
        {L"C:\\", "/C:", L"C:\\", L""},
        {L"\\\\?\\C:\\long\\x", "/C:/long/x", L"C:\\", L"long\\x"},
        {L"\\\\server\\share\\x", "/\\\\server\\share/x", L"\\\\server\\share\\", L"x"},
        {L"D:\\\u00e4\u00df", "/D:/\xc3\xa4\xc3\x9f", L"D:\\", L"\u00e4\u00df"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.journal);
        EXPECT_EQ(platform::ToJournalPath(c.native), c.journal);
        wxString root;
        platform::NativeString below;
        ASSERT_TRUE(platform::SplitJournalPath(c.journal, root, below));
        EXPECT_EQ(root.utf8_string(), wxString(c.root).utf8_string());
        EXPECT_EQ(platform::ToStoredName(below), platform::ToStoredName(c.below));
    }
    wxString root;
    platform::NativeString below;
    EXPECT_FALSE(platform::SplitJournalPath("relative", root, below));
    EXPECT_FALSE(platform::SplitJournalPath("/", root, below));
}

TEST_F(CoreWin, LocalHardDrivesAreTheFixedDrivesRoots)
{
    const std::vector<wxString> drives = platform::GetLocalHardDrives();
    ASSERT_FALSE(drives.empty());
    for (const wxString& drive : drives)
    {
        SCOPED_TRACE(drive.utf8_string());
        EXPECT_EQ(drive.length(), 3u);
        EXPECT_EQ(GetDriveTypeW(drive.wc_str()), static_cast<UINT>(DRIVE_FIXED));
    }
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryW(system, MAX_PATH), 2u);
    const wxString systemDrive = wxString(system).Left(3).Upper();
    EXPECT_NE(std::find(drives.begin(), drives.end(), systemDrive), drives.end());
}
