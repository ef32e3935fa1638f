/*
 * Lets the user edit one rule as separate fields, by splitting the rule text on opening and
 * joining it again on OK. Validators tie the two text fields and the two check boxes to members,
 * while the radio buttons are set and read by hand. On opening, the members are filled before the
 * library copies them into the controls; on OK, the controls are copied back before the rule is
 * composed. Only OK writes `rule`, so cancelling leaves the caller's text as it was.
 */
#include "gui/dialogs/maskdlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include "core/rules/ruleedit.h"

// wxDialogEx declares no run-time class information, so wxDialog is named as the base here.
wxIMPLEMENT_DYNAMIC_CLASS(IncludeExcludeMaskDlg, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(IncludeExcludeMaskDlg, wxDialogEx)
    EVT_INIT_DIALOG(IncludeExcludeMaskDlg::OnInitDialog)
    EVT_TEXT(IncludeExcludeMaskDlg::ID_DIR_MASK, IncludeExcludeMaskDlg::OnDirMaskChanged)
    EVT_BUTTON(wxID_OK, IncludeExcludeMaskDlg::OnOK)
wxEND_EVENT_TABLE()
    // clang-format on

    IncludeExcludeMaskDlg::IncludeExcludeMaskDlg()
{
    Init();
}

IncludeExcludeMaskDlg::IncludeExcludeMaskDlg(wxWindow* parent, wxWindowID id, const wxString& caption,
                                             const wxPoint& pos, const wxSize& size, long style)
{
    // Init must come before Create, which fills the control pointers that Init sets to null.
    // Virtual calls made during construction stop at this class, so a further derived
    // CreateControls would not be used by this constructor.
    Init();
    Create(parent, id, caption, pos, size, style);
}

// The flags and pointers have no initialisers in the class, so each constructor has to come
// through here. The controls belong to the window; the pointers do not own them.
void IncludeExcludeMaskDlg::Init()
{
    exclude = false;
    anyLevels = false;
    subdirs = false;
    includeRadio = nullptr;
    excludeRadio = nullptr;
    fileMaskCtrl = nullptr;
    dirMaskCtrl = nullptr;
    allRadio = nullptr;
    useMatchRadio = nullptr;
    anyLevelsCheck = nullptr;
    subdirsCheck = nullptr;
}

bool IncludeExcludeMaskDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                   const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    return CreateWithControls(parent, id, caption, pos, size, style, name);
}

void IncludeExcludeMaskDlg::CreateControls()
{
    // The help text is all digits, so the help provider opens it as a topic number. It passes
    // through translation, and a translated entry must stay a number to keep that.
    SetHelpText(_("131205"));
    SetToolTip(_("File Mask"));
    // Dialog units follow the dialog's font: with an average character width of 8 pixels, 5 units
    // become 5 * 8 / 4 = 10 pixels.
    const int border = ConvertDialogToPixels(wxSize(5, 0)).GetWidth();

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    // Each radio button has no label of its own: the word beside it is a separate text, so that clicking
    // the word does not select the button.
    wxStaticBoxSizer* typeSizer = new wxStaticBoxSizer(wxHORIZONTAL, this, _(" Type "));
    wxStaticBox* typeBox = typeSizer->GetStaticBox();
    topSizer->Add(typeSizer, 0, wxEXPAND | wxALL, border);
    // wxRB_GROUP starts a group, and Exclude, created without it, joins that group.
    includeRadio =
        new wxRadioButton(typeBox, ID_INCLUDE, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    includeRadio->SetValue(true);
    typeSizer->Add(includeRadio, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, border);
    typeSizer->Add(new wxStaticText(typeBox, wxID_STATIC, _("Include")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT,
                   border / 2);
    excludeRadio = new wxRadioButton(typeBox, ID_EXCLUDE, wxEmptyString);
    typeSizer->Add(excludeRadio, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3 * border);
    typeSizer->Add(new wxStaticText(typeBox, wxID_STATIC, _("Exclude")), 0,
                   wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, border / 2);

    topSizer->Add(new wxStaticText(this, wxID_STATIC, _("&Files Matching")), 0, wxLEFT | wxRIGHT | wxTOP,
                  border);
    fileMaskCtrl = new wxTextCtrl(this, ID_FILE_MASK);
    topSizer->Add(fileMaskCtrl, 0, wxEXPAND | wxALL, border);

    wxStaticBoxSizer* dirSizer = new wxStaticBoxSizer(wxVERTICAL, this, _(" Directories "));
    wxStaticBox* dirBox = dirSizer->GetStaticBox();
    topSizer->Add(dirSizer, 0, wxEXPAND | wxALL, border);
    dirSizer->Add(new wxStaticText(dirBox, wxID_STATIC, _("Ma&tching")), 0, wxLEFT | wxRIGHT | wxTOP, border);
    dirMaskCtrl = new wxTextCtrl(dirBox, ID_DIR_MASK);
    dirSizer->Add(dirMaskCtrl, 0, wxEXPAND | wxALL, border);

    wxFlexGridSizer* matchSizer = new wxFlexGridSizer(2, 2, border, border / 2);
    dirSizer->Add(matchSizer, 0, wxLEFT | wxRIGHT | wxTOP, border);
    // A second wxRB_GROUP keeps this pair independent, so choosing All or Use match does not clear
    // Include or Exclude.
    allRadio = new wxRadioButton(dirBox, ID_ALL, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    allRadio->SetValue(true);
    matchSizer->Add(allRadio, 0, wxALIGN_CENTER_VERTICAL);
    matchSizer->Add(new wxStaticText(dirBox, wxID_STATIC, _("All")), 0, wxALIGN_CENTER_VERTICAL);
    useMatchRadio = new wxRadioButton(dirBox, ID_USE_MATCH, wxEmptyString);
    matchSizer->Add(useMatchRadio, 0, wxALIGN_CENTER_VERTICAL);
    matchSizer->Add(new wxStaticText(dirBox, wxID_STATIC, _("Use match")), 0, wxALIGN_CENTER_VERTICAL);

    wxBoxSizer* optionSizer = new wxBoxSizer(wxVERTICAL);
    dirSizer->Add(optionSizer, 0, 0, 0);
    anyLevelsCheck = new wxCheckBox(dirBox, ID_ANY_LEVELS, _("A&ny # of levels under start directory"));
    optionSizer->Add(anyLevelsCheck, 0, wxLEFT | wxRIGHT | wxTOP, border);
    subdirsCheck = new wxCheckBox(dirBox, ID_SUBDIRS, _("Also process its subdirectories"));
    optionSizer->Add(subdirsCheck, 0, wxLEFT | wxRIGHT | wxTOP | wxBOTTOM, border);

    wxStdDialogButtonSizer* buttonSizer = new wxStdDialogButtonSizer;
    wxButton* okButton = new wxButton(this, wxID_OK, _("&OK"));
    buttonSizer->AddButton(okButton);
    buttonSizer->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel")));
    buttonSizer->AddButton(new wxButton(this, wxID_HELP, _("&Help")));
    // Realize arranges the buttons in the platform's order and must follow the last AddButton.
    buttonSizer->Realize();
    // Enter takes OK wherever the focused control has no use for it, as in the touch options dialog.
    okButton->SetDefault();
    topSizer->Add(buttonSizer, 0, wxALIGN_RIGHT | wxALL, border);

    // Each control keeps its own copy of the validator, but the copy still points at the member
    // here, so the member must live as long as the control. wxFILTER_NONE lets any character be
    // typed.
    fileMaskCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &fileMask));
    dirMaskCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &dirMask));
    anyLevelsCheck->SetValidator(wxGenericValidator(&anyLevels));
    subdirsCheck->SetValidator(wxGenericValidator(&subdirs));
}

void IncludeExcludeMaskDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // The split starts from `rule` as it is now, so edits left in the members by a cancelled
    // session are overwritten.
    const CRuleParts parts = DecomposeRule(rule);
    exclude = parts.exclude;
    fileMask = parts.fileMask;
    dirMask = parts.dirMask;
    anyLevels = parts.anyLevels;
    subdirs = parts.subdirs;
    (exclude ? excludeRadio : includeRadio)->SetValue(true);
    (parts.useMatch ? useMatchRadio : allRadio)->SetValue(true);
    // The library's handling transfers the members into the fields through the validators.
    event.Skip();
}

void IncludeExcludeMaskDlg::OnDirMaskChanged(wxCommandEvent& event)
{
    // The control is asked directly because `dirMask` is not updated until OK. This runs on each
    // change of the text, so typing another character after choosing All by hand selects Use match
    // again.
    if (dirMaskCtrl->GetValue().empty())
        allRadio->SetValue(true);
    else
        useMatchRadio->SetValue(true);
}

void IncludeExcludeMaskDlg::OnOK(wxCommandEvent& event)
{
    // This must come first: until then the members still hold the values from opening, and the
    // rule would be rebuilt from those.
    TransferDataFromWindow();
    CRuleParts parts;
    // No validator copies the radio buttons, so the type is read from the button itself.
    parts.exclude = excludeRadio->GetValue();
    parts.fileMask = fileMask;
    parts.dirMask = dirMask;
    // The group has two buttons, so "not All" means Use match.
    parts.useMatch = !allRadio->GetValue();
    parts.anyLevels = anyLevels;
    parts.subdirs = subdirs;
    rule = ComposeRule(parts);

    // EndModal is valid only while a modal loop runs; a modeless dialog gets its return code and
    // is hidden, and still has to be destroyed by its owner. The event is not skipped, so the
    // library's own OK handling does not run as well.
    if (IsModal())
        EndModal(wxID_OK);
    else
    {
        SetReturnCode(wxID_OK);
        Show(false);
    }
}
