// The progress window of a file gathering: the library's generic progress dialog with a remembered
// position, throttled updates and a Cancel that acts on the mouse press.
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/progdlg.h> // the wxPD_ styles, then the generic dialog
#include <wx/generic/progdlgg.h>
#include <wx/statusbr.h>

#include "filedata/traverser.h"

/// A progress dialog that
/// - keeps its top-left corner in the global settings store under a key equal to its title ("%d,%d"),
///   and opens there next time when that point lies on the virtual screen;
/// - lets at most one Update or Pulse in any 500 ms reach the library dialog (the others return true at
///   once), so callers may report as often as they like;
/// - ignores Update values above its maximum;
/// - enters the cancelled state on the press of the left mouse button on Cancel, not on its release.
class wxProgressDialogEx : public wxGenericProgressDialog, public CProgressSink
{
public:
    /// The library dialog's parameters; the dialog is created and shown, at the stored position if any.
    wxProgressDialogEx(const wxString& title, const wxString& message, int maximum = 100,
                       wxWindow* parent = nullptr, int style = wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    /// Writes the known position under the title and flushes the settings store.
    ~wxProgressDialogEx() override;

    /// Returns false once the user has cancelled, as the library does; a call within 500 ms of the last
    /// one that passed, or with a value above the maximum, changes nothing and returns true.
    bool Update(int value, const wxString& newmsg = wxEmptyString, bool* skip = nullptr) override;
    using wxGenericProgressDialog::Update;
    /// As Update, without the maximum check.
    bool Pulse(const wxString& newmsg = wxEmptyString, bool* skip = nullptr) override;

    /// Pulse with the walk's message.
    bool ShowProgress(const wxString& strMessage) override { return Pulse(strMessage, nullptr); }

private:
    void OnMove(wxMoveEvent& event);
    void OnCancelPress(wxMouseEvent& event);
    /// True when the call may pass the throttle (and then counts as the last passed call).
    bool PassThrottle();

    int64_t lastUpdateTime;
    wxPoint position;
    wxString positionKey;

    wxDECLARE_EVENT_TABLE();
};

/// Puts the walk's status text into a status bar (borrowed; it must outlive the walk).
class CStatusBarSink : public CStatusSink
{
public:
    explicit CStatusBarSink(wxStatusBar* pStatusBar) : m_pStatusBar(pStatusBar) {}
    void SetStatusText(const wxString& strText, int nField) override
    {
        if (m_pStatusBar)
            m_pStatusBar->SetStatusText(strText, nField);
    }

private:
    wxStatusBar* m_pStatusBar;
};
