/*
 * Lists the files a touch would change, without touching them. CTouchSession::WouldTouch decides
 * record by record, and each file it accepts becomes one line in a batch of `lines`, which is
 * committed even when the user cancels part-way.
 */
#include "touch/previewrun.h"

#include <climits>

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "dialogs/progressdlg.h"
#include "filedata/filedata.h"
#include "touch/resultlines.h"
#include "touch/touchfile.h"

int PreviewFileList(const CFileArray& files, CResultLines& lines, wxWindow* parent)
{
    if (files.IsEmpty())
        return 0;

    // The line format's text before "%s" is kept once for the batch, as the touch run keeps its own.
    const wxString lineFormat = _("Would touch : %s");
    // A translated format without "%s" becomes the prefix as a whole, and the lines then carry no
    // path. Otherwise the 2 skips the placeholder itself.
    const size_t placeholder = lineFormat.find(wxS("%s"));
    const wxString linePrefix = placeholder == wxString::npos ? lineFormat : lineFormat.Left(placeholder);
    const wxString lineSuffix = placeholder == wxString::npos ? wxString() : lineFormat.Mid(placeholder + 2);
    const size_t total = files.GetCount();
    lines.BeginBatch(total, 0, linePrefix);

    // Keeps the gauge range within an int: 5 files give step 1 and range 5, 3,000,000,000 files
    // give step 2 and range 1,500,000,000.
    const size_t step = total / INT_MAX + 1;
    wxProgressDialogEx progress(
        _("Checking files"), _("Please wait while the files are checked"), static_cast<int>(total / step),
        parent, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH);
    const wxString progressFormat = _("Checked %lu of %lu files\n%s");

    int count = 0;
    size_t done = 0;
    bool cancelled = false;
    CTouchSession session;
    for (const CFileData* record : files)
    {
        // Asked before `done` is raised, so a cancel at the fourth of 10 files reports 7 as not
        // checked.
        if (progress.IsUpdateDue() &&
            !progress.Update(static_cast<int>(done / step),
                             wxString::Format(progressFormat, static_cast<unsigned long>(done),
                                              static_cast<unsigned long>(total), record->m_strPath)))
        {
            cancelled = true;
            break;
        }
        ++done;
        if (!session.WouldTouch(*record))
            continue;
        if (placeholder != wxString::npos)
            lines.AppendToLine(record->m_strPath);
        lines.AppendToLine(lineSuffix);
        lines.EndLine();
        ++count;
    }
    progress.Hide();
    lines.CommitBatch();
    if (cancelled)
        wxLogMessage(_("The preview was cancelled: %lu of %lu files were not checked."),
                     static_cast<unsigned long>(total - done), static_cast<unsigned long>(total));
    return count;
}
