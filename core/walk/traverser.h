// The window's gathering: the walk over the start folders that collects a record for every selected file,
// on the walk engine's workers, while the calling thread shows the progress.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/walk/filedata.h"

namespace walk
{
class CEngine;
}

/// Where the gathering reports its progress message (a progress dialog in window mode). The gathering
/// itself never sees a window, so this is all it knows of one.
class CProgressSink
{
public:
    virtual ~CProgressSink() = default;
    /// Shows the progress message. Returns false once the user has asked to cancel.
    virtual bool ShowProgress(const wxString& strMessage) = 0;
};

/// Where the gathering puts its progress message as status text (a status bar in window mode).
class CStatusSink
{
public:
    virtual ~CStatusSink() = default;
    virtual void SetStatusText(const wxString& strText, int nField) = 0;
};

/// Gathers the selected files below the start folders into a borrowed list, in a fixed order whatever the
/// threads did: the start folders as given; in each folder its files by the byte order of their names, then
/// its subfolders in that order, each with everything below it. A file reached twice (a hard link, a folder
/// named twice) gets a record each time; the later ones are marked m_bRepeat. Counters and list carry on
/// from one ScanPaths to the next.
class CDirFileDataTraverser
{
public:
    /// Parses `strRules` once. Everything given by pointer is borrowed and may be null (except `pFiles`).
    CDirFileDataTraverser(CFileArray* pFiles, const wxString& strRules, bool bRecurse,
                          CProgressSink* pProgress, bool* pbCancel);
    ~CDirFileDataTraverser();

    /// With `bPathOnly` the records carry only their place (and no identity: none is a repeat) and no file
    /// is read while walking: for a caller that never looks at the attributes, times or size it gathers.
    /// Off by default (full records: the touch dialog presets its boxes from them).
    void SetPathOnlyRecords(bool bPathOnly) { m_bPathOnly = bPathOnly; }
    /// Attaches the status text sink (null detaches it); its field 0 receives the progress message.
    void SetStatusBar(CStatusSink* pStatusBar) { m_pStatusBar = pStatusBar; }
    /// The workers of the walk; 0 (the default) means one per usable core.
    void SetThreads(unsigned nThreads) { m_nThreads = nThreads; }

    /// Walks the start folders `folders` ("/" separates folders, "\" is an ordinary name character;
    /// trailing "/" are dropped, the root "/" stays the root; empty ones are skipped) on the engine's
    /// workers. Meanwhile the calling thread shows the progress message in the progress and status sinks at
    /// least every 50 ms and logs the failures (a folder that cannot be opened or read), and a cancel (the
    /// progress sink's answer, or the flag) stops the workers after the entry in hand: what was gathered
    /// until then stays in the list. Returns when the walk is over.
    void ScanPaths(const wxArrayString& folders);
    /// ScanPaths with one start folder.
    void ScanPath(const wxString& strPath);

    /// FormatStatusMessage with the number of records in the list, the folder count and the folder being
    /// read.
    wxString GetStatusMessage() const;
    /// The gathering's progress text: "Found 3 files in 2 directories" (translated, each count with the
    /// form of its noun that the catalog gives for it), a newline and `strFolder`.
    static wxString FormatStatusMessage(uint64_t nFiles, uint64_t nDirs, const wxString& strFolder);

    /// Files offered to the rules so far, selected or not.
    uint64_t GetFilesSeen() const;
    /// Folders searched so far: each start folder that could be listed and each subfolder entered.
    uint64_t GetDirCount() const;
    /// The folder being searched (no trailing separator except for the root).
    wxString GetCurrentDir() const;
    /// True once a cancel was seen, from the caller's flag or from the progress sink.
    bool IsCancelled() const { return m_bCancelled || (m_pbCancel && *m_pbCancel); }

private:
    /// Shows the message (`pMessage`, else the counts now) in the sinks; false when the user asked to
    /// cancel.
    bool ReportProgress(const wxString* pMessage = nullptr);

    CFileArray* m_pFiles;
    wxString m_strRules;
    bool m_bRecurse;
    bool m_bPathOnly = false;
    unsigned m_nThreads = 0;
    CProgressSink* m_pProgress;
    CStatusSink* m_pStatusBar = nullptr;
    bool* m_pbCancel;
    bool m_bCancelled = false;
    /// The counts of the walks done before the one in hand, and the one in hand (null between walks).
    uint64_t m_nFilesSeenBefore = 0;
    uint64_t m_nDirsBefore = 0;
    uint64_t m_nSelectedNow = 0;
    wxString m_strCurrentDir;
    walk::CEngine* m_pEngine = nullptr;
};
