#include "gui/runs/filelistprogress.h"

#include <climits>

#include <wx/log.h>

#include "core/walk/filedata.h"
#include "gui/runs/resultlines.h"

CResultLineFormat::CResultLineFormat(const wxString& format)
{
    const size_t placeholder = format.find(wxS("%s"));
    hasPath = placeholder != wxString::npos;
    prefix = hasPath ? format.Left(placeholder) : format;
    suffix = hasPath ? format.Mid(placeholder + 2) : wxString();
}

size_t CResultLineFormat::BatchBytes(const CFileArray& files) const
{
    const size_t fixedBytes = CResultLines::EncodedSize(suffix);
    size_t bytes = 0;
    for (const CFileData* record : files)
        bytes += fixedBytes + (hasPath ? CResultLines::EncodedSize(record->m_strPath) : 0);
    return bytes;
}

void CResultLineFormat::AppendLine(CResultLines& lines, const wxString& path) const
{
    if (hasPath)
        lines.AppendToLine(path);
    lines.AppendToLine(suffix);
    lines.EndLine();
}

CFileListProgress::CFileListProgress(size_t total, const wxString& title, const wxString& message,
                                     const wxString& progressFormat, wxWindow* parent)
    : m_total(total), m_step(total / INT_MAX + 1), m_progressFormat(progressFormat),
      m_dialog(title, message, static_cast<int>(total / m_step), parent,
               wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH)
{
}

bool CFileListProgress::NextFile(const wxString& path)
{
    // The message is made only when the dialog would show it.
    if (m_dialog.IsUpdateDue() &&
        !m_dialog.Update(static_cast<int>(m_done / m_step),
                         wxString::Format(m_progressFormat, static_cast<unsigned long>(m_done),
                                          static_cast<unsigned long>(m_total), path)))
    {
        m_cancelled = true;
        return false;
    }
    ++m_done;
    return true;
}

void CFileListProgress::LogIfCancelled(const wxString& format) const
{
    if (m_cancelled)
        wxLogMessage(format, static_cast<unsigned long>(m_total - m_done),
                     static_cast<unsigned long>(m_total));
}
