// Failures of one touch run in window mode, gathered so that the user reads one message after the run
// rather than one box per file.
#pragma once

#include <cstddef>

#include <wx/arrstr.h>
#include <wx/log.h>

/// While it exists, takes every error and warning logged on this thread (a folder that could not be read,
/// a file that could not be changed, a clamped time) and keeps the first kMaxShown of them, each shown
/// with PrintableText (a line end in a file name cannot make a second line of the summary); everything
/// else goes to the log target that was active before. Report() then logs one error that sums them up.
class CFailureReport : public wxLog
{
public:
    static constexpr size_t kMaxShown = 20;

    CFailureReport();
    ~CFailureReport() override;
    CFailureReport(const CFailureReport&) = delete;
    CFailureReport& operator=(const CFailureReport&) = delete;

    /// Failures taken so far.
    size_t GetCount() const { return m_nCount; }

    /// The summary: how many failures, the first kMaxShown of them one per line, and how many more.
    /// Empty when there were none.
    wxString GetSummary() const;

    /// Puts the previous log target back and logs the summary there as one error (nothing when there
    /// were no failures). Called by the destructor unless called before.
    void Report();

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_pPrevious;
    bool m_bActive;
    size_t m_nCount;
    wxArrayString m_arrShown;
};
