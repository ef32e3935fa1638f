// The dialog base: placement text and off-screen rule, placement memory of resizable dialogs, the
// application font and the Help button through the program's help provider.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/helpbase.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "gui/dialogs/dialogex.h"
#include "gui/dialogs/maskdlg.h"
#include "gui/dialogs/ruledlg.h"
#include "gui/dialogs/touchdlg.h"
#include "fakehelp.h"
#include "guitest.h"
#include "modal.h"
#include "tempsettings.h"

namespace
{
/// A resizable dialog registered under its own class name, like the program's dialogs.
class ResizableTestDlg : public wxDialogEx
{
public:
    // wxIMPLEMENT_DYNAMIC_CLASS below creates objects through a default constructor, so this one
    // has to exist although the tests always pass a style.
    ResizableTestDlg() = default;
    explicit ResizableTestDlg(long style)
    {
        // Set ahead of Create so that the extra style is already in place while the window is
        // being made.
        SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
        Create(nullptr, wxID_ANY, wxS("Test"), wxDefaultPosition, wxSize(300, 200), style, wxS("dialog"));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // The class binds no handler to this button. Whatever a click does comes from the base
        // class, which is what the help test relies on.
        sizer->Add(new wxButton(this, wxID_HELP, wxS("&Help")), 0, wxALL, 5);
        SetSizer(sizer);
        // Shrinks or grows the dialog to fit the button and makes that size its minimum, so the
        // 300x200 given to Create does not last. DialogPlacement::Somewhere builds its rectangle
        // on this minimum.
        sizer->SetSizeHints(this);
        Centre(wxBOTH);
    }

private:
    wxDECLARE_DYNAMIC_CLASS(ResizableTestDlg);
};
// The class name registered here is also the settings key the placement tests look for, so
// renaming the class means changing the "ResizableTestDlg" strings too.
wxIMPLEMENT_DYNAMIC_CLASS(ResizableTestDlg, wxDialog);

// The two style sets differ only in wxRESIZE_BORDER. With it the tests expect a placement key and
// a saved placement; without it they expect neither, unless a key is given by hand.
constexpr long kResizable = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX;
constexpr long kFixed = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// ---------------------------------------------------------------------------------------------------------
// CWindowPlacement

struct ParseCase
{
    const char* text;
    bool accepted;
    // Null in the rejected rows, where the test compares with the starting text instead and does
    // not read this field.
    const char* formatted; // the text form after a successful parse
};
// The strict form is exactly six whole decimal numbers separated by commas, with spaces allowed
// around a number. Flags come back as 0 or 1, so "1,2,3,4,5,-7" formats as "1,2,3,4,1,1". The
// limits of int are accepted, and one past them, 2147483648, is rejected.
const ParseCase kParseCases[] = {
    {"120,80,460,330,0,0", true, "120,80,460,330,0,0"},
    {"-1920,-10,800,600,1,0", true, "-1920,-10,800,600,1,0"},
    {"2147483647,-2147483648,1,1,0,1", true, "2147483647,-2147483648,1,1,0,1"},
    {"1,2,3,4,5,-7", true, "1,2,3,4,1,1"}, // any non-zero flag is set
    {" 1, 2 ,3,4,0,0 ", true, "1,2,3,4,0,0"},
    {"", false, nullptr},
    {"1,2,3,4", false, nullptr}, // truncated
    {"1,2,3,4,0", false, nullptr},
    {"1,2,3,4,0,0,0", false, nullptr},
    {"1,2,3,4,0,0,", false, nullptr},
    {"a,2,3,4,0,0", false, nullptr},
    {"1,2,3,4x,0,0", false, nullptr},
    {"1,,3,4,0,0", false, nullptr},
    {"1.5,2,3,4,0,0", false, nullptr},
    {"0x10,2,3,4,0,0", false, nullptr},
    {"2147483648,0,1,1,0,0", false, nullptr}, // out of range, never wrapped
    {"1;2;3;4;0;0", false, nullptr},
};

/// The placement each parse case starts from: "7,8,9,10,1,0".
CWindowPlacement StartingPlacement()
{
    // The four numbers differ from each other and maximized is switched on, so a field that a
    // parse wrongly touches shows up in the formatted text. The sixth field keeps its default,
    // printed as 0.
    CWindowPlacement placement;
    placement.x = 7;
    placement.y = 8;
    placement.width = 9;
    placement.height = 10;
    placement.maximized = true;
    return placement;
}

// A rejected text must leave no trace, even when its first fields were good: "1,2,3,4,0" fails for
// want of a sixth number, and the placement must still read 7,8,9,10,1,0 rather than start with
// 1,2,3,4.
TEST(WindowPlacement, TextFormRoundTripsAndBadTextChangesNothing)
{
    for (const ParseCase& c : kParseCases)
    {
        // Made anew for each row, so values accepted in one row cannot hide a failure in the next.
        CWindowPlacement placement = StartingPlacement();
        EXPECT_EQ(placement.Parse(c.text), c.accepted) << c.text;
        if (c.accepted)
            EXPECT_EQ(placement.Format(), c.formatted) << c.text;
        else
            EXPECT_EQ(placement.Format(), "7,8,9,10,1,0") << c.text;
    }
}

// Unlike Parse, this reader keeps the leading fields it could read and returns how many there
// were. In "0,0,4294967396,500,0,0" the third number would wrap to 100 in 32 bits; instead reading
// stops there, the count is 2, and width and height stay 9 and 10 although the 500 after it is
// valid.
TEST(WindowPlacement, LenientReadTakesWhatTheTextSuppliesAndNeverWraps)
{
    const struct
    {
        const char* text;
        // How many leading fields are taken, from 0 to 6. Text after the sixth field is ignored,
        // so a seventh number still gives 6.
        int count;
        const char* formatted; // fields start as 7,8,9,10, maximized
    } cases[] = {
        {"120,80,460,330,0,0", 6, "120,80,460,330,0,0"},
        {"1,2,3,4,0,0,99", 6, "1,2,3,4,0,0"},
        {"1,2,3,4", 4, "1,2,3,4,1,0"}, // truncated: the rest stay
        {"1,2,3,4x,0,0", 4, "1,2,3,4,1,0"},
        {"1,2 ,3,4,0,0", 2, "1,2,9,10,1,0"}, // the comma must follow the number at once
        {" -5,\t+6,7,8,0,1", 6, "-5,6,7,8,0,1"},
        {"garbage", 0, "7,8,9,10,1,0"},
        {"", 0, "7,8,9,10,1,0"},
        {"0,0,4294967396,500,0,0", 2, "0,0,9,10,1,0"}, // out of the int range: not supplied, never wrapped
        {"2147483647,-2147483648,1,1,0,0", 6, "2147483647,-2147483648,1,1,0,0"},
        {"1,2,3,4,99999999999999999999,1", 4, "1,2,3,4,1,0"},
    };
    for (const auto& c : cases)
    {
        CWindowPlacement placement = StartingPlacement();
        EXPECT_EQ(placement.ParseLeniently(c.text), c.count) << c.text;
        EXPECT_EQ(placement.Format(), c.formatted) << c.text;
    }
}

// The rule is strict on the left and top but lets the right and bottom edges go one pixel past. On
// a screen from 0 to 1920, a 400 wide window at x 1521 ends at 1921 and is accepted; at 1522 it
// ends at 1922 and counts as off-screen.
TEST(WindowPlacement, OffScreenAgainstVirtualScreen)
{
    // The cases are built relative to this rectangle because its origin need not be 0,0: a monitor
    // left of or above the main one gives negative coordinates.
    const wxRect v = GetVirtualScreenRect();
    ASSERT_FALSE(v.IsEmpty());
    struct Case
    {
        int x, y, width, height;
        bool offScreen;
        const char* what;
    };
    // The last two rows guard the arithmetic. INT_MAX - 10 plus a width of 400 does not fit in an
    // int, and a wrapped, negative sum would look as if it lay left of the right edge.
    const Case cases[] = {
        {v.x, v.y, 400, 300, false, "top-left corner"},
        {v.x + 10, v.y + 10, 0, 300, true, "no width"},
        {v.x + 10, v.y + 10, 400, -1, true, "negative height"},
        {v.x - 1, v.y, 400, 300, true, "one pixel left of the screen"},
        {v.x, v.y - 1, 400, 300, true, "one pixel above the screen"},
        {v.x + v.width - 400 + 1, v.y, 400, 300, false, "right edge one pixel past (tolerated)"},
        {v.x + v.width - 400 + 2, v.y, 400, 300, true, "right edge two pixels past"},
        {v.x, v.y + v.height - 300 + 1, 400, 300, false, "bottom edge one pixel past (tolerated)"},
        {v.x, v.y + v.height - 300 + 2, 400, 300, true, "bottom edge two pixels past"},
        {INT_MAX - 10, v.y, 400, 300, true, "far right: the sum must not wrap"},
        {v.x, v.y, INT_MAX, INT_MAX, true, "huge size"},
    };
    for (const Case& c : cases)
    {
        CWindowPlacement placement;
        placement.x = c.x;
        placement.y = c.y;
        placement.width = c.width;
        placement.height = c.height;
        EXPECT_EQ(placement.IsOffScreen(), c.offScreen) << c.what;
    }
}

TEST(WindowPlacement, ApplyToMovesAndSizesOrCentres)
{
    ResizableTestDlg dlg(kResizable);
    CWindowPlacement placement;
    placement.x = 40;
    placement.y = 50;
    placement.width = 420;
    placement.height = 310;
    placement.ApplyTo(&dlg);
    EXPECT_EQ(dlg.GetRect(), wxRect(40, 50, 420, 310));

    CWindowPlacement captured;
    // Switched on beforehand so that a Capture that reset the flags would print 0 in the fifth
    // field instead of 1.
    captured.maximized = true;
    captured.Capture(&dlg);
    EXPECT_EQ(captured.Format(), "40,50,420,310,1,0"); // the flags are left alone

    placement.x = -100000; // off-screen: centred instead, size kept
    placement.ApplyTo(&dlg);
    const wxRect screen = GetVirtualScreenRect();
    const wxRect rect = dlg.GetRect();
    // Two pixels of slack absorb the rounding of the integer halves here and in the centring
    // itself.
    EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 2);
}

// ---------------------------------------------------------------------------------------------------------
// wxDialogEx placement memory

class DialogPlacement : public testing::Test
{
protected:
    /// Moves and resizes the shown dialog as the user would and waits until the dialog has taken it.
    static void MoveTo(wxDialogEx& dlg, const wxRect& rect)
    {
        // SetSize only asks for the change. The dialog learns its new place from events, so the
        // loop must run until GetPlacement reports the same rectangle; hiding sooner could save
        // the old one. The ASSERT leaves only this helper when it fails, and the calling test goes
        // on.
        dlg.SetSize(rect);
        ASSERT_TRUE(WaitFor(
            [&]
            {
                const CWindowPlacement& p = dlg.GetPlacement();
                return wxRect(p.x, p.y, p.width, p.height) == rect;
            }))
            << "placement not tracked, it is " << dlg.GetPlacement().Format();
    }
    /// A rectangle well inside the screen, larger than the dialog's minimum size.
    static wxRect Somewhere(const wxDialogEx& dlg, int dx = 0)
    {
        // Adding to the minimum keeps the size one the dialog can take, and makes it differ from
        // the fitted size it opens with, so a restored size can be told from a default one.
        const wxSize min = dlg.GetMinSize();
        return wxRect(60 + dx, 70, min.x + 40, min.y + 30);
    }

    // The framework builds a new fixture for each test, so each gets a TempSettings of its own. It
    // also outlives the dialogs local to a test body, which may still save while they are
    // destroyed.
    TempSettings m_settings;
};

// Three dialogs in turn: one left where it opened, one moved, and one that must reopen where the
// second was left.
TEST_F(DialogPlacement, FirstShowCentresAndHideWritesNothingUnlessMoved)
{
    {
        // The inner scope destroys the dialog before the entries are counted, so the check covers
        // destruction as well as Hide.
        ResizableTestDlg dlg(kResizable);
        dlg.Show();
        Settle();
        EXPECT_EQ(dlg.GetPlacementKey(), "ResizableTestDlg");
        const wxRect screen = GetVirtualScreenRect();
        const wxRect rect = dlg.GetRect();
        EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2);
        dlg.Hide();
    }
    EXPECT_EQ(m_settings.EntriesOnDisk(), 0u);

    // Declared outside the scope because the third dialog is compared with it after the second is
    // gone.
    wxRect moved;
    {
        ResizableTestDlg dlg(kResizable);
        dlg.Show();
        Settle();
        moved = Somewhere(dlg);
        MoveTo(dlg, moved);
        dlg.Hide();
        // Written and flushed at once, not only when the store goes away.
        EXPECT_EQ(m_settings.OnDisk("ResizableTestDlg"),
                  wxString::Format("%d,%d,%d,%d,0,0", moved.x, moved.y, moved.width, moved.height));
    }

    // The next dialog is a new object with no placement in memory, so it can reach the moved
    // rectangle only through the settings.
    m_settings.Restart();
    ResizableTestDlg dlg(kResizable);
    dlg.Show();
    Settle();
    EXPECT_EQ(dlg.GetRect(), moved);
    dlg.Hide();
}

TEST_F(DialogPlacement, SecondShowReusesPlacementInMemory)
{
    ResizableTestDlg dlg(kResizable);
    dlg.Show();
    Settle();
    const wxRect moved = Somewhere(dlg);
    MoveTo(dlg, moved);
    dlg.Hide();
    // A valid, on-screen value that differs from the moved rectangle. If the second Show read the
    // settings again, the dialog would open at 10,10 with size 500x400.
    m_settings.Config()->Write("ResizableTestDlg", "10,10,500,400,0,0"); // not read again
    dlg.Show();
    Settle();
    EXPECT_EQ(dlg.GetRect(), moved);
    dlg.Hide();
}

TEST_F(DialogPlacement, StoredFlagsAreWrittenBackAsRead)
{
    m_settings.Config()->Write("ResizableTestDlg", "100,100,400,300,1,0");
    ResizableTestDlg dlg(kResizable);
    dlg.Show();
    Settle();
    // An unmoved dialog is expected to write nothing, and the stored text would then end in ",1,0"
    // by itself. The move forces a new value, so the ending shows that the flags were carried
    // over.
    MoveTo(dlg, Somewhere(dlg));
    dlg.Hide();
    EXPECT_TRUE(m_settings.OnDisk("ResizableTestDlg").EndsWith(",1,0"))
        << m_settings.OnDisk("ResizableTestDlg");
}

TEST_F(DialogPlacement, OffScreenValueIsIgnoredAndKeptUntilMoved)
{
    const wxRect screen = GetVirtualScreenRect();
    // GetRight is the last pixel inside, x + width - 1. On a screen from 0 to 1920 it is 1919, so
    // the window starts at 1522 and ends at 1922, the first position past the one-pixel tolerance.
    const wxString stored = wxString::Format("%d,100,400,300,0,0", screen.GetRight() - 397); // 2 px past
    m_settings.Config()->Write("ResizableTestDlg", stored);
    // Puts the text on disk before the dialog opens, since the dialog is expected to write nothing
    // and the check after Hide reads the disk.
    m_settings.Config()->Flush();
    {
        ResizableTestDlg dlg(kResizable);
        dlg.Show();
        Settle();
        const wxRect rect = dlg.GetRect();
        EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2) << "not centred";
        dlg.Hide();
        EXPECT_EQ(m_settings.OnDisk("ResizableTestDlg"), stored);
    }
    // The same stored value again, but this time the dialog is moved, which must replace the
    // off-screen text.
    ResizableTestDlg dlg(kResizable);
    dlg.Show();
    Settle();
    const wxRect moved = Somewhere(dlg);
    MoveTo(dlg, moved);
    dlg.Hide();
    EXPECT_EQ(m_settings.OnDisk("ResizableTestDlg"),
              wxString::Format("%d,%d,%d,%d,0,0", moved.x, moved.y, moved.width, moved.height));
}

TEST_F(DialogPlacement, FixedSizeDialogWritesNothing)
{
    auto* dlg = new ResizableTestDlg(kFixed);
    dlg->Show();
    Settle();
    EXPECT_TRUE(dlg->GetPlacementKey().empty());
    // A real move while shown, so that the empty store at the end is due to the missing key and
    // not to the dialog having stayed put.
    dlg->Move(30, 40);
    Settle();
    dlg->Hide();
    dlg->Destroy();
    // Destroy on a top-level window defers the deletion to the event loop, so the loop runs before
    // the entries are counted.
    Settle();
    EXPECT_EQ(m_settings.EntriesOnDisk(), 0u);
}

TEST_F(DialogPlacement, DestroySavesAKeyedDialogWhateverItsStyle)
{
    auto* dlg = new ResizableTestDlg(kFixed);
    // Gives the dialog a key by hand, which a fixed-size dialog does not get from Show. From here
    // on its placement is tracked and saved under "Keyed".
    dlg->LoadPlacement("Keyed");
    dlg->Show();
    Settle();
    // Keeps the current width and height, as only the position of a fixed-size dialog is meant to
    // change.
    const wxRect moved(80, 90, dlg->GetSize().x, dlg->GetSize().y);
    MoveTo(*dlg, moved);
    // There is no Hide before this and no event loop run before the next check, so the save has to
    // happen inside Destroy itself, not in the later deletion.
    dlg->Destroy();
    EXPECT_EQ(m_settings.OnDisk("Keyed"),
              wxString::Format("%d,%d,%d,%d,0,0", moved.x, moved.y, moved.width, moved.height));
    Settle();
}

// ---------------------------------------------------------------------------------------------------------
// Application font

TEST(DialogFont, StoredDescriptionIsAppliedToDialogAndControls)
{
    TempSettings settings;
    wxFont wanted(wxFontInfo(17).Family(wxFONTFAMILY_TELETYPE).Bold());
    // Has to be stored before the dialog is constructed: the test never calls ApplyApplicationFont
    // itself, so the font must be picked up while the dialog is being created.
    settings.Config()->Write("Application font", wanted.GetNativeFontInfoDesc());
    ResizableTestDlg dlg(kFixed);
    EXPECT_EQ(dlg.GetFont().GetPointSize(), 17);
    EXPECT_EQ(dlg.GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(dlg.FindWindow(wxID_HELP)->GetFont().GetPointSize(), 17);
}

TEST(DialogFont, NoStoredFontKeepsDefault)
{
    TempSettings settings;
    ResizableTestDlg dlg(kFixed);
    // False reports that nothing was applied because no font is stored.
    EXPECT_FALSE(dlg.ApplyApplicationFont());
    // Compares with a second dialog made the same way, to show that the failed call left the font
    // unchanged.
    EXPECT_EQ(dlg.GetFont(), ResizableTestDlg(kFixed).GetFont());
    EXPECT_EQ(dlg.GetFont().GetPointSize(), wxNORMAL_FONT->GetPointSize());
}

// ---------------------------------------------------------------------------------------------------------
// Help

class DialogHelp : public testing::Test
{
protected:
    // Must stay the first member: the next two are initialised from it, and members are
    // initialised in the order they are declared.
    ScopedFakeHelp m_help;
    FakeHelpController& m_controller = m_help.controller;
    wxDialogContextHelpProvider* m_provider = m_help.provider;
};

TEST_F(DialogHelp, HelpButtonOpensTheDialogsTopic)
{
    ResizableTestDlg dlg(kFixed);
    dlg.SetHelpText("131180");
    // A different number from the dialog's, so that using the button's own text would record 999
    // instead of 131180.
    dlg.FindWindow(wxID_HELP)->SetHelpText("999"); // the dialog's help, not the button's
    dlg.Show();
    ClickButton(&dlg, wxID_HELP);
    EXPECT_TRUE(WaitFor([&] { return !m_controller.topics.empty(); }));
    EXPECT_EQ(m_controller.topics, std::vector<int>{131180});
    EXPECT_TRUE(dlg.IsShown()); // the click does nothing else
    dlg.Hide();
}

// Walks one provider through its choices. A text that is a number opens a topic, other text opens
// a section, and an empty text shows nothing. The steps share the controller's state, so their
// order matters.
TEST_F(DialogHelp, ProviderChoosesTopicSectionOrTip)
{
    ResizableTestDlg dlg(kFixed);

    dlg.SetHelpText("Getting started");
    EXPECT_TRUE(m_provider->ShowHelp(&dlg));
    EXPECT_EQ(m_controller.sections, std::vector<wxString>{"Getting started"});

    // Stays false for the rest of the test, so it also makes the numeric topic below fail. The
    // controller records a request before it reports failure, which is why failed requests still
    // count in topics and sections.
    m_controller.sectionOk = false; // no such section: shown as a tip instead
    EXPECT_TRUE(m_provider->ShowHelp(&dlg));

    dlg.SetHelpText("131201"); // a topic that cannot be opened: no tip either
    EXPECT_FALSE(m_provider->ShowHelp(&dlg));
    EXPECT_EQ(m_controller.topics, std::vector<int>{131201});
    // Two requests for "Getting started", one that worked and one that failed. The failed topic
    // must not have been tried as a section as well.
    EXPECT_EQ(m_controller.sections.size(), 2u);

    dlg.SetHelpText("");
    EXPECT_FALSE(m_provider->ShowHelp(&dlg));

    // Without a controller even a number is shown as text, so ShowHelp succeeds and the topic
    // count stays at 1.
    m_provider->SetHelpController(nullptr); // no controller: the text as a tip
    dlg.SetHelpText("131201");
    EXPECT_TRUE(m_provider->ShowHelp(&dlg));
    EXPECT_EQ(m_controller.topics.size(), 1u);
    m_provider->SetHelpController(&m_controller);
}

// ---------------------------------------------------------------------------------------------------------
// The keys of the program's three dialogs, pressed for real

/// Makes one of the program's dialogs as the program opens it.
using MakeDialog = std::function<std::unique_ptr<wxDialog>()>;

std::unique_ptr<wxDialog> MakeTouchDlg()
{
    return std::make_unique<TouchDlg>(nullptr);
}

std::unique_ptr<wxDialog> MakeListDlg()
{
    auto dlg = std::make_unique<IncludeExcludeDlg>(nullptr, IncludeExcludeDlg::ID_INCLUDEEXCLUDEDLG,
                                                   wxS("Include/Exclude Files and Directories"));
    // Set between construction and ShowModal, so the dialog has its rules before it is shown.
    dlg->rules = wxS("*.txt;~*.bak");
    return dlg;
}

std::unique_ptr<wxDialog> MakeMaskDlg()
{
    auto dlg = std::make_unique<IncludeExcludeMaskDlg>(
        nullptr, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, wxS("File Mask"));
    dlg->rule = wxS("*.txt");
    return dlg;
}

/// Shows `dlg` modally, focuses its control `focus`, presses `key` on the keyboard, and returns the
/// dialog's result; a dialog still open 5 s later is ended with wxID_ABORT.
int PressKeyIn(wxDialog& dlg, wxWindowID focus, int key)
{
    // Has to exist before ShowModal, which does not return until the dialog ends. The callback
    // runs inside the dialog's own loop and can safely refer to this function's arguments, which
    // live until then.
    ModalAnswer answer(
        [&](wxDialog& shown)
        {
            // The simulated key goes to whichever window has the keyboard focus, so the focus must
            // have arrived before the key is sent.
            FocusAndWait(shown.FindWindow(focus));
            wxUIActionSimulator().Char(key);
            // WaitFor gives up after its default 5 s. No case expects wxID_ABORT, so a key that
            // does nothing fails its row instead of hanging the run.
            if (!WaitFor([&] { return !shown.IsModal(); }))
                shown.EndModal(wxID_ABORT);
        });
    return dlg.ShowModal();
}

class DialogKeys : public testing::Test
{
protected:
    TempSettings m_settings;
    ScopedFakeHelp m_help;
    // Declared after m_help and so destroyed before it: the F1 filter is gone by the time the
    // previous help provider is put back.
    HelpKeyFilter m_filter;
};

TEST_F(DialogKeys, EscapeCancelsAndEnterConfirmsInEveryDialog)
{
    struct Case
    {
        const char* dialog;
        MakeDialog make;
        wxWindowID focus;
        int key;
        int result;
    };
    // Enter on a focused button presses that button, so Enter is pressed in fields and lists only.
    const Case cases[] = {
        {"touch options, offset field", MakeTouchDlg, TouchDlg::ID_OFFSET, WXK_ESCAPE, wxID_CANCEL},
        {"touch options, offset field", MakeTouchDlg, TouchDlg::ID_OFFSET, WXK_RETURN, wxID_OK},
        {"touch options, attribute box", MakeTouchDlg, TouchDlg::ID_READONLY, WXK_ESCAPE, wxID_CANCEL},
        {"include/exclude list, list", MakeListDlg, IncludeExcludeDlg::ID_LISTCTRL, WXK_ESCAPE, wxID_CANCEL},
        {"include/exclude list, list", MakeListDlg, IncludeExcludeDlg::ID_LISTCTRL, WXK_RETURN, wxID_OK},
        {"include/exclude list, Add button", MakeListDlg, wxID_ADD, WXK_ESCAPE, wxID_CANCEL},
        {"file mask, file mask field", MakeMaskDlg, IncludeExcludeMaskDlg::ID_FILE_MASK, WXK_ESCAPE,
         wxID_CANCEL},
        {"file mask, file mask field", MakeMaskDlg, IncludeExcludeMaskDlg::ID_FILE_MASK, WXK_RETURN, wxID_OK},
        {"file mask, directory field", MakeMaskDlg, IncludeExcludeMaskDlg::ID_DIR_MASK, WXK_RETURN, wxID_OK},
        {"file mask, subdirectories box", MakeMaskDlg, IncludeExcludeMaskDlg::ID_SUBDIRS, WXK_ESCAPE,
         wxID_CANCEL},
    };
    for (const Case& c : cases)
    {
        // Some rows share a label and differ only in the key, so the key is added to tell them
        // apart in a failure message.
        SCOPED_TRACE(std::string(c.dialog) + (c.key == WXK_ESCAPE ? ", Escape" : ", Enter"));
        // The temporary pointer returned by make lives to the end of this statement, so the dialog
        // outlasts its modal run and is destroyed before the next row starts.
        EXPECT_EQ(PressKeyIn(*c.make(), c.focus, c.key), c.result);
    }
}

// The two kinds of row show both halves of the rule. With the OK button focused, the topic is the
// touch dialog's 131180; with Add focused, the button's own text wins and, not being a number, is
// requested as the section "Add".
TEST_F(DialogKeys, F1ShowsTheHelpOfTheFocusedControlOrElseOfTheDialog)
{
    struct Case
    {
        const char* dialog;
        MakeDialog make;
        wxWindowID focus;
        // The topics and sections F1 must request, in full. In each row one of the two lists is
        // empty, so a request of the wrong kind fails too.
        std::vector<int> topics;
        std::vector<wxString> sections;
    };
    const Case cases[] = {
        {"touch options, offset field", MakeTouchDlg, TouchDlg::ID_OFFSET, {131180}, {}},
        {"touch options, OK button", MakeTouchDlg, wxID_OK, {131180}, {}},
        {"include/exclude list, list", MakeListDlg, IncludeExcludeDlg::ID_LISTCTRL, {131201}, {}},
        {"include/exclude list, Add button", MakeListDlg, wxID_ADD, {}, {"Add"}},
        {"include/exclude list, Make Last button", MakeListDlg, wxID_STOP, {}, {"Make Last"}},
        {"file mask, file mask field", MakeMaskDlg, IncludeExcludeMaskDlg::ID_FILE_MASK, {131205}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dialog);
        // One controller serves the whole loop, so what the previous row recorded has to be
        // cleared or it would end the wait below at once.
        m_help.controller.topics.clear();
        m_help.controller.sections.clear();
        std::unique_ptr<wxDialog> dlg = c.make();
        ModalAnswer answer(
            [&](wxDialog& shown)
            {
                FocusAndWait(shown.FindWindow(c.focus));
                wxUIActionSimulator().Char(WXK_F1);
                EXPECT_TRUE(WaitFor(
                    [&]
                    { return !m_help.controller.topics.empty() || !m_help.controller.sections.empty(); }));
                // Lets late effects arrive, such as a second request or a closing dialog, before
                // the checks that F1 did nothing else.
                Settle();
                EXPECT_TRUE(shown.IsModal()) << "F1 does nothing else";
                // F1 leaves the dialog open, so the callback must end it or ShowModal would not
                // return. PressKeyIn does not fit here, as it waits for the key to close the
                // dialog.
                shown.EndModal(wxID_CANCEL);
            });
        dlg->ShowModal();
        EXPECT_EQ(m_help.controller.topics, c.topics);
        EXPECT_EQ(m_help.controller.sections, c.sections);
        // Not reset between rows, so it covers the rows so far: F1 must never fall back to the
        // help contents.
        EXPECT_EQ(m_help.controller.contents, 0);
    }
}

} // namespace
