#include "cli/undocommand.h"

#include <cstdio>
#include <ctime>

#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "cli/unattended.h"
#include "core/support/printable.h"
#include "core/support/plural.h"
#include "core/journal/undo.h"

namespace
{

/// Prints `text` (PrintableText: a run's command may hold any name) and a line end.
void PrintLine(FILE* stream, const wxString& text)
{
    const std::string bytes = platform::ToStoredText(PrintableText(text));
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fputc('\n', stream);
}

wxString StateFolderProblem(const journal::CStore& store, platform::ErrorCode nError)
{
    return wxString::Format(
        _("Cannot use the folder '%s' for the undo journal: %s"), platform::FromStoredText(store.GetPath()),
        store.IsRefused() ? _("it must be a folder of this user that nobody else may write to")
                          : DescribeSystemError(nError));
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
    const std::string runId = m_writer.GetHeader().runId;
    const bool ok = m_writer.Finish();
    if (!ok)
    {
        const platform::ErrorCode nError = platform::LastError();
        m_strError =
            wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                             platform::FromStoredText(m_store.GetPath()), DescribeSystemError(nError));
    }
    // A run that changed nothing leaves nothing to undo.
    if (ok && m_writer.GetFiles() == 0)
        m_store.GetFolder().RemoveFile(journal::JournalFileName(runId));
    m_store.Prune(runId);
    return ok;
}

std::string DescribeCommandLine()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        return "qvtouch";
    std::vector<wxString> args;
    for (int i = 0; i < app->argc; ++i)
        args.push_back(app->argv[i]);
    return journal::DescribeCommand(static_cast<int>(args.size()), args.data());
}

int RunUndoCommand(const std::string& runId, bool bJournal, bool bPartial)
{
    journal::CStore store;
    if (!store.IsOpen())
    {
        wxLogError(wxS("%s"), StateFolderProblem(store, store.GetError()));
        return kExitFailuresReported;
    }
    journal::RunInfo run;
    wxString strError;
    std::string interruptedUndo;
    if (!FindRunToUndo(store, runId, run, strError, &interruptedUndo))
    {
        wxLogError(wxS("%s"), strError);
        return kExitFailuresReported;
    }
    const UndoResult result = UndoRun(store, run, bJournal, UndoProgress(), bPartial);
    if (!interruptedUndo.empty() && result.bRan)
        PrintLine(stdout, DescribeFinishedUndo(interruptedUndo, run.runId));
    for (const UndoProblem& problem : result.problems)
        wxLogWarning(wxS("%s"), DescribeUndoProblem(problem, result.runId));
    if (!result.strError.empty())
    {
        wxString strLine = result.strError;
        if (result.bDamaged && !bPartial)
            strLine << ' '
                    << wxString::Format(
                           _("'qvtouch --undo %s --partial' gives back the files it records before "
                             "the damage."),
                           wxString::FromUTF8(run.runId));
        wxLogError(wxS("%s"), strLine);
    }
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
    // Every journal read whole: a damaged one is shown as such.
    for (const journal::RunInfo& run : store.ListRuns(true))
    {
        wxString strWhen = wxS("-");
        wxString strFiles = wxS("-");
        wxString strCommand = wxS("-");
        if (run.readable)
        {
            strWhen = wxDateTime(static_cast<time_t>(run.header.start.sec)).Format(wxS("%Y-%m-%d %H:%M:%S"));
            strFiles = wxString::Format(wxPLURAL("%llu file", "%llu files", PluralCount(run.files)),
                                        static_cast<unsigned long long>(run.files));
            strCommand = platform::FromStoredText(run.header.command);
        }
        wxString strState;
        if (run.running)
            strState = _("running");
        else if (run.newer)
            strState =
                wxString::Format(_("of a newer format (%u)"), static_cast<unsigned>(run.header.version));
        else if (run.readError)
            strState = wxString::Format(_("cannot be read (%s)"), DescribeSystemError(run.readError));
        else if (run.damaged && !run.readable)
            strState = _("damaged in its header");
        else if (run.damaged)
            strState = wxString::Format(_("damaged at byte %llu (batch %llu)"),
                                        static_cast<unsigned long long>(run.damageOffset),
                                        static_cast<unsigned long long>(run.damageBatch));
        else if (run.undone)
            strState = _("undone");
        else if (run.beingUndone)
            strState = _("being undone");
        else if (!run.complete)
            strState = _("stopped");
        else
            strState = _("done");
        PrintLine(stdout, wxString::Format(wxS("%s  %s  %s  %s  %s"), wxString::FromUTF8(run.runId), strWhen,
                                           strFiles, strState, strCommand));
    }
    return kExitInformation;
}
