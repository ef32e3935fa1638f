#include "cli/failurelog.h"

#include <string>

#include "platform/platform.h"
#include "core/support/printable.h"

wxString CFailureLog::FormatLine(const wxString& strMessage)
{
    size_t length = strMessage.length();
    while (length > 0 && (strMessage[length - 1] == '\n' || strMessage[length - 1] == '\r'))
        --length;
    return wxS("qvtouch: ") + PrintableText(strMessage.substr(0, length));
}

void CFailureLog::DoLogRecord(wxLogLevel level, const wxString& strMessage, const wxLogRecordInfo&)
{
    if (level > wxLOG_Warning)
        return;
    // One write per line, so that lines of two processes sharing the stream do not interleave.
    const std::string line = platform::ToStoredText(FormatLine(strMessage)) + '\n';
    std::fwrite(line.data(), 1, line.size(), m_pStream);
    std::fflush(m_pStream);
    ++m_nLines;
}
