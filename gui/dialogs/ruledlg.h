// The include/exclude list dialog: the rule list shown one rule per row, with picture buttons to add,
// insert, edit, remove and reorder rows; single rules are edited in the file mask dialog.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

#include "gui/dialogs/dialogex.h"

class wxBitmapButton;
class wxInitDialogEvent;
class wxListCtrl;
class wxMouseEvent;

/// Edits a rule list. The caller sets `rules`, calls ShowModal and, on wxID_OK, reads `rules` back
/// (rows joined with ";", empty rows dropped). On Cancel `rules` is left as the caller set it.
/// Not resizable: it stores no placement.
class IncludeExcludeDlg : public wxDialogEx
{
    wxDECLARE_DYNAMIC_CLASS(IncludeExcludeDlg);
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_INCLUDEEXCLUDEDLG = 10002,
        ID_LISTCTRL = 10004,
        ID_REMOVE_ALL = 10119,
    };

    /// Members empty, no window; call Create.
    IncludeExcludeDlg();
    /// Creates the dialog with its controls, fitted and centred.
    IncludeExcludeDlg(wxWindow* parent, wxWindowID id, const wxString& caption,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    /// Creates the window (extra style wxWS_EX_BLOCK_EVENTS) and its controls, lets the sizer set the
    /// size hints and centres the dialog. Returns false when the window cannot be created.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL,
                const wxString& name = "dialog") override;

    /// The built-in button image called `name` ("art/append.xpm" ... "art/end.xpm"); the null bitmap
    /// for any other name.
    static wxBitmap GetBitmapResource(const wxString& name);

    wxString rules; ///< in: the rule list to edit; out after OK: the edited list

    wxListCtrl* listCtrl;
    wxBitmapButton* insertButton;
    wxBitmapButton* editButton;
    wxBitmapButton* removeButton;
    wxBitmapButton* removeAllButton;
    wxBitmapButton* makeFirstButton;
    wxBitmapButton* moveUpButton;
    wxBitmapButton* moveDownButton;
    wxBitmapButton* makeLastButton;

private:
    void Init();
    void CreateControls() override;
    wxBitmapButton* AddPictureButton(wxSizer* sizer, wxWindowID id, const char* image, const wxString& text,
                                     int flags);

    /// The selected row, or -1 when no row is selected.
    long GetCurrentRow() const;
    /// Makes `row` the only selected (and focused) row and scrolls it into view.
    void SelectRow(long row);
    /// Enables the buttons that have something to act on; Add is always enabled.
    void UpdateButtons();
    /// Opens the file mask dialog with `preset`. Returns true, with the rule in `result`, when the user
    /// pressed OK and the rule is not empty.
    bool EditRule(const wxString& preset, wxString& result);
    /// Inserts a copy of row `from` at index `insertAt` (counted before the insertion), deletes the
    /// original and selects the copy, which then sits at `selected`.
    void MoveRow(long from, long insertAt, long selected);

    void OnInitDialog(wxInitDialogEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnInsert(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnRemoveAll(wxCommandEvent& event);
    void OnMakeFirst(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnMakeLast(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    /// A double click anywhere in the list edits the selected row; the list does not see the click.
    void OnListDoubleClick(wxMouseEvent& event);
    /// Enter in the list presses the default button (OK), as it does in a field: the list would otherwise
    /// take it for itself. Every other key goes on as usual.
    void OnCharHook(wxKeyEvent& event);
};
