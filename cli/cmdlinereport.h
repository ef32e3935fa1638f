// What the program says about a command line it cannot use, and about window mode without a display.
#pragma once

#include <vector>

#include <wx/string.h>

class wxCmdLineParser;

/// Prints `strError` and the usage text of `parser` through wxMessageOutput (standard error in the
/// command-line part, a message box in the window), the message first. The message is shown with
/// PrintableText: the values it names come from the command line and may hold any character.
void PrintCommandLineError(const wxString& strError, const wxCmdLineParser& parser);

/// Says what is wrong with the command line `args` (args[0] the program's name), when anything is: the
/// library's error for a line that does not parse (unknown option, missing value...) or the first bad value
/// (ReadUnattendedRequest), then the usage text, through wxMessageOutput. Every argument is shown with
/// PrintableText: the library's messages are those about the arguments so shown (they parse alike), and the
/// usage names the program so shown. Returns false, printing nothing, for a good command line.
bool ReportBadCommandLine(const std::vector<wxString>& args);

/// ReportBadCommandLine with its texts on standard error. True when the line was bad (and said so).
bool ReportBadCommandLineOnStandardError(const std::vector<wxString>& args);

/// What window mode comes to when no display can be opened, on standard error: a bad command line
/// (ReportBadCommandLine) gives its error and usage and kExitCommandLineError; otherwise (no arguments, or
/// a good line, which the command-line part runs itself and never hands on) one line "qvtouch: ..." says
/// that no display can be opened and which the environment names, and the result is kExitNoDisplay. Never
/// kExitDone: nothing ran. Needs the base library started, with the library's texts for a bad line.
int ReportNoDisplay(const std::vector<wxString>& args);
