// A damaged or read-only settings file: the main window still starts, uses defaults where a value cannot
// be used, and no key it does not own is lost.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "../unit/testutil.h"
#include "cli/startup.h"
#include "gui/app/settingsstore.h"
#include "gui/dialogs/progressdlg.h"
#include "gui/frame/frame.h"
#include "guitest.h"
#include "privatehome.h"

namespace
{
const wxString kAppName = wxS("Quillon Software Touch");

/// Collects every log message while it exists (the previous target is put back afterwards), so that the
/// settings store's complaints about bad lines are seen and no message box waits for an answer.
class LogCapture : public wxLog
{
public:
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> messages;

protected:
    void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
    {
        messages.push_back(msg);
    }

private:
    wxLog* m_previous;
};

class SettingsFaultTest : public testing::Test
{
protected:
    void TearDown() override
    {
        DestroyAndWait(m_frame);
        delete wxConfigBase::Set(nullptr);
        std::system(("chattr -i '" + SettingsFile() + "' 2>/dev/null").c_str());
    }

    std::string SettingsFile() const { return m_home.SettingsFile(); }
    std::string ReadSettingsFile() const
    {
        std::ifstream in(SettingsFile(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// Runs the program's own start-up steps for the store, creates the main window and shows it.
    srFrame* Start()
    {
        CreateSettingsStore();
        auto* frame = new srFrame(nullptr, srFrame::ID_FRAME, kAppName);
        m_frame = frame;
        frame->Show();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        Settle();
        return frame;
    }

    /// Closes the window and deletes the store, which writes the file, as at shut-down.
    void Stop()
    {
        ASSERT_TRUE(m_frame);
        m_frame->Close();
        EXPECT_TRUE(WaitUntilGone(m_frame));
        delete wxConfigBase::Set(nullptr);
    }

    static void ExpectOnScreen(wxWindow* window)
    {
        const wxRect screen = wxDisplay(0u).GetGeometry();
        const wxRect r = window->GetRect();
        EXPECT_TRUE(r.width > 0 && r.height > 0 && screen.Contains(r.GetTopLeft()))
            << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }

    PrivateHome m_home;
    wxWeakRef<srFrame> m_frame;
};

TEST_F(SettingsFaultTest, DamagedFileStartsWithDefaultsAndKeepsEveryOtherKey)
{
    m_home.MakeFile(".config/Quillon Software Touch.cfg",
                    "a line without an equals sign\n"
                    "Main frame=100,200,300\n"    // truncated: no height
                    "Getting file list=abc,def\n" // not numbers
                    "Path=/data/one;/data/two\n"
                    "Subdirectories=1\n"
                    "Somebody else's key=kept as written\n"
                    "=\n"
                    "\x01\x02\xff\xfe binary junk\n"
                    "[Foreign group]\n"
                    "setting=also kept\n");
    LogCapture log;
    srFrame* frame = Start();
    ExpectOnScreen(frame);
    EXPECT_EQ(frame->m_pPathCtrl->GetValue(), "/data/one;/data/two");
    EXPECT_TRUE(frame->m_bSubdirs);
    {
        wxProgressDialogEx progress("Getting file list", "Please wait while we get the file list", 1000000,
                                    frame, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        ExpectOnScreen(&progress);
        EXPECT_TRUE(progress.Pulse("x"));
    }
    Stop();

    // Read back the way start-up reads it: the library asserts on the "=" line while parsing.
    const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    wxFileConfig written(kAppName, wxString(), wxString::FromUTF8(SettingsFile()), wxString(),
                         wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    wxSetAssertHandler(previous);
    EXPECT_EQ(written.Read("Somebody else's key", "<lost>"), "kept as written");
    EXPECT_EQ(written.Read("Foreign group/setting", "<lost>"), "also kept");
    EXPECT_EQ(written.Read("Getting file list", "<lost>"), "abc,def") << "an unused value is not rewritten";
    EXPECT_EQ(written.Read("Path", "<lost>"), "/data/one;/data/two");
    CWindowPlacement placement;
    EXPECT_TRUE(placement.Parse(written.Read("Main frame", wxString())))
        << "the window's placement is written whole again";
    EXPECT_GT(placement.width, 0);
    EXPECT_GT(placement.height, 0);
    const std::string text = ReadSettingsFile();
    EXPECT_NE(text.find("a line without an equals sign"), std::string::npos)
        << "bad lines are left as they are";
}

TEST_F(SettingsFaultTest, HugeValuesDoNotPlaceWindowsOffTheScreen)
{
    m_home.MakeFile(".config/Quillon Software Touch.cfg",
                    "Main frame=99999999999,-99999999999,99999999999,99999999999,1,1\n"
                    "Getting file list=99999999999,99999999999\n"
                    "Subdirectories=99999999999\n");
    LogCapture log;
    srFrame* frame = Start();
    ExpectOnScreen(frame);
    {
        wxProgressDialogEx progress("Getting file list", "Please wait while we get the file list", 1000000,
                                    frame, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        ExpectOnScreen(&progress);
    }
    Stop();
}

TEST_F(SettingsFaultTest, ReadOnlyFileIsLeftAsItWasAndNothingBreaks)
{
    const std::string original = "Main frame=100,80,520,420,0,0\nPath=/kept\nSubdirectories=0\nOther=1\n";
    m_home.MakeFile(".config/Quillon Software Touch.cfg", original);
    // Immutable even for root: neither written in place nor replaced by a new file.
    if (std::system(("chattr +i '" + SettingsFile() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available on this file system";
    LogCapture log;
    srFrame* frame = Start();
    ExpectOnScreen(frame);
    EXPECT_EQ(frame->m_pPathCtrl->GetValue(), "/kept");
    frame->m_pPathCtrl->SetValue("/changed");
    {
        wxProgressDialogEx progress("Getting file list", "Please wait while we get the file list", 1000000,
                                    frame, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        progress.Move(50, 60);
        WaitFor([&] { return progress.GetPosition() == wxPoint(50, 60); });
    }
    Stop();
    EXPECT_EQ(ReadSettingsFile(), original);
    EXPECT_FALSE(log.messages.empty()) << "the failed write is reported through the log";
}

} // namespace

namespace
{
/// A settings file its owner made read-only (no write bit for anybody) is not replaced, not even by root;
/// the failure is told once, while the main window is still there, and the window closes all the same.
TEST_F(SettingsFaultTest, ReadOnlyModeIsRespectedAndToldOnceWhileTheWindowExists)
{
    const std::string original = "Main frame=100,80,520,420,0,0\nPath=/kept\nSubdirectories=0\n";
    m_home.MakeFile(".config/Quillon Software Touch.cfg", original);
    ASSERT_EQ(chmod(SettingsFile().c_str(), 0444), 0);

    struct WhileWindowLog : LogCapture
    {
        wxWeakRef<srFrame>* frame = nullptr;
        std::vector<bool> windowThere;
        void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
        {
            windowThere.push_back(frame && *frame && (*frame)->IsShown());
            LogCapture::DoLogRecord(level, msg, info);
        }
    } log;
    log.frame = &m_frame;
    srFrame* frame = Start();
    frame->m_bSubdirs = true; // a change to save
    Stop();
    ASSERT_EQ(log.messages.size(), 1u) << "told once";
    EXPECT_NE(log.messages[0].find("read-only"), wxString::npos) << log.messages[0];
    EXPECT_NE(log.messages[0].find(wxString::FromUTF8(SettingsFile())), wxString::npos) << log.messages[0];
    EXPECT_TRUE(log.windowThere[0]) << "told while the window is there to show it";
    EXPECT_EQ(ReadSettingsFile(), original);
    struct stat st = {};
    ASSERT_EQ(stat(SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    chmod(SettingsFile().c_str(), 0644);
}
} // namespace
