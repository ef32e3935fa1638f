// The unattended run: walks the start folders and touches every selected file as soon as it is found, on a
// small pool of worker threads, without gathering a list first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

/// Receives the files a preview run (CTreeTouchRequest::pPreview) would change, from the calling thread.
class CTreePreviewSink
{
public:
    virtual ~CTreePreviewSink() = default;
    /// One file the run would change: its path in the file system's bytes (the start folder as given, "/",
    /// the path below it).
    virtual void AddFile(const std::string& strPath) = 0;
};
namespace journal
{
class CWriter;
}

/// What an unattended run does.
struct CTreeTouchRequest
{
    /// The start folders ("/" separates folders; a trailing "/" is dropped, the root stays "/").
    wxArrayString folders;
    /// The rule list every file and subfolder is offered to.
    wxString strRules;
    bool bRecurse = false;
    /// The new modification time of every selected file, used when nOffset is 0.
    wxDateTime dtTouch;
    /// When not 0, each selected file's own modification time is moved by this many seconds instead
    /// (every nanosecond kept, saturated at the ends of the time range).
    int32_t nOffset = 0;
    /// Worker threads; 0 means one for each core the process may run on (at most 16).
    unsigned nThreads = 0;
    /// When set, nothing is changed: the same walk hands each file the run would change to the sink
    /// instead, once per file (by device and inode, as a shift moves it once), in a fixed order: the start
    /// folders as given, and in each folder its files by the byte order of their names, then its
    /// subfolders in that order, each with everything below it. The walk then runs on one thread.
    CTreePreviewSink* pPreview = nullptr;
    /// The undo journal of the run (null: none). Each file's identity and old modification time are
    /// written to it, a batch of files at a time, before any file of the batch is changed; a journal that
    /// cannot be written stops the run before the next change.
    journal::CWriter* pJournal = nullptr;
};

/// Walks the start folders of `request` (walk::CEngine: the walk every mode shares, on its workers) and
/// changes the modification time of each selected regular file as it is
/// found, relative to its folder's descriptor and without following a link. Each file is changed at most
/// once however many paths reach it: a shift moves it once. Nothing but the modification time is written;
/// no attribute or creation time is read or changed.
///
/// Every failure is logged, from the calling thread, as one message naming the path (the same texts as
/// the window's touch: a folder that cannot be read, a file that is gone, a time that could not be
/// written, a time the file system stored otherwise); messages come in no fixed order when several
/// threads work. Returns the number of failures (errors and warnings) logged. With `pSelected`, the number
/// of files the rules selected is left there (each name counted, whether it could be changed or not).
size_t RunTreeTouch(const CTreeTouchRequest& request, size_t* pSelected = nullptr);

/// The number of worker threads RunTreeTouch uses for `nThreads` 0: the cores this process may run on
/// (its CPU affinity), at least 1 and at most 16.
unsigned DefaultTouchThreads();
