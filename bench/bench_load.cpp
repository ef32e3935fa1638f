// Load: the main window's Touch command over a large tree, driven as a user would: once to the end with the
// touch options confirmed, then three times with Cancel pressed by the pointer 20, 40 and 60 per cent into
// the time the whole run's gathering took. Run by hand under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_load [files] [folder]
// (default 1,000,000 files in 1,000 folders below /tmp/qvtouch-load; the tree is made once and kept, its
// times are put back to the old value before each run).
//
// Reports, per run: how long the gathering, the touch and the filling of the results list took; the longest
// time the event loop did not run while the progress dialog was up (a 20 ms timer measures it: its ticks
// are only handled when the dialog lets events through, and so are repaints); for a cancelled run, how long
// the command ran on after the press and how many files were touched (must be 0); for the whole run, the
// longest such time while the touch's own progress dialog was up, the
// peak memory against the unattended mode's figure (30 MB plus 400 bytes per gathered record), the heap kept
// per record afterwards, and that every file was touched and listed. Exit status 0 when every check holds.
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "gui/dialogs/progressdlg.h"
#include "gui/frame/frame.h"
#include "gui/frame/resultslist.h"
#include "tests/gui/eventloop.h"
#include "gui/dialogs/touchdlg.h"

namespace
{

constexpr time_t kOldTime = 1000000000; // every file of the tree starts with this modification time

long g_files = 1000000;
std::string g_root = "/tmp/qvtouch-load";
bool g_ok = true;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double>(to - from).count();
}

long StatusKb(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "re");
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
        {
            kb = std::atol(line + n + 1);
            break;
        }
    if (f)
        std::fclose(f);
    return kb;
}

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::printf("  FAILED: %s\n", what);
        g_ok = false;
    }
}

/// Makes the tree once: 1,000 empty files per folder. The marker that says the tree is complete lies
/// beside the tree, not in it, so it is neither gathered nor touched.
bool MakeTree()
{
    const std::string done = g_root + ".complete-" + std::to_string(g_files);
    if (access(done.c_str(), F_OK) == 0)
        return true;
    std::system(("rm -rf '" + g_root + "'").c_str());
    if (mkdir(g_root.c_str(), 0755) != 0)
        return false;
    const auto start = Clock::now();
    for (long i = 0; i < g_files; ++i)
    {
        const std::string dir = g_root + "/d" + std::to_string(i / 1000);
        if (i % 1000 == 0 && mkdir(dir.c_str(), 0755) != 0)
            return false;
        const std::string file = dir + "/f" + std::to_string(i % 1000) + ".txt";
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        close(fd);
    }
    std::printf("made %ld files in %.1f s\n", g_files, Seconds(start));
    return close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) == 0;
}

double g_maxStop = 0;

/// Bytes the allocator has handed out and not got back.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long g_touched = 0;
long g_regular = 0;
int CountTouched(const char*, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_F)
    {
        ++g_regular;
        if (st->st_mtime != kOldTime)
            ++g_touched;
    }
    return 0;
}
int ResetTime(const char* path, const struct stat* st, int type, struct FTW*)
{
    static const struct timespec old[2] = {{kOldTime, 0}, {kOldTime, 0}};
    if (type == FTW_F && st->st_mtime != kOldTime)
    {
        utimensat(AT_FDCWD, path, old, AT_SYMLINK_NOFOLLOW);
    }
    return 0;
}

/// Files of the tree whose modification time is no longer the old one.
long TouchedFiles()
{
    g_touched = g_regular = 0;
    nftw(g_root.c_str(), CountTouched, 64, FTW_PHYS);
    return g_touched;
}

/// Lets the event loop run for `ms` milliseconds.
void Spin(int ms)
{
    WaitFor([] { return false; }, std::chrono::milliseconds(ms));
}

template <class T> T* FindShown()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(window))
            if (found->IsShown())
                return found;
    return nullptr;
}

/// Presses and releases the left pointer button from its own thread and its own display connection, at a
/// moment of its choosing, as a user's click arrives: whatever the program's thread is doing just then.
/// The X library and its test extension are already loaded with the toolkit; their entry points are
/// looked up at run time.
class PointerPress
{
public:
    PointerPress()
    {
        m_open = reinterpret_cast<OpenDisplay>(dlsym(RTLD_DEFAULT, "XOpenDisplay"));
        m_close = reinterpret_cast<DisplayCall>(dlsym(RTLD_DEFAULT, "XCloseDisplay"));
        m_flush = reinterpret_cast<DisplayCall>(dlsym(RTLD_DEFAULT, "XFlush"));
        m_fake = reinterpret_cast<FakeButton>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
        if (m_open && m_close && m_flush && m_fake)
            m_display = m_open(nullptr);
    }
    ~PointerPress()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_display)
            m_close(m_display);
    }
    bool Usable() const { return m_display != nullptr; }

    /// Presses the button `after` from now, on the other thread.
    void PressAfter(std::chrono::duration<double> after)
    {
        m_thread = std::thread(
            [this, after]
            {
                std::this_thread::sleep_for(after);
                m_fake(m_display, 1, 1, 0);
                m_flush(m_display);
                m_pressedAt.store(Clock::now().time_since_epoch().count());
            });
    }
    /// Waits for the press to have happened and releases the button.
    void Release()
    {
        if (m_thread.joinable())
            m_thread.join();
        m_fake(m_display, 1, 0, 0);
        m_flush(m_display);
    }
    bool Pressed() const { return m_pressedAt.load() != 0; }
    Clock::time_point PressedAt() const { return Clock::time_point(Clock::duration(m_pressedAt.load())); }

private:
    struct Display; // the X library's connection, used only through its pointer
    using OpenDisplay = Display* (*)(const char*);
    using DisplayCall = int (*)(Display*);
    using FakeButton = int (*)(Display*, unsigned int button, int isPress, unsigned long delay);
    OpenDisplay m_open = nullptr;
    DisplayCall m_close = nullptr;
    DisplayCall m_flush = nullptr;
    FakeButton m_fake = nullptr;
    Display* m_display = nullptr;
    std::thread m_thread;
    std::atomic<Clock::rep> m_pressedAt{0};
};

/// Ticks every 20 ms while a run goes on. Its ticks are handled only while the event loop runs, which
/// during the gathering happens only inside the progress dialog's event processing, so the gap between
/// two ticks is how long the window could neither repaint nor take a click. It also plays the user: it
/// puts the pointer on the dialog's Cancel button as soon as the dialog is up, and confirms the touch
/// options dialog.
class Driver : public wxTimer, public wxEventFilter
{
public:
    Driver()
    {
        Start(20);
        wxEvtHandler::AddFilter(this);
    }
    ~Driver() override { wxEvtHandler::RemoveFilter(this); }

    /// Notes when the progress dialog is hidden or destroyed: the moment a press can no longer reach it.
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        const bool hidden = type == wxEVT_SHOW && !static_cast<wxShowEvent&>(event).IsShown();
        if ((hidden || type == wxEVT_DESTROY) && m_progress && event.GetEventObject() == m_progress &&
            !m_progressGone.time_since_epoch().count())
            m_progressGone = Clock::now();
        return Event_Skip;
    }

    void Notify() override
    {
        const auto now = Clock::now();
        auto* progress = FindShown<wxProgressDialogEx>();
        if (progress && !m_gatherEnd.time_since_epoch().count())
        {
            m_progress = progress;
            if (m_sawProgress)
                m_maxGap = std::max(m_maxGap, Seconds(m_lastTick, now));
            m_sawProgress = true;
            m_lastTick = now;
            if (!m_pointerPlaced)
                PlacePointer(progress);
        }
        else if (m_sawProgress && !m_gatherEnd.time_since_epoch().count())
            m_gatherEnd = now;
        else if (progress && m_confirmed)
        {
            // The touch after the options dialog, under its own progress dialog.
            if (m_sawTouchProgress)
                m_maxTouchGap = std::max(m_maxTouchGap, Seconds(m_lastTouchTick, now));
            m_sawTouchProgress = true;
            m_lastTouchTick = now;
        }
        if (auto* options = FindShown<TouchDlg>(); options && options->IsModal() && !m_confirmed)
        {
            // A click on OK, so the dialog checks and takes its values as it does for the user.
            m_confirmed = true;
            m_dialogShownAt = now;
            wxWindow* ok = options->FindWindow(wxID_OK);
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            wxPostEvent(ok, click);
        }
    }

    double m_maxGap = 0;
    double m_maxTouchGap = 0; // the same while the touch's progress dialog is up
    bool m_sawTouchProgress = false;
    bool m_pointerPlaced = false;
    bool m_confirmed = false;
    Clock::time_point m_gatherEnd, m_dialogShownAt, m_progressGone;
    wxObject* m_progress = nullptr;

private:
    void PlacePointer(wxProgressDialogEx* progress)
    {
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        if (!cancel || !cancel->IsShownOnScreen())
            return;
        const wxRect rect = cancel->GetScreenRect();
        wxUIActionSimulator().MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        m_pointerPlaced = true;
    }

    bool m_sawProgress = false;
    Clock::time_point m_lastTick, m_lastTouchTick;
};

/// What one Touch command took, in seconds.
struct RunResult
{
    double gathering = 0;
};

/// One Touch command of the main window over the tree, with every file's time put back first. With
/// `cancelAt` > 0 the pointer presses Cancel that many seconds after the command starts.
RunResult Run(srFrame* frame, double cancelAt)
{
    nftw(g_root.c_str(), ResetTime, 64, FTW_PHYS);
    frame->m_pMaskCtrl->ChangeValue("*.*");
    frame->m_pPathCtrl->ChangeValue(wxString::FromUTF8(g_root));
    Spin(200);
    const size_t heapBefore = HeapInUse();

    PointerPress pointer;
    if (cancelAt > 0 && !pointer.Usable())
    {
        Check(false, "the X test extension is available for the pointer press");
        return RunResult();
    }
    Driver driver;
    const auto start = Clock::now();
    if (cancelAt > 0)
        pointer.PressAfter(std::chrono::duration<double>(cancelAt));
    wxCommandEvent touch(wxEVT_MENU, srFrame::ID_TOUCH);
    frame->GetEventHandler()->ProcessEvent(touch);
    const auto end = Clock::now();
    driver.Stop();
    if (cancelAt > 0)
        pointer.Release();
    Spin(200);

    const size_t records = frame->m_files.size();
    const long listed = frame->m_pResultsList->GetItemCount();
    const long touched = TouchedFiles();
    const auto gatherEnd = driver.m_confirmed ? driver.m_dialogShownAt : end;
    RunResult result;
    result.gathering = Seconds(start, gatherEnd);
    if (cancelAt > 0)
        std::printf("Cancel pressed %.2f s into the command:\n", cancelAt);
    else
        std::printf("whole run:\n");
    std::printf("  gathering %.2f s, %zu records (%.0f files/s); status bar: %s\n", result.gathering, records,
                records / result.gathering,
                static_cast<const char*>(frame->m_pStatusBar->GetStatusText(0).BeforeFirst('\n').utf8_str()));
    std::printf("  longest time the event loop did not run while the progress dialog was up: %.0f ms\n",
                driver.m_maxGap * 1000);
    Check(driver.m_pointerPlaced, "the progress dialog came up with its Cancel button");
    Check(driver.m_maxGap < 1.0, "the progress dialog let the window repaint at least once a second");
    const bool pressedTooLate = cancelAt > 0 && pointer.Pressed() &&
                                driver.m_progressGone.time_since_epoch().count() &&
                                pointer.PressedAt() > driver.m_progressGone;
    if (pressedTooLate)
    {
        // On a small tree the gathering can end before the planned moment: the press then lands on the
        // touch options dialog, not on Cancel, and says nothing about Cancel.
        std::printf("  the press came %.3f s after the progress dialog was gone (tree too small for this "
                    "moment); not counted\n",
                    Seconds(driver.m_progressGone, pointer.PressedAt()));
    }
    else if (cancelAt > 0)
    {
        Check(pointer.Pressed(), "Cancel was pressed");
        if (pointer.Pressed())
        {
            const double stop = Seconds(pointer.PressedAt(), end);
            std::printf("  the command returned %.3f s after the press\n", stop);
            Check(stop < 1.0, "the walk stopped within a second");
            g_maxStop = std::max(g_maxStop, stop);
        }
        Check(!driver.m_confirmed, "no touch options dialog after Cancel");
        std::printf("  files touched: %ld, result lines: %ld\n", touched, listed);
        Check(touched == 0 && listed == 0, "no file touched after Cancel");
    }
    else
    {
        const long peakKb = StatusKb("VmHWM");
        const double heapPerRecord = (static_cast<double>(HeapInUse()) - heapBefore) / records;
        const double figureMb = 30.0 + 400.0 * records / 1e6;
        std::printf("  touch and results list %.2f s\n", Seconds(driver.m_dialogShownAt, end));
        std::printf("  longest time the event loop did not run while the touch's progress dialog was up: "
                    "%.0f ms\n",
                    driver.m_maxTouchGap * 1000);
        Check(driver.m_sawTouchProgress, "the touch showed its progress dialog");
        Check(driver.m_maxTouchGap < 1.0,
              "the touch's progress dialog let the window repaint at least once a "
              "second");
        std::printf("  peak memory %.1f MB; the unattended figure for %zu records is %.1f MB (%s)\n",
                    peakKb / 1024.0, records, figureMb, peakKb / 1024.0 <= figureMb ? "met" : "NOT met");
        std::printf("  heap kept after the run (records and result lines): %.0f bytes per record\n",
                    heapPerRecord);
        std::printf("  files touched: %ld of %ld, result lines: %ld\n", touched, g_regular, listed);
        Check(driver.m_confirmed, "the touch options dialog came up and was confirmed");
        Check(heapPerRecord <= 400, "the window keeps at most 400 bytes per record");
        Check(touched == g_files && listed == g_files && records == static_cast<size_t>(g_files),
              "every file gathered, touched and listed");
    }
    return result;
}

class LoadApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc > 1)
            g_files = std::atol(argv[1].utf8_str());
        if (argc > 2)
            g_root = argv[2].utf8_string();
        if (!MakeTree())
        {
            std::fprintf(stderr, "cannot make the tree in %s\n", g_root.c_str());
            m_status = 1;
            return false;
        }
        // A private settings file, so the stored placements of the user's own runs play no part.
        char settingsDir[] = "/tmp/qvtouch-load-settings-XXXXXX";
        if (!mkdtemp(settingsDir))
            return false;
        const wxString settings = wxString(settingsDir) + "/settings.cfg";
        wxConfigBase::Set(new wxFileConfig("qvtouch-load", "", settings, "", wxCONFIG_USE_LOCAL_FILE));

        auto* frame = new srFrame(nullptr, srFrame::ID_FRAME, "Touch");
        frame->Show();
        Spin(500);
        wxCommandEvent subdirs(wxEVT_MENU, srFrame::ID_SUBDIRS);
        frame->GetEventHandler()->ProcessEvent(subdirs);
        std::printf("memory before the first run: %.1f MB\n", StatusKb("VmRSS") / 1024.0);

        // The whole run first: its gathering time places the presses of the cancelled runs.
        const RunResult whole = Run(frame, 0);
        for (const double fraction : {0.2, 0.4, 0.6})
            Run(frame, whole.gathering * fraction);
        std::printf("longest time from a press on Cancel to the end of the command: %.3f s\n", g_maxStop);
        frame->Destroy();
        Spin(200);
        delete wxConfigBase::Set(nullptr);
        std::system(("rm -rf '" + std::string(settingsDir) + "'").c_str());
        m_status = g_ok ? 0 : 1;
        std::printf("%s\n", g_ok ? "all checks held" : "some checks FAILED");
        return false;
    }
    int m_status = 0;
};

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new LoadApp);
    wxEntryStart(argc, argv);
    LoadApp& app = static_cast<LoadApp&>(*wxTheApp);
    app.CallOnInit();
    const int status = app.m_status;
    wxEntryCleanup();
    return status;
}
