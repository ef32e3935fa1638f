#include "cli/preview.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "cli/failurelog.h"
#include "core/support/pathsplit.h"
#include "cli/unattended.h"
#include "platform/platform.h"
#include "core/walk/explain.h"
#include "core/support/printable.h"
#include "core/walk/treetouch.h"

namespace
{

/// Writes the paths of a preview to a stream in blocks, each ended by `cEnd`.
class CPathListOutput : public CTreePreviewSink
{
public:
    CPathListOutput(FILE* pStream, char cEnd) : m_pStream(pStream), m_cEnd(cEnd) { m_buffer.reserve(kBlock); }

    void AddFile(const std::string& strPath) override
    {
        // A line is the path's bytes or nothing: a line end inside it would make it read as two paths, the
        // second perhaps another file's, and an escape or bell would act on the terminal. Shown escaped,
        // it would name another file.
        if (m_cEnd == '\n' && !IsPrintable(strPath.data(), strPath.size()))
        {
            wxLogError(_("'%s' is not listed: its path holds a character shown escaped here, such as a line "
                         "end (use -0 to list it)"),
                       platform::FromStoredText(strPath));
            return;
        }
        m_buffer += strPath;
        m_buffer += m_cEnd;
        if (m_buffer.size() >= kBlock)
            Write();
    }

    /// Writes what is left. Returns false, with the failure as platform::LastError, when anything could not
    /// be written.
    bool Finish()
    {
        Write();
        if (std::fflush(m_pStream) != 0)
            m_nError = platform::FromRuntimeError(errno);
        if (m_nError)
            platform::SetLastFailure(m_nError);
        return m_nError == 0;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;

    void Write()
    {
        if (!m_buffer.empty() && !m_nError &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_pStream) != m_buffer.size())
            m_nError = errno ? platform::FromRuntimeError(errno) : platform::CodeFor(platform::ErrorKind::Io);
        m_buffer.clear();
    }

    FILE* m_pStream;
    char m_cEnd;
    std::string m_buffer;
    int m_nError = 0;
};

/// Lists the files of the run; `log` is the run's failure log, whose lines count as failures said.
void ListFiles(const UnattendedRequest& request, const CFailureLog& log)
{
    // A shift by nothing changes no file.
    if (!request.bPath || (request.bShift && request.nOffset == 0))
        return;
    CPathListOutput output(stdout, request.bNull ? '\0' : '\n');
    CTreeTouchRequest run;
    SplitPathAndMask(request.strPath, run.folders, run.strRules);
    run.bRecurse = request.bRecurse;
    run.dtTouch = request.dtTouch;
    run.nOffset = request.bShift ? request.nOffset : 0;
    run.pPreview = &output;
    size_t nSelected = 0;
    RunTreeTouch(run, &nSelected);
    ReportMissingPath(request.strPath, nSelected, log.GetCount());
    if (!output.Finish())
        wxLogSysError(platform::LastError(), _("Cannot write the list of files"));
}

void Explain(const UnattendedRequest& request)
{
    CTreeTouchRequest run;
    SplitPathAndMask(request.strPath, run.folders, run.strRules);
    wxString strVerdict;
    if (!ExplainSelection(run.folders, run.strRules, request.bRecurse, request.strExplain, strVerdict))
    {
        wxLogSysError(platform::LastError(), _("Cannot look at '%s'"), request.strExplain);
        return;
    }
    // The path and the rules as given may hold any character: the line shows them, it does not act.
    const std::string line =
        platform::ToStoredText(PrintableText(request.strExplain + wxS(": ") + strVerdict)) + '\n';
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
        wxLogSysError(platform::LastError(), _("Cannot write the list of files"));
}

} // namespace

bool ReadPreviewOptions(const wxCmdLineParser& parser, UnattendedRequest& request, wxString& strError)
{
    request.bDryRun = parser.Found("dry-run");
    request.bNull = parser.Found("0");
    wxString strExplain;
    const bool bExplain = parser.Found("explain", &strExplain);
    request.strExplain = strExplain;
    if (request.bNull && !request.bDryRun)
        strError = _("Option '-0' (--null) is for --dry-run only.");
    else if (bExplain && request.bDryRun)
        strError = _("Options '--explain' and '--dry-run' cannot be used together.");
    else if (bExplain && strExplain.empty())
        strError = _("Option '--explain': the path is empty.");
    else if (bExplain && !request.bPath)
        strError = _("Option '--explain' needs the path option -p with the start folders and the rule list.");
    else
        return true;
    return false;
}

int RunPreview(const UnattendedRequest& request)
{
    CFailureLog log;
    CActiveLogTarget active(&log);
    if (request.bDryRun)
        ListFiles(request, log);
    else
        Explain(request);
    return log.GetCount() > 0 ? kExitFailuresReported : kExitDone;
}
