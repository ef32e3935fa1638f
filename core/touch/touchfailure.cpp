/*
 * Turns what went wrong while reading folders or changing files into log messages. A failure is
 * built as a plain record on the thread that met it, is either logged at once or kept in a locked
 * queue, and becomes text when LogTouchFailure picks the wording for its kind. A time outside the
 * file system's limits is the exception: its whole sentence is composed when the failure is built,
 * because that needs the file's location, which the record does not carry.
 */
#include "core/touch/touchfailure.h"

#include <ctime>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

void LogTouchFailure(const TouchFailure& failure)
{
    // There is no default branch, so a kind added to the enum without a case here would be logged
    // as nothing at all. Cases with an error code use wxLogSysError, which appends the system's
    // own text for that code.
    switch (failure.kind)
    {
    case TouchFailure::Kind::Folder:
        wxLogSysError(failure.nError, _("Cannot read the folder '%s'"), failure.strPath);
        break;
    case TouchFailure::Kind::Touch:
        wxLogSysError(failure.nError, _("Cannot touch '%s'"), failure.strPath);
        break;
    case TouchFailure::Kind::NotRegular:
        wxLogError(_("Cannot touch '%s': not a regular file"), failure.strPath);
        break;
    case TouchFailure::Kind::Times:
        wxLogSysError(failure.nError, _("Failed to modify file times for '%s'"), failure.strPath);
        break;
    case TouchFailure::Kind::Attributes:
        wxLogSysError(failure.nError, _("Failed to change the attributes of '%s'"), failure.strPath);
        break;
    case TouchFailure::Kind::Creation:
        wxLogError(_("Cannot set the creation time of '%s': its file system does not allow it"),
                   failure.strPath);
        break;
    case TouchFailure::Kind::Range:
        // strPath already holds the finished sentence here. It goes through "%s" because a percent
        // sign in a file name would otherwise be read as a format specifier.
        wxLogError(wxS("%s"), failure.strPath);
        break;
    case TouchFailure::Kind::Replaced:
        wxLogError(wxS("%s"), DescribeReplacedFile(failure.strPath));
        break;
    case TouchFailure::Kind::Journal:
        wxLogSysError(failure.nError, _("Cannot write the undo journal: no more files are changed"));
        break;
    case TouchFailure::Kind::JournalFile:
        wxLogSysError(failure.nError, _("Cannot write the undo journal: '%s' is not changed"),
                      failure.strPath);
        break;
    case TouchFailure::Kind::Unnamed:
        wxLogSysError(failure.nError,
                      _("Cannot name the folder '%s' in the undo journal: nothing in it is changed"),
                      failure.strPath);
        break;
    case TouchFailure::Kind::Stored:
        wxLogWarning(_("'%s': the file system cannot store %s and stored %s instead"), failure.strPath,
                     DescribeFileTime(failure.wanted), DescribeFileTime(failure.stored));
        break;
    }
}

void CFailureQueue::Report(TouchFailure failure)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.push_back(std::move(failure));
}

size_t CFailureQueue::LogAll()
{
    // The queue is swapped into a local vector under the lock and logged after the lock is
    // released, so threads calling Report do not wait for the log. A failure reported meanwhile
    // stays for the next call and is not in the returned count.
    std::vector<TouchFailure> failures;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        failures.swap(m_failures);
    }
    for (const TouchFailure& failure : failures)
        LogTouchFailure(failure);
    return failures.size();
}

TouchFailure DescribeTimeWriteFailure(const wxString& strPath, const platform::FileAt& at, int nError,
                                      const platform::FileTime* const* asked, size_t nAsked)
{
    const platform::ErrorKind kind = platform::KindOf(nError);
    if (kind == platform::ErrorKind::TimeOutOfRange)
        return TouchFailure{
            // The error code is 0 because the sentence built here already gives the reason, and
            // LogTouchFailure reads no code for this kind.
            TouchFailure::Kind::Range, 0, DescribeUnstorableTime(strPath, at, asked, nAsked), {}, {}};
    return TouchFailure{kind == platform::ErrorKind::NotFound   ? TouchFailure::Kind::Touch
                        : kind == platform::ErrorKind::Replaced ? TouchFailure::Kind::Replaced
                                                                : TouchFailure::Kind::Times,
                        nError,
                        strPath,
                        {},
                        {}};
}

bool IsOutOfTolerance(const platform::FileTime& wanted, const platform::FileTime& stored, bool bAccessDate)
{
    // The limits are inclusive and count whole seconds in both directions: 2 seconds off is
    // accepted, 3 is not. For an access date, 15:00:00 stored as 00:00:00 differs by -54000, which
    // is within 86402.
    const int64_t nTolerance = bAccessDate ? 86400 + 2 : 2;
    const int64_t nDiff = stored.sec - wanted.sec;
    return nDiff > nTolerance || nDiff < -nTolerance;
}

wxString DescribeFileTime(const platform::FileTime& time)
{
    // The C library's calendar covers every year a file system keeps (wxDateTime's stops far earlier).
    std::tm local;
    char text[64];
    // The order matters: local is filled only by a successful breakdown, and strftime returns 0 if
    // the text does not fit. Any of the three failing leads to the "@" form below.
    if (time.valid && platform::BreakDownLocalTime(time.sec, local) &&
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) > 0)
        return wxString::FromUTF8(text);
    return wxString::Format(wxS("@%lld"), static_cast<long long>(time.sec));
}

namespace
{
// Returns the first valid time outside the range, else the first valid one, else null. With a
// range of 0 to 100 and asked times 50, null, 150, it returns 150 and leaves bRange true; without
// the 150 it returns 50 and bRange is false. The caller may use first and last only when bRange is
// true.
const platform::FileTime* FindUnstorableTime(const platform::FileAt& at,
                                             const platform::FileTime* const* asked, size_t nAsked,
                                             platform::FileTime& first, platform::FileTime& last,
                                             bool& bRange)
{
    bRange = platform::GetStorableTimes(at, first, last);
    const platform::FileTime* pFirstAsked = nullptr;
    for (size_t i = 0; i < nAsked; ++i)
    {
        const platform::FileTime* t = asked[i];
        if (!t || !t->valid)
            continue;
        if (!pFirstAsked)
            pFirstAsked = t;
        if (bRange && (t->sec < first.sec || t->sec > last.sec))
            return t;
    }
    // None lies outside the range (a creation time before 1601 on a file system with a wider range):
    // the range would not explain it.
    bRange = false;
    return pFirstAsked;
}

wxString FormatUnstorableTime(const wxString& strPath, const platform::FileTime& wanted, bool bRange,
                              const platform::FileTime& first, const platform::FileTime& last)
{
    if (bRange)
        return wxString::Format(
            _("Cannot give '%s' the time %s: its file system keeps times from %s to %s only; the file keeps "
              "its times"),
            strPath, DescribeFileTime(wanted), DescribeFileTime(first), DescribeFileTime(last));
    return wxString::Format(_("Cannot give '%s' the time %s: its file system cannot keep it; the file keeps "
                              "its times"),
                            strPath, DescribeFileTime(wanted));
}

} // namespace

wxString DescribeReplacedFile(const wxString& strPath)
{
    return wxString::Format(
        _("Cannot touch '%s': another file took its name after it was looked at; nothing was changed"),
        strPath);
}

wxString DescribeUnstorableTime(const wxString& strPath, const platform::FileAt& at,
                                const platform::FileTime* const* asked, size_t nAsked)
{
    platform::FileTime first, last;
    bool bRange = false;
    const platform::FileTime* pWanted = FindUnstorableTime(at, asked, nAsked, first, last, bRange);
    // With no valid time among those asked, a default FileTime stands in so that the message can
    // still be formed.
    return FormatUnstorableTime(strPath, pWanted ? *pWanted : platform::FileTime(), bRange, first, last);
}
