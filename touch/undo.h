// Undo of a run: each file the run changed gets its old times back, when it is still the same file and
// still has the times that run wrote. Needs no display; both modes use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "touch/journal.h"

/// A file that undo left alone, and why.
struct UndoProblem
{
    enum class Kind
    {
        Changed,  ///< its times are no longer those the run wrote
        Replaced, ///< another file has its name now (moved or replaced since)
        Gone,     ///< nothing has its name any more, or its folder cannot be reached
        Failed    ///< the old times could not be written
    };
    Kind kind;
    int nError;
    wxString strPath;
};

/// What an undo did.
struct UndoResult
{
    /// The undo ran (false: `strError` says why nothing was done).
    bool bRan = false;
    wxString strError;
    /// The run undone, and the undo's own run (empty without a journal).
    std::string runId;
    std::string undoRunId;
    size_t nRestored = 0;
    /// Files the run had recorded but not changed yet (it was stopped before), left as they are.
    size_t nUntouched = 0;
    bool bCancelled = false;
    std::vector<UndoProblem> problems;
};

/// Chooses the run to undo: `runId`, or when it is empty the newest run not undone yet. Returns false
/// with a message in `strError` when there is none, it is unknown or already undone.
bool FindRunToUndo(journal::CStore& store, const std::string& runId, journal::RunInfo& run,
                   wxString& strError);

/// Called after each batch with the files done so far; returning false stops the undo after that batch.
using UndoProgress = std::function<bool(uint64_t nDone)>;

/// Undoes `run`: for each of its files, reached again from the root without following a link, with the
/// same device and inode, whose times are still those the run wrote, writes the old times back (every
/// nanosecond). Any other file is left alone and listed in the result. The undo writes its own journal
/// (when `bJournal`) ahead of its changes, so it can be undone in turn, and marks `run` undone when it
/// went to the end.
UndoResult UndoRun(journal::CStore& store, const journal::RunInfo& run, bool bJournal,
                   const UndoProgress& progress = UndoProgress());

/// The line that reports a file left alone.
wxString DescribeUndoProblem(const UndoProblem& problem, const std::string& runId);
