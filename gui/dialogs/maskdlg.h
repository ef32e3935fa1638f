// The file mask dialog: one include/exclude rule edited through separate controls (type, file mask,
// directory and its two options), so that the user never types the rule's markers.
#pragma once

#include <wx/string.h>

#include "gui/dialogs/dialogex.h"

class wxCheckBox;
class wxInitDialogEvent;
class wxRadioButton;
class wxTextCtrl;

/// Edits one rule. The caller sets `rule`, calls ShowModal and, on wxID_OK, reads `rule` back; an empty
/// `rule` after OK means "no rule". Opening takes the rule apart into the controls, OK puts it together.
/// Not resizable: it stores no placement.
class IncludeExcludeMaskDlg : public wxDialogEx
{
    wxDECLARE_DYNAMIC_CLASS(IncludeExcludeMaskDlg);
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_INCLUDEEXCLUDEMASKDLG = 10002,
        ID_INCLUDE = 10032,
        ID_EXCLUDE = 10033,
        ID_FILE_MASK = 10034,
        ID_DIR_MASK = 10008,
        ID_ALL = 10009,
        ID_USE_MATCH = 10010,
        ID_ANY_LEVELS = 10029,
        ID_SUBDIRS = 10031,
    };

    /// Members empty, no window; call Create.
    IncludeExcludeMaskDlg();
    /// Creates the dialog with its controls, fitted and centred.
    IncludeExcludeMaskDlg(wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                          long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    /// Creates the window (extra style wxWS_EX_BLOCK_EVENTS), its controls and validators, lets the
    /// sizer set the size hints and centres the dialog. Returns false when the window cannot be created.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL,
                const wxString& name = "dialog") override;

    wxString rule;     ///< in: the rule to edit (empty for a new one); out after OK: the rebuilt rule
    wxString fileMask; ///< the file mask field's value
    wxString dirMask;  ///< the directory field's value
    bool exclude;      ///< the rule is an exclusion
    bool anyLevels;    ///< the directory may lie any number of levels below the start directory
    bool subdirs;      ///< the directory's subdirectories are included too

    wxRadioButton* includeRadio;
    wxRadioButton* excludeRadio;
    wxTextCtrl* fileMaskCtrl;
    wxTextCtrl* dirMaskCtrl;
    wxRadioButton* allRadio;
    wxRadioButton* useMatchRadio;
    wxCheckBox* anyLevelsCheck;
    wxCheckBox* subdirsCheck;

private:
    void Init();
    void CreateControls() override;

    /// Takes `rule` apart into the members and radio buttons, then lets the validators fill the fields.
    void OnInitDialog(wxInitDialogEvent& event);
    /// Selects Use match while the directory field holds text, All when it is empty.
    void OnDirMaskChanged(wxCommandEvent& event);
    /// Puts the controls together into `rule` and ends the dialog with wxID_OK, whatever the result.
    void OnOK(wxCommandEvent& event);
};
