// Load: a large tree gathered in window mode under the real progress dialog, once to the end and once with
// Cancel pressed half-way. Run by hand under Xvfb:
//   xvfb-run -a build/bench/bench_load [files] [folder]
// (default 1,000,000 files in 1,000 folders below /tmp/qvtouch-load; the tree is made once and kept).
// Reports the walk time, files per second, peak memory, the longest gap between two progress reports and
// between two repaints of the dialog, how long the walk ran on after the Cancel press, and checks that no
// file was changed by gathering.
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
#include <wx/time.h>

#include "dialogs/progressdlg.h"
#include "filedata/traverser.h"

namespace
{

constexpr int kStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH;
constexpr int64_t kThrottleMs = 500;

long g_files = 1000000;
std::string g_root = "/tmp/qvtouch-load";

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakRssKb()
{
    FILE* f = std::fopen("/proc/self/status", "re");
    char line[256];
    long kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    if (f)
        std::fclose(f);
    return kb;
}

/// Makes the tree once: 1,000 files per folder, each file empty, all with one old modification time.
bool MakeTree()
{
    const std::string done = g_root + "/.complete-" + std::to_string(g_files);
    if (access(done.c_str(), F_OK) == 0)
        return true;
    std::system(("rm -rf '" + g_root + "'").c_str());
    if (mkdir(g_root.c_str(), 0755) != 0)
        return false;
    const auto start = std::chrono::steady_clock::now();
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (long i = 0; i < g_files; ++i)
    {
        const std::string dir = g_root + "/d" + std::to_string(i / 1000);
        if (i % 1000 == 0 && mkdir(dir.c_str(), 0755) != 0)
            return false;
        const std::string file = dir + "/f" + std::to_string(i % 1000) + ".txt";
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        futimens(fd, old);
        close(fd);
    }
    std::printf("made %ld files in %.1f s\n", g_files, Seconds(start));
    return close(open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)) == 0;
}

long g_changed = 0;
int CountChanged(const char*, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_F && st->st_mtime != 1000000000)
        ++g_changed;
    return 0;
}

/// Passes the walk's reports to the dialog and measures them: the longest gap between two reports, and
/// between two reports that passed the dialog's 500 ms throttle (those repaint it).
class MeasuringSink : public CProgressSink
{
public:
    MeasuringSink(wxProgressDialogEx* dlg, CDirFileDataTraverser** walk, long cancelAt)
        : m_dlg(dlg), m_walk(walk), m_cancelAt(cancelAt)
    {
    }
    bool ShowProgress(const wxString& message) override
    {
        const int64_t now = wxGetUTCTimeMillis().GetValue();
        if (m_lastReport)
            m_maxReportGap = std::max(m_maxReportGap, now - m_lastReport);
        m_lastReport = now;
        if (now - m_lastPass >= kThrottleMs)
        {
            if (m_lastPass)
                m_maxPassGap = std::max(m_maxPassGap, now - m_lastPass);
            m_lastPass = now;
        }
        if (m_cancelAt > 0 && !m_pressed && (*m_walk)->GetFilesSeen() >= static_cast<uint64_t>(m_cancelAt))
        {
            // The press goes through the event queue to the Cancel button, as a pointer press would.
            wxWindow* cancel = m_dlg->FindWindow(wxID_CANCEL);
            wxMouseEvent* press = new wxMouseEvent(wxEVT_LEFT_DOWN);
            press->SetEventObject(cancel);
            press->SetId(wxID_CANCEL);
            cancel->GetEventHandler()->QueueEvent(press);
            m_pressed = true;
            m_pressedAt = std::chrono::steady_clock::now();
            m_filesAtPress = (*m_walk)->GetFilesSeen();
        }
        return m_dlg->ShowProgress(message);
    }
    int64_t m_maxReportGap = 0, m_maxPassGap = 0;
    bool m_pressed = false;
    std::chrono::steady_clock::time_point m_pressedAt;
    uint64_t m_filesAtPress = 0;

private:
    wxProgressDialogEx* m_dlg;
    CDirFileDataTraverser** m_walk;
    long m_cancelAt;
    int64_t m_lastReport = 0, m_lastPass = 0;
};

void Gather(bool cancelHalfWay)
{
    CFileArray files;
    bool cancel = false;
    wxProgressDialogEx dlg("Getting file list", "Please wait while we get the file list", 1000000, nullptr,
                           kStyle);
    CDirFileDataTraverser* walk = nullptr;
    MeasuringSink sink(&dlg, &walk, cancelHalfWay ? g_files / 2 : 0);
    CDirFileDataTraverser traverser(&files, "*.*", true, &sink, &cancel);
    walk = &traverser;
    const auto start = std::chrono::steady_clock::now();
    traverser.ScanPath(wxString::FromUTF8(g_root));
    const double seconds = Seconds(start);
    std::printf(
        "%s: %zu records of %llu files seen in %llu folders, %.1f s (%.0f files/s), peak RSS %ld MB\n",
        cancelHalfWay ? "cancel half-way" : "whole walk", files.GetCount(),
        static_cast<unsigned long long>(traverser.GetFilesSeen()),
        static_cast<unsigned long long>(traverser.GetDirCount()), seconds, traverser.GetFilesSeen() / seconds,
        PeakRssKb() / 1024);
    std::printf("  longest gap between progress reports %lld ms, between dialog repaints %lld ms\n",
                static_cast<long long>(sink.m_maxReportGap), static_cast<long long>(sink.m_maxPassGap));
    if (cancelHalfWay)
        std::printf("  Cancel pressed at %llu files; walk stopped %.3f s later, %llu files after the press, "
                    "cancelled=%d\n",
                    static_cast<unsigned long long>(sink.m_filesAtPress),
                    sink.m_pressed ? Seconds(sink.m_pressedAt) : -1.0,
                    static_cast<unsigned long long>(traverser.GetFilesSeen() - sink.m_filesAtPress),
                    traverser.IsCancelled() ? 1 : 0);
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
        Gather(true);
        Gather(false);
        nftw(g_root.c_str(), CountChanged, 64, FTW_PHYS);
        std::printf("files whose modification time changed: %ld\n", g_changed);
        m_status = g_changed == 0 ? 0 : 1;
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
