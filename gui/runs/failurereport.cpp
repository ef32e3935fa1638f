#include "gui/runs/failurereport.h"

#include <wx/intl.h>

#include "core/support/printable.h"
#include "core/support/plural.h"

CFailureReport::CFailureReport() : m_pPrevious(wxLog::SetActiveTarget(this)), m_bActive(true), m_nCount(0) {}

CFailureReport::~CFailureReport()
{
    Report();
}

void CFailureReport::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info)
{
    if (level > wxLOG_Warning)
    {
        if (m_pPrevious)
            m_pPrevious->LogRecord(level, msg, info);
        return;
    }
    ++m_nCount;
    if (m_arrShown.size() < kMaxShown)
        m_arrShown.Add(PrintableText(msg));
}

wxString CFailureReport::GetSummary() const
{
    if (m_nCount == 0)
        return wxString();
    const unsigned long nCount = static_cast<unsigned long>(m_nCount);
    const unsigned long nMore = static_cast<unsigned long>(m_nCount - m_arrShown.size());
    wxString strText = wxString::Format(
        wxPLURAL("%lu problem during the touch:", "%lu problems during the touch:", PluralCount(nCount)),
        nCount);
    for (const wxString& strLine : m_arrShown)
        strText << '\n' << strLine;
    if (nMore > 0)
        strText << '\n'
                << wxString::Format(wxPLURAL("... and %lu more", "... and %lu more", PluralCount(nMore)),
                                    nMore);
    return strText;
}

void CFailureReport::Report()
{
    if (!m_bActive)
        return;
    m_bActive = false;
    wxLog::SetActiveTarget(m_pPrevious);
    if (m_nCount > 0)
        wxLogError("%s", GetSummary());
}
