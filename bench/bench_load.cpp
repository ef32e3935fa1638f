// Load: the main window's Touch and Preview commands over a large tree, driven as a user would (the menu
// command, a click on OK in the touch options dialog, the pointer on the progress dialog's Cancel), side
// by side with the unattended mode doing the same work on the same tree in the same run. Run by hand under
// Xvfb, or through `bench/touch_tree.sh --window`:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_load [OPTIONS] [FILES [TREE [FOLDERS]]]
// FILES (default 1,000,000) files in FOLDERS (default 1,000) folders of TREE (default
// /dev/shm/qvtouch-load, on tmpfs). The tree is made once and kept (a marker beside it says it is
// complete); every file's time is put back to an old value before each window command that checks it.
// Options:
//   --runs N       each timed command N times, alternating with the others (default 3); medians are shown
//   --qvtouch PATH the unattended program (default: qvtouch in the build folder above this program's)
//   --no-cancel    leaves out the runs with Cancel pressed
// The journals of both modes go to $XDG_STATE_HOME (a private folder below /tmp when it is not set).
//
// What runs, in this order:
//   1. Touch, RUNS times: the window's Touch to its end (gathering, the options dialog confirmed, the touch
//      with its journal, the results list filled), then `qvtouch -p TREE -s -d 2021-03-04 -t 14:30` with
//      its journal and with --no-journal.
//   2. Preview, RUNS times: the window's Preview to its end, then `qvtouch --dry-run -p TREE -s`.
//   3. Cancel: the pointer presses Cancel 20, 40 and 60 per cent into the time the gathering took, and 20,
//      50 and 80 per cent into the time the touch took, each in a Touch command of its own.
//
// Measured: the wall time of each command (the window's from the menu command to its return, split into
// gathering, options dialog, touch or check, and results list; the unattended program's from its start to
// its exit) and the ratio; the window process's peak resident memory at the first Touch (the records of
// the whole tree) and the heap it keeps per record afterwards; the longest time the event loop did not
// run while a progress dialog was up (a 20 ms timer measures it: its ticks are handled only while the
// dialog lets events in, and so are repaints and a press on Cancel); for each Cancel, the time from the
// press to the end of the command, and what was touched (nothing after a Cancel while gathering; after a
// Cancel while touching, exactly the files listed, fewer than all).
//
// Checks (exit status 1 when one fails): every file gathered, touched and listed; nothing touched after a
// Cancel while gathering, and no options dialog; after a Cancel while touching, the touched files are the
// listed ones; the dialogs let events in at least once a second, a Cancel ends a command within a second,
// the window keeps at most 400 bytes of heap per record.
// Targets (exit status 2 when only a target is missed): the window's Touch and Preview at most 3 times the
// unattended run's wall time (Touch against the journalled run, as the window journals too), peak memory
// at most 200 MB at a million records (not judged on a smaller tree), at most 100 ms without events under
// a progress dialog, at most 100 ms from a press on Cancel to the end of the command.
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui/dialogs/progressdlg.h"
#include "gui/dialogs/touchdlg.h"
#include "gui/frame/frame.h"
#include "gui/frame/resultslist.h"
#include "platform/platform.h"
#include "tests/gui/eventloop.h"

extern char** environ;

namespace
{

constexpr time_t kOldTime = 1000000000; // every file of the tree starts with this modification time
constexpr double kTargetRatio = 3.0;    // window time against the unattended run's
constexpr double kTargetPeakMb = 200.0; // at a million records
constexpr double kTargetPauseMs = 100.0;
constexpr double kTargetCancelMs = 100.0;

long g_files = 1000000;
long g_folders = 1000;
std::string g_root = "/dev/shm/qvtouch-load";
int g_runs = 3;
bool g_cancelRuns = true;
std::string g_qvtouch;
bool g_ok = true;
bool g_targetsMet = true;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double>(to - from).count();
}
bool IsSet(Clock::time_point t)
{
    return t.time_since_epoch().count() != 0;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Runs(const std::vector<double>& values)
{
    std::string text;
    char one[32];
    for (const double value : values)
    {
        std::snprintf(one, sizeof one, "%s%.3f", text.empty() ? "" : " ", value);
        text += one;
    }
    return text;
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

/// Starts the peak resident memory (VmHWM) afresh from the memory resident now.
void ResetPeakMemory()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        if (write(fd, "5", 1) != 1)
            std::printf("  (the peak memory could not be reset)\n");
        close(fd);
    }
}

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::printf("  FAILED: %s\n", what);
        g_ok = false;
    }
}

/// "met" or "NOT met", and notes a miss.
const char* Target(bool met)
{
    if (!met)
        g_targetsMet = false;
    return met ? "met" : "NOT met";
}

/// Makes the tree once: FILES empty files, spread evenly over FOLDERS folders below the root. The marker
/// that says the tree is complete lies beside the tree, not in it, so it is neither gathered nor touched.
bool MakeTree()
{
    const std::string done =
        g_root + ".complete-" + std::to_string(g_files) + "-" + std::to_string(g_folders);
    if (access(done.c_str(), F_OK) == 0)
        return true;
    std::system(("rm -rf '" + g_root + "' '" + g_root + "'.complete-*").c_str());
    if (mkdir(g_root.c_str(), 0755) != 0)
        return false;
    const auto start = Clock::now();
    const long perFolder = (g_files + g_folders - 1) / g_folders;
    for (long i = 0; i < g_files; ++i)
    {
        const std::string dir = g_root + "/d" + std::to_string(i / perFolder);
        if (i % perFolder == 0 && mkdir(dir.c_str(), 0755) != 0)
            return false;
        const std::string file = dir + "/f" + std::to_string(i % perFolder) + ".txt";
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        close(fd);
    }
    std::printf("made %ld files in %ld folders in %.1f s\n", g_files, (g_files + perFolder - 1) / perFolder,
                Seconds(start));
    return close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) == 0;
}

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
        utimensat(AT_FDCWD, path, old, AT_SYMLINK_NOFOLLOW);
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

/// What one run of the unattended program took.
struct ChildResult
{
    double wall = 0;
    double cpu = 0;
    double peakMb = -1; // -1: not known (no GNU time)
    int status = -1;
};

/// Runs the unattended program with `args`, its output thrown away. The peak memory comes from GNU time
/// when it is there: the kernel hands a child the parent's peak across exec, which would be this
/// process's, hundreds of megabytes, so only a child of a small process reports its own.
ChildResult RunUnattended(const std::vector<std::string>& args)
{
    static const bool gnuTime = access("/usr/bin/time", X_OK) == 0;
    const std::string peakFile = "/tmp/qvtouch-load-peak-" + std::to_string(getpid());
    std::vector<std::string> all;
    if (gnuTime)
        all = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    all.push_back(g_qvtouch);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildResult result;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
    {
        std::printf("  cannot start %s: %s\n", argv[0], std::strerror(failed));
        return result;
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    result.wall = Seconds(start);
    result.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (gnuTime)
    {
        if (FILE* f = std::fopen(peakFile.c_str(), "re"))
        {
            // GNU time writes "Command exited with non-zero status N" first for a code other than 0.
            char line[256];
            long kb = -1;
            while (std::fgets(line, sizeof line, f))
                kb = std::atol(line);
            std::fclose(f);
            result.peakMb = kb / 1024.0;
        }
        unlink(peakFile.c_str());
    }
    // 255 is a complete run, as the command line's exit codes say.
    Check(result.status == 255 || result.status == 0, "the unattended run ended as a complete run");
    return result;
}

/// Moves the pointer, presses and releases the left button from its own thread and its own display
/// connection, at a moment of its choosing, as a user's click arrives: whatever the program's thread is doing
/// just then. The X library and its test extension are already loaded with the toolkit; their entry points
/// are looked up at run time.
class PointerPress
{
public:
    PointerPress()
    {
        m_open = reinterpret_cast<OpenDisplay>(dlsym(RTLD_DEFAULT, "XOpenDisplay"));
        m_close = reinterpret_cast<DisplayCall>(dlsym(RTLD_DEFAULT, "XCloseDisplay"));
        m_flush = reinterpret_cast<DisplayCall>(dlsym(RTLD_DEFAULT, "XFlush"));
        m_fake = reinterpret_cast<FakeButton>(dlsym(RTLD_DEFAULT, "XTestFakeButtonEvent"));
        m_move = reinterpret_cast<FakeMotion>(dlsym(RTLD_DEFAULT, "XTestFakeMotionEvent"));
        if (m_open && m_close && m_flush && m_fake && m_move)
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

    /// Moves the pointer to (x, y) on the screen at once and presses the button at `when` (at once if that
    /// has passed), both on the other thread: the program's thread never waits for the display server.
    /// Until then Aim may move the target (a dialog that grows with its message moves its button); the
    /// pointer goes to the latest one just before the press.
    void PressAt(int x, int y, Clock::time_point when)
    {
        Aim(x, y);
        m_started = true;
        m_thread = std::thread(
            [this, when]
            {
                const long first = m_target.load();
                m_move(m_display, -1, static_cast<int>(first >> 32), static_cast<int>(first & 0xffffffff), 0);
                m_flush(m_display);
                std::this_thread::sleep_until(when);
                const long last = m_target.load();
                if (last != first)
                {
                    m_move(m_display, -1, static_cast<int>(last >> 32), static_cast<int>(last & 0xffffffff),
                           0);
                    m_moved = true;
                }
                m_fake(m_display, 1, 1, 0);
                m_flush(m_display);
                m_pressedAt.store(Clock::now().time_since_epoch().count());
            });
    }
    bool Started() const { return m_started; }
    void Aim(int x, int y) { m_target.store((static_cast<long>(x) << 32) | static_cast<unsigned>(y)); }
    /// Waits for the press to have happened and releases the button.
    void Release()
    {
        if (!m_started)
            return;
        if (m_thread.joinable())
            m_thread.join();
        m_fake(m_display, 1, 0, 0);
        m_flush(m_display);
    }
    bool Pressed() const { return m_pressedAt.load() != 0; }
    /// True when the button had moved between the first aim and the press.
    bool Moved() const { return m_moved.load(); }
    Clock::time_point PressedAt() const { return Clock::time_point(Clock::duration(m_pressedAt.load())); }

private:
    struct Display; // the X library's connection, used only through its pointer
    using OpenDisplay = Display* (*)(const char*);
    using DisplayCall = int (*)(Display*);
    using FakeButton = int (*)(Display*, unsigned int button, int isPress, unsigned long delay);
    using FakeMotion = int (*)(Display*, int screen, int x, int y, unsigned long delay);
    OpenDisplay m_open = nullptr;
    DisplayCall m_close = nullptr;
    DisplayCall m_flush = nullptr;
    FakeButton m_fake = nullptr;
    FakeMotion m_move = nullptr;
    Display* m_display = nullptr;
    std::thread m_thread;
    bool m_started = false;
    std::atomic<Clock::rep> m_pressedAt{0};
    std::atomic<long> m_target{0}; // x in the high half, y in the low
    std::atomic<bool> m_moved{false};
};

/// The two kinds of progress dialog a command shows: the gathering's, then the touch's or the preview's.
enum Phase
{
    kGathering,
    kWork,
    kPhases
};

/// What one progress dialog saw while it was up.
struct DialogSpan
{
    const wxObject* dialog = nullptr;
    Clock::time_point shown, hidden, lastTick;
    double maxGap = 0;                // the longest time without a tick, from its showing to its hiding
    double firstGap = 0, lastGap = 0; // from its showing to the first tick, from the last tick to its hiding
    double maxGapAt = 0;              // where the longest pause began, in seconds after its showing
    double peakRssMb = 0, peakHeapMb = 0; // the most seen at its ticks and at its ends
    int ticks = 0;
    bool IsOpen() const { return dialog && !IsSet(hidden); }
};

/// A press on Cancel `after` seconds after the progress dialog of `phase` showed (no press: phase < 0).
struct CancelPlan
{
    int phase = -1;
    double after = 0;
};

/// Ticks every 20 ms while a command runs. Its ticks are handled only while the event loop runs, which
/// while a progress dialog is up happens only inside the dialog's event processing, so the gap between
/// two ticks is how long the window could neither repaint nor take a click. It notes when each progress
/// dialog shows and goes (through an event filter, so the first and last stretch count too), and it plays
/// the user: it confirms the touch options dialog with a click on OK, and for a planned Cancel puts the
/// pointer on the dialog's Cancel button and has it pressed.
class Driver : public wxTimer, public wxEventFilter
{
public:
    Driver(PointerPress& pointer, CancelPlan plan) : m_pointer(pointer), m_plan(plan)
    {
        m_gatherTitle = wxGetTranslation("Getting file list");
        wxEvtHandler::AddFilter(this);
        Start(20);
        m_lastTick = Clock::now();
    }
    ~Driver() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_SHOW && type != wxEVT_DESTROY)
            return Event_Skip;
        const wxObject* object = event.GetEventObject();
        const bool shown = type == wxEVT_SHOW && static_cast<wxShowEvent&>(event).IsShown();
        if (shown)
        {
            if (auto* progress = dynamic_cast<wxProgressDialogEx*>(event.GetEventObject()))
                Open(progress, Clock::now());
        }
        else
            for (DialogSpan& span : m_spans)
                if (span.dialog == object && span.IsOpen())
                    Close(span, Clock::now());
        return Event_Skip;
    }

    void Notify() override
    {
        const auto now = Clock::now();
        m_maxAnyGap = std::max(m_maxAnyGap, Seconds(m_lastTick, now));
        m_lastTick = now;
        if (auto* progress = FindShown<wxProgressDialogEx>())
        {
            DialogSpan& span = Open(progress, now);
            const double gap = Seconds(span.lastTick, now);
            if (gap > span.maxGap)
            {
                span.maxGap = gap;
                span.maxGapAt = Seconds(span.shown, span.lastTick);
            }
            if (span.ticks == 0)
                span.firstGap = gap;
            span.lastTick = now;
            ++span.ticks;
            Sample(span);
            if (PhaseOf(progress) == m_plan.phase)
                PlanPress(progress, span);
        }
        if (auto* options = FindShown<TouchDlg>(); options && options->IsModal() && !m_confirmed)
        {
            // A click on OK, so the dialog checks and takes its values as it does for the user.
            m_confirmed = true;
            m_optionsShown = now;
            wxWindow* ok = options->FindWindow(wxID_OK);
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            wxPostEvent(ok, click);
        }
    }

    /// Stops the ticks at the command's end, which ends the last stretch without one.
    void Finish(Clock::time_point end)
    {
        Stop();
        m_maxAnyGap = std::max(m_maxAnyGap, Seconds(m_lastTick, end));
    }

    /// The span of the first dialog of `phase` (an empty one when none showed).
    const DialogSpan& Span(int phase) const
    {
        static const DialogSpan none;
        for (size_t i = 0; i < m_spans.size(); ++i)
            if (m_phases[i] == phase)
                return m_spans[i];
        return none;
    }
    /// The longest gap under any dialog of `phase`.
    double MaxGap(int phase) const
    {
        double gap = 0;
        for (size_t i = 0; i < m_spans.size(); ++i)
            if (m_phases[i] == phase)
                gap = std::max(gap, m_spans[i].maxGap);
        return gap;
    }

    bool m_confirmed = false;
    bool m_pointerPlaced = false;
    Clock::time_point m_optionsShown;
    double m_maxAnyGap = 0; // the longest time without a tick during the whole command, dialogs or not

private:
    int PhaseOf(const wxProgressDialogEx* progress) const
    {
        return progress->GetTitle() == m_gatherTitle ? kGathering : kWork;
    }

    DialogSpan& Open(const wxProgressDialogEx* progress, Clock::time_point now)
    {
        for (DialogSpan& span : m_spans)
            if (span.dialog == progress && span.IsOpen())
                return span;
        m_spans.emplace_back();
        m_phases.push_back(PhaseOf(progress));
        DialogSpan& span = m_spans.back();
        span.dialog = progress;
        span.shown = span.lastTick = now;
        Sample(span);
        return span;
    }

    static void Close(DialogSpan& span, Clock::time_point now)
    {
        span.lastGap = Seconds(span.lastTick, now);
        if (span.lastGap > span.maxGap)
        {
            span.maxGap = span.lastGap;
            span.maxGapAt = Seconds(span.shown, span.lastTick);
        }
        span.hidden = now;
        Sample(span);
    }

    /// The memory in use now, as the most the span has seen.
    static void Sample(DialogSpan& span)
    {
        span.peakRssMb = std::max(span.peakRssMb, StatusKb("VmRSS") / 1024.0);
        span.peakHeapMb = std::max(span.peakHeapMb, HeapInUse() / 1048576.0);
    }

    void PlanPress(wxProgressDialogEx* progress, const DialogSpan& span)
    {
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        if (!cancel || !cancel->IsShownOnScreen())
            return;
        const wxRect rect = cancel->GetScreenRect();
        const int x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
        if (m_pointer.Started())
        {
            m_pointer.Aim(x, y);
            return;
        }
        m_pointerPlaced = true;
        m_pointer.PressAt(x, y,
                          span.shown + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(m_plan.after)));
    }

    PointerPress& m_pointer;
    const CancelPlan m_plan;
    wxString m_gatherTitle;
    Clock::time_point m_lastTick;
    std::vector<DialogSpan> m_spans;
    std::vector<int> m_phases;
};

/// Keeps what the window logs (the cancel notes, failures), so that no message box stops a command.
class BenchLog : public wxLog
{
public:
    std::vector<wxString> m_messages;
    int m_errors = 0;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        if (level <= wxLOG_Warning)
            ++m_errors;
        m_messages.push_back(msg);
    }
};
BenchLog* g_log = nullptr;

/// What one window command did.
struct WindowResult
{
    double wall = 0;      // the command, from the menu command to its return
    double gathering = 0; // the gathering's progress dialog, from showing to going
    double options = 0;   // from the gathering's end to the touch's progress dialog (the options dialog)
    double work = 0;      // the touch's or the preview's progress dialog, from showing to going
    double list = 0;      // from the work's end to the command's return (the results list)
    double gatherGap = 0, workGap = 0, anyGap = 0;
    DialogSpan gatherSpan, workSpan;
    double heapAfterMb = 0, rssFileMb = 0;
    int gatherTicks = 0, workTicks = 0;
    size_t records = 0;
    long listed = 0;
    long touched = 0;
    double peakMb = 0;
    double heapPerRecord = 0;
    double cancelLatency = -1; // -1: no press counted
    double pressedAfter = 0;   // the press, after the planned dialog showed
    double pressToGone = -1;   // from the press to the planned dialog's going
    bool confirmed = false;
    wxString status;
};

/// One Touch or Preview command of the main window over the tree (every file's time put back first), with
/// Cancel pressed as `plan` says.
WindowResult RunWindow(srFrame* frame, int command, CancelPlan plan)
{
    nftw(g_root.c_str(), ResetTime, 64, FTW_PHYS);
    frame->m_pMaskCtrl->ChangeValue("*.*");
    frame->m_pPathCtrl->ChangeValue(wxString::FromUTF8(g_root));
    Spin(200);
    const size_t heapBefore = HeapInUse();
    g_log->m_messages.clear();

    WindowResult result;
    PointerPress pointer;
    if (plan.phase >= 0 && !pointer.Usable())
    {
        Check(false, "the X test extension is available for the pointer press");
        return result;
    }
    ResetPeakMemory();
    Driver driver(pointer, plan);
    const auto start = Clock::now();
    wxCommandEvent event(wxEVT_MENU, command);
    frame->GetEventHandler()->ProcessEvent(event);
    const auto end = Clock::now();
    driver.Finish(end);
    pointer.Release();
    result.peakMb = StatusKb("VmHWM") / 1024.0;
    Spin(200);

    const DialogSpan& gather = driver.Span(kGathering);
    const DialogSpan& work = driver.Span(kWork);
    result.wall = Seconds(start, end);
    const auto gatherEnd = IsSet(gather.hidden) ? gather.hidden : end;
    result.gathering = Seconds(start, gatherEnd);
    if (IsSet(work.shown))
    {
        result.options = Seconds(gatherEnd, work.shown);
        result.work = Seconds(work.shown, IsSet(work.hidden) ? work.hidden : end);
        result.list = Seconds(IsSet(work.hidden) ? work.hidden : end, end);
    }
    else
        result.list = Seconds(gatherEnd, end);
    result.gatherGap = driver.MaxGap(kGathering);
    result.workGap = driver.MaxGap(kWork);
    result.anyGap = driver.m_maxAnyGap;
    result.gatherSpan = gather;
    result.workSpan = work;
    result.heapAfterMb = HeapInUse() / 1048576.0;
    result.rssFileMb = StatusKb("RssFile") / 1024.0;
    result.gatherTicks = gather.ticks;
    result.workTicks = work.ticks;
    result.records = frame->m_files.size();
    result.listed = frame->m_pResultsList->GetItemCount();
    result.touched = TouchedFiles();
    result.confirmed = driver.m_confirmed;
    result.status = frame->m_pStatusBar->GetStatusText(0).BeforeFirst('\n');
    if (result.records)
        result.heapPerRecord = (static_cast<double>(HeapInUse()) - heapBefore) / result.records;

    Check(driver.m_pointerPlaced || plan.phase < 0 || !IsSet(driver.Span(plan.phase).shown) ||
              driver.Span(plan.phase).ticks == 0,
          "the progress dialog came up with its Cancel button");
    Check(result.gatherGap < 1.0 && result.workGap < 1.0,
          "the progress dialogs let the window repaint at least once a second");
    if (plan.phase >= 0)
    {
        const DialogSpan& planned = driver.Span(plan.phase);
        if (!pointer.Pressed())
            std::printf(
                "  the dialog was gone before the pointer was on Cancel (tree too small); not counted\n");
        else if (IsSet(planned.hidden) && pointer.PressedAt() > planned.hidden)
        {
            // On a small tree the work can end before the planned moment: the press then lands elsewhere
            // and says nothing about Cancel.
            std::printf("  the press came %.3f s after the progress dialog was gone (tree too small for this "
                        "moment); not counted\n",
                        Seconds(planned.hidden, pointer.PressedAt()));
        }
        else
        {
            if (pointer.Moved())
                std::printf(
                    "  (Cancel had moved since the dialog came up: the dialog grew with its message)\n");
            result.cancelLatency = Seconds(pointer.PressedAt(), end);
            result.pressedAfter = Seconds(planned.shown, pointer.PressedAt());
            result.pressToGone = IsSet(planned.hidden) ? Seconds(pointer.PressedAt(), planned.hidden) : -1;
        }
    }
    return result;
}

void PrintWindowRun(const char* title, const WindowResult& r)
{
    std::printf("%s: %.3f s = gathering %.3f s", title, r.wall, r.gathering);
    if (r.options > 0)
        std::printf(" + %s %.3f s", r.confirmed ? "options dialog" : "in between", r.options);
    if (r.work > 0)
        std::printf(" + %s %.3f s", r.confirmed ? "touch" : "check", r.work);
    std::printf(" + results list %.3f s\n", r.list);
    std::printf("  %zu records, %ld result lines, %ld files touched; status bar: %s\n", r.records, r.listed,
                r.touched, static_cast<const char*>(r.status.utf8_str()));
    const auto pauses = [](const char* name, const DialogSpan& span)
    {
        std::printf(
            "  %s dialog: %.3f s up, longest pause %.0f ms from %.3f s on (from its showing to the first "
            "tick %.0f ms, from the last tick to its going %.0f ms; %d ticks); memory at most %.1f MB "
            "resident, %.1f MB heap\n",
            name, Seconds(span.shown, span.hidden), span.maxGap * 1000, span.maxGapAt, span.firstGap * 1000,
            span.lastGap * 1000, span.ticks, span.peakRssMb, span.peakHeapMb);
    };
    pauses("gathering's", r.gatherSpan);
    if (r.workSpan.dialog)
        pauses(r.confirmed ? "touch's" : "check's", r.workSpan);
    std::printf("  longest pause anywhere in the command %.0f ms; afterwards %.1f MB heap, peak "
                "%.1f MB resident (of which %.1f MB file-backed at the end: libraries)\n",
                r.anyGap * 1000, r.heapAfterMb, r.peakMb, r.rssFileMb);
}

/// The figures of the whole report.
struct Figures
{
    std::vector<double> windowTouch, cliTouch, cliTouchNoJournal, windowPreview, cliDryRun;
    std::vector<double> cliTouchCpu, cliTouchNoJournalCpu, cliDryRunCpu;
    double cliTouchPeak = -1, cliNoJournalPeak = -1, cliDryRunPeak = -1;
    double peakMb = 0, peakPreviewMb = 0, heapPerRecord = 0, memoryBeforeMb = 0;
    size_t records = 0;
    double pauseGather = 0, pauseTouch = 0, pauseCheck = 0, pauseAnyTouch = 0, pauseAnyPreview = 0;
    std::vector<double> cancelGather, cancelTouch;
    WindowResult firstTouch;
};

const std::vector<std::string> kTouchArgs = {"-d", "2021-03-04", "-t", "14:30"};

void TouchRuns(srFrame* frame, Figures& f)
{
    for (int run = 0; run < g_runs; ++run)
    {
        const WindowResult w = RunWindow(frame, srFrame::ID_TOUCH, CancelPlan());
        char title[64];
        std::snprintf(title, sizeof title, "window Touch, run %d", run + 1);
        PrintWindowRun(title, w);
        f.windowTouch.push_back(w.wall);
        f.pauseGather = std::max(f.pauseGather, w.gatherGap);
        f.pauseTouch = std::max(f.pauseTouch, w.workGap);
        f.pauseAnyTouch = std::max(f.pauseAnyTouch, w.anyGap);
        if (run == 0)
        {
            // The first command of the process: its peak is the records' own, nothing left from before.
            f.firstTouch = w;
            f.peakMb = w.peakMb;
            f.heapPerRecord = w.heapPerRecord;
            f.records = w.records;
            std::printf(
                "  peak memory %.1f MB, heap kept after the run (records and result lines): %.0f bytes "
                "per record\n",
                w.peakMb, w.heapPerRecord);
            Check(w.heapPerRecord <= 400, "the window keeps at most 400 bytes per record");
        }
        Check(w.confirmed, "the touch options dialog came up and was confirmed");
        Check(w.workTicks > 0 || w.work < 0.05, "the touch showed its progress dialog");
        Check(w.touched == g_files && w.listed == g_files && w.records == static_cast<size_t>(g_files) &&
                  g_regular == g_files,
              "every file gathered, touched and listed");

        std::vector<std::string> args = {"-p", g_root, "-s"};
        args.insert(args.end(), kTouchArgs.begin(), kTouchArgs.end());
        const ChildResult journal = RunUnattended(args);
        args.insert(args.begin(), "--no-journal");
        const ChildResult noJournal = RunUnattended(args);
        std::printf(
            "unattended, run %d: with its journal %.3f s (CPU %.3f s), --no-journal %.3f s (CPU %.3f s)\n",
            run + 1, journal.wall, journal.cpu, noJournal.wall, noJournal.cpu);
        f.cliTouch.push_back(journal.wall);
        f.cliTouchCpu.push_back(journal.cpu);
        f.cliTouchNoJournal.push_back(noJournal.wall);
        f.cliTouchNoJournalCpu.push_back(noJournal.cpu);
        f.cliTouchPeak = std::max(f.cliTouchPeak, journal.peakMb);
        f.cliNoJournalPeak = std::max(f.cliNoJournalPeak, noJournal.peakMb);
    }
}

void PreviewRuns(srFrame* frame, Figures& f)
{
    for (int run = 0; run < g_runs; ++run)
    {
        const WindowResult w = RunWindow(frame, srFrame::ID_PREVIEW, CancelPlan());
        char title[64];
        std::snprintf(title, sizeof title, "window Preview, run %d", run + 1);
        PrintWindowRun(title, w);
        f.windowPreview.push_back(w.wall);
        f.pauseGather = std::max(f.pauseGather, w.gatherGap);
        f.pauseCheck = std::max(f.pauseCheck, w.workGap);
        f.pauseAnyPreview = std::max(f.pauseAnyPreview, w.anyGap);
        f.peakPreviewMb = std::max(f.peakPreviewMb, w.peakMb);
        Check(!w.confirmed, "no touch options dialog in a preview");
        Check(w.touched == 0 && w.listed == g_files && w.records == static_cast<size_t>(g_files),
              "the preview lists every file and touches none");

        const ChildResult dry = RunUnattended({"--dry-run", "-p", g_root, "-s"});
        std::printf("unattended --dry-run, run %d: %.3f s (CPU %.3f s)\n", run + 1, dry.wall, dry.cpu);
        f.cliDryRun.push_back(dry.wall);
        f.cliDryRunCpu.push_back(dry.cpu);
        f.cliDryRunPeak = std::max(f.cliDryRunPeak, dry.peakMb);
    }
}

void CancelRuns(srFrame* frame, Figures& f)
{
    for (const double fraction : {0.2, 0.4, 0.6})
    {
        const CancelPlan plan{kGathering, f.firstTouch.gathering * fraction};
        std::printf("Cancel pressed %.3f s into the gathering (%.0f%%):\n", plan.after, fraction * 100);
        const WindowResult w = RunWindow(frame, srFrame::ID_TOUCH, plan);
        std::printf(
            "  gathering %.3f s, %zu records; longest pause under its dialog %.0f ms from %.3f s on\n",
            w.gathering, w.records, w.gatherGap * 1000, w.gatherSpan.maxGapAt);
        if (w.cancelLatency < 0)
            continue;
        std::printf(
            "  pressed %.3f s after the dialog showed; the dialog went %.3f s after the press, the command "
            "returned %.3f s after it; files touched: %ld, result lines: %ld\n",
            w.pressedAfter, w.pressToGone, w.cancelLatency, w.touched, w.listed);
        f.cancelGather.push_back(w.cancelLatency);
        f.pauseGather = std::max(f.pauseGather, w.gatherGap);
        Check(w.cancelLatency < 1.0, "the walk stopped within a second");
        Check(!w.confirmed, "no touch options dialog after Cancel");
        Check(w.touched == 0 && w.listed == 0, "no file touched after Cancel while gathering");
    }
    for (const double fraction : {0.2, 0.5, 0.8})
    {
        const CancelPlan plan{kWork, f.firstTouch.work * fraction};
        std::printf("Cancel pressed %.3f s into the touch (%.0f%%):\n", plan.after, fraction * 100);
        const WindowResult w = RunWindow(frame, srFrame::ID_TOUCH, plan);
        std::printf("  touch %.3f s; longest pause under its dialog %.0f ms from %.3f s on\n", w.work,
                    w.workGap * 1000, w.workSpan.maxGapAt);
        if (w.cancelLatency < 0)
            continue;
        std::printf(
            "  pressed %.3f s after the dialog showed; the dialog went %.3f s after the press, the command "
            "returned %.3f s after it; files touched: %ld of %ld, result lines: %ld\n",
            w.pressedAfter, w.pressToGone, w.cancelLatency, w.touched, g_files, w.listed);
        std::printf(
            "  pauses under the touch's dialog: longest %.0f ms, before the first tick %.0f ms, after the "
            "last %.0f ms\n",
            w.workSpan.maxGap * 1000, w.workSpan.firstGap * 1000, w.workSpan.lastGap * 1000);
        if (w.touched == g_files && w.listed == g_files)
        {
            // The workers were through before the press was let in: nothing was left to cancel.
            std::printf(
                "  every file was touched before the press was seen (tree too small for this moment); "
                "not counted\n");
            continue;
        }
        f.cancelTouch.push_back(w.cancelLatency);
        f.pauseTouch = std::max(f.pauseTouch, w.workGap);
        Check(w.cancelLatency < 1.0, "the touch stopped within a second");
        Check(w.touched == w.listed, "after Cancel while touching, the files touched are the files listed");
        const std::string left = std::to_string(g_files - w.touched) + " of " + std::to_string(g_files);
        bool said = false;
        for (const wxString& message : g_log->m_messages)
            said = said || message.utf8_string().find(left) != std::string::npos;
        Check(said, "the window says how many files were left untouched");
    }
}

void PrintTable(const Figures& f)
{
    const double wTouch = Median(f.windowTouch), cTouch = Median(f.cliTouch),
                 cNoJ = Median(f.cliTouchNoJournal);
    const double wPrev = Median(f.windowPreview), cDry = Median(f.cliDryRun);
    std::printf(
        "\n== %ld files in %ld folders below %s, %d runs each, alternating; medians of wall time ==\n",
        g_files, g_folders, g_root.c_str(), g_runs);
    std::printf("%-44s %10s %12s %8s  %s\n", "", "window", "unattended", "ratio", "target");
    std::printf("%-44s %9.3fs %11.3fs %7.2fx  <= %.0fx: %s\n", "Touch to the end / -s -d -t (journal)",
                wTouch, cTouch, wTouch / cTouch, kTargetRatio, Target(wTouch <= kTargetRatio * cTouch));
    std::printf("%-44s %10s %11.3fs %7.2fx\n", "  unattended --no-journal", "", cNoJ, wTouch / cNoJ);
    std::printf("  unattended CPU time: with its journal %.3f s, --no-journal %.3f s, --dry-run %.3f s\n",
                Median(f.cliTouchCpu), Median(f.cliTouchNoJournalCpu), Median(f.cliDryRunCpu));
    std::printf("%-44s %9.3fs %11.3fs %7.2fx  <= %.0fx: %s\n", "Preview to the end / --dry-run -s", wPrev,
                cDry, wPrev / cDry, kTargetRatio, Target(wPrev <= kTargetRatio * cDry));
    std::printf("  runs: window Touch %s; unattended %s; --no-journal %s\n", Runs(f.windowTouch).c_str(),
                Runs(f.cliTouch).c_str(), Runs(f.cliTouchNoJournal).c_str());
    std::printf("  runs: window Preview %s; --dry-run %s\n", Runs(f.windowPreview).c_str(),
                Runs(f.cliDryRun).c_str());
    const WindowResult& t = f.firstTouch;
    std::printf("  first window Touch: gathering %.3f s, options dialog %.3f s, touch %.3f s, results list "
                "%.3f s\n",
                t.gathering, t.options, t.work, t.list);

    // The target is for a million records; a smaller tree's peak says little about it (the libraries and
    // the workers' arenas weigh more there), so it is not judged.
    std::printf("%-44s %8.1fMB %10.1fMB %8s  <= %.0f MB at 1M records: %s\n", "peak resident memory (Touch)",
                f.peakMb, f.cliTouchPeak, "", kTargetPeakMb,
                f.records >= 1000000 ? Target(f.peakMb <= kTargetPeakMb) : "not judged below 1M records");
    std::printf("%-44s %8.1fMB %10.1fMB\n", "peak resident memory (Preview, since its start)",
                f.peakPreviewMb, f.cliDryRunPeak);
    std::printf("%-44s %8.1fMB   (%.0f bytes per record at the peak above it)\n",
                "  memory before the first command", f.memoryBeforeMb,
                f.records ? (f.peakMb - f.memoryBeforeMb) * 1048576.0 / f.records : 0.0);
    std::printf("%-44s %9.0fB\n", "heap kept per record after the Touch", f.heapPerRecord);
    const double pause = std::max({f.pauseGather, f.pauseTouch, f.pauseCheck}) * 1000;
    std::printf("%-44s %8.0fms   (gathering %.0f, touching %.0f, checking %.0f)  <= %.0f ms: %s\n",
                "longest pause under a progress dialog", pause, f.pauseGather * 1000, f.pauseTouch * 1000,
                f.pauseCheck * 1000, kTargetPauseMs, Target(pause <= kTargetPauseMs));
    std::printf("%-44s %8.0fms   (Touch %.0f ms, Preview %.0f ms; not a target)\n",
                "longest pause anywhere in a command", std::max(f.pauseAnyTouch, f.pauseAnyPreview) * 1000,
                f.pauseAnyTouch * 1000, f.pauseAnyPreview * 1000);
    if (g_cancelRuns)
    {
        const auto worst = [](const std::vector<double>& v)
        { return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end()); };
        const double gather = worst(f.cancelGather) * 1000, touch = worst(f.cancelTouch) * 1000;
        std::printf("%-44s %8.0fms   (%zu presses counted: %s)  <= %.0f ms: %s\n",
                    "Cancel to the end, while gathering", gather, f.cancelGather.size(),
                    Runs(f.cancelGather).c_str(), kTargetCancelMs,
                    f.cancelGather.empty() ? "not measured" : Target(gather <= kTargetCancelMs));
        std::printf("%-44s %8.0fms   (%zu presses counted: %s)  <= %.0f ms: %s\n",
                    "Cancel to the end, while touching", touch, f.cancelTouch.size(),
                    Runs(f.cancelTouch).c_str(), kTargetCancelMs,
                    f.cancelTouch.empty() ? "not measured" : Target(touch <= kTargetCancelMs));
    }
}

class LoadApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (!ReadArguments())
        {
            m_status = 1;
            return false;
        }
        if (!MakeTree())
        {
            std::fprintf(stderr, "cannot make the tree in %s\n", g_root.c_str());
            m_status = 1;
            return false;
        }
        // A private settings file, so the stored placements of the user's own runs play no part; a private
        // journal store unless one is given.
        char settingsDir[] = "/tmp/qvtouch-load-settings-XXXXXX";
        if (!mkdtemp(settingsDir))
            return false;
        const wxString settings = wxString(settingsDir) + "/settings.cfg";
        wxConfigBase::Set(new wxFileConfig("qvtouch-load", "", settings, "", wxCONFIG_USE_LOCAL_FILE));
        const bool ownState = !getenv("XDG_STATE_HOME");
        if (ownState)
            setenv("XDG_STATE_HOME", settingsDir, 1);
        BenchLog log;
        g_log = &log;
        wxLog* previous = wxLog::SetActiveTarget(&log);

        auto* frame = new srFrame(nullptr, srFrame::ID_FRAME, "Touch");
        frame->Show();
        Spin(500);
        wxCommandEvent subdirs(wxEVT_MENU, srFrame::ID_SUBDIRS);
        frame->GetEventHandler()->ProcessEvent(subdirs);
        Figures figures;
        figures.memoryBeforeMb = StatusKb("VmRSS") / 1024.0;
        cpu_set_t cores;
        const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
        std::printf("memory before the first command: %.1f MB; unattended program %s; %d usable cores\n",
                    figures.memoryBeforeMb, g_qvtouch.c_str(), usable);

        TouchRuns(frame, figures);
        PreviewRuns(frame, figures);
        if (g_cancelRuns)
            CancelRuns(frame, figures);
        PrintTable(figures);

        frame->Destroy();
        Spin(200);
        wxLog::SetActiveTarget(previous);
        g_log = nullptr;
        if (log.m_errors)
        {
            std::printf("the window logged %d failures, the first: %s\n", log.m_errors,
                        static_cast<const char*>(log.m_messages.empty() ? "" : log.m_messages[0].utf8_str()));
        }
        delete wxConfigBase::Set(nullptr);
        std::system(("rm -rf '" + std::string(settingsDir) + "'").c_str());
        m_status = !g_ok ? 1 : g_targetsMet ? 0 : 2;
        std::printf("%s; %s\n", g_ok ? "all checks held" : "some checks FAILED",
                    g_targetsMet ? "all targets met" : "some targets NOT met");
        return false;
    }
    int m_status = 0;

private:
    bool ReadArguments()
    {
        std::vector<std::string> positional;
        for (int i = 1; i < argc; ++i)
        {
            const std::string arg = argv[i].utf8_string();
            if (arg == "--runs" && i + 1 < argc)
                g_runs = std::max(1, std::atoi(argv[++i].utf8_str()));
            else if (arg == "--qvtouch" && i + 1 < argc)
                g_qvtouch = argv[++i].utf8_string();
            else if (arg == "--no-cancel")
                g_cancelRuns = false;
            else if (arg.rfind("--", 0) == 0)
            {
                std::fprintf(stderr, "usage: bench_load [--runs N] [--qvtouch PATH] [--no-cancel] "
                                     "[FILES [TREE [FOLDERS]]]\n");
                return false;
            }
            else
                positional.push_back(arg);
        }
        if (positional.size() > 0)
            g_files = std::atol(positional[0].c_str());
        if (positional.size() > 1)
            g_root = positional[1];
        if (positional.size() > 2)
            g_folders = std::atol(positional[2].c_str());
        if (g_files < 1 || g_folders < 1 || g_folders > g_files)
        {
            std::fprintf(stderr, "bench_load: FILES and FOLDERS must be at least 1, FOLDERS at most FILES\n");
            return false;
        }
        if (g_qvtouch.empty())
        {
            // build/bench/bench_load -> build/qvtouch
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            std::string dir = n > 0 ? std::string(self, n) : std::string();
            dir = dir.substr(0, dir.rfind('/'));
            g_qvtouch = dir.substr(0, dir.rfind('/')) + "/qvtouch";
        }
        if (access(g_qvtouch.c_str(), X_OK) != 0)
        {
            std::fprintf(stderr, "bench_load: no unattended program %s (--qvtouch PATH)\n",
                         g_qvtouch.c_str());
            return false;
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Each line as it is made, also into a file or a pipe: a long run shows how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // As the window program starts (gui/app/windowmain.cpp).
    platform::ShareOneHeap();
    wxApp::SetInstance(new LoadApp);
    wxEntryStart(argc, argv);
    LoadApp& app = static_cast<LoadApp&>(*wxTheApp);
    app.CallOnInit();
    const int status = app.m_status;
    wxEntryCleanup();
    return status;
}
