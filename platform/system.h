// What the process may use of the machine, how it ends, and whether a window can be shown.
#pragma once

#include <cstdint>
#include <ctime>

#include <wx/string.h>

namespace platform
{

/// The number of processor cores this process may run on (its CPU affinity); at least 1.
unsigned GetUsableCores();

/// Raises the number of descriptors this process may hold to the most the system allows it (at most about a
/// million) and returns that number.
unsigned RaiseOpenFileLimit();
/// The number of descriptors this process may hold now (its soft limit), without raising it.
unsigned GetOpenFileLimit();
/// Gives the memory freed since (a big list's scaffolding, freed by several threads) back to the system,
/// so that the process's resident size follows what it holds.
void ReturnFreeMemory();
/// Lets every thread of the process allocate from one heap, before any thread is started: a process
/// that keeps what its worker threads made (the window's records) then holds no free memory in heaps of
/// threads long gone.
void ShareOneHeap();

/// Ends the process with `code` once the C streams are flushed, without running the destructors of
/// static objects or the exit handlers of the libraries: for a process that has closed and synced
/// everything it opened, that is work it need not do (a third of a millisecond or more). A build with the
/// address sanitizer calls exit instead, so that its leak check still runs.
[[noreturn]] void ExitNow(int code);

/// The displays the environment names for a window, as the user would write them ("DISPLAY=':0'",
/// "WAYLAND_DISPLAY='wayland-0'", joined by ", "); empty when it names none.
wxString DescribeDisplay();

/// False when a window certainly cannot be shown: the environment names no display, or every display it
/// names is on this machine and does not answer (its socket is missing or refuses: a stale DISPLAY
/// forwarded by a session that has ended, a compositor that has gone). One connect per display named, no
/// window library. A display on another host, or one written in a form not recognised, counts as
/// reachable: the window toolkit finds out. On Windows there is always a desktop.
bool IsDisplayReachable();

/// True where the command-line program shows a bad command line in the window when a display can be
/// opened (Linux: a program started from a desktop has no terminal to say it on); false on Windows, where
/// the command-line program is the console's (qvtouch.com) and says it on the console.
bool ShowsCommandLineErrorsInWindow();

/// The calendar date and time in the user's time zone of `sec` seconds since 1970 UTC, for every year a
/// file system keeps. False where the system's calendar cannot say.
bool BreakDownLocalTime(int64_t sec, std::tm& local);

/// Takes the user's locale for what the command-line part uses of it: on Linux the character set of names
/// and arguments, the C library's messages (the system's error texts) and month names in dates, and no
/// category more (each is a file or two to open where the locale is not in the system's archive); on
/// Windows the same categories the C runtime has, and UTF-8 for what is written to a console.
void UseUserLocaleForCommandLine();

} // namespace platform
