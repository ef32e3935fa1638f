// The parts the window's two runs over a gathered file list share: the progress dialog watching the
// workers, and the result line that each file gets.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <wx/string.h>

#include "core/touch/recordrun.h"
#include "core/walk/filedata.h"

#include "gui/dialogs/progressdlg.h"

class CFailureQueue;
class CResultLines;

/// A result line's format ("Processing file : %s") split at its "%s": the text before it, the path, the
/// text after it. A format without "%s" is all prefix, and its lines hold no path.
struct CResultLineFormat
{
    explicit CResultLineFormat(const wxString& format);

    /// Puts one line for each record of `files` that `wanted` accepts, in list order, above the lines held
    /// in `lines`; the lines refer to the records (which `files` keeps alive for them) rather than copy
    /// their paths. Returns how many lines were added.
    template <typename Wanted>
    size_t AddLines(const CFileArray& files, CResultLines& lines, Wanted wanted) const;

    wxString prefix;
    wxString suffix;
    bool hasPath;

private:
    size_t AddLines(const CFileArray& files, CResultLines& lines,
                    std::vector<const CFileData*> records) const;
};

template <typename Wanted>
size_t CResultLineFormat::AddLines(const CFileArray& files, CResultLines& lines, Wanted wanted) const
{
    // Counted first: a million pointers are not made twice over by the vector's growth.
    size_t nWanted = 0;
    for (const CFileData* record : files)
        nWanted += wanted(*record) ? 1 : 0;
    std::vector<const CFileData*> records;
    records.reserve(nWanted);
    for (const CFileData* record : files)
        if (wanted(*record))
            records.push_back(record);
    return AddLines(files, lines, std::move(records));
}

/// A progress dialog (Cancel, application-modal, hidden when done, elapsed time) over a run of `total`
/// records on worker threads (records::CRun). Its range is the number of records; a list past the range of
/// an int is shown in steps of more than one record.
class CFileListProgress
{
public:
    /// Shows the dialog as a child of `parent`. `progressFormat` makes its message from the records done,
    /// the records in all (both unsigned long) and the path of a record in hand (TouchProgressFormat).
    CFileListProgress(size_t total, const wxString& title, const wxString& message,
                      const wxString& progressFormat, wxWindow* parent);

    /// Starts `run` and waits for its end on the window's thread: shows the records done (the run's
    /// counter) and a record in hand, lets the events in at least every 50 ms, and logs the failures that
    /// `failures` holds as they come. A press on Cancel cancels the run: it ends after the records in hand.
    /// Returns false when the run was cancelled.
    bool Watch(records::CRun& run, CFailureQueue& failures);
    /// Runs `work` (the end of a run that may wait for the disk: a journal's last write and sync) on a
    /// thread of its own while the dialog stays up and lets the events in, and returns when it is done.
    void WaitFor(const std::function<void()>& work);
    /// Takes the dialog off the screen, as before any message is shown.
    void Hide() { m_dialog.Hide(); }
    /// After a cancelled run, logs the text that `describe` makes of the records not done and the records
    /// in all (TouchCancelledText), at the info level; does nothing when the run was not cancelled.
    void LogIfCancelled(wxString (*describe)(size_t notDone, size_t total)) const;

private:
    size_t m_total;
    size_t m_step;
    size_t m_done = 0;
    bool m_cancelled = false;
    wxString m_progressFormat;
    wxProgressDialogEx m_dialog;
};
