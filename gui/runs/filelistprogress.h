// The parts the window's two runs over a gathered file list share: the progress dialog counting the files
// done, and the result line that each file gets.
#pragma once

#include <cstddef>

#include <wx/string.h>

#include "gui/dialogs/progressdlg.h"

class CFileArray;
class CResultLines;

/// A result line's format ("Processing file : %s") split at its "%s". A line is the text before "%s", kept
/// once for a batch (CResultLines::BeginBatch), the path, and the text after it, written straight into the
/// store: no string is made per file. A format without "%s" is all prefix, and its lines hold no path.
struct CResultLineFormat
{
    explicit CResultLineFormat(const wxString& format);

    /// The bytes the lines of `files` take in the store, the prefix left out: the room to ask of BeginBatch.
    size_t BatchBytes(const CFileArray& files) const;
    /// Writes the line of `path` after the batch's prefix and ends it.
    void AppendLine(CResultLines& lines, const wxString& path) const;

    wxString prefix;
    wxString suffix;
    bool hasPath;
};

/// A progress dialog (Cancel, application-modal, hidden when done, elapsed time) over `total` files, told
/// before each file how many are done. Its range is the number of files; a list past the range of an int
/// is shown in steps of more than one file.
class CFileListProgress
{
public:
    /// Shows the dialog as a child of `parent`. `progressFormat` makes its message from the files done, the
    /// files in all (both unsigned long) and the path of the file in hand.
    CFileListProgress(size_t total, const wxString& title, const wxString& message,
                      const wxString& progressFormat, wxWindow* parent);

    /// Called before the work on the file at `path`. Events get in (and Cancel can be seen) only here,
    /// between two files, at most twice a second. Returns false once Cancel was pressed, and the file is not
    /// counted; otherwise counts it as done and returns true.
    bool NextFile(const wxString& path);
    /// Takes the dialog off the screen, as before any message is shown.
    void Hide() { m_dialog.Hide(); }
    /// After a cancelled run, logs `format` (at the info level) with the files not done and the files in
    /// all (both unsigned long); does nothing when the run was not cancelled.
    void LogIfCancelled(const wxString& format) const;

private:
    size_t m_total;
    size_t m_step;
    size_t m_done = 0;
    bool m_cancelled = false;
    wxString m_progressFormat;
    wxProgressDialogEx m_dialog;
};
