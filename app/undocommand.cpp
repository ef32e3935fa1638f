/*
 * Keeps the undo journal of a run, gives the files of an earlier run their old times back, and
 * lists the recorded runs. The constructor of CRunJournal prepares the writer, and Finish is
 * called after the run to close the journal and prune the store. It leaves its error text in
 * m_strError, while the two command functions open a store of their own, report failures through
 * the log and return the exit code.
 */
#include "app/undocommand.h"

#include <cstdio>
#include <ctime>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "app/unattended.h"
#include "touch/printable.h"
#include "touch/undo.h"

namespace
{

/// Prints `text` (PrintableText: a run's command may hold any name) and a line end.
void PrintLine(FILE* stream, const wxString& text)
{
    const std::string bytes = platform::ToNative(PrintableText(text));
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
}

// EPERM gets its own wording, which names the rule the folder must meet; other error numbers use
// the system's text.
wxString StateFolderProblem(const journal::CStore& store, int nError)
{
    return wxString::Format(
        _("Cannot use the folder '%s' for the undo journal: %s"), platform::FromNative(store.GetPath()),
        nError == EPERM ? _("it must be a folder of this user that nobody else may write to")
                        : wxSysErrorMsgStr(static_cast<unsigned long>(nError)));
}

} // namespace

CRunJournal::CRunJournal(journal::Header header)
{
    if (!m_store.IsOpen())
    {
        m_strError = StateFolderProblem(m_store, m_store.GetError());
        return;
    }
    // The state folder is checked now, so that a run that could keep no journal changes nothing; the file
    // itself is made before the first change, so a run that changes nothing leaves nothing behind.
    m_writer.CreateOnFirstWrite(m_store.GetFolder(), header);
}

bool CRunJournal::Finish()
{
    // Without a file no change was made, or the first write failed and the run has said so already.
    if (!m_writer.WasCreated())
        return true;
    // Copied before the writer finishes, because the file name is built from it afterwards.
    const std::string runId = m_writer.GetHeader().runId;
    const bool ok = m_writer.Finish();
    if (!ok)
        m_strError = wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                      platform::FromNative(m_store.GetPath()),
                                      wxSysErrorMsgStr(static_cast<unsigned long>(errno)));
    // A run that changed nothing leaves nothing to undo.
    if (ok && m_writer.GetFiles() == 0)
        m_store.GetFolder().RemoveFile(journal::JournalFileName(runId));
    // Older journals are pruned even when finishing failed, but not when this run never created a
    // file. A journal that failed to finish is not removed by the step above.
    m_store.Prune();
    return ok;
}

std::string DescribeCommandLine()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        return "qvtouch";
    // DescribeCommand takes a count and a pointer, so the arguments are gathered into one
    // contiguous array first.
    std::vector<wxString> args;
    for (int i = 0; i < app->argc; ++i)
        args.push_back(app->argv[i]);
    return journal::DescribeCommand(static_cast<int>(args.size()), args.data());
}

int RunUndoCommand(const std::string& runId, bool bJournal)
{
    journal::CStore store;
    if (!store.IsOpen())
    {
        // The text goes in as an argument of "%s", so that a percent sign in a folder name is not
        // read as a format.
        wxLogError(wxS("%s"), StateFolderProblem(store, store.GetError()));
        return kExitFailuresReported;
    }
    journal::RunInfo run;
    wxString strError;
    if (!FindRunToUndo(store, runId, run, strError))
    {
        wxLogError(wxS("%s"), strError);
        return kExitFailuresReported;
    }
    const UndoResult result = UndoRun(store, run, bJournal);
    // A problem with a single file is a warning and one with the run as a whole an error; both can
    // occur in the same undo.
    for (const UndoProblem& problem : result.problems)
        wxLogWarning(wxS("%s"), DescribeUndoProblem(problem, result.runId));
    if (!result.strError.empty())
        wxLogError(wxS("%s"), result.strError);
    // One problem is enough for the failure code, even if the other files got their times back.
    return result.problems.empty() && result.strError.empty() ? kExitDone : kExitFailuresReported;
}

int RunListRunsCommand()
{
    journal::CStore store;
    if (!store.IsOpen())
    {
        wxLogError(wxS("%s"), StateFolderProblem(store, store.GetError()));
        return kExitFailuresReported;
    }
    for (const journal::RunInfo& run : store.ListRuns())
    {
        const time_t start = static_cast<time_t>(run.header.start.sec);
        struct tm local;
        localtime_r(&start, &local);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        wxString strState;
        // The order decides: a run still in progress is not complete either, so running is tested
        // before complete, and "stopped" is left for runs that ended early.
        if (run.undone)
            strState = _("undone");
        else if (run.running)
            strState = _("running");
        else if (!run.complete)
            strState = _("stopped");
        else
            strState = _("done");
        PrintLine(stdout, wxString::Format(wxS("%s  %s  %s  %s  %s"), wxString::FromUTF8(run.runId), when,
                                           wxString::Format(wxPLURAL("%llu file", "%llu files", run.files),
                                                            static_cast<unsigned long long>(run.files)),
                                           strState, platform::FromNative(run.header.command)));
    }
    // An empty store prints nothing and returns the same code.
    return kExitInformation;
}
