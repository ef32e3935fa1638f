// Splitting the command line's path value into start folders and a rule list.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// Splits the path value of the command line into the start folders (left in `folders`, emptied first) and
/// the rule list (left in `mask`). The value may name a folder (mask "*"), a file or wildcard pattern in a
/// folder, or a start folder followed by masks and rules separated by ";" (`Sub;*.txt;~*.bak`).
///
/// A value that names an existing folder is exactly that folder, with the mask "*", even when its name
/// contains ";". Otherwise the platform's separators separate folders (platform::IsPathSeparator): on
/// Linux "/", and "\" is an ordinary character, so a rule's directory part written with "\"
/// (`/data/*.*;~\*\obj\*\*.*`) stays in the mask and a name may end with "\"; on Windows "\" and "/",
/// the rules being split off at the first ";". A start folder that is not absolute (relative; on Windows
/// also drive-relative, `C:data`, or rooted on the current drive, `\data`) followed by masks is made
/// absolute (links resolved) without changing the process's current directory; when it cannot be resolved
/// there is no start folder at all, so nothing is scanned (never the root), and that is logged as an error
/// (the folder cannot be read).
///
/// Each folder ends with a separator (a root keeps its own: "/", C:\), so that the walk's removal of
/// trailing separators never eats a "\" at the end of a Linux name; the one exception is the "Local Hard
/// Drives" name, which is passed on as written (the walk takes it for every fixed drive where there are
/// drives). Reads the file system and the current directory; never fails.
void SplitPathAndMask(const wxString& value, wxArrayString& folders, wxString& mask);

/// True for the start folder name "Local Hard Drives", in English or in the user's language, without
/// regard to case (trailing separators aside): it stands for every fixed drive where there are drives.
bool IsLocalHardDrivesName(const wxString& name);

/// True when the path value's last part (after its last "/") holds no wildcard and the value, taken as a
/// path, names no existing file or folder (links followed): "/srv/dat" typed for "/srv/data". Split, such
/// a value is a name in its parent folder, so a run over it selects nothing, while a mask such as
/// "/srv/*.dat" that matches nothing is a run with nothing to do.
bool IsMissingPlainPath(const wxString& value);

/// Splits the window's path list (start folders separated by ";") into its start folders, in order, empty
/// pieces left out. A folder whose name holds ";" stays one folder: at each place the longest run of pieces
/// that, joined again with ";", names an existing folder (links followed) is one start folder; where none
/// does, the piece alone is (and the walk says that it cannot be read).
wxArrayString SplitStartFolders(const wxString& list);
