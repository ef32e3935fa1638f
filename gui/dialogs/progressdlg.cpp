#include "gui/dialogs/progressdlg.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/time.h>

#include "gui/dialogs/dialogex.h"

namespace
{
/// Milliseconds that must pass after a call that reached the library dialog before the next one does.
constexpr int64_t kThrottleMs = 500;
/// Milliseconds after which a call lets pending events in (Cancel, repaints, timers) even between two
/// updates of the dialog, so that the window never stops answering for as long as the throttle.
constexpr int64_t kEventPassMs = 50;

} // namespace

int ParseDialogPosition(const wxString& text, wxPoint& position)
{
    int values[2] = {position.x, position.y};
    const int count = ScanIntList(text, values, 2);
    position = wxPoint(values[0], values[1]);
    return count;
}

// clang-format off
wxBEGIN_EVENT_TABLE(wxProgressDialogEx, wxGenericProgressDialog)
    EVT_MOVE(wxProgressDialogEx::OnMove)
wxEND_EVENT_TABLE()
// clang-format on

wxProgressDialogEx::wxProgressDialogEx(const wxString& title, const wxString& message, int maximum,
                                       wxWindow* parent, int style)
    : wxGenericProgressDialog(title, message, maximum, parent, style), lastUpdateTime(0), lastEventPass(0),
      position(wxDefaultPosition), positionKey(title)
{
    wxConfigBase* pConfig = wxConfigBase::Get(true);
    if (pConfig && !positionKey.empty())
    {
        const wxString strValue = pConfig->Read(positionKey, wxEmptyString);
        if (!strValue.empty())
            ParseDialogPosition(strValue, position);
    }

    if (!positionKey.empty() && position != wxDefaultPosition && GetVirtualScreenRect().Contains(position))
        Move(position);

    wxWindow* pCancel = FindWindow(wxID_CANCEL);
    if (pCancel)
        pCancel->Bind(wxEVT_LEFT_DOWN, &wxProgressDialogEx::OnCancelPress, this, wxID_CANCEL);
}

wxProgressDialogEx::~wxProgressDialogEx()
{
    wxConfigBase* pConfig = wxConfigBase::Get(true);
    if (pConfig && position != wxDefaultPosition && !positionKey.empty())
    {
        pConfig->Write(positionKey, wxString::Format("%d,%d", position.x, position.y));
        pConfig->Flush();
    }
}

void wxProgressDialogEx::OnMove(wxMoveEvent& event)
{
    if (IsShown() && !positionKey.empty())
        position = GetPosition();
    event.Skip();
}

void wxProgressDialogEx::OnCancelPress(wxMouseEvent& WXUNUSED(event))
{
    // The library's Cancel handling, at once: it does nothing once the dialog has finished, and otherwise
    // enters the cancelled state and disables the button. The press is not passed on to the button.
    wxCommandEvent none;
    OnCancel(none);
}

wxProgressDialogEx::Pass wxProgressDialogEx::PassThrottle()
{
    const int64_t now = wxGetUTCTimeMillis().GetValue();
    if (now < lastEventPass + kEventPassMs && now < lastUpdateTime + kThrottleMs)
        return Pass::None;
    lastEventPass = now;
    if (now < lastUpdateTime + kThrottleMs)
        return Pass::Events;
    lastUpdateTime = now;
    return Pass::Update;
}

bool wxProgressDialogEx::IsUpdateDue() const
{
    const int64_t now = wxGetUTCTimeMillis().GetValue();
    return now >= lastEventPass + kEventPassMs || now >= lastUpdateTime + kThrottleMs;
}

bool wxProgressDialogEx::LetEventsIn()
{
    // What the library dialog does after an update, without the update: the dialog's own events and the
    // user's input get through, a pending Cancel among them.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
    return !WasCancelled();
}

bool wxProgressDialogEx::Update(int value, const wxString& newmsg, bool* skip)
{
    switch (PassThrottle())
    {
    case Pass::None:
        return true;
    case Pass::Events:
        return LetEventsIn();
    case Pass::Update:
        break;
    }
    if (value > GetRange())
        return true;
    return wxGenericProgressDialog::Update(value, newmsg, skip);
}

bool wxProgressDialogEx::Pulse(const wxString& newmsg, bool* skip)
{
    switch (PassThrottle())
    {
    case Pass::None:
        return true;
    case Pass::Events:
        return LetEventsIn();
    case Pass::Update:
        break;
    }
    return wxGenericProgressDialog::Pulse(newmsg, skip);
}

bool wxProgressDialogEx::Finish()
{
    lastUpdateTime = lastEventPass = wxGetUTCTimeMillis().GetValue();
    if (!wxGenericProgressDialog::Pulse(GetMessage(), nullptr))
        return false;
    // Gone from the screen at once: a press from now on could no longer count, so it must not find the
    // button while the dialog is being taken down.
    Hide();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// CStatusBarSink

namespace
{
constexpr int64_t kStatusThrottleMs = 100;
}

void CStatusBarSink::SetStatusText(const wxString& strText, int nField)
{
    if (!m_pStatusBar)
        return;
    if (m_nPendingField >= 0 && m_nPendingField != nField)
        Flush();
    const int64_t now = wxGetUTCTimeMillis().GetValue();
    if (now - m_lastShown >= kStatusThrottleMs)
    {
        m_pStatusBar->SetStatusText(strText, nField);
        m_lastShown = now;
        m_nPendingField = -1;
        m_strPending.clear();
    }
    else
    {
        m_strPending = strText;
        m_nPendingField = nField;
    }
}

void CStatusBarSink::Flush()
{
    if (m_pStatusBar && m_nPendingField >= 0)
    {
        m_pStatusBar->SetStatusText(m_strPending, m_nPendingField);
        m_lastShown = wxGetUTCTimeMillis().GetValue();
    }
    m_nPendingField = -1;
    m_strPending.clear();
}
