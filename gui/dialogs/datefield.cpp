#include "gui/dialogs/datefield.h"

#include <wx/combo.h>
#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

namespace
{
/// Reads `count` digits at most (at least `minimum`) from `text` at `pos` into `value`.
bool ReadNumber(const wxString& text, size_t& pos, size_t minimum, size_t count, int& value)
{
    size_t n = 0;
    value = 0;
    while (n < count && pos + n < text.length() && text[pos + n] >= '0' && text[pos + n] <= '9')
    {
        value = value * 10 + static_cast<int>(text[pos + n].GetValue() - '0');
        ++n;
    }
    if (n < minimum)
        return false;
    pos += n;
    // A digit right after the number belongs to no place: "12/310/2024" is not a date.
    return !(pos < text.length() && text[pos] >= '0' && text[pos] <= '9');
}

/// Reads a month name of the current language (full or abbreviated, any case) from `text` at `pos`.
bool ReadMonthName(const wxString& text, size_t& pos, int& month)
{
    const wxString rest = text.substr(pos).Lower();
    size_t best = 0;
    for (int m = 0; m < 12; ++m)
    {
        for (auto flag : {wxDateTime::Name_Full, wxDateTime::Name_Abbr})
        {
            const wxString name = wxDateTime::GetMonthName(static_cast<wxDateTime::Month>(m), flag).Lower();
            if (!name.empty() && name.length() > best && rest.StartsWith(name))
            {
                best = name.length();
                month = m + 1;
            }
        }
    }
    pos += best;
    return best > 0;
}
} // namespace

bool CDateField::Create(wxWindow* parent, wxWindowID id, const wxDateTime& date, const wxPoint& pos,
                        const wxSize& size, const wxString& name)
{
    if (!wxDatePickerCtrl::Create(parent, id, date, pos, size, wxDP_DROPDOWN | wxDP_SHOWCENTURY,
                                  wxDefaultValidator, name))
        return false;
    for (wxWindow* child : GetChildren())
        if (auto* combo = dynamic_cast<wxComboCtrl*>(child))
            m_pEntry = combo->GetTextCtrl();
    if (m_pEntry)
    {
        // Bound after the library's own handler, so called before it: a text that is no date keeps the
        // focus change from putting the previous date back.
        m_pEntry->Bind(wxEVT_KILL_FOCUS, &CDateField::OnEntryKillFocus, this);
        m_pEntry->Bind(wxEVT_TEXT, &CDateField::OnEntryText, this);
    }
    return true;
}

wxString CDateField::GetDisplayFormat()
{
    wxString format = wxLocale::GetInfo(wxLOCALE_SHORT_DATE_FMT, wxLOCALE_CAT_DATE);
    if (format.empty())
        format = wxS("%m/%d/%Y");
    format.Replace(wxS("%y"), wxS("%Y"));
    return format;
}

bool CDateField::ParseDate(const wxString& text, const wxString& format, wxDateTime* date)
{
    int year = -1;
    int month = -1;
    int day = -1;
    size_t pos = 0;
    for (size_t f = 0; f < format.length(); ++f)
    {
        const wxUniChar c = format[f];
        if (c == ' ')
        {
            if (pos >= text.length() || text[pos] != ' ')
                return false;
            while (pos < text.length() && text[pos] == ' ')
                ++pos;
            continue;
        }
        if (c != '%' || f + 1 >= format.length())
        {
            if (pos >= text.length() || text[pos] != c)
                return false;
            ++pos;
            continue;
        }
        const wxUniChar directive = format[++f];
        bool read = false;
        switch (directive.GetValue())
        {
        case 'd':
        case 'e':
            while (directive == 'e' && pos < text.length() && text[pos] == ' ')
                ++pos;
            read = ReadNumber(text, pos, 1, 2, day);
            break;
        case 'm':
            read = ReadNumber(text, pos, 1, 2, month);
            break;
        case 'Y':
            read = ReadNumber(text, pos, 4, 4, year);
            break;
        case 'b':
        case 'B':
        case 'h':
            read = ReadMonthName(text, pos, month);
            break;
        case '%':
            read = pos < text.length() && text[pos] == '%';
            pos += read ? 1 : 0;
            break;
        default:
        {
            // A form this reader does not know: the library's reader, which must use the whole text.
            wxDateTime parsed;
            wxString::const_iterator end;
            if (!parsed.ParseFormat(text, format, wxDateTime(1, wxDateTime::Jan, 2000), &end) ||
                end != text.end() || !parsed.IsValid() || parsed.GetYear() < 1000)
                return false;
            *date = wxDateTime(parsed.GetDay(), parsed.GetMonth(), parsed.GetYear());
            return true;
        }
        }
        if (!read)
            return false;
    }
    if (pos != text.length() || year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    if (day > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year))
        return false;
    *date = wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1),
                       year);
    return date->IsValid();
}

bool CDateField::ReadTypedDate(wxDateTime* date)
{
    if (!m_pEntry)
    {
        // Without a text entry nothing can be typed: the picked date is the date.
        const wxDateTime value = GetValue();
        if (!value.IsValid())
            return false;
        *date = value;
        return true;
    }
    wxDateTime parsed;
    const bool ok = ParseDate(m_pEntry->GetValue().Strip(wxString::both), GetDisplayFormat(), &parsed);
    MarkInvalid(!ok);
    if (ok)
        *date = parsed;
    return ok;
}

void CDateField::MarkInvalid(bool invalid)
{
    if (!m_pEntry || invalid == m_bMarked)
        return;
    m_bMarked = invalid;
    if (invalid)
    {
        m_pEntry->SetBackgroundColour(wxColour(255, 210, 210));
        m_pEntry->SetToolTip(wxString::Format(_("Not a date. Type the date like this: %s"),
                                              wxDateTime::Today().Format(GetDisplayFormat())));
    }
    else
    {
        m_pEntry->SetBackgroundColour(wxNullColour);
        m_pEntry->UnsetToolTip();
    }
    m_pEntry->Refresh();
}

void CDateField::OnEntryKillFocus(wxFocusEvent& event)
{
    wxDateTime parsed;
    if (ReadTypedDate(&parsed))
    {
        // A real date: the library's handler takes it and writes it in the field's own form.
        SetValue(parsed);
        event.Skip();
    }
    // Otherwise the text stays as typed and marked; the library's handler, which would put the previous
    // date back, is not called.
}

void CDateField::OnEntryText(wxCommandEvent& event)
{
    // A mark goes as soon as the text reads as a date again.
    if (m_bMarked)
    {
        wxDateTime parsed;
        if (ParseDate(m_pEntry->GetValue().Strip(wxString::both), GetDisplayFormat(), &parsed))
            MarkInvalid(false);
    }
    event.Skip();
}
