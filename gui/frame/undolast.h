// Actions > Undo Last Touch: the newest run not undone yet gets its old times back, under a progress dialog.
#pragma once

#include "core/journal/undo.h"

class wxWindow;

/// Undoes the newest run not undone yet (of either mode) under a progress dialog with Cancel, as a child of
/// `parent`, then says what it did: one message with the files given their old times back and the files
/// left alone, and one message that lists the files left alone with the reason for each (the first
/// CFailureReport::kMaxShown of them). Without a run to undo, says so. Returns what the undo did.
UndoResult UndoLastTouch(wxWindow* parent);
