// The touch options dialog in a real window: layout, mode buttons, Now, the time field, the composed
// local time, keys, and its remembered placement.
#include <cstdlib>
#include <ctime>
#include <string>

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>
#include <wx/uiaction.h>

#include "gui/dialogs/timefield.h"
#include "guitest.h"
#include "modal.h"
#include "tempsettings.h"
#include "gui/dialogs/touchdlg.h"

namespace
{
/// Seconds since 1970 UTC of a UTC calendar time.
time_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    // Zeroed first, so that the fields not set below, among them the daylight saving flag, hold no
    // random values.
    struct tm tm = {};
    // The C structure counts years from 1900 and months from 0, so July 2021 is stored as 121 and
    // 6.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC whatever TZ says, so expected values do not shift with
    // ScopedTimeZone. Times before 1970 come out negative.
    return timegm(&tm);
}

/// Runs the process in another time zone for the life of the object.
class ScopedTimeZone
{
public:
    // Objects of this class must be destroyed in reverse order of creation, because each one puts
    // back the zone it found. The environment belongs to the whole process, so other threads would
    // see the change too.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = getenv("TZ");
        // Keeps "not set" apart from "set to an empty string", since the two have to be restored
        // differently.
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        // The old value was copied before this call because the pointer from getenv may no longer
        // be valid once the variable is overwritten.
        setenv("TZ", zone, 1);
        // Makes the C library take over the new TZ at once, for calls such as localtime_r that
        // need not look at the variable themselves.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_hadOld)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // Needed here as well, or the library could go on using the zone of the finished test.
        tzset();
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

// The settings store is a member, so it is opened before SetUp runs and closed after TearDown.
// Dialogs that are locals of a test body are gone by then, which means they find both the store
// and the help provider for their whole life.
class TouchDlgTest : public testing::Test
{
protected:
    // As in the program, help texts go to the program's help provider.
    void SetUp() override { m_previousProvider = wxHelpProvider::Set(new wxDialogContextHelpProvider); }
    // Set puts the earlier provider back and returns the one from SetUp, which the fixture owns
    // and deletes here.
    void TearDown() override { delete wxHelpProvider::Set(m_previousProvider); }

    TempSettings m_settings;
    wxHelpProvider* m_previousProvider = nullptr;
};

// ---------------------------------------------------------------------------------------------------------

TEST_F(TouchDlgTest, LayoutShowsEveryControlUnclippedInCreationOrder)
{
    TouchDlg dlg(nullptr);
    EXPECT_EQ(dlg.GetId(), 10020);
    EXPECT_EQ(dlg.GetTitle(), "Touch");
    EXPECT_EQ(dlg.GetClassInfo()->GetClassName(), wxString("TouchDlg"));
    EXPECT_EQ(dlg.GetHelpText(), "131180");
    EXPECT_TRUE(dlg.HasFlag(wxRESIZE_BORDER));
    // This style keeps command events of the controls from travelling on to a parent window.
    EXPECT_TRUE(dlg.HasExtraStyle(wxWS_EX_BLOCK_EVENTS));

    struct Expected
    {
        wxWindowID id;
        const char* label;
    };
    // The "&" marks the access key and is part of what GetLabel returns, so these checks pin down
    // the keyboard shortcuts along with the texts.
    const Expected labelled[] = {
        {10021, "Set Files' Date/Time &Only"},
        {10022, "Also Set &Creation Date"},
        {10023, "Also Set Acc&ess Date"},
        {wxID_APPLY, "No&w"},
        {10027, "Set Files' Attributes Only"},
        {10028, "&Read Only"},
        {10035, "&Hidden"},
        {10036, "&Archive"},
        {10037, "&System"},
        {10038, "Set Date/Time a&nd Attributes"},
        {wxID_OK, "&OK"},
        {wxID_CANCEL, "&Cancel"},
        {wxID_HELP, "&Help"},
    };
    for (const Expected& e : labelled)
    {
        wxWindow* control = dlg.FindWindow(e.id);
        ASSERT_NE(control, nullptr) << e.label;
        EXPECT_EQ(control->GetLabel(), e.label);
    }
    ASSERT_NE(Find<wxDatePickerCtrl>(dlg, 10024), nullptr);
    ASSERT_NE(Find<CTimeField>(dlg, 10025), nullptr);
    auto* offset = Find<wxSpinCtrl>(dlg, 10026);
    ASSERT_NE(offset, nullptr);
    // The range is symmetric, one short of the lowest 32-bit value, so that an offset at either
    // end can change its sign without overflow.
    EXPECT_EQ(offset->GetMin(), -2147483647);
    EXPECT_EQ(offset->GetMax(), 2147483647);
    EXPECT_EQ(offset->GetValue(), 0);
    EXPECT_EQ(dlg.GetDefaultItem(), dlg.FindWindow(wxID_OK));

    dlg.Show();
    // Positions and sizes are measured once the window is really on the screen and its pending
    // events are handled; before that the layout may still change.
    ASSERT_TRUE(WaitFor([&] { return dlg.IsShownOnScreen(); }));
    Settle();

    // Nothing clipped: every control has at least its best size and lies inside the dialog.
    const wxRect client(wxPoint(0, 0), dlg.GetClientSize());
    // A std::function and not a plain lambda, because the check calls itself for nested
    // containers.
    std::function<void(wxWindow*)> check = [&](wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            // Other top-level windows are not laid out inside this dialog, and hidden controls
            // need no room.
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            const wxSize best = child->GetBestSize();
            const wxSize size = child->GetSize();
            EXPECT_GE(size.x, best.x) << child->GetClassInfo()->GetClassName() << " " << child->GetLabel();
            EXPECT_GE(size.y, best.y) << child->GetClassInfo()->GetClassName() << " " << child->GetLabel();
            // Controls inside a static box or the time field have positions relative to that
            // parent, so they are converted through screen coordinates to the dialog's client area
            // before the comparison.
            const wxRect rect(dlg.ScreenToClient(child->GetScreenPosition()), size);
            EXPECT_TRUE(client.Contains(rect))
                << child->GetClassInfo()->GetClassName() << " " << child->GetLabel();
            // Into our own containers, not into the insides of the toolkit's composite controls.
            if (dynamic_cast<wxStaticBox*>(child) || dynamic_cast<CTimeField*>(child))
                check(child);
        }
    };
    check(&dlg);

    // Labels stand level with their controls.
    auto centreY = [&](wxWindow* w)
    { return dlg.ScreenToClient(w->GetScreenRect().GetPosition()).y + w->GetSize().y / 2; };
    wxWindow* date = dlg.FindWindow(10024);
    wxWindow* time = dlg.FindWindow(10025);
    // The labels have no fixed id to look for, so they are found by text among the siblings of the
    // date picker. Comparing middles instead of top edges allows for controls of different height,
    // with two pixels to spare for rounding.
    for (wxWindow* child : date->GetParent()->GetChildren())
    {
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (label && label->GetLabel() == "&Date:")
        {
            EXPECT_NEAR(centreY(label), centreY(date), 2);
        }
        else if (label && label->GetLabel() == "&Time:")
        {
            EXPECT_NEAR(centreY(label), centreY(time), 2);
        }
    }

    // Tab order follows creation: the date/time-only button first, OK before Cancel before Help.
    std::vector<wxWindowID> order;
    // Walks the tree depth first, a parent before its children, so the position in `order`
    // reflects creation order even across nested containers.
    std::function<void(wxWindow*)> collect = [&](wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            order.push_back(child->GetId());
            collect(child);
        }
    };
    collect(&dlg);
    // Gives the index of the first window with this id; a smaller index means created earlier.
    auto pos = [&](wxWindowID id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_LT(pos(10021), pos(10022));
    EXPECT_LT(pos(10024), pos(wxID_APPLY));
    EXPECT_LT(pos(wxID_APPLY), pos(10025));
    EXPECT_LT(pos(10025), pos(10026));
    EXPECT_LT(pos(10026), pos(10027));
    EXPECT_LT(pos(10028), pos(10035));
    EXPECT_LT(pos(10037), pos(10038));
    EXPECT_LT(pos(10038), pos(wxID_OK));

    // With this flag an already existing folder counts as success, so repeated runs can share it.
    wxFileName::Mkdir("screenshots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(SaveScreenshot(&dlg, "screenshots/touchdlg.png"));
    dlg.Hide();
}

TEST_F(TouchDlgTest, OkWithoutChangesGivesNowToTheSecondAndDateTimeOnly)
{
    // Taken before the dialog is built and again after it closes. The dialog's idea of "now" must
    // lie between the two, however long the window was open.
    const time_t before = time(nullptr);
    TouchDlg dlg(nullptr);
    // Set up before ShowModal, which does not return until something inside the dialog ends it.
    ModalAnswer answer([](wxDialog& d) { ClickButton(&d, wxID_OK); });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    const time_t after = time(nullptr);

    EXPECT_TRUE(dlg.IsDateTimeOnly());
    EXPECT_FALSE(dlg.IsAttributesOnly());
    EXPECT_FALSE(dlg.IsDateTimeAndAttributes());
    EXPECT_FALSE(dlg.GetAlsoCreation());
    EXPECT_FALSE(dlg.GetAlsoAccess());
    EXPECT_EQ(dlg.GetOffset(), 0);
    ASSERT_TRUE(dlg.GetDateTime().IsValid());
    // The chosen time is cut to whole seconds, as time() is, so the comparison with `before` holds
    // even when both fall in the same second.
    EXPECT_EQ(dlg.GetDateTime().GetMillisecond(), 0);
    EXPECT_GE(dlg.GetDateTime().GetTicks(), before);
    EXPECT_LE(dlg.GetDateTime().GetTicks(), after);
    // The attribute boxes have three states and start in the third one, neither checked nor
    // unchecked.
    EXPECT_EQ(dlg.GetReadOnly(), wxCHK_UNDETERMINED);
    EXPECT_EQ(dlg.GetHidden(), wxCHK_UNDETERMINED);
    EXPECT_EQ(dlg.GetArchive(), wxCHK_UNDETERMINED);
    EXPECT_EQ(dlg.GetSystem(), wxCHK_UNDETERMINED);
}

TEST_F(TouchDlgTest, ModeButtonsStayExclusive)
{
    struct Step
    {
        wxWindowID click;
        bool dateTimeOnly, attributesOnly, both;
    };
    // Starting from date/time only, the six clicks go through each possible change from one mode
    // to another exactly once, for example attributes to both and later both to attributes.
    const Step steps[] = {
        {TouchDlg::ID_ATTRIBUTES_ONLY, false, true, false}, {TouchDlg::ID_BOTH, false, false, true},
        {TouchDlg::ID_DATETIME_ONLY, true, false, false},   {TouchDlg::ID_BOTH, false, false, true},
        {TouchDlg::ID_ATTRIBUTES_ONLY, false, true, false}, {TouchDlg::ID_DATETIME_ONLY, true, false, false},
    };
    TouchDlg dlg(nullptr);
    dlg.Show();
    for (const Step& s : steps)
    {
        ClickRadio(dlg, s.click);
        // The three answers are tested together, so a moment with two modes on, or none, does not
        // pass for the expected state.
        EXPECT_TRUE(WaitFor(
            [&]
            {
                return dlg.IsDateTimeOnly() == s.dateTimeOnly && dlg.IsAttributesOnly() == s.attributesOnly &&
                       dlg.IsDateTimeAndAttributes() == s.both;
            }))
            << "after clicking " << s.click;
    }
    dlg.Hide();
}

TEST_F(TouchDlgTest, NowButtonSetsBothPickersToTheCurrentTime)
{
    TouchDlg dlg(nullptr);
    auto* date = Find<wxDatePickerCtrl>(dlg, TouchDlg::ID_DATE);
    auto* timeField = Find<CTimeField>(dlg, TouchDlg::ID_TIME);
    // Both controls are first moved away from the present, the date to 2001 and the time to no
    // value, so the button has to change each of them for the test to pass.
    date->SetValue(wxDateTime(1, wxDateTime::Jan, 2001));
    timeField->SetTime(wxDefaultDateTime); // no value
    ASSERT_FALSE(timeField->HasValue());

    dlg.Show();
    const time_t before = time(nullptr);
    ClickButton(&dlg, wxID_APPLY);
    ASSERT_TRUE(WaitFor([&] { return timeField->HasValue(); }));
    const time_t after = time(nullptr);

    // Either day is accepted, since midnight may pass between the two clock readings.
    EXPECT_TRUE(date->GetValue().IsSameDate(wxDateTime(before)) ||
                date->GetValue().IsSameDate(wxDateTime(after)));
    int h = -1, m = -1, s = -1;
    ASSERT_TRUE(timeField->GetTime(&h, &m, &s));
    struct tm lo, hi;
    localtime_r(&before, &lo);
    localtime_r(&after, &hi);
    // Turned into seconds since midnight so that the times compare as single numbers; 13:14:15
    // becomes 46800 + 840 + 15 = 47655.
    const int shown = h * 3600 + m * 60 + s;
    EXPECT_GE(shown, lo.tm_hour * 3600 + lo.tm_min * 60 + lo.tm_sec);
    EXPECT_LE(shown, hi.tm_hour * 3600 + hi.tm_min * 60 + hi.tm_sec);
    // Setting the current time also has to make the picker usable again after the field was
    // without a value.
    EXPECT_TRUE(timeField->GetPicker()->IsEnabled());
    EXPECT_TRUE(dlg.IsShown()); // Now does not close or validate the dialog
    dlg.Hide();
}

TEST_F(TouchDlgTest, TimeFieldWithoutValueGivesMidnightOfTheDate)
{
    TouchDlg dlg(nullptr);
    ModalAnswer answer(
        [](wxDialog& d)
        {
            Find<wxDatePickerCtrl>(d, TouchDlg::ID_DATE)->SetValue(wxDateTime(3, wxDateTime::Mar, 2022));
            auto* timeField = Find<CTimeField>(d, TouchDlg::ID_TIME);
            // A time that is clearly not midnight, so the result shows that the picker's content
            // is ignored while the box is clear.
            timeField->GetPicker()->SetTime(17, 18, 19);
            // Clear the box as a click does: the box changes, then its event arrives.
            timeField->GetCheckBox()->SetValue(false);
            // SetValue changes the box without sending an event, so the event of a real click is
            // built by hand and queued.
            wxCommandEvent click(wxEVT_CHECKBOX, timeField->GetCheckBox()->GetId());
            click.SetEventObject(timeField->GetCheckBox());
            click.SetInt(0);
            wxPostEvent(timeField->GetCheckBox(), click);
            // The queued event is handled while this waits. The disabled picker shows that the
            // field has taken notice, so OK is not pressed too early.
            EXPECT_TRUE(WaitFor([&] { return !timeField->GetPicker()->IsEnabled(); }));
            ClickButton(&d, wxID_OK);
        });
    ASSERT_EQ(dlg.ShowModal(), wxID_OK);
    const wxDateTime chosen = dlg.GetDateTime();
    EXPECT_EQ(chosen.Format("%Y-%m-%d %H:%M:%S"), "2022-03-03 00:00:00");
}

TEST_F(TouchDlgTest, OkComposesLocalTimeWithTheOffsetOfThatInstant)
{
    // Installed before any dialog of this test is built, and kept until the last one has been
    // checked.
    ScopedTimeZone zone("Europe/Berlin");
    struct Case
    {
        int year, month, day, hour, minute, second;
        time_t expected;
        const char* what;
    };
    // Berlin is two hours ahead of UTC in summer and one in winter, so 13:14:15 is 11:14:15 UTC in
    // July but 12:14:15 in January. At 1:30 on 31 October 2021 summer time still holds, which
    // gives 23:30 UTC of the day before; using the offset of that day's noon would be an hour off.
    const Case cases[] = {
        {2021, 7, 15, 13, 14, 15, Utc(2021, 7, 15, 11, 14, 15), "summer time"},
        {2021, 1, 15, 13, 14, 15, Utc(2021, 1, 15, 12, 14, 15), "winter time"},
        {2021, 10, 31, 1, 30, 0, Utc(2021, 10, 30, 23, 30, 0), "the night summer time ends"},
        {2050, 7, 15, 13, 14, 15, Utc(2050, 7, 15, 11, 14, 15), "summer time beyond 2038"},
        {1965, 1, 2, 3, 4, 5, Utc(1965, 1, 2, 2, 4, 5), "before 1970"},
    };
    for (const Case& c : cases)
    {
        TouchDlg dlg(nullptr);
        ModalAnswer answer(
            [&](wxDialog& d)
            {
                // The cases count months from 1, the wxDateTime enumeration from 0, hence the
                // subtraction.
                Find<wxDatePickerCtrl>(d, TouchDlg::ID_DATE)
                    ->SetValue(wxDateTime(c.day, static_cast<wxDateTime::Month>(c.month - 1), c.year));
                // The date given here is a mere carrier; the time field takes the hour, minute and
                // second, and the day comes from the date picker.
                Find<CTimeField>(d, TouchDlg::ID_TIME)
                    ->SetTime(wxDateTime(1, wxDateTime::Jan, 2000, c.hour, c.minute, c.second));
                ClickButton(&d, wxID_OK);
            });
        ASSERT_EQ(dlg.ShowModal(), wxID_OK) << c.what;
        // The library stores milliseconds since 1970 in 64 bits. The expected seconds are widened
        // before the multiplication, as the case in 2050 lies beyond the 32-bit range and the one
        // in 1965 is negative.
        EXPECT_EQ(dlg.GetDateTime().GetValue().GetValue(), static_cast<long long>(c.expected) * 1000)
            << c.what;
    }
}

// The getters are called after the window has closed, so the choices must still be available then.
// Boxes that the answer does not touch have to keep their starting state.
TEST_F(TouchDlgTest, ChoicesAreReadAfterOk)
{
    TouchDlg dlg(nullptr);
    ModalAnswer answer(
        [](wxDialog& d)
        {
            Find<wxCheckBox>(d, TouchDlg::ID_ALSO_CREATION)->SetValue(true);
            // The lowest value of the range, to show that it passes through the control unchanged.
            Find<wxSpinCtrl>(d, TouchDlg::ID_OFFSET)->SetValue(-2147483647);
            Find<wxCheckBox>(d, TouchDlg::ID_READONLY)->Set3StateValue(wxCHK_CHECKED);
            Find<wxCheckBox>(d, TouchDlg::ID_HIDDEN)->Set3StateValue(wxCHK_UNCHECKED);
            ClickRadio(d, TouchDlg::ID_BOTH);
            ClickButton(&d, wxID_OK);
        });
    ASSERT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_TRUE(dlg.IsDateTimeAndAttributes());
    EXPECT_FALSE(dlg.IsDateTimeOnly());
    EXPECT_TRUE(dlg.GetAlsoCreation());
    EXPECT_FALSE(dlg.GetAlsoAccess());
    EXPECT_EQ(dlg.GetOffset(), -2147483647);
    EXPECT_EQ(dlg.GetReadOnly(), wxCHK_CHECKED);
    EXPECT_EQ(dlg.GetHidden(), wxCHK_UNCHECKED);
    EXPECT_EQ(dlg.GetArchive(), wxCHK_UNDETERMINED);
}

// The date and time are composed on OK, so after Cancel an invalid value tells a caller that
// nothing was chosen.
TEST_F(TouchDlgTest, CancelLeavesTheDateTimeInvalid)
{
    TouchDlg dlg(nullptr);
    ModalAnswer answer([](wxDialog& d) { ClickButton(&d, wxID_CANCEL); });
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(dlg.GetDateTime().IsValid());
}

TEST_F(TouchDlgTest, EnterInTheOffsetFieldActsOnTheDialogAndEscapeCancels)
{
    {
        TouchDlg dlg(nullptr);
        ModalAnswer answer(
            [](wxDialog& d)
            {
                auto* offset = Find<wxSpinCtrl>(d, TouchDlg::ID_OFFSET);
                offset->SetFocus();
                // The spin control can be made of several windows, and the focus may be in its
                // inner text field, so a focused child counts as well.
                ASSERT_TRUE(WaitFor(
                    [&]
                    {
                        wxWindow* focus = wxWindow::FindFocus();
                        return focus && (focus == offset || focus->GetParent() == offset);
                    }));
                offset->SetValue(42);
                wxUIActionSimulator sim;
                // Return has to reach the default button although the focus is in a field that
                // could use the key itself. The value 42 must be taken over before the dialog
                // closes.
                sim.Char(WXK_RETURN);
            });
        EXPECT_EQ(dlg.ShowModal(), wxID_OK);
        EXPECT_EQ(dlg.GetOffset(), 42);
        EXPECT_TRUE(dlg.GetDateTime().IsValid());
    }
    {
        TouchDlg dlg(nullptr);
        ModalAnswer answer(
            [](wxDialog& d)
            {
                auto* offset = Find<wxSpinCtrl>(d, TouchDlg::ID_OFFSET);
                offset->SetFocus();
                // Escape needs the window to be receiving keys but does not depend on which
                // control has the focus.
                WaitFor([&] { return wxWindow::FindFocus() != nullptr; });
                wxUIActionSimulator sim;
                sim.Char(WXK_ESCAPE);
            });
        EXPECT_NE(dlg.ShowModal(), wxID_OK);
        EXPECT_FALSE(dlg.GetDateTime().IsValid());
    }
}

TEST_F(TouchDlgTest, PlacementIsRememberedUnderTouchDlg)
{
    wxRect moved;
    {
        // The block ends the life of the first dialog before the file is read and the store is
        // opened again.
        TouchDlg dlg(nullptr);
        ModalAnswer answer(
            [&](wxDialog& d)
            {
                const wxSize min = d.GetMinSize();
                // Larger than the minimum size in both directions, so the size is not raised by
                // the dialog's own limits and can be expected back exactly.
                moved = wxRect(90, 60, min.x + 50, min.y + 20);
                d.SetSize(moved);
                auto& ex = static_cast<wxDialogEx&>(d);
                // The window system may carry out the move later than the call, so OK is pressed
                // only when the dialog's recorded placement has caught up.
                EXPECT_TRUE(WaitFor(
                    [&]
                    {
                        const CWindowPlacement& p = ex.GetPlacement();
                        return wxRect(p.x, p.y, p.width, p.height) == moved;
                    }));
                ClickButton(&d, wxID_OK);
            });
        ASSERT_EQ(dlg.ShowModal(), wxID_OK);
    }
    // The entry holds x, y, width and height followed by two further numbers, both 0 here; a
    // window at 90,60 therefore starts with "90,60,".
    EXPECT_EQ(m_settings.OnDisk("TouchDlg"),
              wxString::Format("%d,%d,%d,%d,0,0", moved.x, moved.y, moved.width, moved.height));

    // Closes the store and reads the file again as a new run would, so the second dialog cannot
    // get the placement from memory.
    m_settings.Restart();
    TouchDlg dlg(nullptr);
    wxRect shownAt;
    ModalAnswer answer(
        [&](wxDialog& d)
        {
            shownAt = d.GetRect();
            ClickButton(&d, wxID_CANCEL);
        });
    dlg.ShowModal();
    EXPECT_EQ(shownAt, moved);
}

TEST_F(TouchDlgTest, OffScreenPlacementIsIgnoredAndNotOverwritten)
{
    m_settings.Config()->Write("TouchDlg", "-5000,-5000,400,300,0,0");
    // Puts the entry into the file now, because OnDisk opens the file separately and does not see
    // what is still held in memory.
    m_settings.Config()->Flush();
    TouchDlg dlg(nullptr);
    wxRect shownAt;
    ModalAnswer answer(
        [&](wxDialog& d)
        {
            Settle();
            shownAt = d.GetRect();
            ClickButton(&d, wxID_OK);
        });
    ASSERT_EQ(dlg.ShowModal(), wxID_OK);
    const wxRect screen = GetVirtualScreenRect();
    // An unusable placement leaves the dialog centred: its middle has to be within two pixels of
    // the middle of the screen area.
    EXPECT_NEAR(shownAt.x + shownAt.width / 2, screen.x + screen.width / 2, 2);
    // Closing with OK must not replace the stored entry with the centred position while the user
    // has not moved the window.
    EXPECT_EQ(m_settings.OnDisk("TouchDlg"), "-5000,-5000,400,300,0,0");
}

} // namespace
