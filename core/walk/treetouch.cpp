#include "core/walk/treetouch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/log.h>
#include <wx/translation.h>

#include "core/rules/rules.h"
#include "platform/platform.h"
#include "core/journal/journal.h"
#include "core/touch/touchfile.h"

namespace
{

/// A folder of the walk path: a folder met again below itself (a bind mount of an ancestor) is not walked.
struct Ancestor
{
    uint64_t device;
    uint64_t inode;
    std::shared_ptr<const Ancestor> parent;
};

/// One folder to read.
struct Job
{
    size_t nTree;                               // index of its start folder
    std::string strRel;                         // below the start folder, "a/b" ("" for the start folder)
    wxString strPath;                           // as the user sees it, no trailing "/" (the root is "/")
    wxString strRelRules;                       // as the rules see it: "\" for the start folder, "\a\b\"
    std::shared_ptr<const Ancestor> pAncestors; // the folders above it
    journal::FolderPtr pFolder;                 // with a journal: the folder as the journal names it
};

/// A failure found by a worker, logged later by the calling thread (the log belongs to it).
struct Failure
{
    enum class Kind
    {
        Folder,     ///< a folder could not be read or entered
        Touch,      ///< the file is gone
        NotRegular, ///< the name no longer is a regular file
        Times,      ///< the time could not be written
        Stored,     ///< the file system stored another time than the one asked for
        Range,      ///< the file system cannot keep the time, nothing was written (strPath: the whole line)
        Replaced,   ///< another file took the name between the look and the write: nothing was written
        Journal,    ///< the undo journal could not be written: the run stops changing files
        Unnamed     ///< a start folder whose real path the journal cannot hold: nothing in it is changed
    };
    Kind kind;
    int nError;
    wxString strPath;
    platform::FileTime wanted;
    platform::FileTime stored;
};

class CTreeRun
{
public:
    explicit CTreeRun(const CTreeTouchRequest& request)
        : m_request(request), m_bShift(request.nOffset != 0),
          m_when(platform::FileTime::FromDateTime(request.dtTouch.IsValid() ? request.dtTouch
                                                                            : wxDateTime::Now()))
    {
        ParseRules(request.strRules, m_arrMasks, m_arrDirs, m_arrAnyLevel);
    }

    /// The files the rules selected, once the run has ended.
    size_t GetSelected() const { return m_nSelected; }

    size_t Run()
    {
        for (const wxString& folder : m_request.folders)
            AddStartFolder(folder);
        // A preview keeps its fixed order by walking on the calling thread alone.
        const unsigned nThreads = m_request.pPreview   ? 1u
                                  : m_request.nThreads ? m_request.nThreads
                                                       : DefaultTouchThreads();
        m_queues.resize(nThreads);
        if (m_request.pJournal && !m_request.pPreview)
        {
            // A journalled run holds each file of a batch open from its look to its write: as many as the
            // descriptors left over allow, besides every worker's folders and some to spare.
            const unsigned nLimit = platform::RaiseOpenFileLimit();
            const size_t nReserved = 64 + nThreads * (platform::TreeCursor::kMaxOpen + 2) * m_trees.size();
            const size_t nPerWorker = nLimit > nReserved ? (nLimit - nReserved) / nThreads : 0;
            m_nHeldPerWorker = nPerWorker >= 16 ? std::min(nPerWorker, journal::kBatchFiles) : 0;
        }
        if (!m_queues.empty() && !m_pendingStart.empty())
        {
            // The start folders are shared out; the workers' own subfolders stay with them. A worker takes
            // its last folder first, so a preview's one worker gets them last to first.
            if (m_request.pPreview)
                std::reverse(m_pendingStart.begin(), m_pendingStart.end());
            for (size_t i = 0; i < m_pendingStart.size(); ++i)
                m_queues[i % nThreads].push_back(std::move(m_pendingStart[i]));
            m_nPending = m_pendingStart.size();
            m_pendingStart.clear();

            // The calling thread starts alone; the others join in once there is more than one folder to
            // read, so an empty or flat folder costs no thread.
            m_nThreads = nThreads;
            Work(0);
            for (std::thread& thread : m_threads)
                thread.join();
        }
        LogFailures();
        return m_nLogged;
    }

private:
    /// A selected file whose journal record is not written yet; its name is in the worker's name buffer.
    struct PendingFile
    {
        size_t nameAt;
        uint64_t device;
        uint64_t inode;
        platform::FileTime birth;
        platform::FileTime oldTimes[journal::kTimeSlots];
    };

    /// Per worker: a cursor for each start folder, a buffer for the names offered to the rules, and with a
    /// journal the folder's files waiting for their batch.
    struct Worker
    {
        std::vector<std::unique_ptr<platform::TreeCursor>> cursors;
        wxString strName;
        std::vector<std::string> previewNames; // a preview: the selected files of the folder in hand
        std::vector<PendingFile> pending;
        std::vector<platform::HeldFile> held; // with each pending file, its handle (closed: none held)
        std::string names;                    // the pending files' names, each ended by a NUL
        journal::CBatch batch;
        size_t nSelected = 0; // the files the rules selected
    };

    void AddStartFolder(const wxString& folder)
    {
        if (folder.empty())
            return;
        // Trailing "/" go ("/data/" is "/data"), but the root stays "/".
        wxString strStart(folder);
        while (strStart.length() > 1 && strStart.Last() == '/')
            strStart.RemoveLast();
        auto pTree = std::make_unique<platform::Tree>(strStart);
        if (!pTree->IsOpen())
        {
            Report(Failure{Failure::Kind::Folder, pTree->GetError(), strStart, {}, {}});
            LogFailures();
            return;
        }
        journal::FolderPtr pFolder;
        if (m_request.pJournal)
        {
            // The journal names folders by their real path, which undo walks again without links; the
            // folders below are named by their names below this one.
            const std::string strReal = pTree->GetRealPath();
            if (strReal.empty())
            {
                Report(Failure{Failure::Kind::Unnamed, errno ? errno : ENOENT, strStart, {}, {}});
                LogFailures();
                return;
            }
            pFolder = journal::FolderOfPath(strReal);
        }
        m_startLens.push_back(strStart == "/" ? 0 : strStart.length());
        m_trees.push_back(std::move(pTree));
        m_pendingStart.push_back(
            Job{m_trees.size() - 1, std::string(), strStart, wxS("\\"), nullptr, std::move(pFolder)});
    }

    /// Takes jobs until every folder is read; worker 0 is the calling thread, which also logs.
    void Work(unsigned nWorker)
    {
        Worker worker;
        worker.cursors.resize(m_trees.size());
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [&] { return m_nPending == 0 || HasJob(); });
                if (m_nPending == 0)
                    break;
                job = TakeJob(nWorker);
            }
            std::vector<Job> children;
            ReadFolder(worker, job, children);
            bool bDone = false;
            size_t nWaiting = 0;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                std::deque<Job>& own = m_queues[nWorker];
                // Last in, first out: the worker goes deep into its own part of the tree, where its cursor
                // already is; the others take from the other end, the largest parts.
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    own.push_back(std::move(*it));
                m_nPending += children.size();
                --m_nPending;
                bDone = m_nPending == 0;
                nWaiting = m_nPending;
            }
            if (bDone || children.size() > 1)
                m_wake.notify_all();
            else if (children.size() == 1)
                m_wake.notify_one();
            if (nWorker == 0)
            {
                if (m_threads.empty() && m_nThreads > 1 && nWaiting > 1)
                    for (unsigned i = 1; i < m_nThreads; ++i)
                        m_threads.emplace_back([this, i] { Work(i); });
                LogFailures();
            }
        }
        m_nSelected += worker.nSelected;
    }

    bool HasJob() const
    {
        for (const auto& queue : m_queues)
            if (!queue.empty())
                return true;
        return false;
    }

    Job TakeJob(unsigned nWorker)
    {
        std::deque<Job>& own = m_queues[nWorker];
        if (!own.empty())
        {
            Job job = std::move(own.back());
            own.pop_back();
            return job;
        }
        for (auto& queue : m_queues)
            if (!queue.empty())
            {
                Job job = std::move(queue.front());
                queue.pop_front();
                return job;
            }
        return Job{};
    }

    void ReadFolder(Worker& worker, const Job& job, std::vector<Job>& children)
    {
        std::unique_ptr<platform::TreeCursor>& pCursor = worker.cursors[job.nTree];
        if (!pCursor)
            pCursor = std::make_unique<platform::TreeCursor>(*m_trees[job.nTree]);
        platform::TreeCursor& cursor = *pCursor;
        if (!cursor.GoTo(job.strRel))
        {
            // Replaced by a link or removed since it was listed, or not readable.
            Report(Failure{Failure::Kind::Folder, errno, job.strPath, {}, {}});
            return;
        }
        for (const Ancestor* p = job.pAncestors.get(); p; p = p->parent.get())
            if (p->device == cursor.GetDevice() && p->inode == cursor.GetInode())
                return; // the same folder again below itself (a bind mount): not walked again

        platform::DirSearch search(cursor);
        if (!search.IsOpen())
        {
            Report(Failure{Failure::Kind::Folder, search.GetError(), job.strPath, {}, {}});
            return;
        }
        const int dirFd = cursor.GetFd();
        const uint32_t nStorage = m_bShift && !m_request.pJournal ? 0 : cursor.GetTimeStorage();
        std::shared_ptr<const Ancestor> pHere;
        while (search.Next())
        {
            const platform::DirSearch::EntryType type = search.GetType();
            if (type == platform::DirSearch::EntryType::File)
            {
                // The rules see a name without "." with one appended (README is offered as README.).
                search.GetName(worker.strName);
                if (worker.strName.find('.') == wxString::npos)
                    worker.strName += '.';
                if (!IsFileIncluded(worker.strName, job.strRelRules, m_arrMasks, m_arrDirs, m_arrAnyLevel))
                    continue;
                ++worker.nSelected;
                if (m_request.pPreview)
                    worker.previewNames.emplace_back(search.GetNativeName());
                else if (m_request.pJournal)
                    JournalFile(worker, job, dirFd, search.GetNativeName(), nStorage);
                else
                    TouchFile(platform::FileAt{dirFd, search.GetNativeName(), false}, job, nStorage);
            }
            else if (type == platform::DirSearch::EntryType::Directory && m_request.bRecurse)
            {
                const wxString strName = search.GetName();
                wxString strPath = job.strPath;
                if (strPath.empty() || strPath.Last() != '/')
                    strPath += '/';
                strPath += strName;
                if (IsDirExcluded(strPath, m_startLens[job.nTree], m_arrMasks, m_arrDirs, m_arrAnyLevel))
                    continue;
                if (!pHere)
                    pHere = std::make_shared<const Ancestor>(
                        Ancestor{cursor.GetDevice(), cursor.GetInode(), job.pAncestors});
                std::string strRel = job.strRel;
                if (!strRel.empty())
                    strRel += '/';
                strRel += search.GetNativeName();
                journal::FolderPtr pFolder;
                if (m_request.pJournal)
                    pFolder = journal::MakeFolder(job.pFolder, search.GetNativeName());
                children.push_back(Job{job.nTree, std::move(strRel), std::move(strPath),
                                       job.strRelRules + strName + wxS("\\"), pHere, std::move(pFolder)});
            }
            // Links, devices, FIFOs and sockets are never files to touch nor folders to enter.
        }
        if (m_request.pPreview)
            PreviewFolder(worker, dirFd, job, children);
        else if (m_request.pJournal)
            FlushJournal(worker, job, dirFd, nStorage);
    }

    /// Hands the selected files of a folder to the preview sink in name order, each file once, and puts the
    /// subfolders in name order (the walk takes them first to last).
    void PreviewFolder(Worker& worker, int dirFd, const Job& job, std::vector<Job>& children)
    {
        std::vector<std::string>& names = worker.previewNames;
        std::sort(names.begin(), names.end());
        std::sort(children.begin(), children.end(),
                  [](const Job& a, const Job& b) { return a.strRel < b.strRel; });
        std::string strPath = platform::ToNative(job.strPath);
        if (strPath.empty() || strPath.back() != '/')
            strPath += '/';
        const size_t nFolderLen = strPath.size();
        for (const std::string& name : names)
        {
            // The look the shift job takes: a file that is gone or no longer a regular file is reported as
            // the run would report it, a name of a file already listed is passed over.
            const platform::FileAt at{dirFd, name.c_str(), false};
            platform::FileInfo info;
            if (!platform::GetFileInfoAt(at, info, platform::kInfoBasic))
                Report(Failure{Failure::Kind::Touch, errno, PathOf(job, at.name), {}, {}});
            else if (info.attributes == INVALID_FILE_ATTRIBUTES)
                Report(Failure{Failure::Kind::NotRegular, 0, PathOf(job, at.name), {}, {}});
            else if (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     m_touched.Insert(info.device, info.inode))
            {
                strPath.resize(nFolderLen);
                strPath += name;
                m_request.pPreview->AddFile(strPath);
            }
        }
        names.clear();
    }

    /// With a journal: looks at the file (identity, old times) and puts it in the worker's batch; a full
    /// batch is written and applied at once.
    void JournalFile(Worker& worker, const Job& job, int dirFd, const char* name, uint32_t nStorage)
    {
        const platform::FileAt at{dirFd, name, false};
        platform::FileStamp stamp;
        // The file is looked at through the handle its time is written through, when descriptors allow.
        platform::HeldFile held;
        bool bHeld = false;
        if (m_nHeldPerWorker > 0)
        {
            bHeld = held.Open(at, stamp);
            if (!bHeld && errno != EMFILE && errno != ENFILE)
            {
                Report(Failure{Failure::Kind::Touch, errno, PathOf(job, name), {}, {}});
                return;
            }
        }
        // No descriptor to spare: looked at by name, written through a handle opened just for the write.
        if (!bHeld && !platform::GetFileStampAt(at, stamp))
        {
            Report(Failure{Failure::Kind::Touch, errno, PathOf(job, name), {}, {}});
            return;
        }
        if (!stamp.regular)
        {
            Report(Failure{Failure::Kind::NotRegular, 0, PathOf(job, name), {}, {}});
            return;
        }
        // A shift moves each file once. A set may reach a file twice (a hard link): its second record then
        // follows the first, and undo takes the first one for the file.
        if (m_bShift && !m_touched.Insert(stamp.device, stamp.inode))
            return;
        worker.pending.push_back(PendingFile{
            worker.names.size(), stamp.device, stamp.inode, stamp.birth, {stamp.modification, stamp.access}});
        worker.held.push_back(std::move(held));
        worker.names.append(name, std::strlen(name) + 1);
        if (worker.pending.size() >= journal::kBatchFiles ||
            (m_nHeldPerWorker > 0 && worker.pending.size() >= m_nHeldPerWorker))
            FlushJournal(worker, job, dirFd, nStorage);
    }

    /// Writes the records of the worker's waiting files to the journal, then changes those files, and
    /// records what the file system stored where it differs from what was asked.
    void FlushJournal(Worker& worker, const Job& job, int dirFd, uint32_t nStorage)
    {
        if (worker.pending.empty())
            return;
        const std::vector<PendingFile>& pending = worker.pending;
        const char* const names = worker.names.data();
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
        journal::CBatch& batch = worker.batch;
        batch.Start(job.pFolder, pending.front().device);
        for (const PendingFile& file : pending)
            batch.AddFile(names + file.nameAt, file.device, file.inode, file.birth, file.oldTimes,
                          journal::kModification, nullptr);
        if (!m_request.pJournal->Write(batch))
        {
            const int nError = errno ? errno : EIO;
            if (!m_bJournalFailed.exchange(true))
                Report(Failure{Failure::Kind::Journal, nError, wxString(), {}, {}});
            return;
        }
        batch.Start(job.pFolder, pending.front().device);
        platform::FileInfo known;
        known.timeStorage = nStorage;
        for (size_t i = 0; i < pending.size(); ++i)
        {
            const PendingFile& file = pending[i];
            const char* const name = names + file.nameAt;
            const platform::FileAt at{dirFd, name, false};
            // Written through a handle of the file recorded: another file that took its name is not it.
            known.device = file.device;
            known.inode = file.inode;
            const platform::FileTime wanted = m_bShift ? file.oldTimes[0].Shifted(m_request.nOffset) : m_when;
            platform::FileTime stored = wanted;
            platform::HeldFile& held = worker.held[i];
            if (held.IsOpen() ? !held.SetTimes(nullptr, &stored)
                              : !platform::SetFileTimesAt(at, nullptr, &stored, nullptr, known))
            {
                ReportWriteFailure(at, job, errno, wanted);
                continue;
            }
            if (stored == wanted)
                continue;
            const platform::FileTime times[journal::kTimeSlots] = {stored, platform::FileTime()};
            batch.AddCorrection(name, file.device, file.inode, times, journal::kModification);
            if (OutOfTolerance(wanted, stored))
                Report(Failure{Failure::Kind::Stored, 0, PathOf(job, name), wanted, stored});
        }
        if (!batch.IsEmpty())
            m_request.pJournal->Write(batch);
    }

    /// The path of the file `name` in the job's folder, for a message.
    static wxString PathOf(const Job& job, const char* name)
    {
        wxString strPath = job.strPath;
        if (strPath.empty() || strPath.Last() != '/')
            strPath += '/';
        strPath += platform::FromNative(name, std::strlen(name));
        return strPath;
    }

    void TouchFile(const platform::FileAt& at, const Job& job, uint32_t nStorage)
    {
        if (m_bShift)
            ShiftFile(at, job);
        else
            SetFile(at, job, nStorage);
    }

    /// The set job: one write, no look at the file first. Writing the same time twice through two names
    /// of one file changes nothing, so only what is reported is kept to once per file.
    void SetFile(const platform::FileAt& at, const Job& job, uint32_t nStorage)
    {
        platform::FileInfo known;
        known.timeStorage = nStorage;
        platform::FileTime stored = m_when;
        if (platform::SetFileTimesAt(at, nullptr, &stored, nullptr, known))
        {
            if (stored != m_when && OutOfTolerance(m_when, stored) && FirstReport(at))
                Report(Failure{Failure::Kind::Stored, 0, PathOf(job, at.name), m_when, stored});
            return;
        }
        const int nError = errno;
        if (FirstReport(at))
            ReportWriteFailure(at, job, nError, m_when);
    }

    /// The shift job: one look for the file's own time and identity through a handle of the file, and the
    /// write through that handle (whatever takes the name meanwhile gets nothing).
    void ShiftFile(const platform::FileAt& at, const Job& job)
    {
        platform::HeldFile file;
        platform::FileStamp stamp;
        if (!file.Open(at, stamp))
        {
            Report(Failure{Failure::Kind::Touch, errno, PathOf(job, at.name), {}, {}});
            return;
        }
        if (!stamp.regular)
        {
            Report(Failure{Failure::Kind::NotRegular, 0, PathOf(job, at.name), {}, {}});
            return;
        }
        if (!m_touched.Insert(stamp.device, stamp.inode))
            return;
        const platform::FileTime wanted = stamp.modification.Shifted(m_request.nOffset);
        platform::FileTime stored = wanted;
        if (!file.SetTimes(nullptr, &stored))
            ReportWriteFailure(at, job, errno, wanted);
        else if (stored != wanted && OutOfTolerance(wanted, stored))
            Report(Failure{Failure::Kind::Stored, 0, PathOf(job, at.name), wanted, stored});
    }

    /// Reports a time write that failed with `nError`: a file that is gone, a time its file system cannot
    /// keep (with that file system's range), or any other failure.
    void ReportWriteFailure(const platform::FileAt& at, const Job& job, int nError,
                            const platform::FileTime& wanted)
    {
        if (nError == EOVERFLOW)
        {
            // Worded here, where the file can still be asked for its file system's range.
            const platform::FileTime* asked[1] = {&wanted};
            Report(Failure{
                Failure::Kind::Range, 0, DescribeUnstorableTime(PathOf(job, at.name), at, asked, 1), {}, {}});
            return;
        }
        Report(Failure{nError == ENOENT   ? Failure::Kind::Touch
                       : nError == ESTALE ? Failure::Kind::Replaced
                                          : Failure::Kind::Times,
                       nError,
                       PathOf(job, at.name),
                       {},
                       {}});
    }

    /// True when a written modification time came back further off than the file system's coarsest step.
    static bool OutOfTolerance(const platform::FileTime& wanted, const platform::FileTime& stored)
    {
        const int64_t nDiff = stored.sec - wanted.sec;
        return nDiff > 2 || nDiff < -2;
    }

    /// True the first time a file is to be reported in a set job (by its identity; a file that cannot be
    /// looked at is reported each time).
    bool FirstReport(const platform::FileAt& at)
    {
        platform::FileInfo info;
        if (!platform::GetFileInfoAt(at, info, platform::kInfoBasic))
            return true;
        return m_reported.Insert(info.device, info.inode);
    }

    void Report(Failure failure)
    {
        std::lock_guard<std::mutex> guard(m_failureLock);
        m_failures.push_back(std::move(failure));
    }

    /// Logs what the workers found so far; only the calling thread logs.
    void LogFailures()
    {
        std::vector<Failure> failures;
        {
            std::lock_guard<std::mutex> guard(m_failureLock);
            failures.swap(m_failures);
        }
        for (const Failure& failure : failures)
        {
            switch (failure.kind)
            {
            case Failure::Kind::Folder:
                wxLogSysError(failure.nError, _("Cannot read the folder '%s'"), failure.strPath);
                break;
            case Failure::Kind::Touch:
                wxLogSysError(failure.nError, _("Cannot touch '%s'"), failure.strPath);
                break;
            case Failure::Kind::NotRegular:
                wxLogError(_("Cannot touch '%s': not a regular file"), failure.strPath);
                break;
            case Failure::Kind::Times:
                wxLogSysError(failure.nError, _("Failed to modify file times for '%s'"), failure.strPath);
                break;
            case Failure::Kind::Range:
                wxLogError(wxS("%s"), failure.strPath);
                break;
            case Failure::Kind::Replaced:
                wxLogError(wxS("%s"), DescribeReplacedFile(failure.strPath));
                break;
            case Failure::Kind::Journal:
                wxLogSysError(failure.nError, _("Cannot write the undo journal: no more files are changed"));
                break;
            case Failure::Kind::Unnamed:
                wxLogSysError(failure.nError,
                              _("Cannot name the folder '%s' in the undo journal: nothing in it is changed"),
                              failure.strPath);
                break;
            case Failure::Kind::Stored:
                wxLogWarning(_("'%s': the file system cannot store %s and stored %s instead"),
                             failure.strPath, DescribeFileTime(failure.wanted),
                             DescribeFileTime(failure.stored));
                break;
            }
            ++m_nLogged;
        }
    }

    const CTreeTouchRequest& m_request;
    const bool m_bShift;
    const platform::FileTime m_when;
    wxArrayString m_arrMasks;
    wxArrayString m_arrDirs;
    wxArrayShort m_arrAnyLevel;
    std::vector<std::unique_ptr<platform::Tree>> m_trees;
    std::vector<size_t> m_startLens;
    std::atomic<bool> m_bJournalFailed{false};
    size_t m_nHeldPerWorker = 0; // files a worker holds open for its batch (0: looked at and written by name)
    std::atomic<size_t> m_nSelected{0};
    std::vector<Job> m_pendingStart;

    std::mutex m_lock; // guards the queues and the pending count
    std::condition_variable m_wake;
    std::vector<std::deque<Job>> m_queues;
    size_t m_nPending = 0; // folders queued or being read
    unsigned m_nThreads = 1;
    std::vector<std::thread> m_threads; // the workers besides the calling thread, once started

    CSharedFileIdSet m_touched;  // shift: the files moved; a preview: the files listed
    CSharedFileIdSet m_reported; // set: the files reported

    std::mutex m_failureLock;
    std::vector<Failure> m_failures;
    size_t m_nLogged = 0;
};

} // namespace

unsigned DefaultTouchThreads()
{
    return std::min(16u, std::max(1u, platform::GetUsableCores()));
}

size_t RunTreeTouch(const CTreeTouchRequest& request, size_t* pSelected)
{
    CTreeRun run(request);
    const size_t nFailures = run.Run();
    if (pSelected)
        *pSelected = run.GetSelected();
    return nFailures;
}
