// A log target for tests: keeps what is logged while it is active. Needs no display.
#pragma once

#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

/// While it is the active log target (from construction until Stop or destruction), keeps every record
/// logged, with its level.
class LogRecords : public wxLog
{
public:
    LogRecords() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogRecords() override { Stop(); }
    LogRecords(const LogRecords&) = delete;
    LogRecords& operator=(const LogRecords&) = delete;

    /// Puts the previous log target back.
    void Stop()
    {
        if (wxLog::GetActiveTarget() == this)
            wxLog::SetActiveTarget(m_previous);
    }

    /// The messages kept, in the order they came.
    std::vector<wxString> Messages() const
    {
        std::vector<wxString> messages;
        for (const auto& record : records)
            messages.push_back(record.second);
        return messages;
    }

    /// True when a message kept contains `text`.
    bool Contains(const wxString& text) const
    {
        for (const auto& record : records)
            if (record.second.Contains(text))
                return true;
        return false;
    }

    std::vector<std::pair<wxLogLevel, wxString>> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        records.emplace_back(level, msg);
    }

private:
    wxLog* m_previous;
};
