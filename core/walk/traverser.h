// The directory walk that gathers the files a touch will process: it asks the rules about every file and
// subdirectory below a start path and appends a record for every selected file to the caller's list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/dynarray.h>
#include <wx/string.h>

#include "core/walk/filedata.h"
#include "platform/platform.h"

/// Where the walk reports its progress message (a progress dialog in window mode). The walk itself never
/// sees a window, so this is all it knows of one.
class CProgressSink
{
public:
    virtual ~CProgressSink() = default;
    /// Shows the progress message. Returns false once the user has asked to cancel.
    virtual bool ShowProgress(const wxString& strMessage) = 0;
};

/// Where the walk puts its progress message as status text (a status bar in window mode).
class CStatusSink
{
public:
    virtual ~CStatusSink() = default;
    virtual void SetStatusText(const wxString& strText, int nField) = 0;
};

/// Gathers files below one start path at a time into a borrowed list, in walk order (depth-first, entries
/// in the order the directory search returns them, nothing sorted). Counters and list carry on from one
/// ScanPath to the next.
class CDirFileDataTraverser : public wxDirTraverser
{
public:
    /// Parses `strRules` once. Everything given by pointer is borrowed and may be null (except `pFiles`).
    CDirFileDataTraverser(CFileArray* pFiles, const wxString& strRules, bool bRecurse,
                          CProgressSink* pProgress, bool* pbCancel);

    /// With `bPathOnly` the walk's records carry only the path (see CFileData(const wxString&)) and no file
    /// is read while walking: for a caller that never looks at the attributes, times or size it gathers.
    /// Off by default (full records: the touch dialog presets its boxes from them).
    void SetPathOnlyRecords(bool bPathOnly) { m_bPathOnly = bPathOnly; }

    /// Attaches the status text sink (null detaches it); its field 0 receives the progress message.
    void SetStatusBar(CStatusSink* pStatusBar) { m_pStatusBar = pStatusBar; }

    /// Walks one start path (a folder; "/" separates folders, "\" is an ordinary name character). Trailing
    /// "/" are removed, but the root "/" stays the root. The folder is opened once (a link to a folder is
    /// followed here) and kept in the list for the records' sake. An empty path does nothing; a folder that
    /// cannot be opened is logged as an error and yields nothing.
    void ScanPath(const wxString& strPath);

    /// A file `strPath` (its real path) was found. Offers its name to the rules, with a "." appended when
    /// the name has none (README is offered as README.), and appends a record with the real path when it is
    /// selected. Returns wxDIR_STOP once the walk is cancelled, else wxDIR_CONTINUE.
    wxDirTraverseResult OnFile(const wxString& strPath) override;

    /// A subdirectory `strPath` (no trailing separator) was found. Returns wxDIR_CONTINUE when it is to be
    /// entered (it is then counted and reported); wxDIR_STOP when recursion is off, the walk is cancelled
    /// or the rules exclude the directory as a whole.
    wxDirTraverseResult OnDir(const wxString& strPath) override;

    /// "Found <NUMFILES> files in <NUMDIRS> directories" (translated) with the number of records in the
    /// list and the directory count filled in, a newline and the current directory.
    wxString GetStatusMessage() const;

    /// Files offered to OnFile so far, selected or not.
    uint64_t GetFilesSeen() const { return m_nFilesSeen; }
    /// Folders searched so far: each start folder that could be listed and each subfolder entered.
    uint64_t GetDirCount() const { return m_nDirs; }
    /// The directory being searched (no trailing separator except for the root).
    const wxString& GetCurrentDir() const { return m_strCurrentDir; }
    /// True once a cancel was seen, from the caller's flag or from the progress sink.
    bool IsCancelled() const { return m_bCancelled || (m_pbCancel && *m_pbCancel); }

protected:
    /// Walks the start folder `tree`: files to OnFile, subfolders to OnDir and, when accepted, into this
    /// walk, depth-first without recursion (depth is limited by memory only). Links are neither files nor
    /// folders here. A folder already on the current walk path (same device and inode, as through a bind
    /// mount of an ancestor) has already been counted by OnDir but is not walked again. A folder that
    /// cannot be read is logged as an error and the walk goes on.
    void GetFileNames(const platform::Tree& tree);

private:
    /// Makes `strDir` the current directory and computes the relative directory the rules see for its
    /// files ("\" for the start directory, "\sub\dir\" below it).
    void SetCurrentDir(const wxString& strDir);

    /// Shows progress in the sink and the status text. Returns false when the walk is to stop.
    bool ReportProgress();

    /// True when the directory (device, inode) is one of those being walked.
    bool IsOnWalkPath(uint64_t nDevice, uint64_t nInode) const;

    /// Logs that the folder `strDir` could not be read (errno value `nError`).
    static void LogFolderError(const wxString& strDir, int nError);

    bool m_bRecurse;
    bool m_bPathOnly;
    wxString m_strCurrentDir;
    wxString m_strRelDir;
    wxString m_strStartDir;
    size_t m_nStartLen;
    uint64_t m_nFilesSeen;
    uint64_t m_nDirs;
    /// True once ReportProgress was called.
    bool m_bReported;
    CFileArray* m_pFiles;
    wxArrayString m_arrMasks;
    wxArrayString m_arrDirs;
    wxArrayShort m_arrAnyLevel;
    CProgressSink* m_pProgress;
    CStatusSink* m_pStatusBar;
    bool* m_pbCancel;
    bool m_bCancelled;
    /// The search entry of the file being reported; set only during OnFile calls made by the walk.
    const platform::DirSearch* m_pEntry;
    /// The name being offered to the rules, kept to reuse its buffer from file to file.
    wxString m_strName;
    /// The start folder being walked (null outside a walk); the records of its files refer to it.
    const platform::Tree* m_pTree;
    /// (device, inode) of every directory from the start directory down to the one being walked.
    std::vector<std::pair<uint64_t, uint64_t>> m_walkPath;
};
