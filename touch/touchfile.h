// The per-file touch: the only code that changes a file on disk.
#pragma once

#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

/// Gives one file the present times (or shifts its own times by `nOffset` seconds when that is not 0)
/// and sets (1), clears (0) or leaves (any other value) its archive, hidden, system and read-only bits
/// when `bSetAttributes` is true. A null time is neither read nor written. On return the present times
/// hold what was written (read back from the file system); when the write fails (it is logged), they hold
/// the times the file kept.
/// Returns the attribute word the file is left with (when a bit could not be stored, the word read back
/// from the file), or INVALID_FILE_ATTRIBUTES when the path is not an existing file (missing, a folder).
uint32_t TouchFile(const wxString& strFileName, wxDateTime* pdtModification, wxDateTime* pdtCreation,
                   wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden, int nSystem, int nReadOnly,
                   bool bSetAttributes);
