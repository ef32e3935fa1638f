// A time-of-day entry to the second that can also be left without a value.
#pragma once

#include <wx/datetime.h>
#include <wx/panel.h>

class wxCheckBox;
class wxTimePickerCtrl;

/// A check box followed by a time picker (hours, minutes, seconds). A cleared box means "no value"; the
/// picker is then disabled but keeps the time it showed, so ticking the box again brings it back.
class CTimeField : public wxPanel
{
public:
    CTimeField() = default;
    CTimeField(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
               const wxString& name = wxS("timefield"))
    {
        Create(parent, id, pos, size, style, name);
    }

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = wxS("timefield"));

    /// Gives the field the time of day of `time` and ticks its box; an invalid `time` clears the box
    /// (no value) and leaves the shown time as it was.
    void SetTime(const wxDateTime& time);

    /// Reads the time of day. Returns false when the field has no value (its box is cleared); the
    /// outputs are then left alone.
    bool GetTime(int* hour, int* minute, int* second) const;

    /// True when the box is ticked.
    bool HasValue() const;
    /// Ticks or clears the box (and enables or disables the picker) without changing the shown time.
    void SetHasValue(bool hasValue);

    wxCheckBox* GetCheckBox() const { return m_pCheck; }
    wxTimePickerCtrl* GetPicker() const { return m_pPicker; }

private:
    void OnCheck(wxCommandEvent& event);

    wxCheckBox* m_pCheck = nullptr;
    wxTimePickerCtrl* m_pPicker = nullptr;
};
