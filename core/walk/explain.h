// Why a file is or is not selected: the walk of an unattended run retraced for one path, with the rule
// that decided.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// Retraces the walk over the start folders `folders` with the rule list `strRules` (and their subfolders
/// when `bRecurse`) for the one file or folder `strPath` (absolute, or relative to the current folder),
/// and sets `strVerdict` to one translated sentence: selected or excluded and by which rule (its number
/// from 1 and its text as written in the list, and where it applies), no rule matching, a folder that is
/// pruned or entered, or why the walk never reaches the path (outside every start folder, below a folder
/// it does not enter, reached only through a link, not a regular file).
/// Returns false, with errno set, when the path or a folder on the way to it cannot be looked at (gone,
/// not readable); `strVerdict` is then unchanged.
bool ExplainSelection(const wxArrayString& folders, const wxString& strRules, bool bRecurse,
                      const wxString& strPath, wxString& strVerdict);
