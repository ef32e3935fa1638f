// The window part: the second executable that holds the windows and the GUI toolkit. The display-free
// `qvtouch` hands the run over to it for window mode (platform::RunInstead). It is found relative to the real
// file of the running executable, never through PATH or the current folder: in a build tree beside it, in an
// installation (wherever it was installed) in <prefix>/libexec/qvtouch.
#pragma once

#include <string>
#include <vector>

/// Where the window part may be for an executable whose real file lies in `exeDir` (without a trailing
/// separator), most preferred first: <prefix>/libexec/qvtouch/qvtouch-window when `exeDir` is <prefix>/bin,
/// then `exeDir`/qvtouch-window. Empty when `exeDir` is empty.
std::vector<std::string> GetWindowPartCandidates(const std::string& exeDir);

/// The folder of the running executable's real file, as the system names it (links resolved), without a
/// trailing separator ("/" for the root). Empty when the system does not tell.
std::string GetRealExecutableDir();

/// How the start of the window part went: it ran (where the platform returns after it), or why it could not
/// be started.
struct WindowPartResult
{
    /// The window part ran and ended with `exitCode`, the program's exit code.
    bool bRan = false;
    int exitCode = 0;
    /// The places looked at, most preferred first (empty when the executable's own folder is unknown).
    std::vector<std::string> searched;
    /// The window part that was found but could not be started; empty when none was found.
    std::string strFound;
    /// The system's error for `strFound` (platform::ErrorCode).
    int nError = 0;
};

/// Hands the run over to the first of GetWindowPartCandidates(GetRealExecutableDir()) that exists, with the
/// arguments `argv` (as given, so argv[0] stays the name the user typed) and the same environment; the
/// window part's exit code is the program's. On Linux the process is replaced and this returns only when
/// that was not possible, saying why; where the platform runs the window part as a process of its own, it
/// returns after it ended, with `bRan` set.
WindowPartResult StartWindowPart(char** argv);
