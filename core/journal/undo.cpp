#include "core/journal/undo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <wx/log.h>
#include <wx/translation.h>

#include "core/touch/touchfile.h"
#include "core/walk/treetouch.h"

namespace
{

using platform::FileId;

/// What the file system stored for files whose times it did not keep exactly as asked.
class CCorrections : public journal::CVisitor
{
public:
    struct Stored
    {
        platform::FileTime times[journal::kTimeSlots];
        bool hasState = false;
        platform::AttributeState state;
    };

    void OnCorrection(const journal::FileRecord& record) override
    {
        Stored& stored = m_stored[record.id];
        for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
            stored.times[slot] = record.newTimes[slot];
        if (record.hasNewState)
        {
            stored.hasState = true;
            stored.state = record.newState;
        }
    }
    const Stored* Find(const FileId& id) const
    {
        const auto it = m_stored.find(id);
        return it == m_stored.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<FileId, Stored, platform::FileIdHash> m_stored;
};

/// The files already handled by any worker, by identity.
class CHandled
{
public:
    /// False when the file was handled already.
    bool Claim(const FileId& id) { return m_ids.Insert(id); }

private:
    CSharedFileIdSet m_ids;
};

/// One worker of an undo: reaches the folders with a cursor of its own and undoes batches of records.
class CUndo
{
public:
    CUndo(const journal::Header& header, const CCorrections& corrections, journal::CWriter* pWriter,
          CHandled& handled, std::atomic<bool>& stop, UndoResult& result)
        : m_header(header), m_corrections(corrections), m_pWriter(pWriter), m_handled(handled), m_stop(stop),
          m_result(result)
    {
    }

    /// Whether the files of a batch are looked at through the handles their times are written through.
    bool m_bHold = false;

    /// Undoes the records of one batch, all of the folder `folder`.
    void Process(const journal::FolderPtr& folder, const std::vector<journal::FileRecord>& records)
    {
        if (!m_bFolderKnown || folder != m_pFolder)
        {
            // Only the folder in hand has its path built: the cursor goes there one name at a time.
            m_pFolder = folder;
            m_bFolderKnown = true;
            m_folder = journal::PathOf(folder.get());
            m_bFolderOk = false;
            m_nFolderError = platform::CodeFor(platform::ErrorKind::NotFound);
            wxString strRoot;
            platform::NativeString below;
            if (platform::SplitJournalPath(m_folder, strRoot, below))
            {
                // The root the folder lies on ("/"; on Windows its drive or share), opened once for all
                // the folders on it.
                if (!m_pRoot || m_pRoot->GetPath() != strRoot)
                {
                    m_pCursor.reset();
                    m_pRoot = std::make_unique<platform::Tree>(strRoot);
                    if (m_pRoot->IsOpen())
                        m_pCursor = std::make_unique<platform::TreeCursor>(*m_pRoot);
                }
                if (m_pCursor)
                {
                    m_bFolderOk = m_pCursor->GoTo(below);
                    m_nFolderError = m_bFolderOk ? 0 : platform::LastErrorOr(platform::ErrorKind::NotFound);
                }
                else if (m_pRoot->GetError())
                    m_nFolderError = m_pRoot->GetError();
            }
        }
        ProcessBatch(records);
    }

    std::string m_journalFolder;

private:
    wxString PathOf(const std::string& name) const
    {
        // The path as the system writes it: its root, the folders below it, the name.
        wxString strRoot;
        platform::NativeString below;
        if (platform::SplitJournalPath(m_folder, strRoot, below))
        {
            wxString strPath = strRoot + platform::FromNative(below);
            if (!platform::IsPathSeparator(strPath.Last()))
                strPath += wxUniChar(platform::kNativeSeparator);
            return strPath + platform::FromStoredText(name);
        }
        std::string path = m_folder;
        if (path.empty() || path.back() != '/')
            path += '/';
        return platform::FromStoredText(path + name);
    }

    void Problem(UndoProblem::Kind kind, int nError, const std::string& name)
    {
        m_result.problems.push_back(UndoProblem{kind, nError, PathOf(name)});
    }

    /// A write that failed: another file than the one recorded has the name now, or it could not be done.
    void WriteProblem(int nError, const std::string& name)
    {
        if (platform::KindOf(nError) == platform::ErrorKind::Replaced)
            Problem(UndoProblem::Kind::Replaced, 0, name);
        else
            Problem(UndoProblem::Kind::Failed, nError, name);
    }

    bool SameTimes(const platform::FileTime* a, const platform::FileTime* b) const
    {
        for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
            if ((m_header.times & (1u << slot)) && a[slot] != b[slot])
                return false;
        return true;
    }

    /// The file the record names, when its identity is known: the same identity, and the same birth time
    /// where both the record and the file system have one.
    static bool SameFile(const journal::FileRecord& record, const FileId& id, const platform::FileTime& birth)
    {
        return id == record.id && !(record.birth.valid && birth.valid && record.birth != birth);
    }

    void ProcessBatch(const std::vector<journal::FileRecord>& records)
    {
        struct Restore
        {
            const journal::FileRecord* record;
            platform::NativeString name;
            platform::FileTime current[journal::kTimeSlots];
            platform::FileInfo info;
            platform::AttributeState state;
            platform::HeldFile held; // open: the times are written through it
        };
        const bool bAttributes = (m_header.times & journal::kAttributes) != 0;
        std::vector<Restore> restores;
        restores.reserve(records.size());
        const platform::FolderHandle* folder = m_bFolderOk ? &m_pCursor->GetFolder() : nullptr;
        for (const journal::FileRecord& record : records)
        {
            if (!m_bFolderOk)
            {
                Problem(UndoProblem::Kind::Gone, m_nFolderError, record.name);
                continue;
            }
            platform::FileStamp stamp;
            platform::HeldFile held;
            platform::NativeString name = platform::FromStoredName(record.name);
            const platform::FileAt look{folder, name.c_str(), false};
            bool bLooked = m_bHold && held.Open(look, stamp);
            if (!bLooked &&
                (!m_bHold || platform::KindOf(platform::LastError()) == platform::ErrorKind::OutOfHandles))
                bLooked = platform::GetFileStampAt(look, stamp);
            if (!bLooked)
            {
                Problem(UndoProblem::Kind::Gone, platform::LastError(), record.name);
                continue;
            }
            if (!stamp.regular || !SameFile(record, stamp.id, stamp.birth))
            {
                Problem(UndoProblem::Kind::Replaced, 0, record.name);
                continue;
            }
            const FileId id = stamp.id;
            Restore restore{&record, std::move(name), {stamp.modification, stamp.access}, {},
                            {},      std::move(held)};
            const platform::FileAt at{folder, restore.name.c_str(), false};
            if (bAttributes)
            {
                if (!platform::GetFileInfoAt(at, restore.info, platform::kInfoBasic))
                {
                    Problem(UndoProblem::Kind::Gone, platform::LastError(), record.name);
                    continue;
                }
                if (!SameFile(record, restore.info.id, restore.info.birth))
                {
                    Problem(UndoProblem::Kind::Replaced, 0, record.name);
                    continue;
                }
                if (!platform::ReadAttributeState(at, restore.info, restore.state))
                {
                    WriteProblem(platform::LastError(), record.name);
                    continue;
                }
            }
            const CCorrections::Stored* stored = m_corrections.Find(record.id);
            const platform::FileTime* written = stored ? stored->times : record.newTimes;
            // Without the state the run left (it was stopped before it said), only the old state is known.
            const bool bOldState = !bAttributes || restore.state == record.oldState;
            const bool bNewState =
                !bAttributes || (stored && stored->hasState && restore.state == stored->state);
            // A file recorded but not changed (the run ended first, or a second name of a file the run
            // had already changed) is not claimed: a record of it that the run did change may follow. A
            // file another record has already been given back is claimed and so left to that one.
            if (SameTimes(restore.current, record.oldTimes) && bOldState)
                ++m_result.nUntouched;
            else if (!m_handled.Claim(id))
                continue;
            else if (SameTimes(restore.current, written) && bNewState)
                restores.push_back(std::move(restore));
            else
                Problem(UndoProblem::Kind::Changed, 0, record.name);
        }
        if (restores.empty())
            return;

        // Ahead of the changes, as any run: the undo can be undone, also when it is stopped half-way.
        journal::CBatch batch;
        if (m_pWriter)
        {
            batch.Start(m_pFolder, records.front().id.volume);
            for (const Restore& restore : restores)
                batch.AddFile(restore.name.c_str(), restore.record->id, restore.record->birth,
                              restore.current, m_header.times, restore.record->oldTimes, &restore.state);
            if (!m_pWriter->Write(batch))
            {
                const platform::ErrorCode nError = platform::LastError();
                m_result.strError =
                    wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                     platform::FromStoredText(m_journalFolder), DescribeSystemError(nError));
                m_result.bCancelled = true;
                m_stop = true;
                return;
            }
            batch.Start(m_pFolder, records.front().id.volume);
        }
        const bool bModification = m_header.times & journal::kModification;
        const bool bAccess = m_header.times & journal::kAccess;
        for (Restore& restore : restores)
        {
            const journal::FileRecord& record = *restore.record;
            platform::FileTime times[journal::kTimeSlots] = {record.oldTimes[0], record.oldTimes[1]};
            const platform::FileAt at{folder, restore.name.c_str(), false};
            // The attributes first: the record's bytes and the mode, then the times (which they leave as
            // they are).
            if (bAttributes && !platform::WriteAttributeState(at, restore.info, record.oldState))
            {
                WriteProblem(platform::LastError(), record.name);
                continue;
            }
            // The times go through a handle of the file checked above (its identity).
            platform::FileInfo known;
            known.timeStorage = m_pCursor->GetTimeStorage();
            known.id = record.id;
            platform::HeldFile& held = restore.held;
            if ((bAccess || bModification) &&
                !(held.IsOpen()
                      ? held.SetTimes(bAccess ? &times[1] : nullptr, bModification ? &times[0] : nullptr)
                      : platform::SetFileTimesAt(at, bAccess ? &times[1] : nullptr,
                                                 bModification ? &times[0] : nullptr, nullptr,
                                                 bAttributes ? restore.info : known)))
            {
                WriteProblem(platform::LastError(), record.name);
                continue;
            }
            ++m_result.nRestored;
            if (!m_pWriter)
                continue;
            if (bAttributes)
            {
                // What the file holds now, for an undo of this undo.
                platform::FileInfo after;
                platform::AttributeState state;
                if (platform::GetFileInfoAt(at, after, platform::kInfoBasic) &&
                    platform::ReadAttributeState(at, after, state))
                {
                    const platform::FileTime now[journal::kTimeSlots] = {after.exactModification,
                                                                         after.exactAccess};
                    batch.AddCorrection(restore.name.c_str(), record.id, now, m_header.times, &state);
                }
            }
            else if (!SameTimes(times, record.oldTimes))
                batch.AddCorrection(restore.name.c_str(), record.id, times, m_header.times);
        }
        if (m_pWriter && !batch.IsEmpty())
            m_pWriter->Write(batch);
    }

    const journal::Header& m_header;
    const CCorrections& m_corrections;
    journal::CWriter* m_pWriter;
    CHandled& m_handled;
    std::atomic<bool>& m_stop;
    UndoResult& m_result;
    std::unique_ptr<platform::Tree> m_pRoot;         // the root of the folder in hand
    std::unique_ptr<platform::TreeCursor> m_pCursor; // below it
    journal::FolderPtr m_pFolder;
    bool m_bFolderKnown = false;
    std::string m_folder; // its absolute path
    bool m_bFolderOk = false;
    int m_nFolderError = 0;
};

/// Reads a journal's records in the calling thread and hands them, a batch of one folder at a time, to
/// workers on threads of their own.
class CDispatcher : public journal::CVisitor
{
public:
    CDispatcher(const journal::Header& header, const CCorrections& corrections, journal::CWriter* pWriter,
                const std::string& strJournalFolder, unsigned nThreads, const UndoProgress& progress)
        : m_progress(progress)
    {
        m_results.resize(nThreads);
        for (unsigned i = 0; i < nThreads; ++i)
        {
            m_workers.push_back(
                std::make_unique<CUndo>(header, corrections, pWriter, m_handled, m_stop, m_results[i]));
            m_workers.back()->m_journalFolder = strJournalFolder;
        }
        // A times-only undo holds each file of a batch open from its look to its write, where the
        // descriptors allow a whole batch per worker besides every worker's folders.
        const unsigned nLimit = platform::RaiseOpenFileLimit();
        const size_t nReserved = 64 + nThreads * (platform::TreeCursor::kMaxOpen + 2);
        const bool bHold = nLimit > nReserved && (nLimit - nReserved) / nThreads >= journal::kBatchFiles;
        for (const auto& worker : m_workers)
            worker->m_bHold = bHold && !(header.times & journal::kAttributes);
        for (unsigned i = 0; i < nThreads; ++i)
            m_threads.emplace_back([this, i] { Work(*m_workers[i]); });
    }

    void OnFolderNamed(uint64_t number, uint64_t parent, const std::string& names) override
    {
        // The undo's own journal names the folders as the run's did: each name once, below its parent.
        if (number == m_folders.size() && parent < m_folders.size())
            m_folders.push_back(journal::MakeFolder(m_folders[parent], names));
    }

    void OnFolder(uint64_t number) override
    {
        const journal::FolderPtr folder = number < m_folders.size() ? m_folders[number] : nullptr;
        if (folder != m_chunk.folder)
        {
            Hand();
            m_chunk.folder = folder;
        }
    }

    void OnFile(const journal::FileRecord& record) override
    {
        if (m_stop)
            return;
        m_chunk.records.push_back(record);
        if (m_chunk.records.size() >= journal::kBatchFiles)
            Hand();
    }

    /// Hands on what is left, waits for the workers and gathers what they did into `result`.
    void Finish(UndoResult& result)
    {
        Hand();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bEnd = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        if (m_progress && !m_stop)
            m_progress(m_nDone);
        for (UndoResult& part : m_results)
        {
            result.nRestored += part.nRestored;
            result.nUntouched += part.nUntouched;
            result.bCancelled = result.bCancelled || part.bCancelled;
            if (result.strError.empty())
                result.strError = part.strError;
            for (UndoProblem& problem : part.problems)
                result.problems.push_back(std::move(problem));
        }
        result.bCancelled = result.bCancelled || m_bCancelled;
    }

private:
    struct Chunk
    {
        journal::FolderPtr folder;
        std::vector<journal::FileRecord> records;
    };
    static constexpr size_t kMaxQueued = 64;

    void Hand()
    {
        if (m_chunk.records.empty())
            return;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_room.wait(guard, [&] { return m_queue.size() < kMaxQueued || m_stop; });
            if (!m_stop)
                m_queue.push_back(Chunk{m_chunk.folder, std::move(m_chunk.records)});
        }
        m_chunk.records.clear();
        m_wake.notify_one();
        if (m_progress && !m_stop && !m_progress(m_nDone))
        {
            m_bCancelled = true;
            m_stop = true;
            m_room.notify_all();
        }
    }

    void Work(CUndo& worker)
    {
        for (;;)
        {
            Chunk chunk;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [&] { return !m_queue.empty() || m_bEnd; });
                if (m_queue.empty())
                    return;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            if (!m_stop)
                worker.Process(chunk.folder, chunk.records);
            m_nDone += chunk.records.size();
        }
    }

    const UndoProgress& m_progress;
    std::vector<journal::FolderPtr> m_folders{journal::FolderPtr()}; // [n] the folder n; [0] the root
    CHandled m_handled;
    std::atomic<bool> m_stop{false};
    bool m_bCancelled = false;
    std::vector<UndoResult> m_results;
    std::vector<std::unique_ptr<CUndo>> m_workers;
    std::vector<std::thread> m_threads;
    Chunk m_chunk;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_room;
    std::deque<Chunk> m_queue;
    bool m_bEnd = false;
    std::atomic<uint64_t> m_nDone{0};
};

} // namespace

namespace
{

wxString RunText(const std::string& runId)
{
    return wxString::FromUTF8(runId);
}

/// Why a run whose journal cannot be read is not undone.
wxString DescribeUnreadable(const journal::RunInfo& run)
{
    if (run.newer)
        return wxString::Format(_("The run %s was written by a newer version of this program and cannot be "
                                  "undone by this one."),
                                RunText(run.runId));
    if (run.readError)
        return wxString::Format(_("Cannot read the journal of the run %s: %s"), RunText(run.runId),
                                DescribeSystemError(run.readError));
    return wxString::Format(_("The journal of the run %s is damaged in its header: it cannot be undone."),
                            RunText(run.runId));
}

wxString DescribeBeingUndone(const std::string& runId)
{
    return wxString::Format(_("The run %s is being undone by another Touch at this moment: it is not undone "
                              "twice."),
                            RunText(runId));
}

} // namespace

wxString DescribeSystemError(int nError)
{
    // The library's text for 0 would be the error of the moment, often none: "Success".
    if (nError == 0)
        return _("an error the system did not name");
    return platform::DescribeError(nError);
}

bool FindRunToUndo(journal::CStore& store, const std::string& runId, journal::RunInfo& run,
                   wxString& strError, std::string* pInterruptedUndo)
{
    const std::vector<journal::RunInfo> runs = store.ListRuns();
    if (runId.empty())
    {
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        {
            if (it->undone || it->running)
                continue;
            // The newest run is the one meant: one that cannot be read is said, never passed over.
            if (!it->readable)
            {
                strError = DescribeUnreadable(*it);
                return false;
            }
            const journal::RunInfo* pChosen = &*it;
            // An undo that did not end (cancelled, killed, or stopped by a file it could not write) left
            // its run not undone: that undo is finished, not undone itself.
            if (it->header.kind == journal::RunKind::Undo)
                for (const journal::RunInfo& target : runs)
                    if (target.runId == it->header.undoneRun && target.readable && !target.undone &&
                        !target.running)
                    {
                        pChosen = &target;
                        if (pInterruptedUndo)
                            *pInterruptedUndo = it->runId;
                    }
            if (pChosen->beingUndone)
            {
                strError = DescribeBeingUndone(pChosen->runId);
                return false;
            }
            run = *pChosen;
            return true;
        }
        strError = _("There is no run to undo.");
        return false;
    }
    for (const journal::RunInfo& candidate : runs)
        if (candidate.runId == runId)
        {
            if (candidate.running)
            {
                strError = wxString::Format(_("The run %s is still going on."), RunText(runId));
                return false;
            }
            if (!candidate.readable)
            {
                strError = DescribeUnreadable(candidate);
                return false;
            }
            if (candidate.undone)
            {
                strError = wxString::Format(_("The run %s has already been undone."), RunText(runId));
                return false;
            }
            if (candidate.beingUndone)
            {
                strError = DescribeBeingUndone(runId);
                return false;
            }
            run = candidate;
            return true;
        }
    strError =
        wxString::Format(_("There is no run %s (qvtouch --list-runs shows the runs)."), RunText(runId));
    return false;
}

UndoResult UndoRun(journal::CStore& store, const journal::RunInfo& run, bool bJournal,
                   const UndoProgress& progress, bool bPartial)
{
    UndoResult result;
    result.runId = run.runId;
    if (!run.readable)
    {
        result.strError = DescribeUnreadable(run);
        return result;
    }
    // One undo of a run at a time: a second one would give the same files back and journal them twice.
    platform::PrivateFolder& folder = store.GetFolder();
    const std::string lockName = journal::UndoingFileName(run.runId);
    platform::PrivateFile lockFile = folder.LockFile(lockName);
    if (!lockFile)
    {
        const platform::ErrorCode nError = platform::LastError();
        result.strError =
            platform::KindOf(nError) == platform::ErrorKind::WouldBlock
                ? DescribeBeingUndone(run.runId)
                : wxString::Format(_("Cannot lock the run %s for its undo in '%s': %s"), RunText(run.runId),
                                   platform::FromStoredText(store.GetPath()), DescribeSystemError(nError));
        return result;
    }
    struct Release
    {
        platform::PrivateFolder& folder;
        const std::string& name;
        platform::PrivateFile& file;
        ~Release() { folder.ReleaseLockFile(name, file); }
    } release{folder, lockName, lockFile};
    // Another undo may have ended between the choice and the lock.
    if (store.IsUndone(run.runId))
    {
        result.strError = wxString::Format(_("The run %s has already been undone."), RunText(run.runId));
        return result;
    }

    std::string data;
    if (!store.ReadRun(run, data))
    {
        const platform::ErrorCode nError = platform::LastError();
        result.strError = wxString::Format(_("Cannot read the journal of the run %s: %s"), RunText(run.runId),
                                           DescribeSystemError(nError));
        return result;
    }
    journal::Header header;
    CCorrections corrections;
    const journal::ReadResult read = journal::ReadJournal(data, header, &corrections);
    if (!read.ok)
    {
        journal::RunInfo unreadable = run;
        unreadable.newer = read.newer;
        unreadable.readError = 0;
        result.strError = DescribeUnreadable(unreadable);
        return result;
    }
    const unsigned long long nDamageOffset = read.damageOffset;
    const unsigned long long nDamageBatch = read.damageBatch;
    if (read.damaged && !bPartial)
    {
        // Half a run given back in silence is worse than none: the user decides.
        result.bDamaged = true;
        result.strError =
            wxString::Format(_("The journal of the run %s is damaged at byte %llu (batch %llu): nothing was "
                               "undone."),
                             RunText(run.runId), nDamageOffset, nDamageBatch);
        return result;
    }

    std::unique_ptr<journal::CWriter> pWriter;
    if (bJournal)
    {
        journal::Header undo;
        undo.kind = journal::RunKind::Undo;
        undo.times = header.times;
        undo.command = "qvtouch --undo " + run.runId;
        undo.undoneRun = run.runId;
        pWriter = std::make_unique<journal::CWriter>();
        if (!pWriter->Create(folder, undo))
        {
            const platform::ErrorCode nError = platform::LastError();
            result.strError =
                wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                 platform::FromStoredText(store.GetPath()), DescribeSystemError(nError));
            return result;
        }
        result.undoRunId = undo.runId;
    }

    result.bRan = true;
    {
        CDispatcher dispatcher(header, corrections, pWriter.get(), store.GetPath(), DefaultTouchThreads(),
                               progress);
        journal::ReadJournal(data, header, &dispatcher);
        dispatcher.Finish(result);
    }
    if (pWriter)
    {
        if (!pWriter->Finish())
        {
            const platform::ErrorCode nError = platform::LastError();
            if (result.strError.empty())
                result.strError =
                    wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                     platform::FromStoredText(store.GetPath()), DescribeSystemError(nError));
        }
        else if (pWriter->GetFiles() == 0)
        {
            // An undo that changed nothing leaves nothing to undo.
            folder.RemoveFile(journal::JournalFileName(result.undoRunId));
            result.undoRunId.clear();
        }
    }
    // Marked only when undone to its end: another undo of it then finds nothing left to do.
    const bool bFailed =
        std::any_of(result.problems.begin(), result.problems.end(),
                    [](const UndoProblem& problem) { return problem.kind == UndoProblem::Kind::Failed; });
    if (read.damaged)
    {
        result.bDamaged = true;
        if (result.strError.empty())
            result.strError = wxString::Format(_("The journal of the run %s is damaged at byte %llu (batch "
                                                 "%llu): only the files recorded before it were undone, and "
                                                 "the run is not marked undone."),
                                               RunText(run.runId), nDamageOffset, nDamageBatch);
    }
    else if (!result.bCancelled && !bFailed && result.strError.empty())
    {
        if (store.MarkUndone(run.runId, result.undoRunId.empty() ? std::string("-") : result.undoRunId))
            result.bMarked = true;
        else
        {
            const platform::ErrorCode nError = platform::LastError();
            result.strError =
                wxString::Format(_("Cannot mark the run %s undone in '%s': %s"), RunText(run.runId),
                                 platform::FromStoredText(store.GetPath()), DescribeSystemError(nError));
        }
    }
    if (pWriter)
        store.Prune(result.undoRunId);
    return result;
}

wxString DescribeUndoProblem(const UndoProblem& problem, const std::string& runId)
{
    const wxString strRun = RunText(runId);
    switch (problem.kind)
    {
    case UndoProblem::Kind::Changed:
        return wxString::Format(_("'%s' was changed after the run %s: left alone"), problem.strPath, strRun);
    case UndoProblem::Kind::Replaced:
        return wxString::Format(
            _("'%s' is another file now (moved or replaced after the run %s): left alone"), problem.strPath,
            strRun);
    case UndoProblem::Kind::Gone:
        return wxString::Format(_("'%s' is gone since the run %s: left alone (%s)"), problem.strPath, strRun,
                                DescribeSystemError(problem.nError));
    case UndoProblem::Kind::Failed:
        break;
    }
    return wxString::Format(_("Cannot give '%s' its old times back: %s"), problem.strPath,
                            DescribeSystemError(problem.nError));
}

wxString DescribeFinishedUndo(const std::string& undoRunId, const std::string& runId)
{
    return wxString::Format(_("The undo %s of the run %s did not end: the rest of the run %s is undone now."),
                            RunText(undoRunId), RunText(runId), RunText(runId));
}
