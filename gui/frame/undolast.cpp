#include "gui/frame/undolast.h"

#include <climits>

#include <wx/log.h>
#include <wx/translation.h>

#include "gui/dialogs/progressdlg.h"
#include "gui/runs/failurereport.h"
#include "gui/runs/runtexts.h"

UndoResult UndoLastTouch(wxWindow* parent)
{
    UndoResult result;
    journal::CStore store;
    if (!store.IsOpen())
    {
        result.strError = wxString::Format(_("Cannot use the folder '%s' for the undo journal: %s"),
                                           platform::FromStoredText(store.GetPath()),
                                           DescribeSystemError(store.GetError()));
        wxLogError(wxS("%s"), result.strError);
        return result;
    }
    journal::RunInfo run;
    std::string interruptedUndo;
    if (!FindRunToUndo(store, std::string(), run, result.strError, &interruptedUndo))
    {
        wxLogMessage(wxS("%s"), result.strError);
        return result;
    }

    // The files left alone are told in one message at the end.
    CFailureReport failures;
    const uint64_t total = run.files ? run.files : 1;
    const uint64_t step = total / INT_MAX + 1;
    {
        wxProgressDialogEx progress(
            _("Undoing the last touch"), _("Please wait while the files get their old times back"),
            static_cast<int>(total / step), parent,
            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH);
        const wxString progressFormat = UndoProgressFormat(run.files);
        result = UndoRun(store, run, true,
                         [&](uint64_t nDone)
                         {
                             if (!progress.IsUpdateDue())
                                 return true;
                             const uint64_t shown = nDone < total ? nDone : total;
                             return progress.Update(static_cast<int>(shown / step),
                                                    wxString::Format(progressFormat,
                                                                     static_cast<unsigned long>(shown),
                                                                     static_cast<unsigned long>(run.files)));
                         });
        progress.Hide();
    }
    for (const UndoProblem& problem : result.problems)
        wxLogWarning(wxS("%s"), DescribeUndoProblem(problem, result.runId));
    if (!result.strError.empty())
        wxLogError(wxS("%s"), result.strError);
    failures.Report();
    if (result.bRan)
    {
        wxString strSummary;
        if (!interruptedUndo.empty())
            strSummary << DescribeFinishedUndo(interruptedUndo, run.runId) << '\n';
        strSummary << UndoSummaryText(wxString::FromUTF8(run.runId),
                                      platform::FromStoredText(run.header.command), result.nRestored,
                                      result.problems.size());
        if (result.bCancelled)
            strSummary << '\n' << _("The undo was cancelled: the files not reached yet kept their times.");
        wxLogMessage(wxS("%s"), strSummary);
    }
    return result;
}
