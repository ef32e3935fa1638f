// The log target of the unattended mode: failures as one line each on standard error.
#pragma once

#include <cstddef>
#include <cstdio>

#include <wx/log.h>

/// Writes every warning and error logged as one line "qvtouch: <message>" on a stream (standard error
/// unless told otherwise), and counts those lines. The message is shown with PrintableText: a line end,
/// escape or bell in it (from a file name, say) is written as a visible escape, so no message can start a
/// second line or act on the terminal; line ends at its end are dropped. Messages of every other level
/// (information, status, verbose, debug) are dropped. File names in messages are otherwise written as the
/// bytes the file system has, UTF-8 or not.
class CFailureLog : public wxLog
{
public:
    explicit CFailureLog(FILE* pStream = stderr) : m_pStream(pStream), m_nLines(0) {}

    /// The number of lines written so far.
    size_t GetCount() const { return m_nLines; }

    /// The line written for `strMessage`, without the line end.
    static wxString FormatLine(const wxString& strMessage);

protected:
    void DoLogRecord(wxLogLevel level, const wxString& strMessage, const wxLogRecordInfo& info) override;

private:
    FILE* m_pStream;
    size_t m_nLines;
};

/// Makes `pLog` the active log target for as long as it lives, then puts back the one before.
class CActiveLogTarget
{
public:
    explicit CActiveLogTarget(wxLog* pLog) : m_pPrevious(wxLog::SetActiveTarget(pLog)) {}
    ~CActiveLogTarget() { wxLog::SetActiveTarget(m_pPrevious); }
    CActiveLogTarget(const CActiveLogTarget&) = delete;
    CActiveLogTarget& operator=(const CActiveLogTarget&) = delete;

private:
    wxLog* m_pPrevious;
};
