// This process: its number, the file it runs from, and handing the run over to another program of ours (the
// window part).
#pragma once

#include <string>

#include "platform/error.h"

namespace platform
{

/// This process's identity number.
unsigned long GetProcessId();

/// The absolute path of the file this process runs from, links resolved, in ToNative's bytes and with the
/// platform's own separators ("/" on Linux, "\" on Windows). Empty when the system does not tell.
std::string GetExecutablePath();

/// The folder of GetExecutablePath, without a trailing separator (but "/" for the root on Linux); empty
/// when the system does not tell.
std::string GetExecutableDir();

/// Runs the program `program` (a path in ToNative's bytes, not looked up in PATH) in this process's stead,
/// with the arguments `argv` (null-terminated, in ToNative's bytes; argv[0] included, as the user typed it)
/// and the same environment, current folder and standard streams. On Windows the arguments are quoted so
/// that CommandLineToArgvW and the C runtime read back exactly these strings; the narrow argv of `main` is
/// in the ANSI code page there, so the caller passes arguments taken from the wide command line. When the
/// program runs, its exit code is the run's:
/// - on Linux the process image is replaced (no process is left in between): the call does not return;
/// - on Windows the program is started as a process of its own and waited for: the call returns true with
///   `exitCode` set to its exit code, for the caller to end with.
/// Returns false, with LastError, when the program could not be started (missing, not executable).
bool RunInstead(const std::string& program, char** argv, int& exitCode);

} // namespace platform
