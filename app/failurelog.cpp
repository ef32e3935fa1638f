/*
 * Writes each log record of warning level or graver to a stream as one prefixed line, and counts
 * the lines written.
 */
#include "app/failurelog.h"

#include <string>

#include <wx/tokenzr.h>

#include "platform/platform.h"

// Line breaks become "; " and blank parts are dropped: "a\r\n \n b" gives "qvtouch: a; b".
wxString CFailureLog::FormatLine(const wxString& strMessage)
{
    wxString strLine = wxS("qvtouch: ");
    bool bFirst = true;
    wxStringTokenizer lines(strMessage, wxS("\r\n"), wxTOKEN_STRTOK);
    while (lines.HasMoreTokens())
    {
        wxString strPart = lines.GetNextToken();
        strPart.Trim(true).Trim(false);
        if (strPart.empty())
            continue;
        if (!bFirst)
            strLine += wxS("; ");
        strLine += strPart;
        bFirst = false;
    }
    return strLine;
}

void CFailureLog::DoLogRecord(wxLogLevel level, const wxString& strMessage, const wxLogRecordInfo&)
{
    // The library numbers graver levels lower, so larger values are notices, progress and debug
    // text.
    if (level > wxLOG_Warning)
        return;
    // One write per line, so that lines of two processes sharing the stream do not interleave.
    const std::string line = platform::ToNative(FormatLine(strMessage)) + '\n';
    std::fwrite(line.data(), 1, line.size(), m_pStream);
    std::fflush(m_pStream);
    ++m_nLines;
}
