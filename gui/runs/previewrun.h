// The window's preview: the files a touch of a gathered list would change, listed without changing any.
#pragma once

class CFileArray;
class CResultLines;
class wxWindow;

/// Takes, for every record, the look the touch run takes first (CTouchSession::LookAt) on the workers of a
/// records::CRun under a progress dialog (files checked of files to check, a file in hand, Cancel), and
/// puts one "Would touch : %s" line per file the touch would change above the lines held in `lines`, in
/// list order: each file once (through its first record), however many records reach it. The records
/// keep the identity found and their state (CFileData::m_runState). Nothing is written to any file. A
/// file that is gone or no longer a regular file is logged as the touch logs it. A press on Cancel stops
/// after the records in hand: the lines of the files checked so far are added, and one message (logged at the
/// info level) says how many files were not checked. Returns the number of lines added.
int PreviewFileList(CFileArray& files, CResultLines& lines, wxWindow* parent);
