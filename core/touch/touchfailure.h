// What a walk or a touch could not do, and the one text for each kind: every run (the unattended run, the
// window's touch and preview, --dry-run) says a failure in these words.
#pragma once

#include <mutex>
#include <vector>

#include <wx/string.h>

#include "platform/platform.h"

/// One failure, found on any thread and logged later by the thread that owns the log.
struct TouchFailure
{
    enum class Kind
    {
        Folder,     ///< a folder could not be read or entered
        Touch,      ///< the file is gone or cannot be looked at
        NotRegular, ///< the name no longer is a regular file
        Times,      ///< the time could not be written
        Attributes, ///< the attributes could not be written
        Creation,   ///< the file system keeps a creation time of its own that cannot be set
        Stored,     ///< the file system stored another time than the one asked for (`wanted`, `stored`)
        Range,      ///< the file system cannot keep the time, nothing was written (`strPath`: the whole line)
        Replaced,   ///< another file took the name between the look and the write: nothing was written
        Journal,    ///< the undo journal could not be written: the run stops changing files
        JournalFile, ///< the undo journal could not take this file's record: it is not changed
        Unnamed      ///< a start folder whose real path the journal cannot hold: nothing in it is changed
    };
    Kind kind;
    int nError;
    wxString strPath;
    platform::FileTime wanted;
    platform::FileTime stored;
};

/// Logs `failure` as one message naming its path (an error, or a warning for Kind::Stored).
void LogTouchFailure(const TouchFailure& failure);

/// Where the failures of a run go.
class CFailureSink
{
public:
    virtual ~CFailureSink() = default;
    virtual void Report(TouchFailure failure) = 0;
};

/// Logs each failure at once: for a run on the thread that owns the log.
class CFailureLogger : public CFailureSink
{
public:
    void Report(TouchFailure failure) override { LogTouchFailure(failure); }
};

/// Keeps the failures found on any thread until the thread that owns the log logs them.
class CFailureQueue : public CFailureSink
{
public:
    void Report(TouchFailure failure) override;
    /// Logs the failures kept so far, in the order they came; returns how many. Only from the thread that
    /// owns the log.
    size_t LogAll();

private:
    std::mutex m_lock;
    std::vector<TouchFailure> m_failures;
};

/// The failure for a time write that failed with `nError` on the file `strPath` reached by `at`: a file
/// that is gone, a time its file system cannot keep (worded now, with that file system's range, from the
/// `nAsked` times in `asked`), another file in its name's place, or any other failure.
TouchFailure DescribeTimeWriteFailure(const wxString& strPath, const platform::FileAt& at, int nError,
                                      const platform::FileTime* const* asked, size_t nAsked);

/// True when a written time came back further off than the file system's coarsest step (2 s on FAT;
/// `bAccessDate`: a FAT access date, whole days).
bool IsOutOfTolerance(const platform::FileTime& wanted, const platform::FileTime& stored, bool bAccessDate);

/// A time as a failure message shows it: local date and time to the second ("2024-12-31 23:59:58"), any
/// year; "@" and the seconds since 1970 where the calendar cannot show it.
wxString DescribeFileTime(const platform::FileTime& time);

/// The one line for a file whose name another file took between the look at it and the write (a time or
/// attribute write failed with ESTALE): nothing was written.
wxString DescribeReplacedFile(const wxString& strPath);

/// The one line for a time the file system of the file at `at` cannot keep (SetFileTimesAt failed with
/// EOVERFLOW, so the file kept its times): the path, the time asked for that lies outside the file
/// system's range (of the `nAsked` times in `asked`, null ones skipped) and that range where it is known.
wxString DescribeUnstorableTime(const wxString& strPath, const platform::FileAt& at,
                                const platform::FileTime* const* asked, size_t nAsked);
