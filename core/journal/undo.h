// Undo of a run: each file the run changed gets its old times back, when it is still the same file and
// still has the times that run wrote. Needs no display; both modes use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "core/journal/journal.h"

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
    /// The run's journal is damaged: nothing was undone, or (when asked for) only the files it records
    /// before the damage; `strError` says where.
    bool bDamaged = false;
    /// The run was marked undone: it was undone to its end (not cancelled, its journal whole, no file
    /// that could not be written, and its own journal written).
    bool bMarked = false;
};

/// Chooses the run to undo: `runId`, or when it is empty the newest run not undone yet. Returns false
/// with a message in `strError` when there is none, it is unknown, already undone, being undone, still
/// going on, or its journal cannot be read (damaged, of a later format): a run whose journal cannot be
/// read is never passed over for an older one. When the newest run is an undo of a run that is not
/// undone (the undo was cancelled or killed), that run is chosen, so that its undo is finished, and
/// `pInterruptedUndo` (when given) gets the undo's id.
bool FindRunToUndo(journal::CStore& store, const std::string& runId, journal::RunInfo& run,
                   wxString& strError, std::string* pInterruptedUndo = nullptr);

/// Called after each batch with the files done so far; returning false stops the undo after that batch.
using UndoProgress = std::function<bool(uint64_t nDone)>;

/// Undoes `run`: for each of its files, reached again from the root without following a link, with the
/// same device and inode (and birth time, where the file system reports one), whose times are still those
/// the run wrote, writes the old times back (every nanosecond). Any other file is left alone and listed in
/// the result. The undo holds the run's undo lock, so that no other undo of it runs at the same time; it
/// writes its own journal (when `bJournal`) ahead of its changes, so it can be undone in turn, and marks
/// `run` undone when it was undone to its end. A damaged journal is not undone at all unless `bPartial`:
/// then the files it records before the damage are.
UndoResult UndoRun(journal::CStore& store, const journal::RunInfo& run, bool bJournal,
                   const UndoProgress& progress = UndoProgress(), bool bPartial = false);

/// The line that reports a file left alone.
wxString DescribeUndoProblem(const UndoProblem& problem, const std::string& runId);

/// The line that says an undo was interrupted and is finished now.
wxString DescribeFinishedUndo(const std::string& undoRunId, const std::string& runId);

/// The text of a system error: never a success, also where none was named (0).
wxString DescribeSystemError(int nError);
