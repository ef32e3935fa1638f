// The main window in a real wxGTK session: first start and restart with the settings file, the folder
// button's path-list rule, the Touch command over real folders and the drop of files.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <algorithm>
#include <iterator>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/dirdlg.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "../unit/testutil.h"
#include "gui/app/touchapp.h"
#include "cancelpresser.h"
#include "gui/dialogs/ruledlg.h"
#include "fakehelp.h"
#include "gui/frame/frame.h"
#include "core/journal/journal.h"
#include "gui/frame/resultslist.h"
#include "guitest.h"
#include "modal.h"
#include "privatehome.h"
#include "platform/platform.h"
#include "gui/dialogs/touchdlg.h"

// Every time write of the program goes through utimensat. While a test sets a delay, each write waits that
// long first, so that a touch run over a few hundred files lasts long enough to be cancelled by the user.
namespace
{
std::atomic<int> g_timeWriteDelayMs{0};
}

extern "C" int utimensat(int dirFd, const char* name, const struct timespec times[2], int flags) noexcept
{
    using Real = int (*)(int, const char*, const struct timespec*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "utimensat"));
    if (const int delay = g_timeWriteDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return real(dirFd, name, times, flags);
}

namespace
{
const wxString kAppName = wxS("Quillon Software Touch");
const wxString kOldLine = wxS("old line");
// The main window's style at start-up: the default frame style with wxWANTS_CHARS, without wxCLIP_CHILDREN.
const long kFrameStyle = wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                         wxCLOSE_BOX | wxWANTS_CHARS;

/// HOME and XDG_CONFIG_HOME in a fresh folder, and the settings store opened there the way the program
/// opens it (full path, no escaping, no variable expansion).
class FrameTest : public testing::Test
{
protected:
    void SetUp() override { OpenSettings(); }

    void TearDown() override
    {
        DestroyAndWait(m_frame);
        delete wxConfigBase::Set(nullptr);
    }

    wxString SettingsPath() const { return wxString::FromUTF8(m_home.SettingsFile()); }

    void OpenSettings() { m_home.OpenSettings(); }

    /// Deletes the store (which writes the file, as at shut-down) and opens it afresh, as a new run would.
    void RestartSettings()
    {
        delete wxConfigBase::Set(nullptr);
        OpenSettings();
    }

    /// Writes a settings file before the store is opened again.
    void WriteSettingsFile(const std::string& text)
    {
        delete wxConfigBase::Set(nullptr);
        m_home.MakeFile(".config/Quillon Software Touch.cfg", text);
        OpenSettings();
    }

    /// The key=value lines of the settings file on disk.
    std::map<wxString, wxString> SettingsOnDisk() const
    {
        std::map<wxString, wxString> values;
        wxFileConfig file(kAppName, wxString(), SettingsPath(), wxString(),
                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
        file.SetExpandEnvVars(false);
        wxString key;
        long cookie = 0;
        for (bool more = file.GetFirstEntry(key, cookie); more; more = file.GetNextEntry(key, cookie))
            values[key] = file.Read(key, wxString());
        return values;
    }

    /// Creates the main window as start-up does and shows it.
    srFrame* OpenFrame(bool bMaximizeBeforeShow = false)
    {
        auto* frame = new srFrame(nullptr, srFrame::ID_FRAME, kAppName, wxDefaultPosition, wxSize(600, 400),
                                  kFrameStyle);
        m_frame = frame;
        if (bMaximizeBeforeShow)
            frame->Maximize(true);
        frame->Show();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        Settle();
        return frame;
    }

    /// Chooses Exit (or closes the window as its close box does) and waits until the window is gone.
    void ExitFrame(bool bCloseBox = false)
    {
        ASSERT_TRUE(m_frame);
        if (bCloseBox)
            m_frame->Close();
        else
            wxPostEvent(m_frame.get(), wxCommandEvent(wxEVT_MENU, wxID_EXIT));
        EXPECT_TRUE(WaitUntilGone(m_frame));
    }

    /// Runs the Touch command from the event queue, answering the touch options dialog with OK.
    void TouchAndAnswerOk(srFrame* frame, bool bExpectDialog = true)
    {
        ModalAnswer answer([](wxDialog& dialog) { ClickButton(&dialog, wxID_OK); });
        wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_TOUCH));
        if (bExpectDialog)
            EXPECT_TRUE(WaitFor([&] { return answer.Answered() && !FindShownModalDialog(); },
                                std::chrono::milliseconds(15000)));
        else
            Settle();
    }

    static std::vector<wxString> ResultLines(srFrame* frame)
    {
        std::vector<wxString> lines;
        for (long i = 0; i < frame->m_pResultsList->GetItemCount(); ++i)
            lines.push_back(frame->m_pResultsList->GetItemText(i));
        return lines;
    }

    PrivateHome m_home;
    wxWeakRef<srFrame> m_frame;
};

TEST_F(FrameTest, FirstStartIsCentredWithDefaults)
{
    srFrame* frame = OpenFrame();

    const wxSize size = frame->ConvertDialogToPixels(wxSize(400, 400));
    EXPECT_EQ(frame->GetSize(), size);
    const wxRect area = wxDisplay(frame).GetClientArea();
    EXPECT_NEAR(frame->GetPosition().x, area.x + (area.width - size.x) / 2, 1);
    EXPECT_NEAR(frame->GetPosition().y, area.y + (area.height - size.y) / 2, 1);
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*");
    EXPECT_EQ(frame->m_pPathCtrl->GetValue(), m_home.Wx());
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(srFrame::ID_SUBDIRS));
    EXPECT_FALSE(frame->GetToolBar()->GetToolState(srFrame::ID_SUBDIRS));
    EXPECT_EQ(frame->m_pResultsList->GetColumnCount(), 1);
    EXPECT_TRUE(frame->GetDropTarget() != nullptr);

    // The Subdirectories tool and the menu item follow the one switch.
    wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_SUBDIRS));
    ASSERT_TRUE(WaitFor([&] { return frame->m_bSubdirs; }));
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(srFrame::ID_SUBDIRS));
    EXPECT_TRUE(frame->GetToolBar()->GetToolState(srFrame::ID_SUBDIRS));

    ExitFrame();
    auto settings = SettingsOnDisk();
    EXPECT_EQ(settings.size(), 4u) << "written when the window closes, while it can still say what failed";
    RestartSettings();
    settings = SettingsOnDisk();
    EXPECT_EQ(settings["Main frame"], wxString::Format("%d,%d,%d,%d,0,0", area.x + (area.width - size.x) / 2,
                                                       area.y + (area.height - size.y) / 2, size.x, size.y));
    EXPECT_EQ(settings["Mask"], "*");
    EXPECT_EQ(settings["Path"], m_home.Wx());
    EXPECT_EQ(settings["Subdirectories"], "1");
}

TEST_F(FrameTest, RestartAfterClosingMaximizedComesUpMaximized)
{
    WriteSettingsFile("Main frame=100,80,520,420,0,0\nMask=*.doc\nPath=/a\\b;/c\nSubdirectories=1\n");
    srFrame* frame = OpenFrame(true);
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*.doc");
    EXPECT_EQ(frame->m_pPathCtrl->GetValue(), "/a\\b;/c") << "backslashes are read back as written";
    EXPECT_TRUE(frame->m_bSubdirs);
    // Typed but never transferred: neither is stored.
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(wxS("/typed"));
    ExitFrame(true);
    RestartSettings();
    auto settings = SettingsOnDisk();
    EXPECT_EQ(settings["Main frame"], "100,80,520,420,1,0");
    EXPECT_EQ(settings["Mask"], "*");
    EXPECT_EQ(settings["Path"], "/a\\b;/c");

    frame = OpenFrame();
    EXPECT_TRUE(frame->IsMaximized());
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*");
    EXPECT_EQ(frame->m_placement.width, 520);
    EXPECT_EQ(frame->m_placement.height, 420);
}

TEST_F(FrameTest, UnusablePlacementCentresAtCreationSize)
{
    // A placement beyond the right edge of the screen is ignored: the window keeps 600 x 400, centred.
    WriteSettingsFile("Main frame=100000,80,520,420,1,0\n");
    srFrame* frame = OpenFrame();
    EXPECT_EQ(frame->GetSize(), wxSize(600, 400));
    EXPECT_FALSE(frame->IsMaximized());
    const wxRect area = wxDisplay(frame).GetClientArea();
    EXPECT_NEAR(frame->GetPosition().x, area.x + (area.width - 600) / 2, 1);
}

struct PathCase
{
    const char* path;
    const char* lastPiece;
    const char* result; // after choosing "/chosen"
};
const PathCase kPathCases[] = {
    {"", "", "/chosen"},
    {"/a", "/a", "/chosen"},
    {"/a;/b", "/b", "/a;/chosen"},
    {";/b", "/b", ";/chosen"},      // an empty first piece leaves a leading ";"
    {"/a;;/b", "/b", "/a;/chosen"}, // an empty piece in the middle vanishes
    {"/a;", "", "/a;/chosen"},      // a trailing ";" ends in an empty last piece
    {";", "", ";/chosen"},
    {"/a;/b;/c", "/c", "/a;/b;/chosen"},
    {";;/c", "/c", ";/chosen"},
    {"/", "/", "/chosen"},
};

TEST(FramePathRule, ChosenFolderReplacesLastPiece)
{
    for (const PathCase& c : kPathCases)
    {
        EXPECT_EQ(srFrame::GetLastPathPiece(c.path), c.lastPiece) << "path \"" << c.path << "\"";
        EXPECT_EQ(srFrame::ReplaceLastPathPiece(c.path, wxS("/chosen")), c.result)
            << "path \"" << c.path << "\"";
    }
}

TEST(FramePathRule, TrailingSeparatorTrimKeepsRoot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/", "/a"},  {"/a", "/a"}, {"/", "/"}, {"/a;/", "/a;/"}, {"/a;/b/", "/a;/b"},
        {"a\\", "a\\"}, {"//", "/"},  {"", ""},   {"/a/;", "/a/;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(srFrame::TrimTrailingSeparator(c.first), c.second) << "path \"" << c.first << "\"";
}

// The folder dialog is the toolkit's own file chooser; the test reads its current folder through the
// toolkit's C interface (already loaded with the library), to accept only once it has moved there.
wxString CurrentChooserFolder(wxDirDialog* dialog)
{
    using GetFolder = char* (*)(void*);
    using Free = void (*)(void*);
    static auto getFolder =
        reinterpret_cast<GetFolder>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
    static auto free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
    if (!getFolder || !free)
        return wxString();
    char* folder = getFolder(dialog->GetHandle());
    const wxString result = folder ? wxString::FromUTF8(folder) : wxString();
    free(folder);
    return result;
}

/// Notes the folder dialog when it is shown: the toolkit's native dialog is no top-level window of the
/// library's list, so it is recognised by its show event.
struct DirDialogWatch : wxEventFilter
{
    wxWeakRef<wxDirDialog> dialog;
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_SHOW)
            if (auto* shown = dynamic_cast<wxDirDialog*>(event.GetEventObject()))
                dialog = shown;
        return Event_Skip;
    }
};

TEST_F(FrameTest, FolderButtonReplacesLastFolder)
{
    TempDir chosen;
    srFrame* frame = OpenFrame();
    TempDir last;
    frame->m_pPathCtrl->ChangeValue("/a;" + last.Wx());

    DirDialogWatch watch;
    wxEvtHandler::AddFilter(&watch);
    wxString startFolder;
    wxString message;
    bool answered = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (answered || !watch.dialog || !watch.dialog->IsModal())
                       return;
                   if (startFolder.empty())
                   {
                       startFolder = CurrentChooserFolder(watch.dialog);
                       if (startFolder.empty())
                           return;
                       message = watch.dialog->GetMessage();
                       watch.dialog->SetPath(chosen.Wx());
                   }
                   if (CurrentChooserFolder(watch.dialog) != chosen.Wx())
                       return;
                   answered = true;
                   watch.dialog->GTKOnAccept();
               });
    timer.Start(20);
    wxWindow* button = frame->FindWindow(srFrame::ID_PATH_BUTTON);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, srFrame::ID_PATH_BUTTON);
    click.SetEventObject(button);
    wxPostEvent(button, click);
    const bool done = WaitFor([&] { return answered && !watch.dialog; }, std::chrono::milliseconds(10000));
    timer.Stop();
    wxEvtHandler::RemoveFilter(&watch);
    if (!done && watch.dialog && watch.dialog->IsModal())
        watch.dialog->EndModal(wxID_CANCEL);
    ASSERT_TRUE(done);
    EXPECT_EQ(message, "Select Directory");
    EXPECT_EQ(startFolder, last.Wx()) << "the dialog starts in the last folder of the list";
    EXPECT_EQ(frame->m_pPathCtrl->GetValue(), "/a;" + chosen.Wx());
    EXPECT_EQ(frame->m_strPath, "/a;" + chosen.Wx());
}

TEST_F(FrameTest, TouchCommandListsEveryGatheredFile)
{
    TempDir first;
    TempDir second;
    first.MakeFile("one.txt");
    first.MakeFile("two.txt");
    first.MakeFile("skip.doc");
    second.MakeFile("three.txt");

    srFrame* frame = OpenFrame();
    frame->InsertResultLines(wxArrayString(1, &kOldLine));
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(first.Wx() + ";" + second.Wx() + "/");

    // Watch for the progress dialog while the command runs.
    wxString progressTitle;
    wxString progressMessage;
    int progressRange = 0;
    bool progressCanCancel = false;
    // The progress dialog shows itself while it is being constructed, so it is seen as the library dialog.
    struct ProgressWatch : wxEventFilter
    {
        std::function<void(wxGenericProgressDialog*)> seen;
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_SHOW)
                if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
                    seen(dialog);
            return Event_Skip;
        }
    } watch;
    watch.seen = [&](wxGenericProgressDialog* dialog)
    {
        if (!dialog->IsShown() || !progressTitle.empty())
            return;
        progressTitle = dialog->GetTitle();
        progressMessage = dialog->GetMessage();
        progressRange = dialog->GetRange();
        progressCanCancel = dialog->FindWindow(wxID_CANCEL) != nullptr;
    };
    wxEvtHandler::AddFilter(&watch);
    TouchAndAnswerOk(frame);
    wxEvtHandler::RemoveFilter(&watch);

    EXPECT_EQ(progressTitle, "Getting file list");
    EXPECT_EQ(progressMessage, "Please wait while we get the file list");
    EXPECT_TRUE(progressCanCancel);
    EXPECT_EQ(progressRange, 1000000);
    EXPECT_EQ(frame->m_strPath, first.Wx() + ";" + second.Wx()) << "one trailing separator is trimmed";
    EXPECT_EQ(frame->m_pPathCtrl->GetValue(), frame->m_strPath) << "and the field shows the path list used";
    ASSERT_EQ(frame->m_files.size(), 3u);
    EXPECT_TRUE(frame->m_files[2]->GetPath().EndsWith("/three.txt")) << "start folders are walked in order";
    std::vector<wxString> expected;
    for (CFileData* file : frame->m_files)
        expected.push_back("Processing file : " + file->GetPath());
    EXPECT_EQ(ResultLines(frame), expected) << "the list is emptied and holds one line per file, in order";
    EXPECT_EQ(frame->m_pResultsList->GetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED),
              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EXPECT_EQ(frame->m_pResultsList->GetColumnWidth(0),
              frame->m_pResultsList->GetClientSize().x -
                  wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, frame->m_pResultsList));
    EXPECT_TRUE(frame->m_pStatusBar->GetStatusText(0).StartsWith("Found"));

    wxFileName::Mkdir(wxS("screenshots"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(SaveScreenshot(frame, wxS("screenshots/mainwindow.png")));

    // Nothing to gather: no dialog, and the list stays empty.
    frame->m_pMaskCtrl->ChangeValue(wxS("*.none"));
    TouchAndAnswerOk(frame, false);
    EXPECT_EQ(frame->m_pResultsList->GetItemCount(), 0);
    EXPECT_TRUE(frame->m_files.empty());
}

// Folders that cannot be read are told once, after the run, in one error that names each of them; the
// files that could be touched are touched and listed all the same.
TEST_F(FrameTest, FailuresOfATouchAreToldInOneMessageAfterTheRun)
{
    TempDir dir;
    dir.MakeFile("one.txt");
    srFrame* frame = OpenFrame();
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    const wxString missing = dir.Wx("missing");
    const wxString alsoMissing = dir.Wx("also missing");
    frame->m_pPathCtrl->ChangeValue(missing + ";" + dir.Wx() + ";" + alsoMissing);

    LogRecords capture;
    TouchAndAnswerOk(frame);
    Settle();
    capture.Stop();
    const auto& records = capture.records;

    ASSERT_EQ(frame->m_files.size(), 1u);
    EXPECT_EQ(ResultLines(frame), std::vector<wxString>{"Processing file : " + dir.Wx("one.txt")});
    ASSERT_EQ(records.size(), 1u) << "one message, not one per failure";
    EXPECT_EQ(records[0].first, wxLOG_Error);
    EXPECT_TRUE(records[0].second.StartsWith("2 problems during the touch:")) << records[0].second;
    EXPECT_NE(records[0].second.find("'" + missing + "'"), wxString::npos) << records[0].second;
    EXPECT_NE(records[0].second.find("'" + alsoMissing + "'"), wxString::npos) << records[0].second;
}

// The touch itself runs under a progress dialog too. A press of the pointer on its Cancel stops the run after
// the files in hand: the files done are touched and listed in list order, the rest are left as they were,
// and one message says how many were left.
TEST_F(FrameTest, CancelWhileTouchingStopsAfterTheFileInHand)
{
    constexpr int kFiles = 300;
    TempDir dir;
    const wxDateTime old(1, wxDateTime::Mar, 2012, 11, 0, 0);
    for (int i = 0; i < kFiles; ++i)
    {
        const wxString path =
            wxString::FromUTF8(dir.MakeFile(wxString::Format("f%03d.txt", i).ToStdString()));
        wxDateTime access = old;
        wxDateTime modification = old;
        ASSERT_TRUE(platform::SetFileTimes(path, &access, &modification, nullptr));
    }
    srFrame* frame = OpenFrame();
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(dir.Wx());

    // Plays the user from inside the run: once the touching dialog shows files done, points at its Cancel
    // and presses; the button is released after the run.
    CancelPresser presser("Touching files");

    LogRecords capture;
    g_timeWriteDelayMs = 20;
    TouchAndAnswerOk(frame);
    g_timeWriteDelayMs = 0;
    presser.Release();
    Settle();
    capture.Stop();
    const auto& records = capture.records;

    EXPECT_EQ(presser.step, 2) << "the touching dialog came up and its Cancel was pressed";
    EXPECT_EQ(presser.title, "Touching files");
    EXPECT_EQ(presser.range, kFiles);
    EXPECT_TRUE(presser.message.StartsWith("Touched ")) << presser.message;
    EXPECT_NE(presser.message.find(dir.Wx()), wxString::npos) << "the file in hand is shown";

    ASSERT_EQ(frame->m_files.size(), static_cast<size_t>(kFiles));
    const std::vector<wxString> lines = ResultLines(frame);
    const size_t done = lines.size();
    ASSERT_GT(done, 0u) << "the files before the press are done";
    ASSERT_LT(done, static_cast<size_t>(kFiles)) << "the press stopped the run";
    // The workers share the list out in slices: the files done need not be the first ones, but the lines
    // follow the list's order.
    const std::set<wxString> listed(lines.begin(), lines.end());
    size_t next = 0;
    for (size_t i = 0; i < static_cast<size_t>(kFiles); ++i)
    {
        const wxString path = frame->m_files[i]->GetPath();
        const bool isListed = listed.count("Processing file : " + path) > 0;
        if (isListed)
        {
            ASSERT_LT(next, lines.size());
            EXPECT_EQ(lines[next++], "Processing file : " + path) << i;
        }
        wxDateTime access;
        wxDateTime modification;
        ASSERT_TRUE(platform::GetFileTimes(path, &access, &modification, nullptr)) << path;
        EXPECT_EQ(modification != old, isListed) << "touched exactly when listed: " << path;
    }
    EXPECT_EQ(next, done);
    ASSERT_EQ(records.size(), 1u) << "one message";
    EXPECT_EQ(records[0].first, wxLOG_Message);
    EXPECT_EQ(records[0].second,
              wxString::Format("The touch was cancelled: %zu of %d files %s left untouched.", kFiles - done,
                               kFiles, kFiles - done == 1 ? "was" : "were"));
}

// Start folders whose files all lie in subfolders: every folder searched counts, each start folder too.
TEST_F(FrameTest, StatusBarCountsEveryFolderSearched)
{
    TempDir first;
    TempDir second;
    for (TempDir* dir : {&first, &second})
    {
        mkdir((*dir / "sub").c_str(), 0755);
        dir->MakeFile("sub/a.txt");
    }
    srFrame* frame = OpenFrame();
    frame->m_bSubdirs = true;
    frame->m_pMaskCtrl->ChangeValue(wxS("*.*"));
    frame->m_pPathCtrl->ChangeValue(first.Wx() + ";" + second.Wx());
    TouchAndAnswerOk(frame);
    EXPECT_EQ(frame->m_files.size(), 2u);
    EXPECT_TRUE(frame->m_pStatusBar->GetStatusText(0).StartsWith("Found 2 files in 4 directories\n"))
        << frame->m_pStatusBar->GetStatusText(0);
}

// The toolkit's entry holds 65,534 bytes of text and cuts the rest off; a list that may not fit whole (from
// the settings file here) is never used cut off, nor stored cut off.
TEST_F(FrameTest, PathListLongerThanTheFieldIsNeitherUsedNorStoredCutOff)
{
    struct Case
    {
        size_t length;      ///< characters
        const char* folder; ///< the name of the folder the list names again and again
        bool whole;         ///< the field holds it whole
        bool usable;        ///< the Touch command uses it
    };
    const Case cases[] = {
        {srFrame::kPathFieldUsableBytes, "plain", true, true},
        {srFrame::kPathFieldBytes, "plain", true, false}, // fits, but a longer list would show the same
        {srFrame::kPathFieldBytes + 1, "plain", false, false},
        {100000, "plain", false, false},
        {60000, "\xc3\xa4\xc3\xb6\xc3\xbc", false, false}, // fewer characters, more bytes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << " characters");
        TempDir dir;
        const wxString folder = wxString::FromUTF8((dir / c.folder).c_str());
        mkdir(folder.utf8_str(), 0755);
        wxString list = folder;
        while (list.length() < c.length)
            list += ";" + folder;
        list.Truncate(c.length);
        WriteSettingsFile("Path=" + list.utf8_string() + "\n");
        srFrame* frame = OpenFrame();
        if (c.usable)
        {
            EXPECT_EQ(list.utf8_str().length(), srFrame::kPathFieldUsableBytes) << "the longest usable list";
        }
        EXPECT_EQ(frame->m_pPathCtrl->GetValue() == list, c.whole) << frame->m_pPathCtrl->GetValue().length();
        EXPECT_EQ(frame->IsPathFieldFull(), !c.usable);
        if (!c.usable)
        {
            LogRecords log;
            TouchAndAnswerOk(frame, false);
            log.Stop();
            EXPECT_EQ(FindShownModalDialog(), nullptr);
            EXPECT_TRUE(frame->m_files.empty()) << "nothing was gathered";
            ASSERT_EQ(log.records.size(), 1u);
            EXPECT_EQ(log.records[0].first, wxLOG_Error);
            EXPECT_NE(log.records[0].second.find("too long for the Path field"), wxString::npos)
                << log.records[0].second;
            EXPECT_EQ(frame->m_strPath, list) << "the list kept is the whole one";
        }
        ExitFrame();
        RestartSettings();
        EXPECT_EQ(SettingsOnDisk()["Path"], list) << "the stored list is kept whole";
    }
}

// The window cannot be made so small that a field or its button is cut off; a smaller stored size reads as
// the smallest one.
TEST_F(FrameTest, WindowIsNeverSmallerThanItsFieldsAndButtonsNeed)
{
    const wxWindowID fieldsAndButtons[] = {srFrame::ID_MASK_TEXT, srFrame::ID_MASK_BUTTON,
                                           srFrame::ID_PATH_TEXT, srFrame::ID_PATH_BUTTON};
    WriteSettingsFile("Main frame=100,80,800,600,0,0\nPath=/a\n");
    srFrame* frame = OpenFrame();
    std::map<wxWindowID, wxSize> roomy;
    for (wxWindowID id : fieldsAndButtons)
        roomy[id] = frame->FindWindow(id)->GetSize();
    const wxSize minimum = frame->GetMinSize();
    EXPECT_GT(minimum.x, 110);
    EXPECT_GT(minimum.y, 67);

    auto expectUsable = [&](const char* when)
    {
        SCOPED_TRACE(when);
        const wxRect panel(wxPoint(0, 0), frame->m_pPanel->GetClientSize());
        const int fieldWidth = frame->m_pPanel->ConvertDialogToPixels(wxSize(100, 0)).x;
        for (wxWindowID id : fieldsAndButtons)
        {
            wxWindow* control = frame->FindWindow(id);
            EXPECT_TRUE(panel.Contains(control->GetRect())) << id << " lies inside the window";
            EXPECT_EQ(control->GetSize().y, roomy[id].y) << id << " keeps its height";
            if (id == srFrame::ID_MASK_BUTTON || id == srFrame::ID_PATH_BUTTON)
                EXPECT_EQ(control->GetSize().x, roomy[id].x) << id << " keeps its width";
            else
                EXPECT_GE(control->GetSize().x, fieldWidth) << id << " has room to type in";
        }
        const wxRect list = frame->m_pResultsList->GetRect();
        EXPECT_TRUE(panel.Contains(list));
        EXPECT_GE(list.height, frame->m_pResultsList->GetMinSize().y) << "some lines of results show";
        EXPECT_TRUE(wxRect(wxPoint(0, 0), frame->GetClientSize()).Contains(frame->m_pPanel->GetRect()));
    };

    // Shrunk as far as it goes.
    frame->SetSize(wxSize(110, 67));
    EXPECT_TRUE(WaitFor([&] { return frame->GetSize() == minimum; }))
        << frame->GetSize().x << "x" << frame->GetSize().y;
    Settle();
    expectUsable("shrunk");
    ExitFrame();
    RestartSettings();
    CWindowPlacement placement;
    ASSERT_TRUE(placement.Parse(SettingsOnDisk()["Main frame"]));
    EXPECT_EQ(wxSize(placement.width, placement.height), minimum);

    // A smaller size in the settings file (as an older version stored it) reads as the smallest one.
    WriteSettingsFile("Main frame=100,80,110,67,0,0\nPath=/a\n");
    frame = OpenFrame();
    EXPECT_TRUE(WaitFor([&] { return frame->GetSize() == minimum; }))
        << frame->GetSize().x << "x" << frame->GetSize().y;
    expectUsable("the stored size");
}

TEST_F(FrameTest, DroppedFilesAreListedAboveOldLines)
{
    TempDir dir;
    const wxString a = wxString::FromUTF8(dir.MakeFile("a.txt"));
    const wxString b = wxString::FromUTF8(dir.MakeFile("b.txt"));
    srFrame* frame = OpenFrame();
    frame->InsertResultLines(wxArrayString(1, &kOldLine));

    // The event owns the array of names, as the toolkit's drop target hands it over.
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 3, new wxString[3]{b, dir.Wx("missing.txt"), a});
    ModalAnswer answer([](wxDialog& dialog) { ClickButton(&dialog, wxID_OK); });
    frame->GetEventHandler()->ProcessEvent(drop);
    EXPECT_TRUE(answer.Answered());
    const std::vector<wxString> expected = {"Processing file : " + b, "Processing file : " + a, "old line"};
    EXPECT_EQ(ResultLines(frame), expected);
    EXPECT_EQ(frame->m_pResultsList->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(frame->m_files.size(), 2u);

    // Names none of which is a file: no dialog, no new line.
    wxDropFilesEvent dropMissing(wxEVT_DROP_FILES, 1, new wxString[1]{dir.Wx("gone.txt")});
    frame->GetEventHandler()->ProcessEvent(dropMissing);
    EXPECT_EQ(ResultLines(frame), expected);
    EXPECT_TRUE(frame->m_files.empty());
}

/// The application's key filter, installed for the test application as TouchApp installs it for itself.
class EnterKeyFilter : public wxEventFilter
{
public:
    EnterKeyFilter() { wxEvtHandler::AddFilter(this); }
    ~EnterKeyFilter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override { return TouchApp::FilterEnterKey(event, m_pForwardedEvent); }

private:
    wxEvent* m_pForwardedEvent = nullptr;
};

wxKeyEvent EnterKeyDown(wxWindow* window)
{
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_RETURN;
    key.m_uniChar = 13;
    key.SetId(window->GetId());
    key.SetEventObject(window);
    return key;
}

TEST_F(FrameTest, EnterRunsTheTouchCommandOnceOutsideDialogs)
{
    TempDir empty;
    srFrame* frame = OpenFrame();
    frame->m_pPathCtrl->ChangeValue(empty.Wx());
    int touches = 0;
    frame->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& event)
        {
            ++touches;
            event.Skip();
        },
        srFrame::ID_TOUCH);
    int maskKeys = 0;
    frame->m_pMaskCtrl->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ++maskKeys; });
    EnterKeyFilter filter;

    wxKeyEvent enter = EnterKeyDown(frame->m_pMaskCtrl);
    EXPECT_TRUE(frame->m_pMaskCtrl->GetEventHandler()->ProcessEvent(enter));
    EXPECT_EQ(touches, 0) << "the command runs from the event queue, after the key is handled";
    ASSERT_TRUE(WaitFor([&] { return touches > 0; }));
    Settle();
    EXPECT_EQ(touches, 1);
    EXPECT_EQ(maskKeys, 0) << "the field does not see the Enter key";
    EXPECT_EQ(frame->m_strPath, empty.Wx()) << "the command took the fields";

    // Other keys reach the field as usual.
    wxKeyEvent letter(wxEVT_KEY_DOWN);
    letter.m_keyCode = 'A';
    letter.m_uniChar = 'A';
    letter.SetEventObject(frame->m_pMaskCtrl);
    frame->m_pMaskCtrl->GetEventHandler()->ProcessEvent(letter);
    EXPECT_EQ(maskKeys, 1);

    // A navigation request that did not come from Tab stands for Enter; one from Tab is left alone.
    wxNavigationKeyEvent navigation;
    navigation.SetFromTab(false);
    navigation.SetEventObject(frame->m_pPathCtrl);
    frame->m_pPathCtrl->GetEventHandler()->ProcessEvent(navigation);
    ASSERT_TRUE(WaitFor([&] { return touches == 2; }));
    wxNavigationKeyEvent tab;
    tab.SetFromTab(true);
    tab.SetEventObject(frame->m_pPathCtrl);
    wxEvent* forwarded = nullptr;
    EXPECT_EQ(TouchApp::FilterEnterKey(tab, forwarded), wxEventFilter::Event_Skip);

    // Enter inside one of the program's dialogs passes the filter untouched.
    wxDialog dialog(frame, wxID_ANY, wxS("dialog"));
    auto* field = new wxTextCtrl(&dialog, wxID_ANY);
    int fieldKeys = 0;
    field->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent&) { ++fieldKeys; });
    dialog.Show();
    wxKeyEvent dialogEnter = EnterKeyDown(field);
    field->GetEventHandler()->ProcessEvent(dialogEnter);
    Settle();
    EXPECT_EQ(fieldKeys, 1);
    EXPECT_EQ(touches, 2);
}

TEST_F(FrameTest, F1ShowsTheMainWindowTopicAndHelpContentsTheContentsPage)
{
    ScopedFakeHelp help;
    HelpKeyFilter filter;
    srFrame* frame = OpenFrame();

    wxMenuBar* menuBar = frame->GetMenuBar();
    wxMenu* helpMenu = menuBar->GetMenu(menuBar->GetMenuCount() - 1);
    ASSERT_EQ(helpMenu->GetMenuItemCount(), 2u);
    EXPECT_EQ(helpMenu->FindItemByPosition(0)->GetId(), wxID_HELP_CONTENTS);
    EXPECT_EQ(helpMenu->FindItemByPosition(0)->GetItemLabel(), "&Contents\tF1");
    EXPECT_EQ(helpMenu->FindItemByPosition(1)->GetId(), wxID_ABOUT);

    // No control of the main window has a help text of its own: each leads to the window's topic.
    wxWindow* controls[] = {frame->m_pMaskCtrl, frame->m_pPathCtrl, frame->m_pResultsList,
                            frame->FindWindow(srFrame::ID_PATH_BUTTON)};
    std::vector<int> expected;
    for (wxWindow* control : controls)
    {
        ASSERT_NE(control, nullptr);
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

    wxCommandEvent contents(wxEVT_MENU, wxID_HELP_CONTENTS);
    contents.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(contents);
    EXPECT_EQ(help.controller.contents, 1);
    EXPECT_EQ(help.controller.topics, expected);
}

TEST_F(FrameTest, MaskButtonEditsTheRuleList)
{
    srFrame* frame = OpenFrame();
    wxWindow* button = frame->FindWindow(srFrame::ID_MASK_BUTTON);
    ASSERT_NE(button, nullptr);
    auto clickMaskButton = [&] { ClickButton(frame, srFrame::ID_MASK_BUTTON); };

    // OK: the typed list is edited (its second rule removed) and comes back into the field.
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt;~*.bak"));
    long rows = 0;
    {
        ModalAnswer answer(
            [&](wxDialog& dialog)
            {
                auto* rulesDialog = dynamic_cast<IncludeExcludeDlg*>(&dialog);
                ASSERT_NE(rulesDialog, nullptr);
                EXPECT_EQ(rulesDialog->GetId(), srFrame::ID_PANEL);
                EXPECT_EQ(rulesDialog->GetTitle(), "Include/Exclude Files and Directories");
                rows = rulesDialog->listCtrl->GetItemCount();
                rulesDialog->listCtrl->SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                ClickButton(&dialog, wxID_REMOVE);
                ClickButton(&dialog, wxID_OK);
            });
        clickMaskButton();
        ASSERT_TRUE(WaitFor([&] { return answer.Answered() && !FindShownModalDialog(); }));
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(frame->m_strMask, "*.txt");
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*.txt");

    // Cancel: the field keeps what was typed.
    frame->m_pMaskCtrl->ChangeValue(wxS("*.doc"));
    {
        ModalAnswer answer([](wxDialog& dialog) { ClickButton(&dialog, wxID_CANCEL); });
        clickMaskButton();
        ASSERT_TRUE(WaitFor([&] { return answer.Answered() && !FindShownModalDialog(); }));
    }
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*.doc");
}

TEST_F(FrameTest, ImagesAreBuiltIn)
{
    const std::pair<const char*, wxSize> images[] = {
        {"../wx/art/touch.xpm", wxSize(16, 16)},   {"../wx/art/sel_subdirs.xpm", wxSize(16, 16)},
        {"../wx/art/subdirs.xpm", wxSize(16, 16)}, {"../wx/art/quit.xpm", wxSize(16, 15)},
        {"../wx/art/about.xpm", wxSize(16, 15)},
    };
    for (const auto& image : images)
    {
        wxBitmap bitmap = srFrame::GetBitmapResource(image.first);
        ASSERT_TRUE(bitmap.IsOk()) << image.first;
        EXPECT_EQ(bitmap.GetSize(), image.second) << image.first;
    }
    EXPECT_FALSE(srFrame::GetBitmapResource(wxS("touch.xpm")).IsOk());
    EXPECT_EQ(srFrame::GetIconResource(wxS("touchico.xpm")).GetWidth(), 32);
    EXPECT_FALSE(srFrame::GetIconResource(wxS("../wx/art/touch.xpm")).IsOk());
}
} // namespace

namespace
{
/// Gives the file at `path` the modification time 1234567890.123456789.
void SetOldTime(const std::string& path)
{
    const timespec old[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
}

/// Makes the file `name` in `dir` with that old modification time; returns its path.
std::string MakeOldFile(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.MakeFile(name);
    SetOldTime(path);
    return path;
}

/// The modification time of `path`: seconds and nanoseconds.
std::pair<int64_t, long> ModificationNs(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return std::make_pair(static_cast<int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
}

// Actions > Undo Last Touch over a run of the window: the file left as the run wrote it gets its old time
// back to the nanosecond; one changed after the run is left alone and named in the message after the undo.
TEST_F(FrameTest, UndoLastTouchGivesBackTheTimesOfTheLastRun)
{
    setenv("XDG_STATE_HOME", (m_home / "state").c_str(), 1);
    TempDir dir;
    const std::string one = MakeOldFile(dir, "one.txt");
    const std::string two = MakeOldFile(dir, "two.txt");
    const auto mtime = ModificationNs;

    srFrame* frame = OpenFrame();
    wxMenuItem* item = frame->GetMenuBar()->FindItem(srFrame::ID_UNDO);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "&Undo Last Touch");
    EXPECT_EQ(item->GetHelp(), "Give the files of the last touch their old times back");
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(dir.Wx());
    TouchAndAnswerOk(frame);
    ASSERT_NE(mtime(one), std::make_pair(int64_t{1234567890}, 123456789L));
    const timespec later[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, two.c_str(), later, 0), 0);

    LogRecords capture;
    wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_UNDO));
    EXPECT_TRUE(WaitFor([&] { return capture.Contains("old times back") && !FindShownModalDialog(); },
                        std::chrono::milliseconds(15000)));
    Settle();
    capture.Stop();
    EXPECT_EQ(mtime(one), std::make_pair(int64_t{1234567890}, 123456789L));
    EXPECT_EQ(mtime(two), std::make_pair(int64_t{1500000000}, 0L));
    EXPECT_TRUE(capture.Contains(": 1 file got its old times back, 1 was left alone."));
    EXPECT_TRUE(capture.Contains("'" + dir.Wx("two.txt") + "' was changed after the run "));

    // The undo is a run of its own: the next undo takes it back.
    LogRecords again;
    wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_UNDO));
    EXPECT_TRUE(WaitFor([&] { return again.Contains("old times back"); }, std::chrono::milliseconds(15000)));
    Settle();
    again.Stop();
    EXPECT_NE(mtime(one), std::make_pair(int64_t{1234567890}, 123456789L));
    unsetenv("XDG_STATE_HOME");
}

// Undo Last Touch when the last run's journal is damaged: nothing is undone and the message says where the
// journal breaks. When the last run is an undo that did not end, the run it was undoing is undone to the
// end, and the message says so.
TEST_F(FrameTest, UndoLastTouchRefusesADamagedJournalAndFinishesAnUndoThatDidNotEnd)
{
    setenv("XDG_STATE_HOME", (m_home / "state").c_str(), 1);
    TempDir dir;
    const std::string one = MakeOldFile(dir, "one.txt");
    const std::string two = MakeOldFile(dir, "two.txt");
    const auto mtime = ModificationNs;
    const auto undo = [&](const wxString& awaited)
    {
        LogRecords capture;
        wxPostEvent(m_frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_UNDO));
        EXPECT_TRUE(WaitFor([&] { return capture.Contains(awaited) && !FindShownModalDialog(); },
                            std::chrono::milliseconds(15000)))
            << awaited;
        Settle();
        capture.Stop();
        return capture.Messages();
    };

    srFrame* frame = OpenFrame();
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(dir.Wx());
    TouchAndAnswerOk(frame);
    const auto touched = mtime(one);
    ASSERT_NE(touched, std::make_pair(int64_t{1234567890}, 123456789L));

    // The window writes the records of a folder's files as one batch (and what a file system stored
    // otherwise after it, nothing on this one): the first batch holds both files.
    const std::string state = m_home / "state/qvtouch";
    std::string journal;
    for (const std::string& name : platform::PrivateFolder(state).ListFiles())
        journal = state + "/" + name;
    std::string bytes;
    {
        std::ifstream in(journal, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto u32 = [&](size_t at)
    {
        size_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const size_t at = 18 + u32(10);
    const std::string saved = bytes;
    bytes[at + 14] ^= 0x10;
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    const std::vector<wxString> refused = undo(wxS("nothing was undone"));
    EXPECT_TRUE(
        std::any_of(refused.begin(), refused.end(),
                    [&](const wxString& message)
                    { return message.Contains(wxString::Format(" is damaged at byte %zu (batch 1)", at)); }));
    EXPECT_EQ(mtime(one), touched);
    EXPECT_EQ(mtime(two), touched);

    // Whole again, the journal is undone by an undo that is stopped after the first file: a journal of an
    // undo of the run with that file alone, the file back, and no mark.
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << saved;
    SetOldTime(one);
    journal::CStore store(state);
    const std::vector<journal::RunInfo> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Undo;
    header.undoneRun = runs[0].runId;
    ASSERT_TRUE(writer.Create(store.GetFolder(), header));
    ASSERT_TRUE(writer.Finish());
    const std::vector<wxString> finished = undo(wxS("old times back"));
    EXPECT_TRUE(std::any_of(finished.begin(), finished.end(),
                            [&](const wxString& message)
                            {
                                return message.Contains("The undo " + header.runId + " of the run " +
                                                        runs[0].runId + " did not end: the rest of the run " +
                                                        runs[0].runId + " is undone now.");
                            }));
    EXPECT_EQ(mtime(one), std::make_pair(int64_t{1234567890}, 123456789L));
    EXPECT_EQ(mtime(two), std::make_pair(int64_t{1234567890}, 123456789L));
    unsetenv("XDG_STATE_HOME");
}
} // namespace
