// Why a file is or is not selected: the walk of an unattended run retraced for one path, with the rule
// that decided.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// Retraces the walk of a run over the start folders `folders` with the rule list `strRules` (and their
/// subfolders when `bRecurse`) for the file or folder that `strPath` (absolute, or relative to the current
/// folder) reaches, as any program opening it would (links and ".." resolved by the kernel), and sets
/// `strVerdict` to one translated sentence. It is the run's own walk (walk::CEngine) with every decision
/// heard, so it cannot disagree with the run. It speaks of the file, not the name: selected or excluded and
/// by which rule (its number from 1, its text as written and where it applies), also when the run reaches
/// the file only by another name (a hard link, a bind mount), which it then names; a folder that is pruned
/// or entered; or why the walk never reaches it (outside every start folder, below a folder it does not
/// enter or cannot read, reached only through a link, not a regular file). A path that is itself a link
/// is said to be one, and its target is explained.
/// Returns false, with errno set, when the path reaches nothing; `strVerdict` is then unchanged.
bool ExplainSelection(const wxArrayString& folders, const wxString& strRules, bool bRecurse,
                      const wxString& strPath, wxString& strVerdict);
