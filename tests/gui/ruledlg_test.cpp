// The include/exclude list dialog in a real window: rows from the rule list, the nine picture buttons,
// editing through the file mask dialog, reordering, double click, OK and Cancel.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/cshelp.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "gui/dialogs/maskdlg.h"
#include "gui/dialogs/ruledlg.h"
#include "dlgdriver.h"

namespace
{
using Rows = std::vector<wxString>;

// Reads the list from top to bottom through the control itself, so a test can compare text and
// order of the rows with one expected vector. An empty list gives an empty vector.
Rows RowsOf(IncludeExcludeDlg& dlg)
{
    Rows rows;
    for (long i = 0; i < dlg.listCtrl->GetItemCount(); ++i)
        rows.push_back(dlg.listCtrl->GetItemText(i));
    return rows;
}

// The search starts at -1, before the first row, so that row 0 is considered too. The result is
// the index of the first selected row, or -1 when nothing is selected.
long SelectedRow(IncludeExcludeDlg& dlg)
{
    return dlg.listCtrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

/// Selects a row as a click on it would.
void ClickRow(IncludeExcludeDlg& dlg, long row)
{
    // The last argument is the mask of state bits to change. Naming both bits there puts selection
    // and focus on the same row.
    dlg.listCtrl->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

/// The enabled state of Insert, Edit, Remove, Remove All, Make First, Move Up, Move Down, Make Last.
std::vector<bool> ButtonStates(IncludeExcludeDlg& dlg)
{
    // The expected vectors in the tests rely on this order: positions 0 to 3 are the editing
    // buttons, 4 and 5 move a row towards the top, 6 and 7 towards the bottom. Add is left out
    // because it stays enabled on an emptied list, where these eight are off.
    return {dlg.insertButton->IsEnabled(),    dlg.editButton->IsEnabled(),      dlg.removeButton->IsEnabled(),
            dlg.removeAllButton->IsEnabled(), dlg.makeFirstButton->IsEnabled(), dlg.moveUpButton->IsEnabled(),
            dlg.moveDownButton->IsEnabled(),  dlg.makeLastButton->IsEnabled()};
}

/// Opens the list dialog on `rules`, lets `act` work on it while shown (it ends the dialog) and returns
/// the dialog's result; `rules` receives the dialog's `rules` afterwards.
int ShowListDialog(wxString& rules, std::function<void(IncludeExcludeDlg&)> act)
{
    IncludeExcludeDlg dlg(nullptr, IncludeExcludeDlg::ID_INCLUDEEXCLUDEDLG,
                          "Include/Exclude Files and Directories", wxDefaultPosition, wxSize(266, 184));
    // Has to be set before the dialog runs, because the rows that `act` finds in the list come
    // from this member and not from a constructor argument.
    dlg.rules = rules;
    const int result = RunModal(dlg, act);
    // Copied back whatever the result was, so a test that cancels can check that the dialog left
    // its own `rules` alone.
    rules = dlg.rules;
    return result;
}

/// Arranges for the next file mask dialog to get `fileMask` typed into its file mask field and OK.
void AnswerMaskDialog(const wxString& fileMask, wxString* preset = nullptr)
{
    // Call this before the press that opens the file mask dialog. The lambda holds its own copy of
    // the text but just a copy of the `preset` pointer, so the caller's string has to live until
    // the dialog has been answered.
    AnswerNextModal<IncludeExcludeMaskDlg>(
        [=](IncludeExcludeMaskDlg& mask)
        {
            // Taken before the field is changed, so it is the rule the dialog was opened with.
            if (preset)
                *preset = mask.rule;
            // Replaces the file mask alone. The other fields keep what the opened rule put there,
            // so typing "*.txt" over "\temp\*.log" yields "\temp\*.txt".
            mask.fileMaskCtrl->SetValue(fileMask);
            Press(&mask, wxID_OK);
        });
}

// Pressing OK without any change still normalizes the list, so the joined result can differ from
// the string that went in.
TEST(ListDialog, OpensRowsAndOkJoinsThem)
{
    struct Case
    {
        const char* rules;
        Rows rows;
        const char* result;
    };
    // Empty parts are treated by position. A leading separator, as in ";*.txt", shows an empty
    // first row that is dropped again on OK, while a trailing one, as in "*.txt;", gives no row.
    // The empty string gives no rows and comes back empty.
    const Case cases[] = {
        {"*.txt;~*.bak", {"*.txt", "~*.bak"}, "*.txt;~*.bak"},
        {";*.txt", {"", "*.txt"}, "*.txt"},
        {"*.txt;", {"*.txt"}, "*.txt"},
        {"", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rules);
        wxString rules = c.rules;
        const int result = ShowListDialog(rules,
                                          [&](IncludeExcludeDlg& dlg)
                                          {
                                              EXPECT_EQ(RowsOf(dlg), c.rows);
                                              // A list with rows opens with its first row
                                              // selected; an empty one has no selection, which
                                              // reads as -1.
                                              EXPECT_EQ(SelectedRow(dlg), c.rows.empty() ? -1 : 0);
                                              // Nothing is disabled before the first action.
                                              EXPECT_EQ(ButtonStates(dlg), std::vector<bool>(8, true));
                                              Press(&dlg, wxID_OK);
                                          });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(rules, c.result);
    }
}

// Each case opens a new dialog on the same three rows, so no case depends on the order left by the
// one before.
TEST(ListDialog, OrderingMovesTheRowAndTheSelectionFollows)
{
    struct Case
    {
        wxWindowID button;
        Rows rows;
        long selected;
    };
    // From the middle of three rows, one step and a jump to the end land in the same place: Move
    // Up and Make First both give row 0, Move Down and Make Last both give row 2.
    const Case cases[] = {
        {wxID_UP, {"b", "a", "c"}, 0},
        {wxID_DOWN, {"a", "c", "b"}, 2},
        {wxID_HOME, {"b", "a", "c"}, 0},
        {wxID_STOP, {"a", "c", "b"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        wxString rules = "a;b;c";
        ShowListDialog(rules,
                       [&](IncludeExcludeDlg& dlg)
                       {
                           // Row 1 has a neighbour on either side, so each of the four ordering
                           // buttons has something to do.
                           ClickRow(dlg, 1);
                           Press(&dlg, c.button);
                           EXPECT_EQ(RowsOf(dlg), c.rows);
                           EXPECT_EQ(SelectedRow(dlg), c.selected);
                           // The moved row ends at 0 or 2 in these cases, so "not first" means
                           // "last". At row 0 the two upward buttons are off and the two downward
                           // ones on; at row 2 it is the other way round.
                           const bool first = c.selected == 0;
                           EXPECT_EQ(ButtonStates(dlg), (std::vector<bool>{true, true, true, true, !first,
                                                                           !first, first, first}));
                           Press(&dlg, wxID_OK);
                       });
        // The joined string has to match the order seen in the list. None of these rows contains a
        // separator, so the escaping that wxJoin does has no effect here.
        EXPECT_EQ(rules, wxJoin(wxArrayString(c.rows.size(), c.rows.data()), ';'));
    }
}

// A lone row is first and last at once, so no move may change the list, lose the row or drop the
// selection.
TEST(ListDialog, OrderingASingleRowKeepsItInPlace)
{
    wxString rules = "*.txt";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       for (wxWindowID button : {wxID_UP, wxID_HOME, wxID_DOWN, wxID_STOP})
                       {
                           // The buttons start enabled, but a press may turn off ones that come
                           // later in the loop. Those are skipped, and the check of the button
                           // states after the loop covers them.
                           if (!dlg.FindWindow(button)->IsEnabled())
                               continue;
                           Press(&dlg, button);
                           EXPECT_EQ(RowsOf(dlg), Rows{"*.txt"}) << button;
                           EXPECT_EQ(SelectedRow(dlg), 0) << button;
                       }
                       // Make Last ran the enabling: only the editing buttons are left.
                       EXPECT_EQ(ButtonStates(dlg),
                                 (std::vector<bool>{true, true, true, true, false, false, false, false}));
                       Press(&dlg, wxID_OK);
                   });
    EXPECT_EQ(rules, "*.txt");
}

// The selection stays at the index of the removed row, or falls back to the new last row when that
// index no longer exists. Removing row 2 of three selects row 1; removing row 0 of the remaining
// two leaves row 0 selected, which is now "b".
TEST(ListDialog, RemoveSelectsTheNextRowAndEmptiesTheList)
{
    wxString rules = "a;b;c";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       ClickRow(dlg, 2);
                       Press(&dlg, wxID_REMOVE);
                       EXPECT_EQ(RowsOf(dlg), (Rows{"a", "b"}));
                       EXPECT_EQ(SelectedRow(dlg), 1);
                       ClickRow(dlg, 0);
                       Press(&dlg, wxID_REMOVE);
                       EXPECT_EQ(RowsOf(dlg), Rows{"b"});
                       EXPECT_EQ(SelectedRow(dlg), 0);
                       // No click is needed before this press: the selection left by the previous
                       // removal is already on the last remaining row.
                       Press(&dlg, wxID_REMOVE);
                       EXPECT_EQ(RowsOf(dlg), Rows{});
                       EXPECT_EQ(ButtonStates(dlg), std::vector<bool>(8, false));
                       // With the list empty, Add is the way to get rows again, so it must not be
                       // turned off with the others.
                       EXPECT_TRUE(dlg.FindWindow(wxID_ADD)->IsEnabled());
                       Press(&dlg, wxID_OK);
                   });
    EXPECT_EQ(rules, "");
}

TEST(ListDialog, RemoveAllThenAddAppendsAndSelects)
{
    wxString rules = "a;b";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       Press(&dlg, IncludeExcludeDlg::ID_REMOVE_ALL);
                       EXPECT_EQ(RowsOf(dlg), Rows{});
                       EXPECT_EQ(ButtonStates(dlg), std::vector<bool>(8, false));
                       // The answer is arranged first because the press on the next line opens the
                       // file mask dialog and that dialog has to be ended from inside.
                       AnswerMaskDialog("*.h");
                       Press(&dlg, wxID_ADD);
                       AnswerMaskDialog("*.cpp");
                       Press(&dlg, wxID_ADD);
                       EXPECT_EQ(RowsOf(dlg), (Rows{"*.h", "*.cpp"}));
                       // The row added last is the selected one. Being the bottom row of two, it
                       // leaves Move Down and Make Last off and the other six buttons on.
                       EXPECT_EQ(SelectedRow(dlg), 1);
                       EXPECT_EQ(ButtonStates(dlg),
                                 (std::vector<bool>{true, true, true, true, true, true, false, false}));
                       // An empty rule from the file mask dialog adds nothing.
                       AnswerMaskDialog("");
                       Press(&dlg, wxID_ADD);
                       EXPECT_EQ(RowsOf(dlg), (Rows{"*.h", "*.cpp"}));
                       Press(&dlg, wxID_OK);
                   });
    EXPECT_EQ(rules, "*.h;*.cpp");
}

// Insert puts the new rule at the selected row and pushes that row down. Row 0 is selected on
// opening, so "*.h" goes in front of "a" without a click.
TEST(ListDialog, InsertAtTheFirstRowPutsTheRuleFirst)
{
    wxString rules = "a;b";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       // A start value other than the empty string, so the check for an empty
                       // preset also proves that the file mask dialog was really opened and
                       // answered.
                       wxString preset = "unset";
                       AnswerMaskDialog("*.h", &preset);
                       Press(&dlg, wxID_INDENT);
                       EXPECT_EQ(preset, "");
                       EXPECT_EQ(RowsOf(dlg), (Rows{"*.h", "a", "b"}));
                       EXPECT_EQ(SelectedRow(dlg), 0);
                       Press(&dlg, wxID_OK);
                   });
    EXPECT_EQ(rules, "*.h;a;b");
}

TEST(ListDialog, EditReplacesTheRowButAnEmptyRuleLeavesIt)
{
    // The backslashes are doubled for C++; the second rule is \temp\*.log, a folder part followed
    // by a file mask.
    wxString rules = "a;\\temp\\*.log";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       ClickRow(dlg, 1);
                       // Every field emptied: OK gives no rule, the row stays as it was.
                       AnswerNextModal<IncludeExcludeMaskDlg>(
                           [](IncludeExcludeMaskDlg& mask)
                           {
                               // The file mask dialog splits the rule: the folder part, with its
                               // backslashes, stands in its own field apart from "*.log".
                               EXPECT_EQ(mask.dirMaskCtrl->GetValue(), "\\temp\\");
                               // Both fields have to be emptied. With the folder left in place,
                               // the dialog would still have something to build a rule from.
                               mask.fileMaskCtrl->Clear();
                               mask.dirMaskCtrl->Clear();
                               Press(&mask, wxID_OK);
                           });
                       Press(&dlg, wxID_PROPERTIES);
                       EXPECT_EQ(RowsOf(dlg), (Rows{"a", "\\temp\\*.log"}));
                       // A changed rule replaces the row and stays selected.
                       AnswerMaskDialog("*.txt");
                       // The unchanged folder field is joined with the new file mask, so
                       // \temp\*.log becomes \temp\*.txt and not just *.txt.
                       Press(&dlg, wxID_PROPERTIES);
                       EXPECT_EQ(RowsOf(dlg), (Rows{"a", "\\temp\\*.txt"}));
                       EXPECT_EQ(SelectedRow(dlg), 1);
                       Press(&dlg, wxID_OK);
                   });
    EXPECT_EQ(rules, "a;\\temp\\*.txt");
}

// Row 0 is selected on opening and the double click goes to row 1, so the test also shows that the
// edit follows the mouse and not the earlier selection.
TEST(ListDialog, DoubleClickEditsTheRowUnderTheMouse)
{
    wxString rules = "*.txt;~\\*\\obj\\*\\*.*;*.doc";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       wxRect rect;
                       ASSERT_TRUE(dlg.listCtrl->GetItemRect(1, rect));
                       // A point 20 pixels in from the left edge and halfway down row 1. The
                       // simulator works in screen coordinates, hence the conversion from the
                       // list's own.
                       const wxPoint where =
                           dlg.listCtrl->ClientToScreen(rect.GetPosition() + wxPoint(20, rect.height / 2));
                       wxString preset;
                       AnswerNextModal<IncludeExcludeMaskDlg>(
                           [&](IncludeExcludeMaskDlg& mask)
                           {
                               preset = mask.rule;
                               EXPECT_TRUE(mask.excludeRadio->GetValue());
                               EXPECT_EQ(mask.dirMaskCtrl->GetValue(), "obj");
                               EXPECT_EQ(mask.fileMaskCtrl->GetValue(), "*.*");
                               mask.fileMaskCtrl->SetValue("*.o");
                               Press(&mask, wxID_OK);
                           });
                       wxUIActionSimulator mouse;
                       mouse.MouseMove(where);
                       mouse.MouseDblClick();
                       // Simulated mouse input is handled by the event loop after the calls
                       // return, so the test polls for the changed row instead of reading it at
                       // once.
                       EXPECT_TRUE(
                           WaitFor([&] { return dlg.listCtrl->GetItemText(1) == "~\\*\\obj\\*\\*.o"; }));
                       EXPECT_EQ(preset, "~\\*\\obj\\*\\*.*");
                       EXPECT_EQ(SelectedRow(dlg), 1);
                       Press(&dlg, wxID_OK);
                   });
    EXPECT_EQ(rules, "*.txt;~\\*\\obj\\*\\*.o;*.doc");
}

TEST(ListDialog, CancelKeepsTheCallersList)
{
    wxString rules = "*.txt;~*.bak";
    const int result = ShowListDialog(rules,
                                      [&](IncludeExcludeDlg& dlg)
                                      {
                                          // Empties the visible list first, so that an unchanged
                                          // string afterwards shows that Cancel discards real
                                          // changes.
                                          Press(&dlg, IncludeExcludeDlg::ID_REMOVE_ALL);
                                          Press(&dlg, wxID_CANCEL);
                                      });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(rules, "*.txt;~*.bak");
}

// A disabled window cannot take keys, so when the pressed button turns itself off the focus has to
// move to an enabled control. Escape is the one thing that ends the dialog here, which makes the
// result itself part of the proof.
TEST(ListDialog, EscapeStillCancelsAfterTheFocusedButtonTurnsItselfOff)
{
    // Inside this test the name hides the Press helper function, so the buttons are worked through
    // the simulator instead.
    enum Press
    {
        kPointer,
        kKeyboard
    };
    struct Case
    {
        const char* what;
        const char* rules;
        long row;
        wxWindowID button;
        Press press;
        bool focusOnList; // else on Add
    };
    // Each row is chosen so that the action turns off the very button that was pressed: a removal
    // that empties the list, or a move that reaches the end. Make Last on row 0 of "a;b;c" lands
    // on row 2 and switches itself off.
    const Case cases[] = {
        {"Remove All", "a;b", 0, IncludeExcludeDlg::ID_REMOVE_ALL, kPointer, false},
        {"Remove All", "a;b", 1, IncludeExcludeDlg::ID_REMOVE_ALL, kKeyboard, false},
        {"Remove of the only row", "a", 0, wxID_REMOVE, kPointer, false},
        {"Make First", "a;b", 1, wxID_HOME, kKeyboard, true},
        {"Move Up", "a;b", 1, wxID_UP, kPointer, true},
        {"Move Down", "a;b", 0, wxID_DOWN, kKeyboard, true},
        {"Make Last", "a;b;c", 0, wxID_STOP, kPointer, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + (c.press == kPointer ? " by pointer" : " by keyboard"));
        wxString rules = c.rules;
        const int result = ShowListDialog(
            rules,
            [&](IncludeExcludeDlg& dlg)
            {
                ClickRow(dlg, c.row);
                wxWindow* button = dlg.FindWindow(c.button);
                ASSERT_NE(button, nullptr);
                wxUIActionSimulator sim;
                if (c.press == kPointer)
                {
                    // The middle of the button in screen coordinates: its top left corner plus
                    // half its size.
                    sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
                    sim.MouseClick();
                }
                else
                {
                    // The space key goes to the window that has the focus, so the test waits until
                    // the button really has it before typing.
                    button->SetFocus();
                    ASSERT_TRUE(WaitFor([&] { return FocusIsIn(button); }));
                    sim.Char(' ');
                }
                // The button going off is the sign that the press was handled. Focus must not be
                // checked earlier, since it may still be on the button.
                ASSERT_TRUE(WaitFor([&] { return !button->IsEnabled(); })) << "the button did not act";
                // After a move there are still rows to work on, so the list gets the focus; after
                // the list was emptied, Add gets it.
                EXPECT_TRUE(FocusIsIn(c.focusOnList ? static_cast<wxWindow*>(dlg.listCtrl)
                                                    : dlg.FindWindow(wxID_ADD)));
                sim.Char(WXK_ESCAPE);
            });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(rules, c.rules) << "Cancel keeps the caller's list";
    }
}

TEST(ListDialog, PictureButtonsCarryImagesTipsAndHelp)
{
    struct Button
    {
        wxWindowID id;
        const char* image;
        const char* text;
    };
    const Button buttons[] = {
        {wxID_ADD, "art/append.xpm", "Add"},
        {wxID_INDENT, "art/insert.xpm", "Insert"},
        {wxID_PROPERTIES, "art/edit.xpm", "Edit"},
        {wxID_REMOVE, "art/remove.xpm", "Remove"},
        {IncludeExcludeDlg::ID_REMOVE_ALL, "art/delete.xpm", "Remove All"},
        {wxID_HOME, "art/home.xpm", "Make First"},
        {wxID_UP, "art/prev.xpm", "Move Up"},
        {wxID_DOWN, "art/next.xpm", "Move Down"},
        {wxID_STOP, "art/end.xpm", "Make Last"},
    };
    // Help texts are kept by the current provider, so one has to be installed before the dialogs
    // are built, or GetHelpText would return nothing. The earlier provider is remembered so that
    // it can be put back.
    wxHelpProvider* previous = wxHelpProvider::Set(new wxSimpleHelpProvider);
    {
        // The dialogs live in an inner block so that they are destroyed while the provider that
        // holds their help texts still exists.
        IncludeExcludeDlg dlg(nullptr, IncludeExcludeDlg::ID_INCLUDEEXCLUDEDLG,
                              "Include/Exclude Files and Directories");
        EXPECT_FALSE(dlg.HasFlag(wxRESIZE_BORDER));
        EXPECT_EQ(dlg.GetHelpText(), "131201");
        for (const Button& b : buttons)
        {
            SCOPED_TRACE(b.text);
            // The cast gives null both for an unknown id and for a control of another class, so
            // one check covers both.
            wxBitmapButton* button = dynamic_cast<wxBitmapButton*>(dlg.FindWindow(b.id));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->GetToolTipText(), b.text);
            EXPECT_EQ(button->GetHelpText(), b.text);
            const wxBitmap image = IncludeExcludeDlg::GetBitmapResource(b.image);
            ASSERT_TRUE(image.IsOk());
            EXPECT_EQ(image.GetSize(), wxSize(16, 16));
            EXPECT_EQ(button->GetBitmapLabel().GetSize(), wxSize(16, 16));
        }
        // An unknown name gives an invalid bitmap, so callers can test the result with IsOk.
        EXPECT_FALSE(IncludeExcludeDlg::GetBitmapResource("art/none.xpm").IsOk());

        // Declared after its parent and therefore destroyed before it, as a child window on the
        // stack has to be.
        IncludeExcludeMaskDlg mask(&dlg, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, "File Mask");
        EXPECT_EQ(mask.GetHelpText(), "131205");
    }
    // Set returns the provider installed above and hands it to the caller, so this one statement
    // restores the old provider and frees the test's own.
    delete wxHelpProvider::Set(previous);
}

TEST(ListDialog, LooksFinished)
{
    // Four rules of different shape, from a plain mask to an excluded folder pattern, give the
    // picture a realistic list.
    wxString rules = "*.cpp;*.h;~\\*\\obj\\*\\*.*;\\src\\util\\*.txt";
    ShowListDialog(rules,
                   [&](IncludeExcludeDlg& dlg)
                   {
                       ExpectNothingClipped(&dlg);
                       EXPECT_TRUE(SaveScreenshot(&dlg, ScreenshotPath("ruledlg.png")));
                       Press(&dlg, wxID_CANCEL);
                   });
}
} // namespace
