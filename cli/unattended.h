// The unattended touch: the command-line mode that gathers the files named by the path option and gives
// them a new modification time (or shifts it), without any window.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

class wxCmdLineParser;
namespace journal
{
class CWriter;
}

/// Exit codes of the unattended mode, and of the command-line part when it cannot start window mode.
enum UnattendedExitCode
{
    /// --help or --version: the text was printed on standard output, nothing was touched.
    kExitInformation = 0,
    /// A bad option or value: nothing was touched.
    kExitCommandLineError = 1,
    /// The run went through, and at least one failure was reported on standard error.
    kExitFailuresReported = 2,
    /// A complete run without a failure to report.
    kExitDone = 255,
    /// Window mode was asked for (no arguments), but no display can be opened: one line on standard error
    /// says so (ReportNoDisplay). A bad command line without a display is kExitCommandLineError.
    kExitNoDisplay = 3,
    /// Window mode was asked for, but its part (app/windowpart.h) could not be started: the reason is on
    /// standard error.
    kExitWindowPartMissing = 127,
};

/// An option's value as given on the command line, with the option's name ("d" or "D"...) for messages.
struct OptionValue
{
    wxString strName;
    wxString strValue;
};

/// Reads an offset in seconds: an optional sign and decimal digits, nothing else (blanks around it
/// aside); "12abc", "0x10" and the empty text are refused, and so is a number outside the 32-bit range
/// (never clamped nor wrapped). Returns false for any other text, with a message naming the option and its
/// value in `strError` (`nOffset` is then unchanged).
bool ParseOffset(const OptionValue& offset, int32_t& nOffset, wxString& strError);

/// The modification time for the date and time options (null when the option was not given), with `now`
/// as the current local time, in `dtTouch`:
/// - no date, no time: `now`;
/// - a time alone: today at that time; seconds the text does not give ("14:30") are those of `now`;
/// - a date alone: that day at the current time of day;
/// - both: that day at that time, seconds not given are 0.
///
/// A date is `YYYY-MM-DD`; "today", "yesterday" or "tomorrow" (of `now`); or what wxDateTime::ParseDate
/// reads completely ("4 March 2021", month names in English or the user's language), as a real calendar
/// date with a four-digit year if it has a year. A date that begins with a four-digit year and "-", "/" or
/// "." is always year, month, day. A time is `HH:MM[:SS]` (hours 0-23), `H:MM[:SS] AM`/`PM` (hours 1-12),
/// "noon" or "midnight"; English words work in every language. A local time that the clock skips (the
/// daylight-saving gap in spring) is refused; one that the clock shows twice (the hour repeated in autumn) is
/// its first occurrence, the earlier instant. Returns false, with a message naming the option and its value
/// in `strError`, for a value that is not a date or time of those forms, and for a skipped local time
/// (`dtTouch` is then unchanged).
bool ResolveTouchTime(const OptionValue* pDate, const OptionValue* pTime, const wxDateTime& now,
                      wxDateTime& dtTouch, wxString& strError);

/// What a command line asks the unattended touch to do.
struct UnattendedRequest
{
    /// A path option was given; without one nothing is touched.
    bool bPath = false;
    wxString strPath;
    bool bRecurse = false;
    /// An offset option was given: each file's own time is shifted by `nOffset` (by nothing when it is 0).
    bool bShift = false;
    int32_t nOffset = 0;
    /// The modification time every file gets when there is no shift.
    wxDateTime dtTouch;
    /// --dry-run: print the files the run would change and change nothing; `bNull` (-0, --null): end each
    /// path with a NUL byte. --explain: the path to explain, empty when not asked.
    bool bDryRun = false;
    bool bNull = false;
    wxString strExplain;
    /// --undo (of the run `strUndoRun`, or the newest not undone when empty; with `bPartial` also a run whose
    /// journal is damaged, as far as it can be read), --list-runs, --no-journal.
    bool bUndo = false;
    wxString strUndoRun;
    bool bPartial = false;
    bool bListRuns = false;
    bool bNoJournal = false;
};

/// Reads the options of a command line that `parser` has parsed successfully (options as registered by
/// AddCommandLineOptions; a lower-case option wins over its upper-case twin), with `now` as the current
/// local time. Every date, time and offset value given is checked, also those an offset makes irrelevant.
/// Returns false, with a message naming the option and its value in `strError`, for the first bad value,
/// for a preview option without what it needs (-0 without --dry-run, --explain without a path option or
/// beside --dry-run), and for an empty run name after --undo (an unset shell variable, never "the newest").
bool ReadUnattendedRequest(const wxCmdLineParser& parser, const wxDateTime& now, UnattendedRequest& request,
                           wxString& strError);

/// Splits the path value into start folders (with `pJournal`, each file is recorded there before it is
/// changed) and rule list, walks them (with their subfolders when
/// `bRecurse`) and gives each selected file the modification time `dtTouch`, or, when `nOffset` is not 0,
/// shifts each file's own modification time by that many seconds, as it is found, on a worker thread per
/// core (RunTreeTouch). Attributes are left alone.
/// A start folder that does not exist or a rule list that selects nothing touches nothing; a plain path
/// that does not exist is said (ReportMissingPath).
/// Returns the number of warnings and errors logged while it ran (a folder that could not be read, a file
/// that could not be changed...); every message still reaches the active log target.
size_t TouchPathArgument(const wxString& strPath, bool bRecurse, const wxDateTime& dtTouch, int32_t nOffset,
                         journal::CWriter* pJournal = nullptr);

/// Says, as one logged error, that the path value `strPath` names nothing, when a run over it selected no
/// file (`nSelected`), reported no failure of its own (`nFailures`: a start folder that cannot be read is
/// said already) and the value is a plain path that does not exist (IsMissingPlainPath): such a run is a
/// mistyped folder far more often than an empty result. Returns true when it said so.
bool ReportMissingPath(const wxString& strPath, size_t nSelected, size_t nFailures);

/// Runs the unattended touch for a command line that `parser` has parsed successfully, and returns the
/// process's exit code. A bad value: its message and the usage text through wxMessageOutput (standard
/// error in a program without windows), nothing touched, kExitCommandLineError. Otherwise each warning and
/// error logged during the run is one line on standard error (CFailureLog), and the result is
/// kExitFailuresReported when there was any, else kExitDone. Without a path option, or with an offset of
/// 0, nothing is touched.
int RunUnattendedTouch(const wxCmdLineParser& parser);
