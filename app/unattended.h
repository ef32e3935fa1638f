// The unattended touch: the command-line mode that gathers the files named by the path option and gives
// them a new modification time (or shifts it), without any window.
#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

class wxCmdLineParser;

/// Reads an offset in seconds the way the command line means it: an optional sign and a leading decimal
/// number, anything after the number ignored ("12abc" is 12); text that does not start with a number is 0.
/// A number outside the 32-bit range is clamped to it.
int32_t ParseOffset(const wxString& strOffset);

/// The modification time for the date and time options (null when the option was not given), with `now`
/// as the current local time: a date the library's parser accepts gives that day (text after the date is
/// ignored), else today; a time it accepts sets the time of day, keeping fields the text does not give
/// (such as the seconds of "14:30") from `now` when no date was given; a valid date without a valid time
/// takes the time of day from `now`.
wxDateTime ResolveTouchTime(const wxString* pstrDate, const wxString* pstrTime, const wxDateTime& now);

/// Splits the path value into start folders and rule list, gathers the selected files (with their
/// subfolders when `bRecurse`) and gives each the modification time `dtTouch`, or, when `nOffset` is
/// not 0, shifts each file's own modification time by that many seconds. Attributes are left alone.
/// A start folder that does not exist or a rule list that selects nothing touches nothing; reports nothing.
void TouchPathArgument(const wxString& strPath, bool bRecurse, const wxDateTime& dtTouch, int32_t nOffset);

/// Runs the unattended touch for a command line that `parser` has parsed successfully (options as
/// registered by AddCommandLineOptions; a lower-case option wins over its upper-case twin). Without a
/// path option nothing is touched.
void RunUnattendedTouch(const wxCmdLineParser& parser);
