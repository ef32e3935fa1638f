/*
 * Edits a rule string as rows of a list control. The rows are the working copy: OnInitDialog
 * splits `rules` into them, the button handlers change only them, and OnOK joins them back into
 * `rules`, so the caller's text stays as it was until then. Handlers that change the list select a
 * row where one remains and then call UpdateButtons, which works out the button states afresh from
 * the row count and the selection. Reordering goes through MoveRow and typing a rule through
 * EditRule; a double click or Enter in the list is turned into the Edit or OK action.
 */
#include "gui/dialogs/ruledlg.h"

#include <utility>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "gui/dialogs/maskdlg.h"
#include "core/rules/ruleedit.h"

#include "gui/dialogs/art/append.xpm"
#include "gui/dialogs/art/delete.xpm"
#include "gui/dialogs/art/edit.xpm"
#include "gui/dialogs/art/end.xpm"
#include "gui/dialogs/art/home.xpm"
#include "gui/dialogs/art/insert.xpm"
#include "gui/dialogs/art/next.xpm"
#include "gui/dialogs/art/prev.xpm"
#include "gui/dialogs/art/remove.xpm"

wxIMPLEMENT_DYNAMIC_CLASS(IncludeExcludeDlg, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(IncludeExcludeDlg, wxDialogEx)
    EVT_INIT_DIALOG(IncludeExcludeDlg::OnInitDialog)
    EVT_BUTTON(wxID_ADD, IncludeExcludeDlg::OnAdd)
    EVT_BUTTON(wxID_INDENT, IncludeExcludeDlg::OnInsert)
    EVT_BUTTON(wxID_PROPERTIES, IncludeExcludeDlg::OnEdit)
    EVT_BUTTON(wxID_REMOVE, IncludeExcludeDlg::OnRemove)
    EVT_BUTTON(IncludeExcludeDlg::ID_REMOVE_ALL, IncludeExcludeDlg::OnRemoveAll)
    EVT_BUTTON(wxID_HOME, IncludeExcludeDlg::OnMakeFirst)
    EVT_BUTTON(wxID_UP, IncludeExcludeDlg::OnMoveUp)
    EVT_BUTTON(wxID_DOWN, IncludeExcludeDlg::OnMoveDown)
    EVT_BUTTON(wxID_STOP, IncludeExcludeDlg::OnMakeLast)
    EVT_BUTTON(wxID_OK, IncludeExcludeDlg::OnOK)
    EVT_CHAR_HOOK(IncludeExcludeDlg::OnCharHook)
wxEND_EVENT_TABLE()
    // clang-format on

    IncludeExcludeDlg::IncludeExcludeDlg()
{
    Init();
}

IncludeExcludeDlg::IncludeExcludeDlg(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& pos, const wxSize& size, long style)
{
    // Init has to come first: run after Create, it would set the pointers to the new controls back
    // to null.
    Init();
    Create(parent, id, caption, pos, size, style);
}

// Gives the control pointers a defined value for the time before the controls exist. The pointers
// are borrowed: the windows belong to the dialog as their wxWidgets parent, which destroys them.
void IncludeExcludeDlg::Init()
{
    listCtrl = nullptr;
    insertButton = nullptr;
    editButton = nullptr;
    removeButton = nullptr;
    removeAllButton = nullptr;
    makeFirstButton = nullptr;
    moveUpButton = nullptr;
    moveDownButton = nullptr;
    makeLastButton = nullptr;
}

bool IncludeExcludeDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                               const wxSize& size, long style, const wxString& name)
{
    return CreateWithControls(parent, id, caption, pos, size, style, name);
}

// Creates one button and appends it to `sizer`. `flags` adds sides to the 5-pixel border: each
// button has 5 on its right, so wxLEFT on the first button of a group makes 5 + 5 = 10 between two
// groups. The name in `image` must be one GetBitmapResource knows, or the button gets the null
// bitmap.
wxBitmapButton* IncludeExcludeDlg::AddPictureButton(wxSizer* sizer, wxWindowID id, const char* image,
                                                    const wxString& text, int flags)
{
    wxBitmapButton* button = new wxBitmapButton(this, id, GetBitmapResource(image), wxDefaultPosition,
                                                wxDefaultSize, wxBU_AUTODRAW, wxDefaultValidator, "button");
    button->SetToolTip(text);
    button->SetHelpText(text);
    sizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT | flags, 5);
    return button;
}

void IncludeExcludeDlg::CreateControls()
{
    SetHelpText(_("131201"));
    SetToolTip(_("Include/Exclude Files and Directories"));

    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    // Single selection fits the handlers, which act on the one row GetCurrentRow finds. The size
    // is given in dialog units, so it follows the dialog's font.
    listCtrl = new wxListCtrl(this, ID_LISTCTRL, wxDefaultPosition, ConvertDialogToPixels(wxSize(200, 100)),
                              wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "listCtrl");
    topSizer->Add(listCtrl, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);

    // The editing buttons, then the ordering buttons set apart by a wider gap.
    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    topSizer->Add(buttonRow, 0, 0, 0);
    // The event table finds the handler by the id given here, so the two must change together. Add
    // has no member of its own; UpdateButtons looks it up by wxID_ADD.
    AddPictureButton(buttonRow, wxID_ADD, "art/append.xpm", _("Add"), wxLEFT);
    insertButton = AddPictureButton(buttonRow, wxID_INDENT, "art/insert.xpm", _("Insert"), 0);
    editButton = AddPictureButton(buttonRow, wxID_PROPERTIES, "art/edit.xpm", _("Edit"), 0);
    removeButton = AddPictureButton(buttonRow, wxID_REMOVE, "art/remove.xpm", _("Remove"), 0);
    removeAllButton = AddPictureButton(buttonRow, ID_REMOVE_ALL, "art/delete.xpm", _("Remove All"), 0);
    makeFirstButton = AddPictureButton(buttonRow, wxID_HOME, "art/home.xpm", _("Make First"), wxLEFT);
    moveUpButton = AddPictureButton(buttonRow, wxID_UP, "art/prev.xpm", _("Move Up"), 0);
    moveDownButton = AddPictureButton(buttonRow, wxID_DOWN, "art/next.xpm", _("Move Down"), 0);
    makeLastButton = AddPictureButton(buttonRow, wxID_STOP, "art/end.xpm", _("Make Last"), 0);

    wxStdDialogButtonSizer* buttonSizer = new wxStdDialogButtonSizer;
    wxButton* okButton = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "button");
    buttonSizer->AddButton(okButton);
    buttonSizer->AddButton(new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, "button"));
    buttonSizer->AddButton(new wxButton(this, wxID_HELP, _("&Help"), wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, "button"));
    // Realize arranges the buttons in the platform's order, so it comes after the last AddButton.
    buttonSizer->Realize();
    // Enter takes OK wherever the focused control has no use for it, as in the touch options dialog.
    okButton->SetDefault();
    topSizer->Add(buttonSizer, 0, wxALIGN_RIGHT | wxALL, 5);

    listCtrl->InsertColumn(0, _("Include/Exclude Masks"), wxLIST_FORMAT_LEFT, 400);

    // Where the list draws its rows and heading in child windows, the mouse reaches those, not the list.
    listCtrl->Bind(wxEVT_LEFT_DCLICK, &IncludeExcludeDlg::OnListDoubleClick, this, ID_LISTCTRL);
    // Mouse events do not travel from a child window up to its parent, so each child needs its own
    // binding.
    for (wxWindow* child : listCtrl->GetChildren())
        child->Bind(wxEVT_LEFT_DCLICK, &IncludeExcludeDlg::OnListDoubleClick, this);
}

// Looks the name up among the XPM images compiled in by the includes above. No file is opened: the
// "art/" names are plain keys, so a new image needs both its include and a row in this table.
wxBitmap IncludeExcludeDlg::GetBitmapResource(const wxString& name)
{
    struct Image
    {
        const char* name;
        const char* const* xpm;
    };
    static const Image images[] = {
        {"art/append.xpm", append_xpm}, {"art/insert.xpm", insert_xpm}, {"art/edit.xpm", edit_xpm},
        {"art/remove.xpm", remove_xpm}, {"art/delete.xpm", delete_xpm}, {"art/home.xpm", home_xpm},
        {"art/prev.xpm", prev_xpm},     {"art/next.xpm", next_xpm},     {"art/end.xpm", end_xpm},
    };
    for (const Image& image : images)
        if (name == image.name)
            return wxBitmap(image.xpm);
    return wxNullBitmap;
}

long IncludeExcludeDlg::GetCurrentRow() const
{
    // Starting from -1 puts the search ahead of row 0, so that row can be found too.
    return listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void IncludeExcludeDlg::SelectRow(long row)
{
    // Each search goes on behind `i`, so clearing the selection of row `i` does not disturb the
    // loop.
    for (long i = GetCurrentRow(); i != -1;
         i = listCtrl->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (i != row)
            listCtrl->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    listCtrl->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    listCtrl->EnsureVisible(row);
}

void IncludeExcludeDlg::UpdateButtons()
{
    const long count = listCtrl->GetItemCount();
    const long row = GetCurrentRow();
    // With 4 rows and row 3 selected, Make First and Move Up are on while Move Down and Make Last
    // are off, as 3 < 3 fails. Without a selection the row is -1, and only Remove All can be on.
    const bool valid = row >= 0 && row < count;
    const std::pair<wxWindow*, bool> states[] = {
        {insertButton, valid},
        {editButton, valid},
        {removeButton, valid},
        {removeAllButton, count > 0},
        {makeFirstButton, valid && row > 0},
        {moveUpButton, valid && row > 0},
        {moveDownButton, valid && row < count - 1},
        {makeLastButton, valid && row < count - 1},
    };
    // A focused button that turns itself off would leave the dialog with no focused control, and the
    // toolkit then hands it no key at all (Escape, Enter): give the focus to the list first, or to Add
    // when the list is empty.
    const wxWindow* focus = FindFocus();
    // This pass must be over before the next one disables anything. Only one window can have the
    // focus, so the first hit ends it.
    for (const auto& [button, enable] : states)
        if (button == focus && !enable)
        {
            wxWindow* add = FindWindow(wxID_ADD);
            (count > 0 || !add ? listCtrl : add)->SetFocus();
            break;
        }
    for (const auto& [button, enable] : states)
        button->Enable(enable);
}

// An empty rule counts as a cancel, so neither adding nor editing can leave an empty row behind.
// `result` is written only on success.
bool IncludeExcludeDlg::EditRule(const wxString& preset, wxString& result)
{
    IncludeExcludeMaskDlg dlg(this, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, _("File Mask"));
    dlg.rule = preset;
    if (dlg.ShowModal() != wxID_OK || dlg.rule.empty())
        return false;
    result = dlg.rule;
    return true;
}

void IncludeExcludeDlg::MoveRow(long from, long insertAt, long selected)
{
    const wxString text = listCtrl->GetItemText(from);
    listCtrl->InsertItem(insertAt, text);
    // A copy inserted at or above the original pushes it down by one. Moving row 2 up inserts at
    // 1, so the original is now row 3 and is deleted there. Moving row 1 down inserts at 3, the
    // original stays at 1, and deleting it lets the copy slide to 2.
    listCtrl->DeleteItem(insertAt <= from ? from + 1 : from);
    SelectRow(selected);
    UpdateButtons();
}

void IncludeExcludeDlg::OnInitDialog(wxInitDialogEvent& event)
{
    const wxArrayString rows = SplitRuleRows(rules);
    // The current count as index means "append", so the rows keep the order of `rules`.
    for (const wxString& row : rows)
        listCtrl->InsertItem(listCtrl->GetItemCount(), row);
    if (!rows.empty())
        SelectRow(0);
}

void IncludeExcludeDlg::OnAdd(wxCommandEvent& event)
{
    wxString rule;
    if (!EditRule(wxEmptyString, rule))
        return;
    // InsertItem returns the index of the new row, which becomes the selected one.
    SelectRow(listCtrl->InsertItem(listCtrl->GetItemCount(), rule));
    UpdateButtons();
}

void IncludeExcludeDlg::OnInsert(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    wxString rule;
    // The row is tested first, so without a selection the mask dialog does not open.
    if (row < 0 || !EditRule(wxEmptyString, rule))
        return;
    // The new rule takes the index of the selected row and pushes that row down: inserting at 1 in
    // A, B gives A, new, B.
    SelectRow(listCtrl->InsertItem(row, rule));
    UpdateButtons();
}

void IncludeExcludeDlg::OnEdit(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    wxString rule;
    if (row < 0 || !EditRule(listCtrl->GetItemText(row), rule))
        return;
    listCtrl->SetItemText(row, rule);
    SelectRow(row);
    UpdateButtons();
}

void IncludeExcludeDlg::OnRemove(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    if (row < 0)
        return;
    listCtrl->DeleteItem(row);
    const long count = listCtrl->GetItemCount();
    // The selection stays at the same index, now held by the row that followed. After removing row
    // 3 of 4 the count is 3, so the new last row, 2, is selected instead. An emptied list has
    // nothing to select.
    if (count > 0)
        SelectRow(row < count ? row : count - 1);
    UpdateButtons();
}

void IncludeExcludeDlg::OnRemoveAll(wxCommandEvent& event)
{
    listCtrl->DeleteAllItems();
    // With no rows left, a focused Remove All button is about to be disabled, and UpdateButtons
    // moves the focus to Add.
    UpdateButtons();
}

void IncludeExcludeDlg::OnMakeFirst(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    // The test turns away both the first row and -1, no selection.
    if (row > 0)
        MoveRow(row, 0, 0);
}

void IncludeExcludeDlg::OnMoveUp(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    if (row > 0)
        MoveRow(row, row - 1, row - 1);
}

void IncludeExcludeDlg::OnMoveDown(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    // The target is row + 2 because MoveRow counts it before the insertion: row + 1 would put the
    // copy directly behind its original and change nothing.
    if (row >= 0 && row < listCtrl->GetItemCount() - 1)
        MoveRow(row, row + 2, row + 1);
}

void IncludeExcludeDlg::OnMakeLast(wxCommandEvent& event)
{
    const long row = GetCurrentRow();
    if (row >= 0)
    {
        const long count = listCtrl->GetItemCount();
        // With 4 rows, row 1 is copied to index 4 and deleted, which leaves the copy at 3. For the
        // last row the same steps give back the same order.
        MoveRow(row, count, count - 1);
    }
}

void IncludeExcludeDlg::OnOK(wxCommandEvent& event)
{
    wxArrayString rows;
    for (long i = 0; i < listCtrl->GetItemCount(); ++i)
        rows.Add(listCtrl->GetItemText(i));
    rules = JoinRuleRows(rows);

    // EndModal may be called only while ShowModal is running. A dialog shown modeless is hidden
    // with its return code set, and is not destroyed here.
    if (IsModal())
        EndModal(wxID_OK);
    else
    {
        SetReturnCode(wxID_OK);
        Show(false);
    }
}

void IncludeExcludeDlg::OnListDoubleClick(wxMouseEvent& event)
{
    wxCommandEvent edit;
    // OnEdit does not look at its event, so an empty one will do. It takes the selected row, not
    // the mouse position.
    OnEdit(edit);
}

void IncludeExcludeDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    wxWindow* focus = FindFocus();
    wxWindow* ok = FindWindow(wxID_OK);
    // The parent test covers lists whose focus sits in an inner child window. With a modifier
    // held, or the focus on another control such as a button, the key is skipped and keeps its
    // usual meaning.
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() || !focus || !ok ||
        (focus != listCtrl && focus->GetParent() != listCtrl))
    {
        event.Skip();
        return;
    }
    // A button event sent to OK takes the same path as a mouse click, through the event table to
    // OnOK.
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(ok);
    ok->GetEventHandler()->ProcessEvent(click);
}
