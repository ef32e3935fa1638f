// The progress window of a file gathering: the library's generic progress dialog with a remembered
// position, throttled updates and a Cancel that acts on the mouse press.
#pragma once

#include <cstdint>

#include <wx/gdicmn.h>
#include <wx/progdlg.h> // the wxPD_ styles, then the generic dialog
#include <wx/generic/progdlgg.h>
#include <wx/statusbr.h>

#include "core/walk/traverser.h"

/// Reads the stored position text "x,y" the way "%d,%d" scanning does: blanks before each number, an
/// optional sign, decimal digits, one comma between. Each coordinate the text supplies is stored in
/// `position`; reading stops at the first piece that does not fit, and the coordinates not supplied are
/// left as they were. A number outside the int range counts as not supplied. Returns how many coordinates
/// were read (0, 1 or 2).
int ParseDialogPosition(const wxString& text, wxPoint& position);

/// A progress dialog that
/// - keeps its top-left corner in the global settings store under a key equal to its title ("%d,%d"),
///   and opens there next time when that point lies on the virtual screen;
/// - lets at most one Update or Pulse in any 500 ms reach the library dialog (the others return true at
///   once), so callers may report as often as they like; a call 250 ms after the last one that got
///   through lets pending events in (Cancel, repaints) without updating the dialog, so the window never
///   waits for the next update to answer;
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

    /// True when an Update or Pulse made now would pass the throttle: a caller with a message that costs
    /// something to make (a formatted text) asks first, so that the text is made only when it is shown.
    bool IsUpdateDue() const;

    /// Pulse with the walk's message.
    bool ShowProgress(const wxString& strMessage) override { return Pulse(strMessage, nullptr); }

    /// Lets the events that arrived since the last call through the throttle reach the dialog, whatever the
    /// throttle says, so that a Cancel pressed in the last moments of the work is not lost with the dialog.
    /// Returns false when the user has cancelled; otherwise hides the dialog, whose work is done.
    bool Finish();

private:
    void OnMove(wxMoveEvent& event);
    void OnCancelPress(wxMouseEvent& event);
    /// What a call may do now: nothing (too soon), let events in, or update the dialog (which lets events
    /// in too). A call that does either counts as the last one that did.
    enum class Pass
    {
        None,
        Events,
        Update
    };
    Pass PassThrottle();
    /// Lets pending events in without updating the dialog; false once Cancel was pressed.
    bool LetEventsIn();

    int64_t lastUpdateTime;
    int64_t lastEventPass;
    wxPoint position;
    wxString positionKey;

    wxDECLARE_EVENT_TABLE();
};

/// Puts the walk's status text into a status bar (borrowed; it must outlive the sink). Setting a status
/// bar's text takes most of a millisecond and a walk reports thousands of times a second, so a text reaches
/// the bar at most once per 100 ms; a text held back is shown by the next one let through or, at the
/// latest, when the sink is destroyed, so the bar always ends with the last text.
class CStatusBarSink : public CStatusSink
{
public:
    explicit CStatusBarSink(wxStatusBar* pStatusBar) : m_pStatusBar(pStatusBar) {}
    ~CStatusBarSink() override { Flush(); }
    CStatusBarSink(const CStatusBarSink&) = delete;
    CStatusBarSink& operator=(const CStatusBarSink&) = delete;

    void SetStatusText(const wxString& strText, int nField) override;
    /// Shows the text held back, if any.
    void Flush();

private:
    wxStatusBar* m_pStatusBar;
    wxString m_strPending;
    int m_nPendingField = -1; // -1: nothing held back
    int64_t m_lastShown = 0;  // UTC milliseconds of the last text shown
};
