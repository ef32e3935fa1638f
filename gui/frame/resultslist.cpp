#include "gui/frame/resultslist.h"

wxListCtrlEx::wxListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style, const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style | wxLC_VIRTUAL, validator, name)
{
}

void wxListCtrlEx::InsertLinesAtTop(const wxArrayString& lines)
{
    m_lines.InsertAtTop(lines);
    ShowNewLinesAtTop(lines.size());
}

void wxListCtrlEx::ShowNewLinesAtTop(size_t nAdded)
{
    if (nAdded == 0)
        return;
    // The selection belongs to row numbers, which all move down.
    if (GetItemCount() > 0)
        SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SetItemCount(static_cast<long>(m_lines.GetCount()));
    Refresh();
}

bool wxListCtrlEx::DeleteAllItems()
{
    m_lines.Clear();
    return wxListCtrl::DeleteAllItems();
}

wxString wxListCtrlEx::OnGetItemText(long item, long column) const
{
    return column == 0 && item >= 0 ? m_lines.GetLine(static_cast<size_t>(item)) : wxString();
}
