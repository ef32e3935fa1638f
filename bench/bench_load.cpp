// Load: the main window's Touch command over a large tree, driven as a user would: once with Cancel pressed
// by the pointer half-way through the gathering, once to the end with the touch options confirmed. Run by
// hand under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_load [files] [folder]
// (default 1,000,000 files in 1,000 folders below /tmp/qvtouch-load; the tree is made once and kept, its
// times are put back to the old value before each run).
//
// Reports, per run: how long the gathering, the touch and the filling of the results list took; the longest
// time the event loop did not run while the progress dialog was up (a 20 ms timer measures it: its ticks
// are only handled when the dialog lets events through, and so are repaints); for the cancelled run, how
// long the gathering ran on after the press and how many files were touched (must be 0); for the whole run,
// the peak memory against 30 MB plus 400 bytes per gathered record, and that every file was touched.
// Exit status 0 when every check holds.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "dialogs/progressdlg.h"
#include "frame/frame.h"
#include "frame/resultslist.h"
#include "touch/touchdlg.h"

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

long g_touched = 0;
long g_reset = 0;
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
        ++g_reset;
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
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
    {
        wxTheApp->ProcessPendingEvents();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop)
            while (loop->Pending())
                loop->Dispatch();
        wxYield();
        wxMilliSleep(5);
    }
}

template <class T> T* FindShown()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(window))
            if (found->IsShown())
                return found;
    return nullptr;
}

/// Ticks every 20 ms while a run goes on. Its ticks are handled only while the event loop runs, which
/// during the gathering happens only inside the progress dialog's event processing, so the gap between
/// two ticks is how long the window could neither repaint nor take a click. It also plays the user: it
/// puts the pointer on the dialog's Cancel button and presses it half-way, and confirms the touch
/// options dialog.
class Driver : public wxTimer
{
public:
    Driver(srFrame* frame, bool cancelHalfWay) : m_frame(frame), m_cancelHalfWay(cancelHalfWay)
    {
        Start(20);
    }

    void Notify() override
    {
        const auto now = Clock::now();
        auto* progress = FindShown<wxProgressDialogEx>();
        if (progress && !m_gatherEnd.time_since_epoch().count())
        {
            if (m_lastTick.time_since_epoch().count() && m_sawProgress)
                m_maxGap = std::max(m_maxGap, Seconds(m_lastTick, now));
            m_sawProgress = true;
            m_lastTick = now;
            if (!m_pointerPlaced)
                PlacePointer(progress);
            else if (m_cancelHalfWay && !m_pressed && FilesFound(progress) >= g_files / 2)
            {
                m_sim.MouseDown();
                m_pressed = true;
                m_pressedAt = Clock::now();
                m_filesAtPress = FilesFound(progress);
            }
        }
        else if (m_sawProgress && !m_gatherEnd.time_since_epoch().count())
            m_gatherEnd = now;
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
    bool m_pressed = false;
    bool m_confirmed = false;
    long m_filesAtPress = 0;
    Clock::time_point m_pressedAt, m_gatherEnd, m_dialogShownAt;

private:
    /// The first number of "Found <N> files in <M> directories".
    static long FilesFound(wxProgressDialogEx* progress)
    {
        long files = 0;
        const wxString message = progress->GetMessage();
        if (message.StartsWith("Found "))
            message.Mid(6).BeforeFirst(' ').ToLong(&files);
        return files;
    }

    void PlacePointer(wxProgressDialogEx* progress)
    {
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        if (!cancel || !cancel->IsShownOnScreen())
            return;
        const wxRect rect = cancel->GetScreenRect();
        m_sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        m_pointerPlaced = true;
    }

    srFrame* m_frame;
    bool m_cancelHalfWay;
    bool m_sawProgress = false;
    bool m_pointerPlaced = false;
    Clock::time_point m_lastTick;
    wxUIActionSimulator m_sim;
};

/// One Touch command of the main window over the tree, with every file's time put back first.
void Run(srFrame* frame, bool cancelHalfWay)
{
    g_reset = 0;
    nftw(g_root.c_str(), ResetTime, 64, FTW_PHYS);

    frame->m_pMaskCtrl->ChangeValue("*.*");
    frame->m_pPathCtrl->ChangeValue(wxString::FromUTF8(g_root));
    Spin(200);

    Driver driver(frame, cancelHalfWay);
    const auto start = Clock::now();
    wxCommandEvent touch(wxEVT_MENU, srFrame::ID_TOUCH);
    frame->GetEventHandler()->ProcessEvent(touch);
    const auto end = Clock::now();
    driver.Stop();
    if (driver.m_pressed)
    {
        wxUIActionSimulator sim;
        sim.MouseUp();
    }
    Spin(200);

    const size_t records = frame->m_files.size();
    const long listed = frame->m_pResultsList->GetItemCount();
    const long touched = TouchedFiles();
    const auto gatherEnd = driver.m_confirmed ? driver.m_dialogShownAt : end;
    std::printf("%s:\n", cancelHalfWay ? "Cancel pressed half-way" : "whole run");
    std::printf("  gathering %.2f s, %zu records (%.0f files/s); status bar: %s\n", Seconds(start, gatherEnd),
                records, records / Seconds(start, gatherEnd),
                static_cast<const char*>(frame->m_pStatusBar->GetStatusText(0).utf8_str()));
    std::printf("  longest time the event loop did not run while the progress dialog was up: %.0f ms\n",
                driver.m_maxGap * 1000);
    Check(driver.m_maxGap < 1.0, "the progress dialog let the window repaint at least once a second");
    if (cancelHalfWay)
    {
        Check(driver.m_pressed, "Cancel was pressed");
        if (driver.m_pressed)
            std::printf("  Cancel pressed at %ld files found; the command returned %.3f s later\n",
                        driver.m_filesAtPress, Seconds(driver.m_pressedAt, end));
        Check(driver.m_pressed && Seconds(driver.m_pressedAt, end) < 1.0, "the walk stopped within a second");
        Check(!driver.m_confirmed, "no touch options dialog after Cancel");
        std::printf("  files touched: %ld, result lines: %ld\n", touched, listed);
        Check(touched == 0 && listed == 0, "no file touched after Cancel");
    }
    else
    {
        const long peakKb = StatusKb("VmHWM");
        const double limitMb = 30.0 + 400.0 * records / 1e6;
        std::printf("  touch and results list %.2f s (the window is busy, without a progress display)\n",
                    Seconds(driver.m_dialogShownAt, end));
        std::printf("  peak memory %.1f MB (limit %.1f MB = 30 MB + 400 bytes x %zu records)\n",
                    peakKb / 1024.0, limitMb, records);
        std::printf("  files touched: %ld of %ld, result lines: %ld\n", touched, g_regular, listed);
        Check(driver.m_confirmed, "the touch options dialog came up and was confirmed");
        Check(peakKb / 1024.0 <= limitMb, "peak memory within the limit");
        Check(touched == g_files && listed == g_files && records == static_cast<size_t>(g_files),
              "every file gathered, touched and listed");
    }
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

        Run(frame, true);
        Run(frame, false);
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
