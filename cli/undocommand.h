// The command-line side of the undo journal: the journal of an unattended run, --undo and --list-runs.
#pragma once

#include <memory>
#include <string>

#include <wx/string.h>

#include "core/journal/journal.h"

class wxCmdLineParser;

/// The journal of an unattended run, from its start to its end.
class CRunJournal
{
public:
    /// Opens the state folder and prepares the run's journal with `header` (kind, times, target, offset
    /// and command filled in); the file is made by the first batch written, before the first change.
    /// IsOpen tells whether the folder can be used, GetError why not.
    explicit CRunJournal(journal::Header header);
    bool IsOpen() const { return m_writer.IsOpen(); }
    const wxString& GetError() const { return m_strError; }
    journal::CWriter* GetWriter() { return &m_writer; }
    /// Ends the journal (its end record, flushed to the disk), removes it when the run changed no file,
    /// and removes the oldest runs beyond what is kept; nothing when no journal file was made. Returns false,
    /// with a message in GetError, when the journal could not be ended.
    bool Finish();

private:
    journal::CStore m_store;
    journal::CWriter m_writer;
    wxString m_strError;
};

/// The one line of the command that ran, for a journal's header.
std::string DescribeCommandLine();

/// Runs --undo (the newest run not undone, or the run given as the parameter) and returns the exit code:
/// kExitDone when every file of the run is back or was not changed by it, kExitFailuresReported when a
/// file was left alone (one line each on standard error) or the undo could not start. A run whose journal
/// is damaged is undone only with `bPartial` (--partial), then for the files recorded before the damage.
/// When the newest run is an undo that did not end, its run is undone to the end, and a line on standard
/// output says so.
int RunUndoCommand(const std::string& runId, bool bJournal, bool bPartial);

/// Prints the runs kept (id, date, files, state, command) on standard output, oldest first, each journal
/// read whole: a damaged journal, or one of a later format, is shown with its state.
int RunListRunsCommand();
