/*
 * Gives files back the times, and where the run set them the attributes, that a run's journal
 * recorded. UndoRun reads the journal twice: first to collect what the file system really stored,
 * then to dispatch the file records. CDispatcher groups the records by folder on the calling
 * thread and passes them through a bounded queue to worker threads, where CUndo checks that a file
 * is still as the run left it before restoring it. The workers share the claimed files, the stop
 * flag and the new journal's writer, but fill results of their own, which are merged once the
 * threads have ended.
 */
#include "touch/undo.h"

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

#include "touch/touchfile.h"
#include "touch/treetouch.h"

namespace
{

struct IdHash
{
    size_t operator()(const std::pair<uint64_t, uint64_t>& id) const
    {
        // Multiplying the inode first keeps equal numbers apart: with a plain XOR, device 5 with
        // inode 5 and device 6 with inode 6 would both give 0.
        return std::hash<uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
    }
};
using FileId = std::pair<uint64_t, uint64_t>;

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
        // A later correction of the same file replaces the times, but a state from an earlier one
        // stays if the later carries none.
        Stored& stored = m_stored[FileId(record.device, record.inode)];
        for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
            stored.times[slot] = record.newTimes[slot];
        if (record.hasNewState)
        {
            stored.hasState = true;
            stored.state = record.newState;
        }
    }
    // Workers call this at the same time without a lock, which works because the map is filled
    // completely before the dispatcher starts them.
    const Stored* Find(uint64_t device, uint64_t inode) const
    {
        const auto it = m_stored.find(FileId(device, inode));
        return it == m_stored.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<FileId, Stored, IdHash> m_stored;
};

/// The files already handled by any worker, by device and inode.
class CHandled
{
public:
    /// False when the file was handled already.
    bool Claim(const FileId& id) { return m_ids.Insert(id.first, id.second); }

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
          m_result(result), m_root(wxS("/")), m_cursor(m_root)
    {
    }

    /// Undoes the records of one batch, all of the folder `folder`.
    void Process(const std::string& folder, const std::vector<journal::FileRecord>& records)
    {
        if (folder != m_folder)
        {
            m_folder = folder;
            m_bFolderOk = false;
            // The reason reported when GoTo is not even tried: the path is not absolute or the
            // root is not open.
            m_nFolderError = ENOENT;
            if (!m_folder.empty() && m_folder[0] == '/' && m_root.IsOpen())
            {
                m_bFolderOk = m_cursor.GoTo(m_folder.substr(1));
                m_nFolderError = m_bFolderOk ? 0 : errno;
            }
        }
        ProcessBatch(records);
    }

    std::string m_journalFolder;

private:
    wxString PathOf(const std::string& name) const
    {
        std::string path = m_folder;
        if (path.empty() || path.back() != '/')
            path += '/';
        return platform::FromNative(path + name);
    }

    void Problem(UndoProblem::Kind kind, int nError, const std::string& name)
    {
        m_result.problems.push_back(UndoProblem{kind, nError, PathOf(name)});
    }

    // Slots the run did not set are skipped: after a run that set just the access time, a
    // different modification time does not count. With no time slot in the header the result is
    // true.
    bool SameTimes(const platform::FileTime* a, const platform::FileTime* b) const
    {
        for (size_t slot = 0; slot < journal::kTimeSlots; ++slot)
            if ((m_header.times & (1u << slot)) && a[slot] != b[slot])
                return false;
        return true;
    }

    void ProcessBatch(const std::vector<journal::FileRecord>& records)
    {
        // What a file holds before the undo changes it. `record` points into the caller's batch,
        // which outlives this call; `info` and `state` are filled just for runs that set
        // attributes.
        struct Restore
        {
            const journal::FileRecord* record;
            platform::FileTime current[journal::kTimeSlots];
            platform::FileInfo info;
            platform::AttributeState state;
        };
        const bool bAttributes = (m_header.times & journal::kAttributes) != 0;
        std::vector<Restore> restores;
        restores.reserve(records.size());
        const int dirFd = m_bFolderOk ? m_cursor.GetFd() : -1;
        for (const journal::FileRecord& record : records)
        {
            if (!m_bFolderOk)
            {
                Problem(UndoProblem::Kind::Gone, m_nFolderError, record.name);
                continue;
            }
            platform::FileStamp stamp;
            if (!platform::GetFileStampAt(platform::FileAt{dirFd, record.name.c_str(), false}, stamp))
            {
                Problem(UndoProblem::Kind::Gone, errno, record.name);
                continue;
            }
            // A matching name is not enough: another file may have taken it, and the recorded
            // times are not that file's. Device and inode tell the two apart.
            if (!stamp.regular || stamp.device != record.device || stamp.inode != record.inode)
            {
                Problem(UndoProblem::Kind::Replaced, 0, record.name);
                continue;
            }
            const FileId id(stamp.device, stamp.inode);
            Restore restore{&record, {stamp.modification, stamp.access}, {}, {}};
            const platform::FileAt at{dirFd, record.name.c_str(), false};
            // A second look-up by name, so the identity is compared again in case the name has
            // passed to another file in between.
            if (bAttributes && (!platform::GetFileInfoAt(at, restore.info, platform::kInfoBasic) ||
                                restore.info.device != record.device || restore.info.inode != record.inode ||
                                !platform::ReadAttributeState(at, restore.info, restore.state)))
            {
                Problem(UndoProblem::Kind::Failed, errno, record.name);
                continue;
            }
            const CCorrections::Stored* stored = m_corrections.Find(record.device, record.inode);
            // Corrected times win over requested ones. If the run asked for 11 s and the file
            // system keeps even seconds, the file holds 10 s; compared with 11 s it would count as
            // changed after the run.
            const platform::FileTime* written = stored ? stored->times : record.newTimes;
            // Without the state the run left (it was stopped before it said), only the old state is known.
            const bool bOldState = !bAttributes || restore.state == record.oldState;
            // With attributes in play a match needs the state the run reported. Without that
            // report, a claimed file ends as Changed even when its times match.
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
            // The roles swap: the times held now go in as the old ones, the recorded old ones as
            // the new. A run that went from 100 to 200 is journalled as 200 to 100.
            batch.Start(m_folder, records.front().device);
            for (const Restore& restore : restores)
                batch.AddFile(restore.record->name.c_str(), restore.record->device, restore.record->inode,
                              restore.current, m_header.times, restore.record->oldTimes, &restore.state);
            if (!m_pWriter->Write(batch))
            {
                // No file of this batch has been changed yet, so giving up here leaves none
                // altered without a record. The flag stops the other workers and the dispatcher
                // too.
                m_result.strError = wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                                     platform::FromNative(m_journalFolder),
                                                     wxSysErrorMsgStr(static_cast<unsigned long>(errno)));
                m_result.bCancelled = true;
                m_stop = true;
                return;
            }
            batch.Start(m_folder, records.front().device);
        }
        // Without attributes no FileInfo is read per file, so SetFileTimesAt gets one that holds
        // just the folder's time storage.
        platform::FileInfo known;
        known.timeStorage = m_cursor.GetTimeStorage();
        const bool bModification = m_header.times & journal::kModification;
        const bool bAccess = m_header.times & journal::kAccess;
        for (const Restore& restore : restores)
        {
            const journal::FileRecord& record = *restore.record;
            // A copy, because SetFileTimesAt may replace the values with those really stored; the
            // comparison with oldTimes further down depends on that. Slot 0 is the modification
            // time, slot 1 the access time.
            platform::FileTime times[journal::kTimeSlots] = {record.oldTimes[0], record.oldTimes[1]};
            const platform::FileAt at{dirFd, record.name.c_str(), false};
            // The attributes first: the record's bytes and the mode, then the times (which they leave as
            // they are).
            if (bAttributes && !platform::WriteAttributeState(at, restore.info, record.oldState))
            {
                Problem(UndoProblem::Kind::Failed, errno, record.name);
                continue;
            }
            if ((bAccess || bModification) &&
                !platform::SetFileTimesAt(at, bAccess ? &times[1] : nullptr,
                                          bModification ? &times[0] : nullptr, nullptr,
                                          bAttributes ? restore.info : known))
            {
                Problem(UndoProblem::Kind::Failed, errno, record.name);
                continue;
            }
            ++m_result.nRestored;
            if (!m_pWriter)
                continue;
            // The resulting state is known just by reading it back, so an attribute run adds a
            // correction for each restored file it can read. A times-only run needs one just where
            // the stored time differs.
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
                    batch.AddCorrection(record.name.c_str(), record.device, record.inode, now, m_header.times,
                                        &state);
                }
            }
            else if (!SameTimes(times, record.oldTimes))
                batch.AddCorrection(record.name.c_str(), record.device, record.inode, times, m_header.times);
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
    platform::Tree m_root;
    platform::TreeCursor m_cursor;
    std::string m_folder;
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
        // Sized once, before the workers take references to the elements; growing it later would
        // leave those dangling.
        m_results.resize(nThreads);
        for (unsigned i = 0; i < nThreads; ++i)
        {
            m_workers.push_back(
                std::make_unique<CUndo>(header, corrections, pWriter, m_handled, m_stop, m_results[i]));
            m_workers.back()->m_journalFolder = strJournalFolder;
        }
        // Threads start after the worker list is complete, because they index it at once and must
        // not do so while it grows.
        for (unsigned i = 0; i < nThreads; ++i)
            m_threads.emplace_back([this, i] { Work(*m_workers[i]); });
    }

    void OnFolder(const std::string& folder) override
    {
        // A chunk holds records of one folder, since a worker moves its cursor at most once per
        // chunk. A new folder therefore sends off what was gathered.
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
            // Set under the lock, so that a worker that has just found the queue empty cannot miss
            // the wake-up and sleep for good.
            m_bEnd = true;
        }
        m_wake.notify_all();
        // Once joined, the workers' results can be read without a lock. The join must also come
        // before destruction, as destroying a joinable std::thread terminates the program.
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
        std::string folder;
        std::vector<journal::FileRecord> records;
    };
    // Bounds memory when the journal is read faster than files are restored: with this many chunks
    // waiting, Hand blocks.
    static constexpr size_t kMaxQueued = 64;

    void Hand()
    {
        if (m_chunk.records.empty())
            return;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // A stop ends the wait as well, so that a full queue does not hold up an undo that is
            // being given up.
            m_room.wait(guard, [&] { return m_queue.size() < kMaxQueued || m_stop; });
            if (!m_stop)
                m_queue.push_back(Chunk{m_chunk.folder, std::move(m_chunk.records)});
        }
        // A moved-from vector has unspecified contents, and after a stop the records were not
        // moved at all; both cases need the clear.
        m_chunk.records.clear();
        m_wake.notify_one();
        // The callback runs on the calling thread, not on a worker's, and returning false cancels
        // the undo. The count covers chunks the workers are through with, so it lags behind what
        // was handed on.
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
                // The queue can be empty here just when the end is set, so chunks still waiting at
                // Finish are taken before a worker leaves.
                if (m_queue.empty())
                    return;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            // After a stop chunks are still taken off the queue but not processed, which lets it
            // drain and the threads end.
            if (!m_stop)
                worker.Process(chunk.folder, chunk.records);
            m_nDone += chunk.records.size();
        }
    }

    const UndoProgress& m_progress;
    CHandled m_handled;
    std::atomic<bool> m_stop{false};
    // A plain bool, unlike m_stop, because the calling thread alone writes and reads it.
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

// On false `run` is left as it was and `strError` holds the reason. A run still going on or
// already undone is refused when named, and passed over when no id is given.
bool FindRunToUndo(journal::CStore& store, const std::string& runId, journal::RunInfo& run,
                   wxString& strError)
{
    const std::vector<journal::RunInfo> runs = store.ListRuns();
    if (runId.empty())
    {
        // Searched from the back, so the last suitable run in ListRuns' order is taken. The kind
        // is not looked at: an undo's own run in that list qualifies like any other.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it)
            if (!it->undone && !it->running)
            {
                run = *it;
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
                strError = wxString::Format(_("The run %s is still going on."), wxString::FromUTF8(runId));
                return false;
            }
            if (candidate.undone)
            {
                strError =
                    wxString::Format(_("The run %s has already been undone."), wxString::FromUTF8(runId));
                return false;
            }
            run = candidate;
            return true;
        }
    strError = wxString::Format(_("There is no run %s (qvtouch --list-runs shows the runs)."),
                                wxString::FromUTF8(runId));
    return false;
}

// On the early returns no file has been touched and bRan is not set. Trouble with single files
// goes into result.problems and does not end the undo.
UndoResult UndoRun(journal::CStore& store, const journal::RunInfo& run, bool bJournal,
                   const UndoProgress& progress)
{
    UndoResult result;
    result.runId = run.runId;
    std::string data;
    if (!store.ReadRun(run, data))
    {
        result.strError =
            wxString::Format(_("Cannot read the journal of the run %s: %s"), wxString::FromUTF8(run.runId),
                             wxSysErrorMsgStr(static_cast<unsigned long>(errno)));
        return result;
    }
    journal::Header header;
    CCorrections corrections;
    // A pass of its own, because a correction may follow the record it belongs to and the workers
    // need the whole set from the start.
    const journal::ReadResult read = journal::ReadJournal(data, header, &corrections);
    if (!read.ok)
    {
        result.strError =
            read.newer
                ? wxString::Format(_("The run %s was written by a newer version of this program and "
                                     "cannot be undone by this one."),
                                   wxString::FromUTF8(run.runId))
                : wxString::Format(_("The journal of the run %s is damaged."), wxString::FromUTF8(run.runId));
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
        if (!pWriter->Create(store.GetFolder(), undo))
        {
            result.strError = wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                               platform::FromNative(store.GetPath()),
                                               wxSysErrorMsgStr(static_cast<unsigned long>(errno)));
            return result;
        }
        result.undoRunId = undo.runId;
    }

    result.bRan = true;
    {
        // The workers are joined inside this block, before pWriter->Finish, so that no batch is
        // written while the journal is being closed.
        CDispatcher dispatcher(header, corrections, pWriter.get(), store.GetPath(), DefaultTouchThreads(),
                               progress);
        journal::ReadJournal(data, header, &dispatcher);
        dispatcher.Finish(result);
    }
    if (pWriter)
    {
        if (!pWriter->Finish())
        {
            if (result.strError.empty())
                result.strError = wxString::Format(_("Cannot write the undo journal in '%s': %s"),
                                                   platform::FromNative(store.GetPath()),
                                                   wxSysErrorMsgStr(static_cast<unsigned long>(errno)));
        }
        else if (pWriter->GetFiles() == 0)
        {
            // An undo that changed nothing leaves nothing to undo.
            store.GetFolder().RemoveFile(journal::JournalFileName(result.undoRunId));
            // With the file removed its id must not be reported; MarkUndone then gets "-", as it
            // does without a journal.
            result.undoRunId.clear();
        }
    }
    // Problems with single files do not prevent the mark, but a cancelled undo does. That run can
    // be undone again, and files already given back then count as untouched.
    if (!result.bCancelled)
        store.MarkUndone(run.runId, result.undoRunId.empty() ? std::string("-") : result.undoRunId);
    if (pWriter)
        store.Prune();
    return result;
}

// The error number appears for Gone and Failed; Changed and Replaced are recorded with 0, as no
// system call failed there.
wxString DescribeUndoProblem(const UndoProblem& problem, const std::string& runId)
{
    const wxString strRun = wxString::FromUTF8(runId);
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
                                wxSysErrorMsgStr(static_cast<unsigned long>(problem.nError)));
    case UndoProblem::Kind::Failed:
        break;
    }
    return wxString::Format(_("Cannot give '%s' its old times back: %s"), problem.strPath,
                            wxSysErrorMsgStr(static_cast<unsigned long>(problem.nError)));
}
