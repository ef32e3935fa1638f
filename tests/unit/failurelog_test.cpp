#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "cli/failurelog.h"
#include "platform/platform.h"

namespace
{

/// A CFailureLog writing into a temporary file, active while it lives.
class FailureLogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pStream = std::tmpfile();
        ASSERT_NE(m_pStream, nullptr);
        m_pLog = new CFailureLog(m_pStream);
        m_pPrevious = wxLog::SetActiveTarget(m_pLog);
        m_bVerbose = wxLog::GetVerbose();
        wxLog::SetVerbose(true); // so that verbose messages reach the target at all
    }
    void TearDown() override
    {
        wxLog::SetVerbose(m_bVerbose);
        wxLog::SetActiveTarget(m_pPrevious);
        delete m_pLog;
        std::fclose(m_pStream);
    }

    /// Everything written so far.
    std::string Written() const
    {
        std::fflush(m_pStream);
        std::string text;
        std::rewind(m_pStream);
        for (int ch; (ch = std::fgetc(m_pStream)) != EOF;)
            text += static_cast<char>(ch);
        return text;
    }

    FILE* m_pStream = nullptr;
    CFailureLog* m_pLog = nullptr;
    wxLog* m_pPrevious = nullptr;
    bool m_bVerbose = false;
};

TEST_F(FailureLogFixture, WritesWarningsAndErrorsOnlyOneLineEach)
{
    wxLogError("Failed to modify file times for '%s'", "/data/a.txt");
    wxLogWarning("Stored %s as %s", "2200-01-01", "2106-02-07");
    wxLogMessage("a message for the user of a window");
    wxLogInfo("information");
    wxLogVerbose("verbose");
    wxLogGeneric(wxLOG_Status, "status");
    wxLogGeneric(wxLOG_Progress, "progress");
    wxLogDebug("debug");
    wxLogTrace("qvtouch", "trace");
    EXPECT_EQ(Written(), "qvtouch: Failed to modify file times for '/data/a.txt'\n"
                         "qvtouch: Stored 2200-01-01 as 2106-02-07\n");
    EXPECT_EQ(m_pLog->GetCount(), 2u);
}

TEST_F(FailureLogFixture, KeepsTheSystemErrorOnTheSameLine)
{
    wxLogSysError(13, "Cannot read folder '%s'", "/data/locked");
    const std::string text = Written();
    EXPECT_EQ(text.rfind("qvtouch: Cannot read folder '/data/locked' (error 13: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST_F(FailureLogFixture, WritesNamesThatAreNotUtf8AsTheirBytes)
{
    const wxString name = platform::FromNative(std::string("/data/caf\xe9.txt"));
    wxLogError("Failed to modify file times for '%s'", name);
    EXPECT_EQ(Written(), "qvtouch: Failed to modify file times for '/data/caf\xe9.txt'\n");
}

struct LineCase
{
    const char* message;
    const char* line;
};

const LineCase kLineCases[] = {
    {"one line", "qvtouch: one line"},
    {"ends with a line end\n", "qvtouch: ends with a line end"},
    {"first\r\nsecond\n", "qvtouch: first\\r\\nsecond"},
    {"Cannot touch '/data/a\nqvtouch: forged'", "qvtouch: Cannot touch '/data/a\\nqvtouch: forged'"},
    {"Cannot touch '/data/\x1b]0;title\x07\x1b[2J'",
     "qvtouch: Cannot touch '/data/\\x1b]0;title\\x07\\x1b[2J'"},
    {"\n", "qvtouch: "},
    {"", "qvtouch: "},
};

TEST(FailureLogLine, IsOneLineThatShowsEveryControlCharacter)
{
    for (const LineCase& c : kLineCases)
        EXPECT_EQ(CFailureLog::FormatLine(c.message), c.line) << "message '" << c.message << "'";
}

} // namespace
