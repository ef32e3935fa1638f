// The window's preview: the files a touch of a gathered list would change, listed without changing any.
#pragma once

class CFileArray;
class CResultLines;
class wxWindow;

/// Takes, for every record in list order, the look the touch run takes first (CTouchSession::WouldTouch)
/// under a progress dialog (files checked of files to check, the file in hand, Cancel), and writes one
/// "Would touch : %s" line per file the touch would change into `lines` as one batch, committed above the
/// lines held there: each file once, however many records reach it. Nothing is written to any file. A
/// file that is gone or no longer a regular file is logged as the touch logs it. A press on Cancel stops
/// after the record in hand: the lines so far are committed, and one message (logged at the info level)
/// says how many files were not checked.
/// Returns the number of lines added.
int PreviewFileList(const CFileArray& files, CResultLines& lines, wxWindow* parent);
