// The touch run: the options dialog over a gathered file list, then the per-file touch of every record.
#pragma once

#include <wx/arrstr.h>

class CFileArray;
class wxWindow;

/// Shows the touch options dialog (attribute boxes preset from the records) as a child of `parent` and,
/// on OK, touches every record in list order, brings the records' times (and, when attributes were set,
/// attribute words) up to date and adds one "Processing file : %s" line per record to `lines`, which is
/// emptied first. The busy cursor is on from before the dialog is shown until the run returns.
/// Returns the number of files processed: 0 for an empty list (no dialog) or when the dialog was not
/// confirmed (nothing touched).
int TouchFileList(CFileArray& files, wxArrayString& lines, wxWindow* parent);
