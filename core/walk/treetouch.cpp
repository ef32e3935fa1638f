#include "core/walk/treetouch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/journal/journal.h"
#include "core/touch/touchfile.h"
#include "core/walk/walk.h"
#include "platform/platform.h"

namespace
{

/// The journal's name of a folder, hung on each folder of a journalled run.
struct JournalTag : walk::CFolderTag
{
    explicit JournalTag(journal::FolderPtr p) : pFolder(std::move(p)) {}
    journal::FolderPtr pFolder;
};

/// The unattended run's sink: changes the modification time of each selected file as it is found (a set
/// with one write; a shift through a handle of the file looked at), or with a journal, a batch at a time
/// after the batch's records are written.
class CTouchSink : public walk::CSink
{
public:
    explicit CTouchSink(const CTreeTouchRequest& request)
        : m_request(request), m_bShift(request.nOffset != 0),
          m_when(platform::FileTime::FromDateTime(request.dtTouch.IsValid() ? request.dtTouch
                                                                            : wxDateTime::Now()))
    {
    }

    std::unique_ptr<walk::CWorkerState> NewWorker(walk::CEngine& engine) override
    {
        std::call_once(m_budgeted, [&] { Budget(engine); });
        return std::make_unique<Worker>();
    }

private:
    /// Sizes the handles a journalled run holds per worker to the descriptors left over.
    void Budget(const walk::CEngine& engine)
    {
        if (!m_request.pJournal)
            return;
        // A journalled run holds each file of a batch open from its look to its write: as many as the
        // descriptors left over allow, besides every worker's folders and some to spare.
        const unsigned nLimit = platform::RaiseOpenFileLimit();
        const size_t nReserved = 64 + engine.GetReservedDescriptors();
        const size_t nPerWorker = nLimit > nReserved ? (nLimit - nReserved) / engine.GetThreadCount() : 0;
        m_nHeldPerWorker = nPerWorker >= 16 ? std::min(nPerWorker, journal::kBatchFiles) : 0;
    }

public:
    bool OnStartFolder(walk::CEngine& engine, size_t nTree, const platform::Tree& tree,
                       walk::FolderTagPtr& tag) override
    {
        if (!m_request.pJournal)
            return true;
        // The journal names folders by their real path, which undo walks again without links; the folders
        // below are named by their names below this one.
        const platform::NativeString strRealPath = tree.GetRealPath();
        const std::string strReal =
            strRealPath.empty() ? std::string() : platform::ToJournalPath(strRealPath);
        if (strReal.empty())
        {
            engine.Report(TouchFailure{TouchFailure::Kind::Unnamed,
                                       platform::LastErrorOr(platform::ErrorKind::NotFound),
                                       tree.GetPath(),
                                       {},
                                       {}});
            return false;
        }
        tag = std::make_shared<JournalTag>(journal::FolderOfPath(strReal));
        return true;
    }

    walk::FolderTagPtr OnSubfolder(walk::CEngine& engine, walk::CWorkerState* pState,
                                   const walk::Folder& parent, const platform::NativeChar* name) override
    {
        if (!m_request.pJournal)
            return nullptr;
        return std::make_shared<JournalTag>(
            journal::MakeFolder(static_cast<JournalTag*>(parent.tag)->pFolder, platform::ToStoredName(name)));
    }

    void OnFile(walk::CEngine& engine, walk::CWorkerState* pState, const walk::Folder& folder,
                const platform::NativeChar* name) override
    {
        Worker& worker = *static_cast<Worker*>(pState);
        if (!worker.bStorageKnown)
        {
            worker.nStorage = m_bShift && !m_request.pJournal ? 0 : folder.cursor.GetTimeStorage();
            worker.bStorageKnown = true;
        }
        const platform::FileAt at{&folder.cursor.GetFolder(), name, false};
        if (m_request.pJournal)
            JournalFile(engine, worker, folder, at);
        else if (m_bShift)
            ShiftFile(engine, folder, at);
        else
            SetFile(engine, folder, at, worker.nStorage);
    }

    void OnFolderEnd(walk::CEngine& engine, walk::CWorkerState* pState, const walk::Folder& folder) override
    {
        Worker& worker = *static_cast<Worker*>(pState);
        if (m_request.pJournal)
            FlushJournal(engine, worker, folder);
        worker.bStorageKnown = false;
    }

private:
    /// A selected file whose journal record is not written yet; its name is in the worker's name buffer.
    struct PendingFile
    {
        size_t nameAt;
        platform::FileId id;
        platform::FileTime birth;
        platform::FileTime oldTimes[journal::kTimeSlots];
    };

    /// Per worker, with a journal: the folder's files waiting for their batch.
    struct Worker : walk::CWorkerState
    {
        uint32_t nStorage = 0;
        bool bStorageKnown = false;
        std::vector<PendingFile> pending;
        std::vector<platform::HeldFile> held; // with each pending file, its handle (closed: none held)
        platform::NativeString names;         // the pending files' names, each ended by a NUL
        journal::CBatch batch;
    };

    /// The set job: one write, no look at the file first. Writing the same time twice through two names
    /// of one file changes nothing, so only what is reported is kept to once per file.
    void SetFile(walk::CEngine& engine, const walk::Folder& folder, const platform::FileAt& at,
                 uint32_t nStorage)
    {
        platform::FileInfo known;
        known.timeStorage = nStorage;
        platform::FileTime stored = m_when;
        if (platform::SetFileTimesAt(at, nullptr, &stored, nullptr, known))
        {
            if (stored != m_when && IsOutOfTolerance(m_when, stored, false) && FirstReport(at))
                engine.Report(TouchFailure{TouchFailure::Kind::Stored, 0,
                                           walk::CEngine::PathOf(folder, at.name), m_when, stored});
            return;
        }
        const platform::ErrorCode nError = platform::LastError();
        if (FirstReport(at))
            ReportWriteFailure(engine, folder, at, nError, m_when);
    }

    /// The shift job: one look for the file's own time and identity through a handle of the file, and the
    /// write through that handle (whatever takes the name meanwhile gets nothing).
    void ShiftFile(walk::CEngine& engine, const walk::Folder& folder, const platform::FileAt& at)
    {
        platform::HeldFile file;
        platform::FileStamp stamp;
        if (!LookAtFile(engine, folder, at, &file, false, stamp) || !m_touched.Insert(stamp.id))
            return;
        const platform::FileTime wanted = stamp.modification.Shifted(m_request.nOffset);
        platform::FileTime stored = wanted;
        if (!file.SetTimes(nullptr, &stored))
            ReportWriteFailure(engine, folder, at, platform::LastError(), wanted);
        else if (stored != wanted && IsOutOfTolerance(wanted, stored, false))
            engine.Report(TouchFailure{TouchFailure::Kind::Stored, 0, walk::CEngine::PathOf(folder, at.name),
                                       wanted, stored});
    }

    /// With a journal: looks at the file (identity, old times) and puts it in the worker's batch; a full
    /// batch is written and applied at once.
    void JournalFile(walk::CEngine& engine, Worker& worker, const walk::Folder& folder,
                     const platform::FileAt& at)
    {
        platform::FileStamp stamp;
        // The file is looked at through the handle its time is written through, when descriptors allow;
        // with none to spare, by name, and written through a handle opened just for the write.
        platform::HeldFile held;
        if (!LookAtFile(engine, folder, at, m_nHeldPerWorker > 0 ? &held : nullptr, true, stamp))
            return;
        // A shift moves each file once. A set may reach a file twice (a hard link): its second record then
        // follows the first, and undo takes the first one for the file.
        if (m_bShift && !m_touched.Insert(stamp.id))
            return;
        worker.pending.push_back(
            PendingFile{worker.names.size(), stamp.id, stamp.birth, {stamp.modification, stamp.access}});
        worker.held.push_back(std::move(held));
        worker.names.append(at.name, platform::NativeLength(at.name) + 1);
        if (worker.pending.size() >= journal::kBatchFiles ||
            (m_nHeldPerWorker > 0 && worker.pending.size() >= m_nHeldPerWorker))
            FlushJournal(engine, worker, folder);
    }

    /// The one look at a file before its change (LookAtFile, through a handle of it when `pHeld` is given).
    bool LookAtFile(walk::CEngine& engine, const walk::Folder& folder, const platform::FileAt& at,
                    platform::HeldFile* pHeld, bool bByNameIfNoDescriptor, platform::FileStamp& stamp)
    {
        return ::LookAtFile(
                   engine.GetFailureSink(), at, [&] { return walk::CEngine::PathOf(folder, at.name); }, pHeld,
                   bByNameIfNoDescriptor, stamp) == Look::File;
    }
    /// Writes the records of the worker's waiting files to the journal, then changes those files, and
    /// records what the file system stored where it differs from what was asked.
    void FlushJournal(walk::CEngine& engine, Worker& worker, const walk::Folder& folder)
    {
        if (worker.pending.empty())
            return;
        const std::vector<PendingFile>& pending = worker.pending;
        const platform::NativeChar* const names = worker.names.data();
        struct Clear
        {
            Worker& worker;
            ~Clear()
            {
                worker.pending.clear();
                worker.held.clear();
                worker.names.clear();
            }
        } clear{worker};
        if (m_bJournalFailed)
            return;
        const journal::FolderPtr& pFolder = static_cast<JournalTag*>(folder.tag)->pFolder;
        journal::CBatch& batch = worker.batch;
        batch.Start(pFolder, pending.front().id.volume);
        for (const PendingFile& file : pending)
            batch.AddFile(names + file.nameAt, file.id, file.birth, file.oldTimes, journal::kModification,
                          nullptr);
        if (!m_request.pJournal->Write(batch))
        {
            const platform::ErrorCode nError = platform::LastErrorOr(platform::ErrorKind::Io);
            if (!m_bJournalFailed.exchange(true))
                engine.Report(TouchFailure{TouchFailure::Kind::Journal, nError, wxString(), {}, {}});
            return;
        }
        batch.Start(pFolder, pending.front().id.volume);
        platform::FileInfo known;
        known.timeStorage = worker.nStorage;
        const platform::FolderHandle* const pDir = &folder.cursor.GetFolder();
        for (size_t i = 0; i < pending.size(); ++i)
        {
            const PendingFile& file = pending[i];
            const platform::NativeChar* const name = names + file.nameAt;
            const platform::FileAt at{pDir, name, false};
            // Written through a handle of the file recorded: another file that took its name is not it.
            known.id = file.id;
            const platform::FileTime wanted = m_bShift ? file.oldTimes[0].Shifted(m_request.nOffset) : m_when;
            platform::FileTime stored = wanted;
            platform::HeldFile& held = worker.held[i];
            if (held.IsOpen() ? !held.SetTimes(nullptr, &stored)
                              : !platform::SetFileTimesAt(at, nullptr, &stored, nullptr, known))
            {
                ReportWriteFailure(engine, folder, at, platform::LastError(), wanted);
                continue;
            }
            if (stored == wanted)
                continue;
            const platform::FileTime times[journal::kTimeSlots] = {stored, platform::FileTime()};
            batch.AddCorrection(name, file.id, times, journal::kModification);
            if (IsOutOfTolerance(wanted, stored, false))
                engine.Report(TouchFailure{TouchFailure::Kind::Stored, 0, walk::CEngine::PathOf(folder, name),
                                           wanted, stored});
        }
        if (!batch.IsEmpty())
            m_request.pJournal->Write(batch);
    }

    /// Reports a time write that failed with `nError`.
    void ReportWriteFailure(walk::CEngine& engine, const walk::Folder& folder, const platform::FileAt& at,
                            int nError, const platform::FileTime& wanted)
    {
        const platform::FileTime* asked[1] = {&wanted};
        engine.Report(DescribeTimeWriteFailure(walk::CEngine::PathOf(folder, at.name), at, nError, asked, 1));
    }

    /// True the first time a file is to be reported in a set job (by its identity; a file that cannot be
    /// looked at is reported each time).
    bool FirstReport(const platform::FileAt& at)
    {
        platform::FileInfo info;
        if (!platform::GetFileInfoAt(at, info, platform::kInfoBasic))
            return true;
        return m_reported.Insert(info.id);
    }

    const CTreeTouchRequest& m_request;
    const bool m_bShift;
    const platform::FileTime m_when;
    std::once_flag m_budgeted;
    std::atomic<bool> m_bJournalFailed{false};
    size_t m_nHeldPerWorker = 0; // files a worker holds open for its batch (0: looked at and written by name)
    CSharedFileIdSet m_touched;  // shift: the files moved
    CSharedFileIdSet m_reported; // set: the files reported
};

/// --dry-run's sink: each file the run would change, once, in the walk's fixed order, after the look the
/// run's shift takes first (LookAtFile: a file that is gone or no longer a regular file is reported as the
/// run would).
class CListSink : public walk::CSink
{
public:
    explicit CListSink(CTreePreviewSink& out) : m_out(out) {}

    void OnFile(walk::CEngine& engine, walk::CWorkerState* pState, const walk::Folder& folder,
                const platform::NativeChar* name) override
    {
        const platform::FileAt at{&folder.cursor.GetFolder(), name, false};
        // The look the run's shift takes (one statx for type and identity, no handle: nothing is written).
        platform::FileStamp stamp;
        if (LookAtFile(
                engine.GetFailureSink(), at, [&] { return walk::CEngine::PathOf(folder, name); }, nullptr,
                false, stamp) == Look::File &&
            m_listed.Insert(stamp.id))
        {
            // The folder's bytes once per folder, then each name after them.
            if (!m_bFolderKnown)
            {
                m_strFolder = platform::ToStoredText(folder.path);
                const char separator = static_cast<char>(platform::kNativeSeparator);
                if (m_strFolder.empty() || m_strFolder.back() != separator)
                    m_strFolder += separator;
                m_bFolderKnown = true;
            }
            m_strPath.assign(m_strFolder);
            platform::AppendStoredName(m_strPath, name);
            m_out.AddFile(m_strPath);
        }
    }

    void OnFolderEnd(walk::CEngine& engine, walk::CWorkerState* pState, const walk::Folder& folder) override
    {
        m_bFolderKnown = false;
    }

private:
    CTreePreviewSink& m_out;
    CSharedFileIdSet m_listed;
    // One worker only: a listing walks on one thread.
    std::string m_strPath;
    std::string m_strFolder; // the folder in hand as stored (ToStoredName), with a separator after it
    bool m_bFolderKnown = false;
};

} // namespace

unsigned DefaultTouchThreads()
{
    return walk::DefaultThreads();
}

size_t RunTreeTouch(const CTreeTouchRequest& request, size_t* pSelected)
{
    walk::Request walkRequest;
    walkRequest.folders = request.folders;
    walkRequest.strRules = request.strRules;
    walkRequest.bRecurse = request.bRecurse;
    // A listing keeps its fixed order by walking on the calling thread alone.
    walkRequest.nThreads = request.pPreview ? 1u : request.nThreads;
    walkRequest.bSorted = request.pPreview != nullptr;

    std::unique_ptr<walk::CSink> pSink;
    if (request.pPreview)
        pSink = std::make_unique<CListSink>(*request.pPreview);
    else
        pSink = std::make_unique<CTouchSink>(request);
    walk::CEngine engine(walkRequest, *pSink);
    engine.Run();
    if (pSelected)
        *pSelected = static_cast<size_t>(engine.GetSelected());
    return engine.GetLogged();
}
