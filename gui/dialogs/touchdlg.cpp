/*
 * Lets the user choose whether to set file times, attributes or both, and to what. Most choices
 * stay in the controls, where the getters read them; the two "Also Set" boxes are tied to members
 * by validators, and OnOK puts the date and time together in m_dtChosen. The radio handlers keep
 * one mode selected, and in OnOK that mode decides whether text that is not a date keeps the
 * dialog open. The getters and setters use the controls directly, so Create must come first.
 */
#include "gui/dialogs/touchdlg.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "gui/dialogs/datefield.h"
#include "gui/dialogs/timefield.h"

namespace
{
/// The instant of a local calendar date and time of day, with the offset (DST included) in force at that
/// instant. A time that falls into a DST gap moves forward as the C library normalises it.
wxDateTime MakeLocalDateTime(int year, wxDateTime::Month month, int day, int hour, int minute, int second)
{
    struct tm tm = {};
    // struct tm counts years from 1900, so 2024 is stored as 124. Its months start at 0, as those
    // of wxDateTime::Month do, so the month needs no shift.
    tm.tm_year = year - 1900;
    tm.tm_mon = static_cast<int>(month);
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out whether DST applies on that date; 0 would claim
    // standard time and put summer times off by the DST shift.
    tm.tm_isdst = -1;
    // mktime returns -1 on failure, but -1 is also a real instant, one second before 1970 began in
    // UTC. errno, cleared beforehand, tells the two apart.
    errno = 0;
    const time_t seconds = mktime(&tm);
    if (seconds == static_cast<time_t>(-1) && errno != 0)
        return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), month, year,
                          static_cast<wxDateTime::wxDateTime_t>(hour),
                          static_cast<wxDateTime::wxDateTime_t>(minute),
                          static_cast<wxDateTime::wxDateTime_t>(second));
    // wxDateTime takes milliseconds since 1970: 1704067200 seconds, midnight UTC on 1 January
    // 2024, become 1704067200000. The product is formed in wxLongLong, which has 64 bits.
    return wxDateTime(wxLongLong(static_cast<long long>(seconds)) * 1000);
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TouchDlg, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(TouchDlg, wxDialogEx)
    EVT_INIT_DIALOG(TouchDlg::OnInitDialog)
    EVT_RADIOBUTTON(TouchDlg::ID_DATETIME_ONLY, TouchDlg::OnDateTimeOnly)
    EVT_BUTTON(wxID_APPLY, TouchDlg::OnNow)
    EVT_RADIOBUTTON(TouchDlg::ID_ATTRIBUTES_ONLY, TouchDlg::OnAttributesOnly)
    EVT_RADIOBUTTON(TouchDlg::ID_BOTH, TouchDlg::OnBoth)
    EVT_BUTTON(wxID_OK, TouchDlg::OnOK)
wxEND_EVENT_TABLE();
// clang-format on

TouchDlg::TouchDlg()
    : m_pDateTimeOnly(nullptr), m_pDate(nullptr), m_pDateError(nullptr), m_pTime(nullptr), m_pOffset(nullptr),
      m_pAttributesOnly(nullptr), m_pReadOnly(nullptr), m_pHidden(nullptr), m_pArchive(nullptr),
      m_pSystem(nullptr), m_pBoth(nullptr), m_bAlsoCreation(false), m_bAlsoAccess(false),
      m_dtChosen(wxDefaultDateTime)
{
}

TouchDlg::TouchDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                   const wxSize& size, long style)
    : TouchDlg()
{
    // The delegated constructor has already set the members to null and false, so nothing after
    // Create resets the pointers to the new controls.
    Create(parent, id, caption, pos, size, style);
}

bool TouchDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                      const wxSize& size, long style, const wxString& name)
{
    return CreateWithControls(parent, id, caption, pos, size, style, name);
}

void TouchDlg::CreateControls()
{
    SetHelpText(_("131180"));
    SetToolTip(_("Touch"));

    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    // wxRB_GROUP starts a radio group here; the other two radio buttons are created further down
    // without the style.
    m_pDateTimeOnly = new wxRadioButton(this, ID_DATETIME_ONLY, _("Set Files' Date/Time &Only"),
                                        wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pDateTimeOnly->SetValue(true);
    top->Add(m_pDateTimeOnly, 0, wxALL, 5);

    auto* dateTimeBox = new wxStaticBox(this, wxID_ANY, _(" Date/Time "));
    auto* dateTimeSizer = new wxStaticBoxSizer(dateTimeBox, wxVERTICAL);
    top->Add(dateTimeSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* alsoCreation = new wxCheckBox(dateTimeBox, ID_ALSO_CREATION, _("Also Set &Creation Date"));
    alsoCreation->SetValue(false);
    dateTimeSizer->Add(alsoCreation, 0, wxEXPAND | wxALL, 5);
    auto* alsoAccess = new wxCheckBox(dateTimeBox, ID_ALSO_ACCESS, _("Also Set Acc&ess Date"));
    alsoAccess->SetValue(false);
    dateTimeSizer->Add(alsoAccess, 0, wxEXPAND | wxALL, 5);

    // The grid fills row by row in the order of the Add calls: date label, date field and Now,
    // then time label and time field, with the last cell left empty.
    auto* dateTimeGrid = new wxFlexGridSizer(2, 3, 0, 0);
    dateTimeSizer->Add(dateTimeGrid, 0, wxEXPAND, 0);
    dateTimeGrid->Add(new wxStaticText(dateTimeBox, wxID_STATIC, _("&Date:")), 0,
                      wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT | wxALL, 5);
    m_pDate = new CDateField(dateTimeBox, ID_DATE, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                             wxS("datectrl"));
    dateTimeGrid->Add(m_pDate, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    dateTimeGrid->Add(new wxButton(dateTimeBox, wxID_APPLY, _("No&w")), 0, wxALIGN_CENTER | wxALL, 5);
    dateTimeGrid->Add(new wxStaticText(dateTimeBox, wxID_STATIC, _("&Time:")), 0,
                      wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT | wxALL, 5);
    m_pTime = new CTimeField(dateTimeBox, ID_TIME, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                             wxS("datectrl"));
    dateTimeGrid->Add(m_pTime, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Said under the date while its text is not a date; hidden otherwise.
    m_pDateError = new wxStaticText(dateTimeBox, ID_DATE_ERROR, wxEmptyString);
    m_pDateError->SetForegroundColour(wxColour(192, 0, 0));
    m_pDateError->Hide();
    dateTimeSizer->Add(m_pDateError, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* offsetGrid = new wxFlexGridSizer(2, 2, 0, 0);
    dateTimeSizer->Add(offsetGrid, 0, 0, 0);
    auto* offsetLabel = new wxStaticText(dateTimeBox, wxID_STATIC, _("or Add seconds to File Ti&me"));
    offsetLabel->Wrap(100);
    offsetGrid->Add(offsetLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The range is symmetric and leaves out the smallest 32-bit value, so an offset can be negated
    // without overflow.
    m_pOffset = new wxSpinCtrl(dateTimeBox, ID_OFFSET, wxS("0"), wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, -2147483647, 2147483647, 0, wxS("wxSpinCtrl"));
    offsetGrid->Add(m_pOffset, 0, wxALIGN_CENTER | wxALL, 5);

    m_pAttributesOnly = new wxRadioButton(this, ID_ATTRIBUTES_ONLY, _("Set Files' Attributes Only"));
    m_pAttributesOnly->SetValue(false);
    top->Add(m_pAttributesOnly, 0, wxEXPAND | wxALL, 5);

    auto* attributesBox = new wxStaticBox(this, wxID_ANY, _(" Attributes "));
    auto* attributesSizer = new wxStaticBoxSizer(attributesBox, wxHORIZONTAL);
    top->Add(attributesSizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    auto* attributesGrid = new wxGridSizer(2, 2, 0, 0);
    attributesSizer->Add(attributesGrid, 0, wxEXPAND | wxALL, 5);
    // The first style gives the boxes a third state, which Set3StateValue needs to show
    // "undetermined"; the second lets the user click back to it.
    const long triState = wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER;
    // Builds one attribute box and puts it into the next grid cell, so the order of the calls
    // gives Read Only and Hidden above Archive and System.
    auto addAttribute = [&](wxWindowID id, const wxString& label)
    {
        auto* box = new wxCheckBox(attributesBox, id, label, wxDefaultPosition, wxDefaultSize, triState);
        box->SetValue(false);
        attributesGrid->Add(box, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        return box;
    };
    m_pReadOnly = addAttribute(ID_READONLY, _("&Read Only"));
    m_pHidden = addAttribute(ID_HIDDEN, _("&Hidden"));
    m_pArchive = addAttribute(ID_ARCHIVE, _("&Archive"));
    m_pSystem = addAttribute(ID_SYSTEM, _("&System"));

    m_pBoth = new wxRadioButton(this, ID_BOTH, _("Set Date/Time a&nd Attributes"));
    m_pBoth->SetValue(false);
    top->Add(m_pBoth, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, _("&OK"));
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
    buttons->AddButton(new wxButton(this, wxID_HELP, _("&Help")));
    buttons->Realize();
    ok->SetDefault();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);

    // Each validator holds the address of a member and copies between it and its box when the
    // dialog's data is transferred. Until the transfer back, the members do not show what the user
    // ticked.
    alsoCreation->SetValidator(wxGenericValidator(&m_bAlsoCreation));
    alsoAccess->SetValidator(wxGenericValidator(&m_bAlsoAccess));

    wxCommandEvent now;
    // Starts with the current date and time. OnNow uses the date field, the error text and the
    // time field, so it can run only once all three exist. The error text is already empty and
    // hidden, so no new layout is triggered.
    OnNow(now);

    // The four boxes start undetermined, neither ticked nor cleared, until a setter or the user
    // changes them.
    m_pReadOnly->Set3StateValue(wxCHK_UNDETERMINED);
    m_pArchive->Set3StateValue(wxCHK_UNDETERMINED);
    m_pHidden->Set3StateValue(wxCHK_UNDETERMINED);
    m_pSystem->Set3StateValue(wxCHK_UNDETERMINED);
}

bool TouchDlg::IsDateTimeOnly() const
{
    return m_pDateTimeOnly->GetValue();
}
bool TouchDlg::IsAttributesOnly() const
{
    return m_pAttributesOnly->GetValue();
}
bool TouchDlg::IsDateTimeAndAttributes() const
{
    return m_pBoth->GetValue();
}
int TouchDlg::GetOffset() const
{
    return m_pOffset->GetValue();
}

wxCheckBoxState TouchDlg::GetReadOnly() const
{
    return m_pReadOnly->Get3StateValue();
}
wxCheckBoxState TouchDlg::GetHidden() const
{
    return m_pHidden->Get3StateValue();
}
wxCheckBoxState TouchDlg::GetArchive() const
{
    return m_pArchive->Get3StateValue();
}
wxCheckBoxState TouchDlg::GetSystem() const
{
    return m_pSystem->Get3StateValue();
}

// Like the three setters after it, replaces the undetermined state given by CreateControls, so it
// has to be called after Create.
void TouchDlg::SetReadOnly(wxCheckBoxState state)
{
    m_pReadOnly->Set3StateValue(state);
}
void TouchDlg::SetHidden(wxCheckBoxState state)
{
    m_pHidden->Set3StateValue(state);
}
void TouchDlg::SetArchive(wxCheckBoxState state)
{
    m_pArchive->Set3StateValue(state);
}
void TouchDlg::SetSystem(wxCheckBoxState state)
{
    m_pSystem->Set3StateValue(state);
}

void TouchDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // Skipping lets wxWidgets' own handling of the event run, which transfers validator data into
    // the controls.
    event.Skip();
}

// Clears the other two modes explicitly, as the handlers of those modes do in turn. Setting a
// radio button from code sends no event, so the handlers do not set each other off.
void TouchDlg::OnDateTimeOnly(wxCommandEvent& event)
{
    m_pAttributesOnly->SetValue(false);
    m_pBoth->SetValue(false);
}

void TouchDlg::OnAttributesOnly(wxCommandEvent& event)
{
    m_pDateTimeOnly->SetValue(false);
    m_pBoth->SetValue(false);
}

void TouchDlg::OnBoth(wxCommandEvent& event)
{
    m_pDateTimeOnly->SetValue(false);
    m_pAttributesOnly->SetValue(false);
}

void TouchDlg::OnNow(wxCommandEvent& event)
{
    const wxDateTime now = wxDateTime::Now();
    m_pDate->SetValue(now);
    // The new date replaces whatever was typed, so the invalid mark and the message about the old
    // text go too.
    m_pDate->MarkInvalid(false);
    ShowDateError(wxEmptyString);
    m_pTime->SetTime(now);
}

void TouchDlg::ShowDateError(const wxString& strMessage)
{
    // Returns early when both text and visibility already match, which spares the dialog a resize
    // and a new layout.
    if (strMessage == m_pDateError->GetLabel() && m_pDateError->IsShown() == !strMessage.empty())
        return;
    m_pDateError->SetLabel(strMessage);
    m_pDateError->Show(!strMessage.empty());
    if (!strMessage.empty())
        m_pDateError->Wrap(std::max(m_pDate->GetParent()->GetClientSize().x - 10, 100));
    // The dialog grows to show the message whole and may shrink again without it.
    GetSizer()->SetSizeHints(this);
    Layout();
}

void TouchDlg::OnOK(wxCommandEvent& event)
{
    wxDateTime date;
    // Date and time count in two of the three modes, so only "Attributes Only" lets text that is
    // not a date pass.
    const bool bTimesUsed = !IsAttributesOnly();
    if (!m_pDate->ReadTypedDate(&date))
    {
        if (bTimesUsed)
        {
            // Never another date than the one typed: the dialog stays open until the text is a date.
            const wxString strText = m_pDate->GetEntry() ? m_pDate->GetEntry()->GetValue() : wxString();
            const wxString strExample = wxDateTime::Today().Format(CDateField::GetDisplayFormat());
            // Blank text gets the short hint, as there is nothing to quote; other text is quoted
            // back. The example is today's date in the field's own display format.
            ShowDateError(strText.Strip(wxString::both).empty()
                              ? wxString::Format(_("Type a date, like this: %s"), strExample)
                              : wxString::Format(_("\"%s\" is not a date. Type the date like this: %s"),
                                                 strText, strExample));
            m_pDate->SetFocus();
            if (m_pDate->GetEntry())
                m_pDate->GetEntry()->SelectAll();
            // Returning without Skip ends the handling of the click here, so the dialog stays open
            // with the text selected for retyping.
            return;
        }
        // Attributes only: the date plays no part.
        m_dtChosen = wxDefaultDateTime;
        event.Skip();
        return;
    }
    // Removes the message a failed attempt may have left.
    ShowDateError(wxEmptyString);
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!m_pTime->GetTime(&hour, &minute, &second))
        hour = minute = second = 0;
    // Only the calendar day is taken from `date`; the time of day comes from the time field.
    m_dtChosen = MakeLocalDateTime(date.GetYear(), date.GetMonth(), date.GetDay(), hour, minute, second);
    // Passes the click on to the base class's OK handling, which closes the dialog.
    event.Skip();
}
