// The undo journal: what a run is about to change, written ahead of the changes, one file per run in the
// program's private state folder. doc/journal-format.md describes the bytes.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "platform/platform.h"

namespace journal
{

/// The format this program writes; it reads this one and every older one.
constexpr uint16_t kFormatVersion = 2;
/// Files whose records one batch holds at most: the batch is written before any of them is changed.
constexpr size_t kBatchFiles = 256;
/// Runs kept, and the bytes all journals may take together; the newest run is always kept.
constexpr size_t kKeepRuns = 10;
constexpr uint64_t kKeepBytes = 200ull * 1000 * 1000;

enum class RunKind : uint8_t
{
    Set = 1,   ///< every file gets one time (`target`)
    Shift = 2, ///< every file's own time moves by `offset` seconds
    Undo = 3,  ///< the files of another run (`undoneRun`) get their old times back
    Window = 4 ///< a touch run of the main window: new times recorded per file
};

/// The times a run writes, and so the times its records carry (in this order), and whether it changes
/// attributes (or a creation time): then its records carry the files' attribute state too.
enum TimePart : uint8_t
{
    kModification = 1u << 0,
    kAccess = 1u << 1,
    kAttributes = 1u << 2,
};
constexpr size_t kTimeSlots = 2;

struct Header
{
    uint16_t version = kFormatVersion;
    RunKind kind = RunKind::Set;
    std::string runId;
    platform::FileTime start;
    /// What was run, as the user would write it (UTF-8).
    std::string command;
    uint8_t times = kModification;
    /// Set: the time every file gets. Shift: the seconds every time moves by.
    platform::FileTime target;
    int64_t offset = 0;
    /// Undo: the run whose changes are taken back.
    std::string undoneRun;
    /// The run's place among the runs of its state folder when it started (format 2; 0 before).
    uint64_t sequence = 0;
};

/// One file's record.
struct FileRecord
{
    std::string name;    ///< in its folder, as stored (platform::ToStoredName)
    uint64_t folder = 0; ///< the number of its folder (0: the root)
    platform::FileId id;
    /// When the file was made, where its file system reports it (else invalid).
    platform::FileTime birth;
    /// Indexed by slot: 0 modification, 1 access; only the slots of Header::times are valid.
    platform::FileTime oldTimes[kTimeSlots];
    /// What the run writes: given per record, or derived from the header (set, shift).
    platform::FileTime newTimes[kTimeSlots];
    /// With kAttributes: the attribute state before the run, and (in a correction) after it.
    platform::AttributeState oldState;
    bool hasNewState = false;
    platform::AttributeState newState;
};

/// The slot of a time part (0 or 1).
size_t SlotOf(TimePart part);

/// A folder as a journal names it: one or more names ("a" or "home/ann/data") below its parent folder, or
/// below the root "/" when it has none (a null folder is the root itself). The folders of a walk share
/// their parents, so a journal holds each folder's name once, however deep it lies.
struct Folder
{
    std::shared_ptr<Folder> parent;
    std::string names;
    /// Its number in the journal of the one writer it is written with, given (under that writer's lock) when
    /// the first batch of it or of a folder below it is written; 0 until then.
    uint64_t number = 0;
};
using FolderPtr = std::shared_ptr<Folder>;

/// The folder `names` below `parent` (null: below the root).
FolderPtr MakeFolder(FolderPtr parent, std::string names);
/// The folder of an absolute path ("/a/b"): null for the root.
FolderPtr FolderOfPath(const std::string& path);
/// The absolute path of a folder ("/" for the root).
std::string PathOf(const Folder* folder);

/// True for a name a journal may hold: not empty, not "." or "..", no "/" and no NUL.
bool IsPlainName(const char* name, size_t length);
/// The same for a native name (NUL-terminated), as the journal would store it.
bool IsPlainName(const platform::NativeChar* name);
/// True for one or more plain names with one "/" between each two.
bool IsPlainPath(const std::string& names);

/// The records of one folder, built by one thread and written as one batch.
class CBatch
{
public:
    /// Starts a batch for the files of `folder` on the volume `volume` (FileId::volume).
    void Start(FolderPtr folder, uint64_t volume);
    /// A file about to be changed; `birth` when its file system reports one (else invalid); `explicitNew`
    /// gives its new times (null: derived from the header). With kAttributes in `times`, `oldState` is the
    /// file's attribute state (it must be given).
    void AddFile(const platform::NativeChar* name, const platform::FileId& id,
                 const platform::FileTime& birth, const platform::FileTime* oldTimes, uint8_t times,
                 const platform::FileTime* explicitNew, const platform::AttributeState* oldState = nullptr);
    /// What the file system really stored for a file already recorded, where it differs from the intent;
    /// with kAttributes in `times`, `newState` (when given) is the attribute state the file was left with.
    void AddCorrection(const platform::NativeChar* name, const platform::FileId& id,
                       const platform::FileTime* stored, uint8_t times,
                       const platform::AttributeState* newState = nullptr);
    size_t GetFiles() const { return m_nFiles; }
    bool IsEmpty() const { return m_nRecords == 0; }
    const FolderPtr& GetFolder() const { return m_pFolder; }
    uint64_t GetVolume() const { return m_volume; }
    /// The records, without the folder they are in (the writer puts that before them).
    const std::string& GetPayload() const { return m_payload; }

private:
    void PutTimes(const platform::FileTime* times, uint8_t parts);
    std::string m_payload;
    FolderPtr m_pFolder;
    uint64_t m_volume = 0;
    uint64_t m_lastLow = 0;
    platform::FileTime m_lastBirth;
    size_t m_nFiles = 0;
    size_t m_nRecords = 0;
};

/// The state folder of the journals (platform::GetUserStateFolder).
std::string GetStateFolderPath();

/// One run as the state folder lists it.
struct RunInfo
{
    std::string runId; ///< from its header, or from its file name where the header cannot be read
    std::string fileName;
    Header header;
    uint64_t files = 0;
    uint64_t bytes = 0;
    /// When its journal was last written.
    platform::FileTime modified;
    bool complete = false; ///< the run ended (its journal has its end record)
    bool running = false;  ///< the run is still writing its journal
    bool undone = false;
    std::string undoneBy;
    /// Another undo of this run is going on (it holds the run's undo lock).
    bool beingUndone = false;
    /// The header was read: the fields above from it are known. Otherwise one of these says why not.
    bool readable = false;
    bool empty = false; ///< the journal ends inside its header: its run ended before it changed anything
    bool newer = false; ///< written by a later format (`header.version`)
    platform::ErrorCode readError = 0; ///< the journal cannot be opened or read
    bool damaged = false;              ///< the header, or (when read whole) a batch is damaged
    uint64_t damageOffset = 0;         ///< where: the byte offset of the damaged batch or field
    uint64_t damageBatch = 0;          ///< the damaged batch, counted from 1 (0: the header)
    /// The run's place in the order of runs: the order number its end record gives, else its header's.
    uint64_t order = 0;
};

/// A run's journal being written. Thread-safe: batches of several threads go in whole, one at a time.
class CWriter
{
public:
    CWriter() = default;
    ~CWriter();
    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;

    /// Creates the journal of a new run in `folder` (its run id is made here: the start time in UTC and the
    /// process number; its order number follows those of the runs in the folder) and writes its header.
    /// `folder` must outlive the writer. Returns false with platform::LastError set.
    bool Create(platform::PrivateFolder& folder, Header& header);
    /// As Create, but the journal is made by the first Write (its start time is this call's): a run that
    /// changes no file leaves nothing in the state folder and pays nothing for a journal. `folder` must
    /// outlive the writer. A creation that fails makes that Write, and every later one, fail.
    void CreateOnFirstWrite(platform::PrivateFolder& folder, const Header& header);
    /// Writes a batch whole (one write); the files in it may be changed once this returned true.
    bool Write(const CBatch& batch);
    /// Syncs what was written so far to the disk once more than `nBytes` are not synced yet, so that the
    /// sync at the end of a long run has little left to do. For the threads that write, while the run goes
    /// on (never at the same time as Finish); the writing threads are not held meanwhile.
    void SyncIfDue(size_t nBytes = size_t(8) << 20);
    /// Writes the end record (with the run's order number among the runs that ended) and flushes the
    /// journal to the disk. Returns false with platform::LastError set. A journal left to the first Write
    /// that never came is not made: true.
    bool Finish();
    /// The journal file exists (it was created, now or by a first Write).
    bool WasCreated() const { return m_bCreated; }
    const Header& GetHeader() const { return m_header; }
    uint64_t GetFiles() const { return m_nFiles; }
    /// The journal is open, or will be made by the first Write.
    bool IsOpen() const { return m_file.IsOpen() || (m_pDeferredFolder && !m_bFailed); }

private:
    bool DoCreate(platform::PrivateFolder& folder, Header& header);
    /// Fails with the error that made the journal fail (as platform::LastError), or BadHandle when it was
    /// never open.
    bool Fail(platform::ErrorCode nError);
    /// The records that name `folder` and its parents not written yet (numbering them), then the folder.
    void PutFolder(std::string& out, const FolderPtr& folder, uint64_t volume);

    std::mutex m_lock;
    Header m_header;
    platform::PrivateFolder* m_pFolder = nullptr;         // the state folder, once the journal is made
    platform::PrivateFolder* m_pDeferredFolder = nullptr; // CreateOnFirstWrite's folder, until then
    bool m_bCreated = false;
    platform::PrivateFile m_file;
    uint64_t m_nFiles = 0;
    uint64_t m_nFolders = 0; // folder numbers given
    bool m_bFailed = false;
    platform::ErrorCode m_nError = 0; // why the journal failed
    size_t m_nUnsynced = 0;           // bytes written since the last sync
    std::atomic<bool> m_bSyncing{false};
};

/// Receives what a journal holds, in the order written.
class CVisitor
{
public:
    virtual ~CVisitor() = default;
    /// The folder `number` is `names` (one or more plain names) below the folder `parent` (0: the root "/").
    /// Numbers count from 1 in the order the folders are named.
    virtual void OnFolderNamed(uint64_t number, uint64_t parent, const std::string& names)
    {
        (void)number, (void)parent, (void)names;
    }
    /// The records that follow are of files in the folder `number` (0: the root).
    virtual void OnFolder(uint64_t number) { (void)number; }
    /// `record.newTimes` is what the run meant to write (given, or derived from the header).
    virtual void OnFile(const FileRecord& record) { (void)record; }
    /// What the file system stored for an earlier file of the same folder (in record.newTimes).
    virtual void OnCorrection(const FileRecord& record) { (void)record; }
};

/// How reading a journal went.
struct ReadResult
{
    bool ok = false;          ///< the header was read (the records up to `torn` or the first damage)
    bool newer = false;       ///< written by a later format this program does not know
    bool complete = false;    ///< the end record was found
    bool torn = false;        ///< the last batch ends early (the run was killed while writing it)
    bool damaged = false;     ///< a batch is damaged: the records before it were read
    uint64_t files = 0;       ///< file records read
    uint64_t endFiles = 0;    ///< the count the end record gives
    uint64_t endSequence = 0; ///< the order number the end record gives (format 2)
    /// Where the damage is (`damaged`, or a header that is not `ok` and not `newer`): the byte offset of
    /// the damaged batch (of the header: 0), and that batch's number counted from 1 (the header: 0).
    uint64_t damageOffset = 0;
    uint64_t damageBatch = 0;
    /// The journal is empty: made by a run that ended before it wrote its header (it changed nothing).
    bool emptyRun = false;
    std::string error; ///< what is wrong, for a message (English, for the log's details)
};

/// Reads the bytes of a journal: the header into `header`, every record through `visitor` (may be null).
/// Never reads past `data`, whatever the bytes.
ReadResult ReadJournal(const std::string& data, Header& header, CVisitor* visitor);

/// The journals in the state folder, oldest first, and their marks.
class CStore
{
public:
    /// Opens (and makes) the state folder `path` (GetStateFolderPath() when empty).
    explicit CStore(const std::string& path = std::string());
    bool IsOpen() const { return m_folder.IsOpen(); }
    platform::ErrorCode GetError() const { return m_folder.GetError(); }
    /// The folder is there but is not this user's alone (PrivateFolder::IsRefused).
    bool IsRefused() const { return m_folder.IsRefused(); }
    const std::string& GetPath() const { return m_folder.GetPath(); }
    platform::PrivateFolder& GetFolder() { return m_folder; }

    /// Every run, oldest first: in the order they ended (a run that did not end where it started; format 1
    /// journals before all others, by their start). A journal whose header cannot be read (damaged, of a
    /// later format, not readable) is listed too, after the runs whose journals were last written before
    /// it. With `bVerify` every journal is read whole, so that a damaged batch is found; otherwise only
    /// those of runs that did not end are (their records are counted).
    std::vector<RunInfo> ListRuns(bool bVerify = false);
    /// Reads a run's journal into `data`. Returns false with platform::LastError set.
    bool ReadRun(const RunInfo& run, std::string& data);
    /// Marks `runId` undone by the run `byRunId`. Returns false with platform::LastError set (and leaves no
    /// mark).
    bool MarkUndone(const std::string& runId, const std::string& byRunId);
    /// True when the run `runId` is marked undone.
    bool IsUndone(const std::string& runId);
    /// Removes the oldest runs beyond kKeepRuns and beyond kKeepBytes in all. The newest run is always
    /// kept, and so are the run `keepRunId` (the one that just ended), a run still being written (its
    /// journal is locked) and a run being undone.
    void Prune(const std::string& keepRunId = std::string(), size_t nKeepRuns = kKeepRuns,
               uint64_t nKeepBytes = kKeepBytes);

private:
    platform::PrivateFolder m_folder;
};

/// The file names of a run's journal, of its undone mark and of the lock an undo of it holds.
std::string JournalFileName(const std::string& runId);
std::string UndoneFileName(const std::string& runId);
std::string UndoingFileName(const std::string& runId);

/// CRC-32 (IEEE) of `size` bytes, as the journal's batches carry it.
uint32_t Crc32(const void* data, size_t size);

/// The command line of this process as one line of text (arguments quoted where needed).
std::string DescribeCommand(int argc, const wxString* argv);

} // namespace journal
