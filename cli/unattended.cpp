#include "cli/unattended.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include <wx/arrstr.h>
#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "cli/cmdlinereport.h"
#include "cli/failurelog.h"
#include "core/support/localtime.h"
#include "core/support/pathsplit.h"
#include "core/support/plural.h"
#include "cli/preview.h"
#include "cli/startup.h"
#include "cli/undocommand.h"
#include "platform/platform.h"
#include "core/journal/journal.h"
#include "core/touch/touchfile.h"
#include "core/walk/treetouch.h"

namespace
{

/// The value of option `lower`, or else of `upper`. Returns false when neither was given.
bool FoundEither(const wxCmdLineParser& parser, const char* lower, const char* upper, OptionValue& value)
{
    if (parser.Found(lower, &value.strValue))
        value.strName = lower;
    else if (parser.Found(upper, &value.strValue))
        value.strName = upper;
    else
        return false;
    return true;
}

/// Leave an attribute as it is.
constexpr int kLeave = 2;

/// `text` without blanks at either end.
wxString Trimmed(const wxString& text)
{
    wxString trimmed(text);
    trimmed.Trim(true).Trim(false);
    return trimmed;
}

bool IsDigit(wxUniChar ch)
{
    return ch >= '0' && ch <= '9';
}

/// Reads a run of `minDigits` to `maxDigits` decimal digits at `pos` into `value`, and moves `pos` past it.
/// Returns false when there are fewer digits or more.
bool ReadNumber(const wxString& text, size_t& pos, size_t minDigits, size_t maxDigits, int& value)
{
    size_t end = pos;
    while (end < text.length() && IsDigit(text[end]))
        ++end;
    if (end - pos < minDigits || end - pos > maxDigits)
        return false;
    value = 0;
    for (; pos < end; ++pos)
        value = value * 10 + (text[pos].GetValue() - '0');
    return true;
}

/// Moves `pos` past the character `ch`. Returns false when that is not the character at `pos`.
bool Skip(const wxString& text, size_t& pos, wxUniChar ch)
{
    if (pos >= text.length() || text[pos] != ch)
        return false;
    ++pos;
    return true;
}

/// A day of the calendar.
struct CalendarDate
{
    int year;
    wxDateTime::Month month;
    int day;
};

bool IsCalendarDate(int year, int month, int day)
{
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year);
}

/// True when `text` (trimmed) begins with four digits and "-", "/" or ".": such a date is always read as
/// year, month, day, never with month and day swapped as the library's guess would do for "2021-13-01".
bool StartsWithYear(const wxString& text)
{
    return text.length() > 4 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) &&
           IsDigit(text[3]) && wxString(wxS("-/.")).find(text[4]) != wxString::npos;
}

/// Reads "YYYY-MM-DD" ("/" or "." in place of "-", one or two digits for month and day).
bool ReadYearFirstDate(const wxString& text, CalendarDate& date)
{
    const wxUniChar sep = text[4];
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, pos, 4, 4, year) || !Skip(text, pos, sep) || !ReadNumber(text, pos, 1, 2, month) ||
        !Skip(text, pos, sep) || !ReadNumber(text, pos, 1, 2, day) || pos != text.length())
        return false;
    if (!IsCalendarDate(year, month, day))
        return false;
    date = {year, static_cast<wxDateTime::Month>(month - 1), day};
    return true;
}

/// Reads a date the way the library does ("4 March 2021", "March 4, 2021", "today"), but only when the
/// library reads all of `text` and its numbers leave no doubt about the year: every number has one, two or
/// four digits, a year is written with four and is the year the library took. (The library takes "21" in
/// "March 4, 21" for the year 21, and reads "21-03-04" as 21 March of the year 4.)
bool ReadLibraryDate(const wxString& text, CalendarDate& date)
{
    wxDateTime parsed;
    wxString::const_iterator end;
    if (!parsed.ParseDate(text, &end) || end != text.end() || !parsed.IsValid())
        return false;

    int nYearTokens = 0;
    int nYear = 0;
    for (size_t pos = 0; pos < text.length();)
    {
        if (!IsDigit(text[pos]))
        {
            ++pos;
            continue;
        }
        const size_t start = pos;
        int value = 0;
        if (!ReadNumber(text, pos, 1, 4, value) || pos - start == 3)
            return false;
        if (pos - start == 4)
        {
            ++nYearTokens;
            nYear = value;
        }
    }
    if (nYearTokens > 1)
        return false;
    if (nYearTokens == 1 ? parsed.GetYear() != nYear : parsed.GetYear() < 100)
        return false;
    if (!IsCalendarDate(parsed.GetYear(), parsed.GetMonth() + 1, parsed.GetDay()))
        return false;
    date = {parsed.GetYear(), parsed.GetMonth(), parsed.GetDay()};
    return true;
}

/// Reads "today", "yesterday" or "tomorrow" in English, whatever the language: the day of `now`, the one
/// before or the one after. (The library knows these words only in the user's language.)
bool ReadEnglishDateWord(const wxString& text, const wxDateTime& now, CalendarDate& date)
{
    int nDays = 0;
    if (text.CmpNoCase(wxS("yesterday")) == 0)
        nDays = -1;
    else if (text.CmpNoCase(wxS("tomorrow")) == 0)
        nDays = 1;
    else if (text.CmpNoCase(wxS("today")) != 0)
        return false;
    wxDateTime day(now.GetDay(), now.GetMonth(), now.GetYear());
    day += wxDateSpan::Days(nDays);
    date = {day.GetYear(), day.GetMonth(), day.GetDay()};
    return true;
}

bool ReadDate(const wxString& value, const wxDateTime& now, CalendarDate& date)
{
    const wxString text = Trimmed(value);
    if (text.empty())
        return false;
    if (StartsWithYear(text))
        return ReadYearFirstDate(text, date);
    return ReadEnglishDateWord(text, now, date) || ReadLibraryDate(text, date);
}

/// A time of day; `bSeconds` is false when the text gave no seconds.
struct TimeOfDay
{
    int hour;
    int minute;
    int second;
    bool bSeconds;
};

/// Reads "H:MM" or "H:MM:SS" at the start of `text` (one or two digits for the hour) and moves `pos` past it.
bool ReadClock(const wxString& text, size_t& pos, TimeOfDay& time)
{
    time.second = 0;
    time.bSeconds = false;
    if (!ReadNumber(text, pos, 1, 2, time.hour) || !Skip(text, pos, ':') ||
        !ReadNumber(text, pos, 2, 2, time.minute) || time.minute > 59)
        return false;
    if (pos < text.length() && text[pos] == ':')
    {
        ++pos;
        if (!ReadNumber(text, pos, 2, 2, time.second) || time.second > 59)
            return false;
        time.bSeconds = true;
    }
    return true;
}

/// True when `suffix` is the locale's or the English text for before noon (`bPm` false) or after noon.
bool IsAmPm(const wxString& suffix, bool bPm)
{
    wxString am, pm;
    wxDateTime::GetAmPmStrings(&am, &pm);
    const wxString& local = bPm ? pm : am;
    return suffix.CmpNoCase(bPm ? wxS("PM") : wxS("AM")) == 0 ||
           (!local.empty() && suffix.CmpNoCase(local) == 0);
}

/// Reads "HH:MM[:SS]" (hours 0-23), "H:MM[:SS] AM" or "PM" (hours 1-12, blank optional), "noon" or
/// "midnight" in English, or such a word in the user's language as the library's ParseTime knows it. A bare
/// hour ("14", "2 PM") is not enough: whether the minutes would be 0 or the current ones is anybody's guess.
bool ReadTimeOfDay(const wxString& value, TimeOfDay& time)
{
    const wxString text = Trimmed(value);
    if (text.empty())
        return false;

    size_t pos = 0;
    if (IsDigit(text[0]))
    {
        if (!ReadClock(text, pos, time))
            return false;
        if (pos == text.length())
            return time.hour <= 23;
        const wxString suffix = Trimmed(text.substr(pos));
        const bool bPm = IsAmPm(suffix, true);
        if ((!bPm && !IsAmPm(suffix, false)) || time.hour < 1 || time.hour > 12)
            return false;
        time.hour = time.hour % 12 + (bPm ? 12 : 0);
        return true;
    }

    if (text.CmpNoCase(wxS("noon")) == 0 || text.CmpNoCase(wxS("midnight")) == 0)
    {
        time = {text.CmpNoCase(wxS("noon")) == 0 ? 12 : 0, 0, 0, true};
        return true;
    }
    if (text.find_first_of(wxS("0123456789")) != wxString::npos)
        return false;
    wxDateTime parsed = wxDateTime::Now();
    wxString::const_iterator end;
    if (!parsed.ParseTime(text, &end) || end != text.end())
        return false;
    time = {parsed.GetHour(), parsed.GetMinute(), parsed.GetSecond(), true};
    return true;
}

/// Counts the warnings and errors logged while it is chained in front of the active log target.
class CFailureCounter : public wxLog
{
public:
    size_t GetCount() const { return m_nFailures; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            ++m_nFailures;
    }

private:
    size_t m_nFailures = 0;
};

/// Flushes standard output. Returns `code`, or kExitFailuresReported after saying on standard error that
/// what was written there was lost (a full disk, a closed pipe): an answer that never arrived is no
/// success.
int FinishStandardOutput(int code)
{
    const bool flushed = std::fflush(stdout) == 0;
    const platform::ErrorCode error = platform::FromRuntimeError(errno);
    if (flushed && !std::ferror(stdout))
        return code;
    if (flushed)
        wxLogError(_("Cannot write to standard output."));
    else
        wxLogSysError(error, _("Cannot write to standard output."));
    return kExitFailuresReported;
}

/// The header of an unattended run's journal.
journal::Header JournalHeaderFor(const UnattendedRequest& request)
{
    journal::Header header;
    header.kind = request.nOffset != 0 ? journal::RunKind::Shift : journal::RunKind::Set;
    header.times = journal::kModification;
    header.offset = request.nOffset;
    if (request.nOffset == 0)
        header.target = platform::FileTime::FromDateTime(request.dtTouch);
    header.command = DescribeCommandLine();
    return header;
}

} // namespace

bool ParseOffset(const OptionValue& offset, int32_t& nOffset, wxString& strError)
{
    const wxString text = Trimmed(offset.strValue);
    size_t pos = 0;
    const bool bNegative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++pos;
    bool bDigits = pos < text.length();
    long long value = 0;
    for (; bDigits && pos < text.length(); ++pos)
    {
        if (!IsDigit(text[pos]))
            bDigits = false;
        else if (value <= INT32_MAX) // past the range the number only has to stay past it
            value = value * 10 + (text[pos].GetValue() - '0');
    }
    if (!bDigits)
    {
        strError = wxString::Format(_("Option '%s': '%s' is not a whole number of seconds."), offset.strName,
                                    offset.strValue);
        return false;
    }
    if (bNegative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
    {
        strError = wxString::Format(
            // TRANSLATORS: the noun's form follows the second number, the largest offset.
            wxPLURAL("Option '%s': '%s' is outside the range of an offset (%ld to %ld second).",
                     "Option '%s': '%s' is outside the range of an offset (%ld to %ld seconds).",
                     PluralCount(INT32_MAX)),
            offset.strName, offset.strValue, static_cast<long>(INT32_MIN), static_cast<long>(INT32_MAX));
        return false;
    }
    nOffset = static_cast<int32_t>(value);
    return true;
}

bool ResolveTouchTime(const OptionValue* pDate, const OptionValue* pTime, const wxDateTime& now,
                      wxDateTime& dtTouch, wxString& strError)
{
    CalendarDate date = {now.GetYear(), now.GetMonth(), now.GetDay()};
    if (pDate && !ReadDate(pDate->strValue, now, date))
    {
        strError = wxString::Format(_("Option '%s': '%s' is not a calendar date (write YYYY-MM-DD)."),
                                    pDate->strName, pDate->strValue);
        return false;
    }
    TimeOfDay time = {now.GetHour(), now.GetMinute(), now.GetSecond(), true};
    if (pTime && !ReadTimeOfDay(pTime->strValue, time))
    {
        strError = wxString::Format(_("Option '%s': '%s' is not a time of day (write HH:MM or HH:MM:SS)."),
                                    pTime->strName, pTime->strValue);
        return false;
    }
    if (!pDate && !pTime)
    {
        dtTouch = now;
        return true;
    }

    // Seconds the time does not give come from the day the date starts with (0), or from now when there is
    // no date; a date without a time takes the whole time of day from now.
    int second = time.second;
    int millisecond = pTime ? 0 : now.GetMillisecond();
    if (!time.bSeconds)
    {
        second = pDate ? 0 : now.GetSecond();
        millisecond = pDate ? 0 : now.GetMillisecond();
    }
    int64_t seconds = 0;
    if (!LocalInstant(date.year, date.month + 1, date.day, time.hour, time.minute, second, seconds))
    {
        const OptionValue& option = pTime ? *pTime : *pDate;
        const wxString strWhen = wxString::Format(wxS("%04d-%02d-%02d %02d:%02d:%02d"), date.year,
                                                  date.month + 1, date.day, time.hour, time.minute, second);
        strError = wxString::Format(_("Option '%s': the local time %s does not exist (the clocks skip it "
                                      "when daylight-saving time begins)."),
                                    option.strName, strWhen);
        return false;
    }
    dtTouch = wxDateTime(static_cast<time_t>(seconds));
    dtTouch.SetMillisecond(static_cast<wxDateTime::wxDateTime_t>(millisecond));
    return true;
}

bool ReadUnattendedRequest(const wxCmdLineParser& parser, const wxDateTime& now, UnattendedRequest& request,
                           wxString& strError)
{
    UnattendedRequest read;
    if (parser.Found(kNamelessOption))
    {
        strError = _("An option name is missing after \"--\".");
        return false;
    }
    OptionValue path;
    read.bPath = FoundEither(parser, "p", "P", path);
    read.strPath = path.strValue;
    read.bRecurse = parser.Found("s") || parser.Found("S");

    OptionValue date, time, offset;
    const bool bDate = FoundEither(parser, "d", "D", date);
    const bool bTime = FoundEither(parser, "t", "T", time);
    if (!ResolveTouchTime(bDate ? &date : nullptr, bTime ? &time : nullptr, now, read.dtTouch, strError))
        return false;
    read.bShift = FoundEither(parser, "o", "O", offset);
    if (read.bShift && !ParseOffset(offset, read.nOffset, strError))
        return false;

    if (!ReadPreviewOptions(parser, read, strError))
        return false;
    // The undo journal's commands stand alone; a run is named only to --undo.
    read.bUndo = parser.Found("undo");
    read.bPartial = parser.Found("partial");
    read.bListRuns = parser.Found("list-runs");
    read.bNoJournal = parser.Found("no-journal");
    if (parser.GetParamCount() > 0)
        read.strUndoRun = parser.GetParam(0);
    if ((read.bUndo || read.bListRuns) && (read.bPath || (read.bUndo && read.bListRuns) || read.bDryRun ||
                                           read.bNull || !read.strExplain.empty()))
    {
        strError = _("--undo and --list-runs are given alone (--undo may name a run).");
        return false;
    }
    if (parser.GetParamCount() > 0 && !read.bUndo)
    {
        strError = wxString::Format(_("'%s': a run is named only after --undo."), parser.GetParam(0));
        return false;
    }
    // An empty name is an unset variable far more often than a wish for the newest run.
    if (parser.GetParamCount() > 0 && read.strUndoRun.empty())
    {
        strError = _("Option '--undo': the run name is empty.");
        return false;
    }
    if (read.bPartial && !read.bUndo)
    {
        strError = _("--partial is given only with --undo.");
        return false;
    }

    request = read;
    return true;
}

size_t TouchPathArgument(const wxString& strPath, bool bRecurse, const wxDateTime& dtTouch, int32_t nOffset,
                         journal::CWriter* pJournal)
{
    // The chain passes every message on to the target that was active, and owns the counter.
    CFailureCounter* pCounter = new CFailureCounter;
    wxLogChain chain(pCounter);

    CTreeTouchRequest request;
    SplitPathAndMask(strPath, request.folders, request.strRules);
    request.bRecurse = bRecurse;
    request.dtTouch = dtTouch;
    request.nOffset = nOffset;
    request.pJournal = pJournal;
    size_t nSelected = 0;
    RunTreeTouch(request, &nSelected);
    ReportMissingPath(strPath, nSelected, pCounter->GetCount());
    return pCounter->GetCount();
}

bool ReportMissingPath(const wxString& strPath, size_t nSelected, size_t nFailures)
{
    if (nSelected > 0 || nFailures > 0 || !IsMissingPlainPath(strPath))
        return false;
    wxLogError(_("'%s' does not exist: nothing was touched."), strPath);
    return true;
}

int RunUnattendedTouch(const wxCmdLineParser& parser)
{
    // Every failure from here on is one line on standard error, whatever was asked for.
    CFailureLog log;
    CActiveLogTarget active(&log);
    // Help and version go to standard output: what was asked for, not an error.
    if (parser.Found("help") || parser.Found("version"))
    {
        AddLibraryTranslation(); // the usage text is partly the library's
        const wxString text = parser.Found("help") ? GetHelpText(parser) : GetVersionText();
        const wxScopedCharBuffer bytes = text.utf8_str();
        std::fwrite(bytes.data(), 1, bytes.length(), stdout);
        return FinishStandardOutput(kExitInformation);
    }
    UnattendedRequest request;
    wxString strError;
    if (!ReadUnattendedRequest(parser, wxDateTime::Now(), request, strError))
    {
        AddLibraryTranslation();
        PrintCommandLineError(strError, parser);
        return kExitCommandLineError;
    }
    if (request.bDryRun || !request.strExplain.empty())
        return RunPreview(request);
    if (request.bUndo || request.bListRuns)
    {
        if (request.bListRuns)
            return FinishStandardOutput(RunListRunsCommand());
        return RunUndoCommand(platform::ToStoredText(request.strUndoRun), !request.bNoJournal,
                              request.bPartial);
    }
    // A shift by nothing changes no file: there is nothing to gather.
    if (!request.bPath || (request.bShift && request.nOffset == 0))
        return kExitDone;

    if (request.bNoJournal)
    {
        const size_t nFailures =
            TouchPathArgument(request.strPath, request.bRecurse, request.dtTouch, request.nOffset);
        return nFailures > 0 || log.GetCount() > 0 ? kExitFailuresReported : kExitDone;
    }
    // The journal comes first: a run that cannot keep one changes nothing.
    CRunJournal runJournal(JournalHeaderFor(request));
    if (!runJournal.IsOpen())
    {
        wxLogError(wxS("%s"), runJournal.GetError());
        return kExitFailuresReported;
    }
    const size_t nFailures = TouchPathArgument(request.strPath, request.bRecurse, request.dtTouch,
                                               request.nOffset, runJournal.GetWriter());
    if (!runJournal.Finish())
        wxLogError(wxS("%s"), runJournal.GetError());
    return nFailures > 0 || log.GetCount() > 0 ? kExitFailuresReported : kExitDone;
}
