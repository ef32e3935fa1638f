// The counted texts of the window's runs over a list of files (touch, preview, undo): each count with the
// form of its noun and verb that the catalog gives for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

/// The touch's progress text, for CFileListProgress: "Touched %lu of %lu files" and a newline with "%s"
/// for the file in hand; the noun's form follows `total`.
wxString TouchProgressFormat(size_t total);
/// The preview's progress text, as TouchProgressFormat: "Checked %lu of %lu files" and "%s".
wxString PreviewProgressFormat(size_t total);
/// The undo's progress text: "Undone %lu of %lu files" (the noun's form follows `total`), without a file.
wxString UndoProgressFormat(uint64_t total);

/// After a cancelled touch: "The touch was cancelled: 3 of 10 files were left untouched." The verb's form
/// follows `notDone`, the noun's `total`.
wxString TouchCancelledText(size_t notDone, size_t total);
/// After a cancelled preview: "The preview was cancelled: 3 of 10 files were not checked." As
/// TouchCancelledText.
wxString PreviewCancelledText(size_t notDone, size_t total);

/// What an undo did: "Undo of the run <run> (<command>): 3 files got their old times back, 1 was left
/// alone."
wxString UndoSummaryText(const wxString& strRun, const wxString& strCommand, uint64_t restored,
                         uint64_t leftAlone);
