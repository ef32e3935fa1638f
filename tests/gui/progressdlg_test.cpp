// The progress dialog in a real wxGTK window: throttle, maximum check, Cancel on the press, stored position.
#include <memory>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/stopwatch.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "../unit/testutil.h"
#include "gui/dialogs/progressdlg.h"
#include "guitest.h"

namespace
{
const char* const kTitle = "Getting file list";
constexpr int kStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH;

/// Each test gets its own settings file, made the global store for the test's duration.
class ProgressDialogTest : public testing::Test
{
protected:
    void SetUp() override { OpenStore(); }
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    void OpenStore()
    {
        delete wxConfigBase::Set(nullptr);
        m_config =
            new wxFileConfig("qvtouch-test", "", m_dir.Wx("settings.cfg"), "", wxCONFIG_USE_LOCAL_FILE);
        wxConfigBase::Set(m_config);
    }
    /// Reads the settings file back from disk (what a flush wrote, not what the store holds in memory).
    wxString StoredOnDisk(const wxString& key)
    {
        wxFileConfig disk("qvtouch-test", "", m_dir.Wx("settings.cfg"), "", wxCONFIG_USE_LOCAL_FILE);
        return disk.Read(key, "<none>");
    }

    std::unique_ptr<wxProgressDialogEx> Open(const wxString& title = kTitle)
    {
        auto dlg = std::make_unique<wxProgressDialogEx>(title, "Please wait while we get the file list",
                                                        1000000, nullptr, kStyle);
        EXPECT_TRUE(WaitFor([&] { return dlg->IsShownOnScreen(); }));
        Settle();
        return dlg;
    }

    /// Moves the pointer onto the middle of the dialog's Cancel button.
    static void PointAtCancel(wxProgressDialogEx& dlg, wxUIActionSimulator& sim)
    {
        wxWindow* cancel = dlg.FindWindow(wxID_CANCEL);
        ASSERT_NE(cancel, nullptr);
        const wxRect rect = cancel->GetScreenRect();
        sim.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        Settle();
    }

    /// Lets the event loop run until the throttle lets the next call through.
    static void WaitOutThrottle(wxLongLong since)
    {
        ASSERT_TRUE(WaitFor([&] { return wxGetUTCTimeMillis() >= since + 510; }));
    }

    TempDir m_dir;
    wxFileConfig* m_config = nullptr;
};

TEST_F(ProgressDialogTest, PulseAndUpdatePassAtMostOncePer500ms)
{
    auto dlg = Open();
    EXPECT_TRUE(dlg->Pulse("first"));
    const wxLongLong passed = wxGetUTCTimeMillis();
    EXPECT_EQ(dlg->GetMessage(), "first");

    EXPECT_TRUE(dlg->Pulse("second"));
    EXPECT_TRUE(dlg->Update(500000, "third"));
    if (wxGetUTCTimeMillis() < passed + 500)
    {
        EXPECT_EQ(dlg->GetMessage(), "first");
        EXPECT_EQ(dlg->GetValue(), 0);
    }

    WaitOutThrottle(passed);
    EXPECT_TRUE(dlg->ShowProgress("Found 3 files in 1 directory\n/data"));
    EXPECT_EQ(dlg->GetMessage(), "Found 3 files in 1 directory\n/data");
    Settle();
    EXPECT_TRUE(SaveScreenshot(dlg.get(), "progressdlg.png"));

    WaitOutThrottle(wxGetUTCTimeMillis());
    EXPECT_TRUE(dlg->Update(250000, "quarter"));
    EXPECT_EQ(dlg->GetValue(), 250000);
    EXPECT_EQ(dlg->GetMessage(), "quarter");

    EXPECT_TRUE(dlg->Finish()) << "no press: the work stands";
    EXPECT_FALSE(dlg->IsShown()) << "and the dialog is off the screen at once";
}

TEST_F(ProgressDialogTest, BetweenTwoUpdatesEventsStillGetIn)
{
    auto dlg = Open();
    const wxLongLong passed = wxGetUTCTimeMillis(); // the pulse counts from no earlier than this
    EXPECT_TRUE(dlg->Pulse("working"));
    // A timer ticks only when events get in.
    wxLongLong handledAt = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (handledAt == 0)
                       handledAt = wxGetUTCTimeMillis();
               });
    timer.Start(20);
    // Busy work that reports all the time and runs no event loop of its own, for less than the throttle.
    while (wxGetUTCTimeMillis() < passed + 450)
    {
        EXPECT_TRUE(dlg->Pulse("busy"));
        wxMilliSleep(5);
    }
    timer.Stop();
    const bool handled = handledAt != 0;
    if (wxGetUTCTimeMillis() < passed + 500)
    {
        EXPECT_EQ(dlg->GetMessage(), "working") << "the dialog itself waits for the throttle";
    }
    ASSERT_TRUE(handled) << "the event waited for the next update";
    EXPECT_GE(handledAt - passed, 50);
}

TEST_F(ProgressDialogTest, UpdateAboveMaximumIsIgnored)
{
    auto dlg = Open();
    EXPECT_TRUE(dlg->Update(400000, "before"));
    WaitOutThrottle(wxGetUTCTimeMillis());
    EXPECT_TRUE(dlg->Update(1000001, "beyond"));
    EXPECT_EQ(dlg->GetValue(), 400000);
    EXPECT_EQ(dlg->GetMessage(), "before");
    EXPECT_TRUE(dlg->IsShown());
}

TEST_F(ProgressDialogTest, CancelTakesEffectOnThePress)
{
    auto dlg = Open();
    wxWindow* cancel = dlg->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(dlg->Pulse("working"));
    const wxLongLong passed = wxGetUTCTimeMillis();

    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(cancel);
    press.SetId(cancel->GetId());
    press.SetPosition(wxPoint(cancel->GetClientSize().x / 2, cancel->GetClientSize().y / 2));
    wxPostEvent(cancel, press);
    ASSERT_TRUE(WaitFor([&] { return dlg->WasCancelled(); }));
    EXPECT_FALSE(cancel->IsEnabled()); // the user sees at once that the press was taken

    if (wxGetUTCTimeMillis() < passed + 500)
    {
        EXPECT_TRUE(dlg->Pulse("dropped")); // within the throttle nothing reaches the dialog
    }
    WaitOutThrottle(wxGetUTCTimeMillis());
    EXPECT_FALSE(dlg->ShowProgress("passed"));
    WaitOutThrottle(wxGetUTCTimeMillis());
    EXPECT_FALSE(dlg->Pulse("passed again"));
}

TEST_F(ProgressDialogTest, CancelByThePointer)
{
    auto dlg = Open();
    wxUIActionSimulator sim;
    ASSERT_NO_FATAL_FAILURE(PointAtCancel(*dlg, sim));
    sim.MouseDown();
    ASSERT_TRUE(WaitFor([&] { return dlg->WasCancelled(); }));
    sim.MouseUp();
    Settle();
    WaitOutThrottle(wxGetUTCTimeMillis());
    EXPECT_FALSE(dlg->Pulse("after the press"));
}

TEST_F(ProgressDialogTest, APressWithinTheThrottleCountsWhenTheWorkEnds)
{
    auto dlg = Open();
    wxUIActionSimulator sim;
    ASSERT_NO_FATAL_FAILURE(PointAtCancel(*dlg, sim));
    EXPECT_TRUE(dlg->Pulse("working"));
    sim.MouseDown(); // arrives while the throttle keeps events out
    EXPECT_TRUE(dlg->Pulse("last report"));
    EXPECT_FALSE(dlg->Finish());
    EXPECT_TRUE(dlg->WasCancelled());
    sim.MouseUp();
    Settle();
}

TEST_F(ProgressDialogTest, PositionIsStoredUnderTheTitleAndRestored)
{
    {
        auto dlg = Open();
        dlg->Move(200, 150);
        ASSERT_TRUE(WaitFor([&] { return dlg->GetPosition() == wxPoint(200, 150); }));
        Settle();
    }
    EXPECT_EQ(StoredOnDisk(kTitle), "200,150");

    auto dlg = Open();
    EXPECT_EQ(dlg->GetPosition(), wxPoint(200, 150));
}

TEST_F(ProgressDialogTest, StoredPointOffTheVirtualScreenIsNotUsedButKept)
{
    m_config->Write(kTitle, "2500,100");
    wxPoint placed;
    {
        auto dlg = Open();
        placed = dlg->GetPosition();
        EXPECT_NE(placed, wxPoint(2500, 100));
        EXPECT_LT(placed.x, 1280);
    }
    EXPECT_EQ(StoredOnDisk(kTitle), "2500,100");

    m_config->Write(kTitle, "640,312");
    auto dlg = Open();
    EXPECT_EQ(dlg->GetPosition(), wxPoint(640, 312));
}

TEST_F(ProgressDialogTest, NothingIsWrittenWithoutAStoredOrMovedPosition)
{
    {
        auto dlg = Open();
        EXPECT_TRUE(dlg->Pulse("x"));
    }
    EXPECT_EQ(StoredOnDisk(kTitle), "<none>");
    {
        auto dlg = Open(""); // no title, no key
        dlg->Move(100, 100);
        WaitFor([&] { return dlg->GetPosition() == wxPoint(100, 100); });
    }
    EXPECT_FALSE(m_config->GetNumberOfEntries() > 0);
}

TEST(ProgressDialogPosition, StoredTextIsReadLikePercentDCommaPercentD)
{
    const struct
    {
        const char* text;
        int count;
        wxPoint position; // from (-1, -1)
    } cases[] = {
        {"640,312", 2, {640, 312}},
        {" -20,\t+7", 2, {-20, 7}},
        {"12", 1, {12, -1}},       // a coordinate the text does not supply stays -1
        {"12,", 1, {12, -1}},
        {"7 ,8", 1, {7, -1}},      // the comma must follow the number at once
        {"x,5", 0, {-1, -1}},
        {"", 0, {-1, -1}},
        {"2147483647,-2147483648", 2, {2147483647, -2147483647 - 1}},
        {"99999999999,5", 0, {-1, -1}}, // out of the int range: not supplied, never wrapped
        {"5,2147483648", 1, {5, -1}},
        {"10,20,30", 2, {10, 20}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        wxPoint position(-1, -1);
        EXPECT_EQ(ParseDialogPosition(c.text, position), c.count);
        EXPECT_EQ(position, c.position);
    }
}

TEST_F(ProgressDialogTest, HugeOrGarbledStoredPositionLeavesTheLibrarysPlacement)
{
    const struct
    {
        const char* text;
        const char* stored; // a coordinate that was read is written back, one that was not stays -1
    } cases[] = {{"99999999999,99999999999", "99999999999,99999999999"},
                 {"abc", "abc"},
                 {",,,", ",,,"},
                 {"100", "100,-1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_config->Write(kTitle, c.text);
        wxPoint placed;
        {
            auto dlg = Open();
            placed = dlg->GetPosition();
            EXPECT_LT(placed.x, 1280);
            EXPECT_LT(placed.y, 1024);
        }
        EXPECT_EQ(m_config->Read(kTitle, "<none>"), c.stored);
    }
}
/// A status bar that counts the texts it is given.
class CountingStatusBar : public wxStatusBar
{
public:
    explicit CountingStatusBar(wxWindow* parent) : wxStatusBar(parent) {}
    int calls = 0;

protected:
    void DoUpdateStatusText(int number) override
    {
        ++calls;
        wxStatusBar::DoUpdateStatusText(number);
    }
};

TEST(StatusBarSink, PassesAtMostOneTextPer100msAndEndsWithTheLast)
{
    wxFrame frame(nullptr, wxID_ANY, "status");
    auto* bar = new CountingStatusBar(&frame);
    frame.SetStatusBar(bar);
    frame.Show();
    wxStopWatch watch;
    {
        CStatusBarSink sink(bar);
        wxStopWatch quick;
        sink.SetStatusText("first", 0);
        sink.SetStatusText("second", 0);
        if (quick.Time() < 100)
        {
            EXPECT_EQ(bar->GetStatusText(0), "first") << "the first text passes at once, the next one waits";
        }
        for (int i = 1; i <= 20000; ++i)
            sink.SetStatusText(wxString::Format("Found %d files in 1 directory\n/data", i), 0);
        const long elapsed = watch.Time();
        EXPECT_LE(bar->calls, 1 + elapsed / 100) << "in " << elapsed << " ms";
    }
    EXPECT_EQ(bar->GetStatusText(0), "Found 20000 files in 1 directory\n/data") << "the last one when done";

    // After a quiet spell of 100 ms the next text passes at once.
    CStatusBarSink sink(bar);
    sink.SetStatusText("Found 2 files in 1 directory", 0);
    wxStopWatch quiet;
    ASSERT_TRUE(WaitFor([&] { return quiet.Time() > 150; }));
    sink.SetStatusText("Found 3 files in 2 directories", 0);
    EXPECT_EQ(bar->GetStatusText(0), "Found 3 files in 2 directories");
}
} // namespace
