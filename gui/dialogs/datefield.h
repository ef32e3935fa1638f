// A calendar date typed or picked, read only when the whole text is a real date.
#pragma once

#include <wx/datectrl.h>
#include <wx/datetime.h>

class wxTextCtrl;

/// A drop-down date picker that shows and reads the year with four digits in every language (the short
/// date form of the user's language, its two-digit year widened), and that never takes a text it cannot
/// read completely for another date: such a text stays as typed, marked, until it is corrected, where the
/// library's control would read "12/31/2024" as 2020-12-31 or silently put the previous date back.
class CDateField : public wxDatePickerCtrl
{
public:
    CDateField() = default;
    CDateField(wxWindow* parent, wxWindowID id, const wxDateTime& date = wxDefaultDateTime,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               const wxString& name = wxS("datectrl"))
    {
        Create(parent, id, date, pos, size, name);
    }

    bool Create(wxWindow* parent, wxWindowID id, const wxDateTime& date = wxDefaultDateTime,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                const wxString& name = wxS("datectrl"));

    /// The form the field shows and reads: the short date form of the current language with "%y"
    /// replaced by "%Y" ("%m/%d/%Y" in C and English, "%d.%m.%Y" in German).
    static wxString GetDisplayFormat();

    /// Reads `text` as a date written in `format`: every character must be used, each number must fit its
    /// place (day and month one or two digits, the year exactly four), literal characters must match (a
    /// space stands for one or more spaces), and the day must exist in that month. Returns false otherwise,
    /// leaving `date` alone. The date has no time of day (midnight, local).
    static bool ParseDate(const wxString& text, const wxString& format, wxDateTime* date);

    /// Reads the text of the field with ParseDate and GetDisplayFormat. On failure the field is marked
    /// (see MarkInvalid) and false is returned.
    bool ReadTypedDate(wxDateTime* date);

    /// Marks the field as holding a text that is not a date (a coloured background and a tip), or clears
    /// the mark.
    void MarkInvalid(bool invalid);
    bool IsMarkedInvalid() const { return m_bMarked; }

    /// The text entry inside the control.
    wxTextCtrl* GetEntry() const { return m_pEntry; }

private:
    void OnEntryKillFocus(wxFocusEvent& event);
    void OnEntryText(wxCommandEvent& event);

    wxTextCtrl* m_pEntry = nullptr;
    bool m_bMarked = false;
};
