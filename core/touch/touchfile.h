// The per-file touch: the only code that changes a file on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "core/journal/journal.h"
#include "core/touch/fileidset.h"
#include "core/touch/touchfailure.h"
#include "platform/platform.h"

class CFileData;
struct CFileFolder;
namespace platform
{
struct FileAt;
struct FileInfo;
struct FileStamp;
struct FileTime;
class HeldFile;
class NamedFile;
class Tree;
class TreeCursor;
} // namespace platform
namespace journal
{
class CWriter;
struct Folder;
using FolderPtr = std::shared_ptr<Folder>;
} // namespace journal

/// What the first look at a file before its change found.
enum class Look
{
    File,   ///< a regular file: it is to be changed
    Folder, ///< a folder: never changed, and nothing said (a dropped folder)
    Failed  ///< gone, or no regular file (a link not followed, a device): reported
};

/// The one look at a file before it is changed or listed, for every run that looks first: its type,
/// identity and times (and what `parts` asks for, as GetFileInfoAt) into `info`. A file that is gone or is
/// no regular file is reported to `failures` under `strPath`.
Look LookAtFile(CFailureSink& failures, const platform::FileAt& at, const wxString& strPath,
                platform::FileInfo& info, unsigned parts);

/// The same look for a run that writes each file's times through a handle of the file looked at: through
/// the handle `pHeld` opens when given (one open and one statx; with `bByNameIfNoDescriptor`, by name
/// instead when the process has no descriptor left), else by name, into `stamp`. The same outcomes, and
/// the same failures reported; a folder reads as no regular file here (Look::Failed, reported).
/// `pathOf` makes the path for a message, only when there is something to say.
Look LookAtFile(CFailureSink& failures, const platform::FileAt& at, const std::function<wxString()>& pathOf,
                platform::HeldFile* pHeld, bool bByNameIfNoDescriptor, platform::FileStamp& stamp);

/// One touch run over gathered records (the window's touch run, the unattended mode). Each file is changed
/// at most once, however many records or paths reach it (device and inode). A record found by the walk is
/// reached from its start folder without following any link, and is written with calls that do not follow
/// links either, so a folder or file replaced by a link after the walk redirects nothing. A record made
/// from a path (a dropped name) is resolved once, links followed, then handled the same way.
class CTouchSession
{
public:
    /// `pTouched` (when given) is the set of files changed that several sessions share, one per thread,
    /// so that a file is changed once in all of them; else the session keeps its own.
    explicit CTouchSession(CSharedFileIdSet* pTouched = nullptr);
    ~CTouchSession();
    CTouchSession(const CTouchSession&) = delete;
    CTouchSession& operator=(const CTouchSession&) = delete;

    /// Touches the record's file as TouchFile does. Every failure is logged as one message naming the
    /// path: a file that is gone or is no longer a regular file, times or attributes that could not be
    /// written, a time the file system stored differently from what was asked (clamped to its range). A
    /// folder is never touched and not reported. Without `bSetAttributes` the DOS attribute record is
    /// not even read: the result then carries only the directory and read-only bits.
    /// Returns the attribute word the file is left with, or platform::kInvalidAttributes when nothing was
    /// touched because the path names no regular file. `*pbRepeat` (when given) becomes true when the file
    /// was already touched in this session: it is then left alone and the present times are not changed.
    uint32_t Touch(const CFileData& record, wxDateTime* pdtModification, wxDateTime* pdtCreation,
                   wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden, int nSystem, int nReadOnly,
                   bool bSetAttributes, bool* pbRepeat = nullptr);

    /// The look Touch takes first at the record's file, reached as Touch reaches it, and nothing else:
    /// what a preview asks. `info` holds the file's type, identity and times.
    Look LookAt(const CFileData& record, platform::FileInfo& info);

    /// What a touch of gathered records does to each (the window's touch run).
    struct RecordTouch
    {
        bool bModification = false, bCreation = false, bAccess = false; ///< the times set or shifted
        wxDateTime dtChosen;                                            ///< the time set (no offset)
        int nOffset = 0;
        int nArchive = 2, nHidden = 2, nSystem = 2, nReadOnly = 2;
        bool bSetAttributes = false;
    };
    /// Touches the records `records[0..nCount)` (consecutive in their list) as Touch does and brings each
    /// up to date: its times and (when attributes are set) its attribute word, and its m_runState (Repeat
    /// for a file changed before, else Done). A record marked m_bRepeat is not touched. With a journal the
    /// records of one folder are looked at and recorded a batch at a time, the batch written, then the
    /// files changed. Stops once `cancel` is set, after the files in hand (a batch recorded is changed
    /// whole); returns how many records it did, the others are left alone.
    size_t TouchRecords(CFileData* const* records, size_t nCount, const RecordTouch& touch,
                        const std::atomic<bool>& cancel);

    /// Files changed so far.
    size_t GetTouchedCount() const { return m_pTouched->GetCount(); }

    /// Records each file's identity, old times and (when the journal's header says so) attribute state in
    /// `pJournal` before the file is changed, and what the file holds afterwards; a file whose record
    /// cannot be written is not changed (logged).
    void SetJournal(journal::CWriter* pJournal) { m_pJournal = pJournal; }

    /// Sends the failures to `pFailures` (a queue, for a session on a thread that does not own the log);
    /// null: logs them at once (the default).
    void SetFailureSink(CFailureSink* pFailures) { m_pFailures = pFailures ? pFailures : &m_logger; }

private:
    /// Writes the journal record of the record's file at `at`, looked at into `info`, ahead of its change;
    /// `newTimes` receives the modification and access times recorded as the ones it will get. False
    /// (logged) when it could not.
    bool Record(const CFileData& record, const platform::FileAt& at, const wxString& strPath,
                const platform::FileInfo& info, const wxDateTime* pdtModification,
                const wxDateTime* pdtAccess, int nOffset, platform::FileTime* newTimes);
    /// After the change of the file recorded last (looked at into `before`): what it holds where undo needs
    /// to know it (`stored`, what the time write stored, where it differs from `recorded`; with attributes,
    /// the file's state read again).
    void RecordResult(const platform::FileAt& at, const platform::FileInfo& before,
                      const platform::FileTime* recorded, const platform::FileTime* stored);

    /// TouchRecords for one record, through Touch.
    void TouchRecord(CFileData& record, const RecordTouch& touch);
    /// TouchRecords for records of one folder with a journal; returns how many it did.
    size_t TouchFolderBatch(CFileData* const* records, size_t nCount, const RecordTouch& touch,
                            const std::atomic<bool>& cancel);
    /// Brings the record up to date after its touch.
    static void Settle(CFileData& record, uint32_t attributes, bool bRepeat, const RecordTouch& touch,
                       const wxDateTime* pModification, const wxDateTime* pCreation,
                       const wxDateTime* pAccess);
    /// The journal's folder of the record's file at `at` (null, with `nError`, when it cannot be named).
    journal::FolderPtr JournalFolderFor(const CFileData& record, const platform::FileAt& at,
                                        platform::ErrorCode& nError);

    /// Moves the cursor to the folder of a walked record's file; false (logged) when it cannot be reached.
    bool Locate(const CFileData& record);
    /// Where the record's file is: below its folder's cursor (a walked record), or its path resolved once
    /// into `pNamed` (a record made from a path). False (logged) when it cannot be reached.
    bool Reach(const CFileData& record, std::unique_ptr<platform::NamedFile>& pNamed, platform::FileAt& at);

    std::unique_ptr<platform::TreeCursor> m_pCursor;
    const platform::Tree* m_pCursorTree;
    CSharedFileIdSet m_ownTouched;
    CSharedFileIdSet* m_pTouched;
    CFailureLogger m_logger;
    CFailureSink* m_pFailures;
    journal::CWriter* m_pJournal = nullptr;
    bool m_bRecorded = false;
    /// The journal's folder of the file in hand, and the folders above it met so far (path and folder):
    /// a folder below one of them is named by its names below that one.
    journal::FolderPtr JournalFolderOf(const std::string& strPath);
    journal::FolderPtr m_pJournalFolder;
    const CFileFolder* m_pJournalFolderOf = nullptr; // the records' folder m_pJournalFolder names
    const platform::Tree* m_pRealTree = nullptr;     // the start folder whose real path is m_strRealTree
    platform::NativeString m_strRealTree;
    journal::CBatch m_batch; // reused from file to file
    /// A file of a folder's batch: looked at and recorded, to be changed once the batch is written.
    struct PendingRecord
    {
        CFileData* record;
        platform::FileInfo info;
        platform::FileTime recorded[journal::kTimeSlots];
    };
    std::vector<PendingRecord> m_pending;
    std::vector<std::pair<std::string, journal::FolderPtr>> m_journalFolders;
    platform::FileId m_journalId;
};

/// Gives one file the present times (or shifts its own times by `nOffset` seconds when that is not 0,
/// keeping every nanosecond the file system keeps and saturating at the ends of the time range) and sets
/// (1), clears (0) or leaves (any other value) its archive, hidden, system and read-only bits when
/// `bSetAttributes` is true. A null time is neither read nor written. A times-only change never touches
/// the file's mode or DOS attribute record. `strFileName` is resolved once, links followed (a name the
/// user gave may be a link). On return the present times hold what was written (read back from the file
/// system where it may differ); when the write fails (it is logged), they hold the times the file kept.
/// Returns the attribute word the file is left with (when a bit could not be stored, the word read back
/// from the file), or platform::kInvalidAttributes when the path is not an existing regular file (a folder
/// quietly; anything else is logged).
uint32_t TouchFile(const wxString& strFileName, wxDateTime* pdtModification, wxDateTime* pdtCreation,
                   wxDateTime* pdtAccess, int nOffset, int nArchive, int nHidden, int nSystem, int nReadOnly,
                   bool bSetAttributes);
