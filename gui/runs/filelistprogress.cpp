#include "gui/runs/filelistprogress.h"

#include <atomic>
#include <climits>
#include <thread>

#include <wx/log.h>
#include <wx/utils.h>

#include "core/touch/touchfailure.h"
#include "gui/runs/resultlines.h"

CResultLineFormat::CResultLineFormat(const wxString& format)
{
    const size_t placeholder = format.find(wxS("%s"));
    hasPath = placeholder != wxString::npos;
    prefix = hasPath ? format.Left(placeholder) : format;
    suffix = hasPath ? format.Mid(placeholder + 2) : wxString();
}

size_t CResultLineFormat::AddLines(const CFileArray& files, CResultLines& lines,
                                   std::vector<const CFileData*> records) const
{
    if (hasPath)
        return lines.AddRecordLines(prefix, suffix, std::move(records), files.KeepAlive());
    // A translation without "%s": the same text on every line.
    lines.BeginBatch(records.size(), 0, prefix);
    for (size_t i = 0; i < records.size(); ++i)
        lines.EndLine();
    return lines.CommitBatch();
}

CFileListProgress::CFileListProgress(size_t total, const wxString& title, const wxString& message,
                                     const wxString& progressFormat, wxWindow* parent)
    : m_total(total), m_step(total / INT_MAX + 1), m_progressFormat(progressFormat),
      m_dialog(title, message, static_cast<int>(total / m_step), parent,
               wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH)
{
}

bool CFileListProgress::Watch(records::CRun& run, CFailureQueue& failures)
{
    run.Start();
    // The workers are waited for a little at a time; in between, the dialog shows the counter and lets
    // the events in (it lets them through at least every 50 ms, and updates itself twice a second).
    while (!run.Wait(20))
    {
        failures.LogAll();
        if (!m_dialog.IsUpdateDue())
            continue;
        m_done = run.GetDone();
        if (!m_dialog.Update(static_cast<int>(m_done / m_step),
                             wxString::Format(m_progressFormat, static_cast<unsigned long>(m_done),
                                              static_cast<unsigned long>(m_total), run.GetCurrentPath())) &&
            !run.IsCancelled())
            run.Cancel();
    }
    failures.LogAll();
    m_done = run.GetDone();
    // A cancel counts only where it left records undone.
    m_cancelled = run.IsCancelled() && m_done < m_total;
    return !m_cancelled;
}

void CFileListProgress::WaitFor(const std::function<void()>& work)
{
    std::atomic<bool> bDone{false};
    std::thread worker(
        [&]
        {
            work();
            bDone = true;
        });
    while (!bDone)
    {
        // The dialog's value stays; it only lets the events in (a Cancel now changes nothing).
        m_dialog.Update(static_cast<int>(m_done / m_step));
        wxMilliSleep(10);
    }
    worker.join();
}

void CFileListProgress::LogIfCancelled(wxString (*describe)(size_t notDone, size_t total)) const
{
    if (m_cancelled)
        wxLogMessage(wxS("%s"), describe(m_total - m_done, m_total));
}
