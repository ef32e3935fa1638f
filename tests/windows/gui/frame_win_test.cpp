// The main window on Windows (under Wine): a touch started with Ctrl+T through the system's keyboard input,
// answered in the touch options dialog, changes exactly the files the mask selects, keeps their
// attributes and lists one line per file; F1 asks the help controller for the main window's topic.
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/datectrl.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/uiaction.h>

#include "fakehelp.h"
#include "gui/dialogs/timefield.h"
#include "gui/dialogs/touchdlg.h"
#include "gui/frame/frame.h"
#include "gui/frame/resultslist.h"
#include "guitest.h"
#include "modal.h"

#include <windows.h>

namespace
{
const wxString kAppName = wxS("Quillon Software Touch");

/// Removes a tree; read-only entries are made writable first.
void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(),
                               FILE_ATTRIBUTE_NORMAL | (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

/// A fresh folder below the user's temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, base);
        EXPECT_GT(length, 0u) << "GetTempPathW failed: " << GetLastError();
        static std::atomic<int> counter{0};
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt)
        {
            std::wstring candidate = std::wstring(base, length) + L"qvtouch-gui-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(counter++);
            if (CreateDirectoryW(candidate.c_str(), nullptr))
                m_path = candidate;
        }
        EXPECT_FALSE(m_path.empty()) << "no temporary folder could be made";
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            RemoveTree(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder, or `relative` below it.
    std::wstring Path(const std::wstring& relative = std::wstring()) const
    {
        return relative.empty() ? m_path : m_path + L"\\" + relative;
    }
    wxString Wx(const std::wstring& relative = std::wstring()) const { return wxString(Path(relative)); }

    /// Makes a subfolder.
    void MakeFolder(const std::wstring& relative) const
    {
        EXPECT_TRUE(CreateDirectoryW(Path(relative).c_str(), nullptr)) << "error " << GetLastError();
    }

    /// Makes a file with some content, the modification time `written` and the attribute word
    /// `attributes` (0: none but archive, as a newly written file has).
    void MakeFile(const std::wstring& relative, const FILETIME& written, DWORD attributes) const
    {
        const std::wstring path = Path(relative);
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        DWORD written_bytes = 0;
        EXPECT_TRUE(WriteFile(file, "content\n", 8, &written_bytes, nullptr));
        EXPECT_TRUE(SetFileTime(file, nullptr, &written, &written));
        CloseHandle(file);
        if (attributes)
        {
            EXPECT_TRUE(SetFileAttributesW(path.c_str(), attributes)) << "error " << GetLastError();
        }
    }

private:
    std::wstring m_path;
};

/// The FILETIME of a moment.
FILETIME ToFileTime(const wxDateTime& moment)
{
    // 100 ns units since 1601-01-01 UTC; the toolkit counts milliseconds since 1970-01-01 UTC.
    const ULONGLONG ticks =
        (static_cast<ULONGLONG>(moment.GetValue().GetValue()) + 11644473600000ULL) * 10000ULL;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

ULONGLONG Ticks(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

/// The modification time of a file as GetFileTime reads it; 0 when the file cannot be opened.
ULONGLONG ModificationTicks(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FILETIME written{};
    const BOOL ok = GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    return ok ? Ticks(written) : 0;
}

/// A settings store in a fresh folder, the global one while the test runs, and the main window on it.
class FrameWinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto* config =
            new wxFileConfig(kAppName, wxS("Quillon Software Inc."), m_settings.Wx(L"settings.ini"),
                             wxString(), wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
        config->SetExpandEnvVars(false);
        delete wxConfigBase::Set(config);
    }

    void TearDown() override
    {
        DestroyAndWait(m_frame);
        delete wxConfigBase::Set(nullptr);
    }

    /// Creates the main window as start-up does, shows it and brings it to the front.
    srFrame* OpenFrame()
    {
        auto* frame = new srFrame(nullptr, srFrame::ID_FRAME, kAppName, wxDefaultPosition, wxSize(600, 400));
        m_frame = frame;
        frame->Show();
        frame->Raise();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen() && frame->IsActive(); }))
            << "the main window did not come up active";
        Settle();
        return frame;
    }

    static std::vector<wxString> ResultLines(srFrame* frame)
    {
        std::vector<wxString> lines;
        for (long i = 0; i < frame->m_pResultsList->GetItemCount(); ++i)
            lines.push_back(frame->m_pResultsList->GetItemText(i));
        return lines;
    }

    TempFolder m_settings;
    wxWeakRef<srFrame> m_frame;
};

TEST_F(FrameWinTest, CtrlTTouchesExactlyTheSelectedFilesAndListsEach)
{
    // Files of every kind of attribute word, in the start folder and two levels below it, and files the
    // mask leaves out beside them.
    const wxDateTime old(1, wxDateTime::Mar, 2001, 10, 20, 30);
    const FILETIME oldTime = ToFileTime(old);
    TempFolder tree;
    tree.MakeFolder(L"sub");
    tree.MakeFolder(L"sub\\deeper");
    struct FileCase
    {
        const wchar_t* name;
        DWORD attributes;
        bool selected;
    };
    const FileCase kFiles[] = {
        {L"a.txt", 0, true},
        {L"b.TXT", FILE_ATTRIBUTE_READONLY, true}, // masks compare without regard to case
        {L"skip.doc", 0, false},
        {L"txt", 0, false},
        {L"sub\\c.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, true},
        {L"sub\\e.txt.log", 0, false},
        {L"sub\\deeper\\d.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, true},
    };
    std::vector<DWORD> attributesBefore;
    for (const FileCase& file : kFiles)
    {
        tree.MakeFile(file.name, oldTime, file.attributes);
        attributesBefore.push_back(GetFileAttributesW(tree.Path(file.name).c_str()));
        ASSERT_NE(attributesBefore.back(), INVALID_FILE_ATTRIBUTES);
    }

    srFrame* frame = OpenFrame();
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(tree.Wx());
    // Actions > Subdirectories, as the menu sends it.
    wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_SUBDIRS));
    ASSERT_TRUE(WaitFor([&] { return frame->m_bSubdirs; }));

    const wxDateTime chosen(14, wxDateTime::Jul, 2021, 8, 9, 10);
    ModalAnswer answer(
        [&](wxDialog& d)
        {
            EXPECT_NE(dynamic_cast<TouchDlg*>(&d), nullptr) << "the touch options dialog came up";
            Find<wxDatePickerCtrl>(d, TouchDlg::ID_DATE)->SetValue(chosen);
            Find<CTimeField>(d, TouchDlg::ID_TIME)->SetTime(chosen);
            ClickRadio(d, TouchDlg::ID_DATETIME_ONLY);
            ClickButton(&d, wxID_OK);
        },
        std::chrono::milliseconds(20000));
    // Ctrl+T in the File Mask field, through the system's keyboard input and the menu's accelerator.
    FocusAndWait(frame->m_pMaskCtrl);
    wxUIActionSimulator().Char('T', wxMOD_CONTROL);
    ASSERT_TRUE(WaitFor(
        [&]
        { return answer.Answered() && !FindShownModalDialog() && frame->m_pResultsList->GetItemCount() > 0; },
        std::chrono::milliseconds(30000)))
        << "Ctrl+T ran no touch that listed files";

    std::vector<wxString> expected;
    for (const FileCase& file : kFiles)
        if (file.selected)
            expected.push_back("Processing file : " + tree.Wx(file.name));
    // The list's order: the start folder's files by name, then each subfolder with everything below it.
    EXPECT_EQ(ResultLines(frame), expected) << "one line per selected file, in list order";

    const ULONGLONG chosenTicks = Ticks(ToFileTime(chosen));
    for (size_t i = 0; i < std::size(kFiles); ++i)
    {
        const FileCase& file = kFiles[i];
        SCOPED_TRACE(wxString(file.name).utf8_string());
        const std::wstring path = tree.Path(file.name);
        EXPECT_EQ(ModificationTicks(path), file.selected ? chosenTicks : Ticks(oldTime));
        EXPECT_EQ(GetFileAttributesW(path.c_str()), attributesBefore[i]) << "the attributes are as before";
    }
}

// F1 in the main window asks for the window's topic, once, although on Windows the Help > Contents
// accelerator (F1) takes the key before any key-down event is made and the system makes a help event of its
// own from the key.
TEST_F(FrameWinTest, F1AsksTheHelpControllerForTheMainWindowTopic)
{
    ScopedFakeHelp help;
    HelpKeyFilter filter;
    srFrame* frame = OpenFrame();
    wxWindow* controls[] = {frame->m_pMaskCtrl, frame->m_pPathCtrl, frame->m_pResultsList};
    std::vector<int> expected;
    for (wxWindow* control : controls)
    {
        SCOPED_TRACE(control->GetName().utf8_string());
        FocusAndWait(control);
        wxUIActionSimulator().Char(WXK_F1);
        expected.push_back(131174);
        EXPECT_TRUE(WaitFor([&] { return help.controller.topics.size() == expected.size(); }));
        EXPECT_EQ(help.controller.topics, expected);
    }
    Settle();
    EXPECT_EQ(help.controller.contents, 0) << "F1 was the window's, not the menu's";
    EXPECT_EQ(frame->m_pResultsList->GetItemCount(), 0) << "F1 ran no Touch command";
}
} // namespace
