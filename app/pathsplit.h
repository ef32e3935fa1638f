// Splitting the command line's path value into a start path list and a rule list.
#pragma once

#include <wx/string.h>

/// Splits the path value of the command line into the start path list (left in `path`) and the rule list
/// (left in `mask`). The value may name a folder (mask "*"), a file or wildcard pattern in a folder, or a
/// start folder followed by masks and rules separated by ";" (`Sub;*.txt;~*.bak`).
///
/// "/" separates folders; "\" is an ordinary character here, so a rule's directory part written with "\"
/// (`/data/*.*;~\*\obj\*\*.*`) stays in the mask. A relative start folder is made absolute (links
/// resolved) without changing the process's current directory, and gets a trailing "/". When a
/// relative start folder cannot be resolved the start path list is empty, so nothing is scanned. A value
/// that names an existing folder is that folder as it stands, with the mask "*".
/// Reads the file system and the current directory; never fails and reports nothing.
void SplitPathAndMask(wxString& path, wxString& mask);
