#include "gui/runs/previewrun.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "core/walk/filedata.h"
#include "gui/runs/filelistprogress.h"
#include "gui/runs/resultlines.h"
#include "core/touch/touchfile.h"

int PreviewFileList(const CFileArray& files, CResultLines& lines, wxWindow* parent)
{
    if (files.IsEmpty())
        return 0;

    const CResultLineFormat lineFormat(_("Would touch : %s"));
    const size_t total = files.GetCount();
    lines.BeginBatch(total, 0, lineFormat.prefix);

    CFileListProgress progress(total, _("Checking files"), _("Please wait while the files are checked"),
                               _("Checked %lu of %lu files\n%s"), parent);

    int count = 0;
    CTouchSession session;
    for (const CFileData* record : files)
    {
        if (!progress.NextFile(record->m_strPath))
            break;
        if (!session.WouldTouch(*record))
            continue;
        lineFormat.AppendLine(lines, record->m_strPath);
        ++count;
    }
    progress.Hide();
    lines.CommitBatch();
    progress.LogIfCancelled(_("The preview was cancelled: %lu of %lu files were not checked."));
    return count;
}
