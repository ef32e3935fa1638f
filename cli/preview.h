// The unattended runs that change nothing: --dry-run lists the files a run would change, --explain says
// why one file or folder is selected or not.
#pragma once

#include <wx/string.h>

class wxCmdLineParser;
struct UnattendedRequest;

/// Reads --dry-run, -0/--null and --explain into `request`, whose path option is already read. Returns
/// false, with a message in `strError`, for -0 without --dry-run, --explain without a path option, and
/// --explain beside --dry-run.
bool ReadPreviewOptions(const wxCmdLineParser& parser, UnattendedRequest& request, wxString& strError);

/// Runs the --dry-run or --explain of `request` and returns the exit code (UnattendedExitCode).
///
/// --dry-run walks as the run would (RunTreeTouch with a preview sink) and writes the path of each file it
/// would change to standard output, as the file system's bytes, each ended by a line end, or by a NUL byte
/// with -0; the output is buffered. In line mode a path that PrintableText would change (a line end, an
/// escape, a bell...) is not written (it would read as two paths, or act on the terminal, and escaped it
/// would name another file) but reported as a failure, shown escaped; with -0 every path is written. Without
/// a path option, or with an offset of 0, nothing is listed. A plain path that does not exist, in a run that
/// selects nothing, is said (ReportMissingPath).
///
/// --explain writes one line "PATH: verdict" (ExplainSelection) to standard output, shown with
/// PrintableText.
///
/// Failures (a folder that cannot be read, the path to explain gone, standard output not writable) are
/// one line each on standard error; the result is then kExitFailuresReported, else kExitDone.
int RunPreview(const UnattendedRequest& request);
