/*
 * Pairs a check box with a time picker so that a time of day can be absent. The box alone decides
 * whether there is a value; SetHasValue and OnCheck make the picker's enabled state follow it.
 * Create makes both controls, and the other methods need them, so it must succeed first.
 */
#include "gui/dialogs/timefield.h"

#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/timectrl.h>

bool CTimeField::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxString& name)
{
    if (!wxPanel::Create(parent, id, pos, size, style, name))
        return false;

    m_pCheck = new wxCheckBox(this, wxID_ANY, wxString());
    m_pCheck->SetValue(true);
    m_pCheck->SetToolTip(_("Clear to leave the time of day out"));
    m_pPicker = new wxTimePickerCtrl(this, wxID_ANY, wxDateTime::Now());

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_pCheck, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    sizer->Add(m_pPicker, 1, wxALIGN_CENTER_VERTICAL);
    SetSizerAndFit(sizer);

    m_pCheck->Bind(wxEVT_CHECKBOX, &CTimeField::OnCheck, this);
    return true;
}

void CTimeField::SetTime(const wxDateTime& time)
{
    if (!time.IsValid())
    {
        SetHasValue(false);
        return;
    }
    const wxDateTime::Tm tm = time.GetTm();
    m_pPicker->SetTime(tm.hour, tm.min, tm.sec);
    SetHasValue(true);
}

bool CTimeField::GetTime(int* hour, int* minute, int* second) const
{
    if (!HasValue())
        return false;
    return m_pPicker->GetTime(hour, minute, second);
}

bool CTimeField::HasValue() const
{
    return m_pCheck->GetValue();
}

void CTimeField::SetHasValue(bool hasValue)
{
    // Setting the box from code sends no wxEVT_CHECKBOX, so OnCheck does not run and the picker is
    // switched here.
    m_pCheck->SetValue(hasValue);
    m_pPicker->Enable(hasValue);
}

void CTimeField::OnCheck(wxCommandEvent& event)
{
    m_pPicker->Enable(m_pCheck->GetValue());
    // Skipping lets the event travel on to the parent windows.
    event.Skip();
}
