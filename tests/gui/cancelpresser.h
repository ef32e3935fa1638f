// Plays the user who cancels a run over a file list: presses the Cancel button of the run's progress dialog
// with the pointer, from inside the run, for the GUI tests.
#pragma once

#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "gui/dialogs/progressdlg.h"

/// Watches from a timer (which runs whenever the progress dialog lets events in) for a shown progress dialog
/// with the given title. Once its value shows a file done, records what the dialog shows, points at its
/// Cancel button and, on the next tick, presses. The press may end the run before the timer ticks again, so
/// the button is released by Release(), after the run.
struct CancelPresser : wxTimer
{
    explicit CancelPresser(const wxString& dialogTitle) : m_dialogTitle(dialogTitle) { Start(20); }

    /// Stops watching and releases the button when it was pressed.
    void Release()
    {
        Stop();
        if (step == 2)
            sim.MouseUp();
    }

    void Notify() override
    {
        wxProgressDialogEx* dialog = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* progress = dynamic_cast<wxProgressDialogEx*>(window);
                progress && progress->IsShown() && progress->GetTitle() == m_dialogTitle)
                dialog = progress;
        if (step == 0 && dialog && dialog->GetValue() >= 1)
        {
            title = dialog->GetTitle();
            message = dialog->GetMessage();
            range = dialog->GetRange();
            wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
            if (!cancel)
                return;
            const wxRect rect = cancel->GetScreenRect();
            sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
            step = 1;
        }
        else if (step == 1)
        {
            sim.MouseDown();
            step = 2;
            Stop();
        }
    }

    wxUIActionSimulator sim;
    /// 0 while waiting for the dialog, 1 once the pointer is on Cancel, 2 once the button is pressed.
    int step = 0;
    /// The dialog's title, message and range when the pointer was moved onto Cancel.
    wxString title;
    wxString message;
    int range = 0;

private:
    wxString m_dialogTitle;
};
