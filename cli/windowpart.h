// The window part: the second executable that holds the windows and the GUI toolkit. The display-free
// `qvtouch` replaces itself by it for window mode. It is found relative to the real file of the running
// executable, never through PATH or the current folder: in a build tree beside it, in an installation
// (wherever it was installed) in <prefix>/libexec/qvtouch.
#pragma once

#include <string>
#include <vector>

/// Where the window part may be for an executable whose real file lies in `exeDir` (without a trailing
/// separator), most preferred first: <prefix>/libexec/qvtouch/qvtouch-window when `exeDir` is <prefix>/bin,
/// then `exeDir`/qvtouch-window. Empty when `exeDir` is empty.
std::vector<std::string> GetWindowPartCandidates(const std::string& exeDir);

/// The folder of the running executable's real file, as the kernel names it (/proc/self/exe, links
/// resolved), without a trailing separator ("/" for the root). Empty when the system does not tell.
std::string GetRealExecutableDir();

/// Why the window part could not be started.
struct WindowPartFailure
{
    /// The places looked at, most preferred first (empty when the executable's own folder is unknown).
    std::vector<std::string> searched;
    /// The window part that was found but could not be started; empty when none was found.
    std::string strFound;
    /// The system's error number for `strFound`.
    int nError = 0;
};

/// Replaces this process by the first of GetWindowPartCandidates(GetRealExecutableDir()) that exists,
/// with the arguments `argv` (as given, so argv[0] stays the name the user typed) and the same
/// environment; no process is left in between, and the window part's exit code is the program's.
/// Returns only when that was not possible, saying why.
WindowPartFailure StartWindowPart(char** argv);
