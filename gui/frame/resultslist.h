// The main window's results list: one column of result lines, shown from a compact store.
#pragma once

#include <wx/listctrl.h>

#include "gui/runs/resultlines.h"

/// A report-mode list control in virtual mode whose rows are the lines of a CResultLines. The library's
/// own list keeps a row object and a copy of the text per line and takes about 50 us to insert one, which
/// for a run over a million files froze the window for most of a minute; here a row costs its text only
/// and a batch of any size goes in at once.
class wxListCtrlEx : public wxListCtrl
{
public:
    /// Creates the control; `style` gets wxLC_VIRTUAL added.
    wxListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                 const wxValidator& validator, const wxString& name);

    /// Puts `lines` above the rows already shown, in their order; the earlier selection is cleared.
    void InsertLinesAtTop(const wxArrayString& lines);
    /// The store the rows are read from, for writing a batch of lines straight into it (CResultLines::
    /// BeginBatch ... CommitBatch); ShowNewLinesAtTop then shows them.
    CResultLines& GetLines() { return m_lines; }
    /// Shows the `nAdded` lines just committed to the store above the rows shown so far; the earlier
    /// selection is cleared.
    void ShowNewLinesAtTop(size_t nAdded);
    /// Removes every row (hides the library's DeleteAllItems, which would leave the store full).
    bool DeleteAllItems();

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    CResultLines m_lines;
};
