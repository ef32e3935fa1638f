// The touch options dialog: what a touch run does to the listed files.
#pragma once

#include <wx/checkbox.h>
#include <wx/datetime.h>

#include "gui/dialogs/dialogex.h"

class CDateField;
class wxStaticText;
class wxRadioButton;
class wxSpinCtrl;
class CTimeField;

/// Modal dialog choosing the mode (date/time only, attributes only, both), the date and time or an offset
/// in seconds, whether creation and access dates are set too, and four three-state attribute requests.
/// Its placement is remembered under "TouchDlg"; it stores nothing else.
class TouchDlg : public wxDialogEx
{
public:
    enum
    {
        ID_TOUCHDLG = 10020,
        ID_DATETIME_ONLY = 10021,
        ID_ALSO_CREATION = 10022,
        ID_ALSO_ACCESS = 10023,
        ID_DATE = 10024,
        ID_TIME = 10025,
        ID_OFFSET = 10026,
        ID_ATTRIBUTES_ONLY = 10027,
        ID_READONLY = 10028,
        ID_HIDDEN = 10035,
        ID_ARCHIVE = 10036,
        ID_SYSTEM = 10037,
        ID_BOTH = 10038,
        ID_DATE_ERROR = 10039
    };

    /// Members zeroed, the chosen date/time invalid; no window yet.
    TouchDlg();
    /// Constructs and creates the dialog with its controls, centred.
    explicit TouchDlg(wxWindow* parent, wxWindowID id = ID_TOUCHDLG, const wxString& caption = _("Touch"),
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(228, 150),
                      long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX |
                                   wxTAB_TRAVERSAL);

    /// Creates the window and its controls (the two-phase counterpart of the constructor above).
    bool Create(wxWindow* parent, wxWindowID id = ID_TOUCHDLG, const wxString& caption = _("Touch"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(228, 150),
                long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL,
                const wxString& name = wxS("dialog")) override;

    // Results, read after ShowModal returned wxID_OK.
    bool IsDateTimeOnly() const;
    bool IsAttributesOnly() const;
    bool IsDateTimeAndAttributes() const;
    bool GetAlsoCreation() const { return m_bAlsoCreation; }
    bool GetAlsoAccess() const { return m_bAlsoAccess; }
    /// The chosen instant (local date and time of day, whole seconds); invalid unless OK was pressed.
    const wxDateTime& GetDateTime() const { return m_dtChosen; }
    /// Seconds to add to each file's own times (0: write the chosen instant).
    int GetOffset() const;
    /// The attribute requests: 0 clear, 1 set, 2 leave.
    wxCheckBoxState GetReadOnly() const;
    wxCheckBoxState GetHidden() const;
    wxCheckBoxState GetArchive() const;
    wxCheckBoxState GetSystem() const;

    /// Presets an attribute box (before the dialog is shown).
    void SetReadOnly(wxCheckBoxState state);
    void SetHidden(wxCheckBoxState state);
    void SetArchive(wxCheckBoxState state);
    void SetSystem(wxCheckBoxState state);

    /// Builds the controls and sizers.
    void CreateControls() override;

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnDateTimeOnly(wxCommandEvent& event);
    void OnNow(wxCommandEvent& event);
    void OnAttributesOnly(wxCommandEvent& event);
    void OnBoth(wxCommandEvent& event);
    /// OK: with a mode that sets times, a date text that is not a date keeps the dialog open, marked,
    /// with the message under it; otherwise the chosen instant is composed and the dialog ends.
    void OnOK(wxCommandEvent& event);
    /// Shows `strMessage` under the date (an empty one hides it).
    void ShowDateError(const wxString& strMessage);

    wxRadioButton* m_pDateTimeOnly;
    CDateField* m_pDate;
    wxStaticText* m_pDateError;
    CTimeField* m_pTime;
    wxSpinCtrl* m_pOffset;
    wxRadioButton* m_pAttributesOnly;
    wxCheckBox* m_pReadOnly;
    wxCheckBox* m_pHidden;
    wxCheckBox* m_pArchive;
    wxCheckBox* m_pSystem;
    wxRadioButton* m_pBoth;
    bool m_bAlsoCreation;
    bool m_bAlsoAccess;
    wxDateTime m_dtChosen;

    wxDECLARE_DYNAMIC_CLASS(TouchDlg);
    wxDECLARE_EVENT_TABLE();
};
