// The touch run: the options dialog over a gathered file list, then the per-file touch of every record.
#pragma once

#include <wx/arrstr.h>

class CFileArray;
class CResultLines;
class wxWindow;

/// Shows the touch options dialog (attribute boxes preset from the records) as a child of `parent` and,
/// on OK, touches every record in list order under a progress dialog (files done of files to do, the file
/// in hand, Cancel), brings the records' times (and, when attributes were set, attribute words) up to date
/// and writes one "Processing file : %s" line per file processed into `lines` as one batch, committed
/// above the lines held there. The busy cursor is on from before the options dialog is shown until the
/// touching starts; the progress dialog says from then on that work goes on.
/// A press on Cancel stops the run after the file in hand: the files after it are left as they were, the
/// lines of the files done are committed, and one message (logged at the info level) says how many files
/// were left untouched.
/// Returns the number of files processed, which is the number of lines added: 0 for an empty list (no
/// dialog) or when the dialog was not confirmed (nothing touched).
int TouchFileList(CFileArray& files, CResultLines& lines, wxWindow* parent);

/// As above, with the lines handed back in `lines`, which is emptied first.
int TouchFileList(CFileArray& files, wxArrayString& lines, wxWindow* parent);
