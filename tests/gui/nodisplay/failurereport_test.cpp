// The window's failure summary: every error and warning of a run counted, the first few shown, one message.
#include <gtest/gtest.h>
#include <wx/log.h>

#include "logrecords.h"
#include "gui/runs/failurereport.h"

namespace
{

TEST(FailureReport, ManyFailuresBecomeOneErrorWithTheFirstOnesAndACount)
{
    LogRecords below; // what reaches the log target below the report
    {
        CFailureReport report;
        for (int i = 0; i < 25; ++i)
            wxLogError("file %d", i);
        wxLogWarning("clamped");
        wxLogMessage("not a failure"); // passes through at once
        EXPECT_EQ(report.GetCount(), 26u);
        ASSERT_EQ(below.records.size(), 1u);
        EXPECT_EQ(below.records[0].second, "not a failure");
    }
    ASSERT_EQ(below.records.size(), 2u);
    EXPECT_EQ(below.records[1].first, wxLOG_Error);
    const wxString summary = below.records[1].second;
    EXPECT_TRUE(summary.StartsWith("26 problems during the touch:")) << summary;
    EXPECT_NE(summary.find("\nfile 0\n"), wxString::npos);
    EXPECT_NE(summary.find("\nfile 19\n"), wxString::npos);
    EXPECT_EQ(summary.find("file 20"), wxString::npos);
    EXPECT_TRUE(summary.EndsWith("\n... and 6 more")) << summary;
}

TEST(FailureReport, ANameCannotAddALineOrActOnTheReader)
{
    LogRecords below;
    {
        CFailureReport report;
        wxLogError("Cannot touch '%s'", wxString::FromUTF8("/data/a\nb\x1b[2J\xe2\x80\xae.txt"));
    }
    ASSERT_EQ(below.records.size(), 1u);
    EXPECT_EQ(
        below.records[0].second,
        wxString::FromUTF8("1 problem during the touch:\nCannot touch '/data/a\\nb\\x1b[2J\\u202e.txt'"));
}

TEST(FailureReport, ACleanRunSaysNothing)
{
    LogRecords below; // what reaches the log target below the report
    {
        CFailureReport report;
    }
    EXPECT_TRUE(below.records.empty());
}

} // namespace
