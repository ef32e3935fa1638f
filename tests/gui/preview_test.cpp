// Actions > Preview in the real main window: it gathers under the same progress dialog as Touch, lists each
// file Touch would change once, writes no time (not one utimensat call, every time of every file the same
// to the nanosecond), says so in the status bar, and lists exactly the files a Touch then changes.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "../unit/logrecords.h"
#include "../unit/testutil.h"
#include "gui/frame/frame.h"
#include "gui/frame/resultslist.h"
#include "cancelpresser.h"
#include "guitest.h"
#include "modal.h"
#include "privatehome.h"

// Every time write of the program goes through utimensat: counted here. Every look at a file goes through
// statx: while a test sets a delay, each look waits that long first, so that checking a few hundred files
// lasts long enough to be cancelled.
namespace
{
std::atomic<int> g_timeWrites{0};
std::atomic<int> g_lookDelayMs{0};
} // namespace

extern "C" int statx(int dirFd, const char* path, int flags, unsigned int mask, struct statx* buf) noexcept
{
    using Real = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statx"));
    if (const int delay = g_lookDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return real(dirFd, path, flags, mask, buf);
}

extern "C" int utimensat(int dirFd, const char* name, const struct timespec times[2], int flags) noexcept
{
    using Real = int (*)(int, const char*, const struct timespec*, int);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "utimensat"));
    ++g_timeWrites;
    return real(dirFd, name, times, flags);
}

namespace
{

/// Identity and the three times to the nanosecond of every file below `root`, links not followed.
std::string Snapshot(const TempDir& root)
{
    const std::string command = "find '" + root.Path() +
                                "' \\( -type f -o -type l \\) -print0 | xargs -0 stat --printf "
                                "'%n %i %.9Y %.9X %.9Z\\n' | sort";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n = 0;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pipe)
        pclose(pipe);
    return text;
}

std::string Identity(const wxString& path)
{
    struct stat st = {};
    if (lstat(path.utf8_str(), &st) != 0)
        return "gone";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

/// The paths of the result lines that start with `prefix`.
std::vector<wxString> PathsOfLines(srFrame* frame, const wxString& prefix)
{
    std::vector<wxString> paths;
    for (long i = 0; i < frame->m_pResultsList->GetItemCount(); ++i)
    {
        const wxString line = frame->m_pResultsList->GetItemText(i);
        EXPECT_TRUE(line.StartsWith(prefix)) << line;
        paths.push_back(line.Mid(prefix.length()));
    }
    return paths;
}

class PreviewTest : public testing::Test
{
protected:
    void SetUp() override { m_home.OpenSettings(); }

    void TearDown() override
    {
        DestroyAndWait(m_frame);
        delete wxConfigBase::Set(nullptr);
    }

    srFrame* OpenFrame()
    {
        auto* frame =
            new srFrame(nullptr, srFrame::ID_FRAME, wxS("Touch"), wxDefaultPosition, wxSize(600, 400));
        m_frame = frame;
        frame->Show();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        Settle();
        return frame;
    }

    /// Starts Actions > Preview and waits, at most `timeout`, for its end: the status bar says "Preview:"
    /// and no dialog is shown. Returns whether it ended in time.
    static bool PreviewAndWait(srFrame* frame, std::chrono::milliseconds timeout)
    {
        wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_PREVIEW));
        return WaitFor(
            [&] {
                return frame->m_pStatusBar->GetStatusText(0).StartsWith("Preview:") &&
                       !FindShownModalDialog();
            },
            timeout);
    }

    PrivateHome m_home;
    wxWeakRef<srFrame> m_frame;
};

} // namespace

TEST_F(PreviewTest, PreviewListsWhatTouchWouldChangeAndChangesNothing)
{
    TempDir dir, outside;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "obj").c_str(), 0755), 0);
    dir.MakeFile("one.txt");
    dir.MakeFile("two.txt");
    dir.MakeFile("skip.doc");
    dir.MakeFile("sub/three.txt");
    dir.MakeFile("obj/built.txt");
    outside.MakeFile("target.txt");
    ASSERT_EQ(link((dir / "one.txt").c_str(), (dir / "sub/hard.txt").c_str()), 0);
    ASSERT_EQ(symlink((outside / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(system(("find '" + dir.Path() + "' '" + outside.Path() +
                      "' -type f -exec touch -m -d @946684800.123456789 {} +")
                         .c_str()),
              0);

    srFrame* frame = OpenFrame();
    wxMenuBar* menuBar = frame->GetMenuBar();
    wxMenuItem* item = menuBar->FindItem(srFrame::ID_PREVIEW);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "&Preview\tCtrl+P");
    EXPECT_FALSE(item->GetHelp().empty());

    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt;~*\\obj\\*\\*.*"));
    frame->m_pPathCtrl->ChangeValue(dir.Wx());
    frame->m_bSubdirs = true;

    const std::string before = Snapshot(dir) + Snapshot(outside);
    wxString progressTitle;
    struct ProgressWatch : wxEventFilter
    {
        wxString* title;
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_SHOW)
                if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
                    if (dialog->IsShown() && title->empty())
                        *title = dialog->GetTitle();
            return Event_Skip;
        }
    } watch;
    watch.title = &progressTitle;
    wxEvtHandler::AddFilter(&watch);
    g_timeWrites = 0;
    const bool done = PreviewAndWait(frame, std::chrono::milliseconds(15000));
    wxEvtHandler::RemoveFilter(&watch);
    ASSERT_TRUE(done) << "status: " << frame->m_pStatusBar->GetStatusText(0);

    EXPECT_EQ(progressTitle, "Getting file list") << "gathers under the same progress dialog as Touch";
    EXPECT_EQ(g_timeWrites.load(), 0) << "the preview wrote a time";
    EXPECT_EQ(Snapshot(dir) + Snapshot(outside), before) << "the preview changed a file";
    EXPECT_EQ(frame->m_pStatusBar->GetStatusText(0),
              "Preview: 3 files would be touched; nothing was changed");

    const std::vector<wxString> previewed = PathsOfLines(frame, wxS("Would touch : "));
    std::set<std::string> previewedIds;
    for (const wxString& path : previewed)
        previewedIds.insert(Identity(path));
    EXPECT_EQ(previewed.size(), 3u);
    EXPECT_EQ(previewedIds.size(), previewed.size()) << "a file listed twice";
    for (const wxString& path : previewed)
        EXPECT_TRUE(path.EndsWith(".txt") && !path.Contains("/obj/") && !path.EndsWith("/link.txt")) << path;

    // Touch over the same fields changes exactly these files.
    ModalAnswer answer([](wxDialog& dialog) { ClickButton(&dialog, wxID_OK); });
    wxPostEvent(frame, wxCommandEvent(wxEVT_MENU, srFrame::ID_TOUCH));
    ASSERT_TRUE(WaitFor([&] { return answer.Answered() && !FindShownModalDialog(); },
                        std::chrono::milliseconds(15000)));
    const std::vector<wxString> touched = PathsOfLines(frame, wxS("Processing file : "));
    std::set<std::string> touchedIds;
    for (const wxString& path : touched)
        touchedIds.insert(Identity(path));
    EXPECT_EQ(touchedIds, previewedIds);
    EXPECT_GT(g_timeWrites.load(), 0);
}

TEST_F(PreviewTest, CancelWhileCheckingListsTheFilesCheckedSoFar)
{
    constexpr int kFiles = 300;
    TempDir dir;
    for (int i = 0; i < kFiles; ++i)
        dir.MakeFile(wxString::Format("f%03d.txt", i).ToStdString());
    srFrame* frame = OpenFrame();
    frame->m_pMaskCtrl->ChangeValue(wxS("*.txt"));
    frame->m_pPathCtrl->ChangeValue(dir.Wx());

    // Plays the user from inside the run: once the checking dialog shows files done, points at its Cancel
    // and presses; the button is released after the run.
    CancelPresser presser("Checking files");

    LogRecords capture;
    g_lookDelayMs = 0;
    // The gathering looks at each selected file too: the delay starts once the checking dialog is up.
    struct DelayOnChecking : wxEventFilter
    {
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_SHOW)
                if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
                    if (dialog->GetTitle() == "Checking files")
                        g_lookDelayMs = 20;
            return Event_Skip;
        }
    } delay;
    wxEvtHandler::AddFilter(&delay);
    g_timeWrites = 0;
    const bool done = PreviewAndWait(frame, std::chrono::milliseconds(30000));
    wxEvtHandler::RemoveFilter(&delay);
    g_lookDelayMs = 0;
    presser.Release();
    Settle();
    capture.Stop();
    ASSERT_TRUE(done);

    EXPECT_EQ(presser.step, 2) << "the checking dialog came up and its Cancel was pressed";
    EXPECT_EQ(g_timeWrites.load(), 0);
    const std::vector<wxString> lines = PathsOfLines(frame, wxS("Would touch : "));
    ASSERT_GT(lines.size(), 0u) << "the files checked before the press are listed";
    ASSERT_LT(lines.size(), static_cast<size_t>(kFiles)) << "the press stopped the check";
    // The files checked, in list order (the workers share the list out in slices: not only the first ones).
    size_t next = 0;
    for (size_t i = 0; i < frame->m_files.size() && next < lines.size(); ++i)
        if (lines[next] == frame->m_files[i]->GetPath())
            ++next;
    EXPECT_EQ(next, lines.size()) << "every line is a record's, in list order";
    ASSERT_EQ(capture.records.size(), 1u) << "one message";
    EXPECT_EQ(capture.records[0].first, wxLOG_Message);
    EXPECT_TRUE(capture.records[0].second.StartsWith("The preview was cancelled: "))
        << capture.records[0].second;
}
