#include "core/walk/walk.h"

#include "core/support/pathsplit.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace walk
{

/// A folder of the walk path: a folder met again below itself (a bind mount of an ancestor) is not walked.
struct CEngine::Ancestor
{
    platform::FileId id;
    std::shared_ptr<const Ancestor> parent;
};

/// One folder to read.
struct CEngine::Job
{
    size_t nTree = 0;                           // index of its start folder
    platform::NativeString rel;                 // below the start folder, names joined by the separator
    wxString path;                              // as the user sees it, no trailing separator but a root's
    wxString rulesDir;                          // as the rules see it: "\" for the start folder, "\a\b\"
    std::shared_ptr<const Ancestor> pAncestors; // the folders above it
    FolderTagPtr tag;                           // what the sink hung on it
};

/// Per worker: a cursor for each start folder, a buffer for the names offered to the rules, the sorted
/// mode's names of the folder in hand, and the sink's state.
struct CEngine::Worker
{
    std::vector<std::unique_ptr<platform::TreeCursor>> cursors;
    wxString strName;
    std::vector<platform::NativeString> files;
    std::vector<platform::NativeString> folders;
    std::unique_ptr<CWorkerState> state;
};

unsigned DefaultThreads()
{
    return std::min(16u, std::max(1u, platform::GetUsableCores()));
}

CEngine::CEngine(const Request& request, CSink& sink)
    : m_request(request), m_sink(sink), m_bSteps(sink.WantsSteps())
{
    ParseRules(request.strRules, m_arrMasks, m_arrDirs, m_arrAnyLevel);
    m_nThreads = request.nThreads ? request.nThreads : DefaultThreads();
}

CEngine::~CEngine()
{
    Cancel();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

size_t CEngine::GetReservedDescriptors() const
{
    return m_nThreads * (m_nCursorOpen + 2) * m_trees.size();
}

namespace
{
/// A folder's path as the user sees it followed by the name of something in it, with the platform's own
/// separator between them ("C:\a" and "b" make "C:\a\b"), none added after a root that keeps its own.
wxString JoinShownPath(const wxString& strFolder, const wxString& strName)
{
    if (strFolder.empty() || strFolder.Last() != platform::kNativeSeparator)
        return strFolder + platform::kNativeSeparator + strName;
    return strFolder + strName;
}
} // namespace

wxString CEngine::PathOf(const Folder& folder, const platform::NativeChar* name)
{
    return JoinShownPath(folder.path, platform::FromNative(name, platform::NativeLength(name)));
}

wxString CEngine::GetCurrentFolder() const
{
    std::lock_guard<std::mutex> guard(m_currentLock);
    return m_strCurrent;
}

void CEngine::LogFailures()
{
    m_nLogged += m_failures.LogAll();
}

void CEngine::Open()
{
    // "Local Hard Drives" (or its translation) stands for the root of every fixed drive where there are
    // drives; elsewhere it is a folder name like any other.
    std::vector<wxString> starts;
    for (const wxString& folder : m_request.folders)
    {
        if (folder.empty())
            continue;
        // Trailing separators go ("/data/" is "/data"), but the root stays as it is.
        const wxString strStart = platform::TrimTrailingSeparators(folder);
        const std::vector<wxString> drives =
            IsLocalHardDrivesName(strStart) ? platform::GetLocalHardDrives() : std::vector<wxString>();
        if (drives.empty())
            starts.push_back(strStart);
        else
            starts.insert(starts.end(), drives.begin(), drives.end());
    }
    for (const wxString& strStart : starts)
    {
        auto pTree = std::make_unique<platform::Tree>(strStart);
        if (!pTree->IsOpen())
        {
            Report(TouchFailure{TouchFailure::Kind::Folder, pTree->GetError(), strStart, {}, {}});
            continue;
        }
        FolderTagPtr tag;
        if (!m_sink.OnStartFolder(*this, m_trees.size(), *pTree, tag))
            continue;
        m_trees.push_back(std::move(pTree));
        Job job;
        job.nTree = m_trees.size() - 1;
        job.path = strStart;
        job.rulesDir = wxS("\\");
        job.tag = std::move(tag);
        m_pendingStart.push_back(std::move(job));
    }
    // Each worker keeps a cursor per start folder, and each cursor some folders open: as many as the
    // process's descriptors allow with half of them (and at least 64) left to the rest of the program.
    const size_t nLimit = platform::GetOpenFileLimit();
    const size_t nBudget = nLimit - std::min<size_t>(nLimit, std::max<size_t>(nLimit / 2, 64));
    const size_t nCursors = std::max<size_t>(1, m_nThreads * m_trees.size());
    m_nCursorOpen = std::max<size_t>(1, std::min(platform::TreeCursor::kMaxOpen, nBudget / nCursors));
    m_queues.resize(m_nThreads);
    // The start folders are shared out; the workers' own subfolders stay with them. A worker takes its
    // last folder first, so one worker alone gets them from last to first: they go in reversed.
    std::reverse(m_pendingStart.begin(), m_pendingStart.end());
    for (size_t i = 0; i < m_pendingStart.size(); ++i)
        m_queues[m_nThreads == 1 ? 0 : i % m_nThreads].push_back(std::move(m_pendingStart[i]));
    m_nPending = m_pendingStart.size();
    m_pendingStart.clear();
}

void CEngine::Run()
{
    Open();
    LogFailures();
    if (m_nPending > 0)
    {
        m_nRunning = 1;
        Work(0, true);
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }
    m_bDone = true;
    LogFailures();
}

void CEngine::Start()
{
    Open();
    if (m_nPending == 0)
    {
        m_bDone = true;
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_nRunning = m_nThreads;
    for (unsigned i = 0; i < m_nThreads; ++i)
        m_threads.emplace_back([this, i] { Work(i, false); });
}

bool CEngine::Wait(unsigned nMilliseconds)
{
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_ended.wait_for(guard, std::chrono::milliseconds(nMilliseconds),
                              [&] { return m_nRunning == 0; }))
            return false;
    }
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
    m_bDone = true;
    return true;
}

void CEngine::Work(unsigned nWorker, bool bLogs)
{
    Worker worker;
    worker.cursors.resize(m_trees.size());
    worker.state = m_sink.NewWorker(*this);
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
        // A cancelled walk reads no more folders: the jobs left are taken and dropped.
        if (!IsCancelled())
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
            // A calling thread that works starts alone; the others join in once there is more than one
            // folder to read, so an empty or flat folder costs no thread.
            if (bLogs && m_threads.empty() && m_nThreads > 1 && nWaiting > 1)
            {
                m_nRunning += m_nThreads - 1;
                for (unsigned i = 1; i < m_nThreads; ++i)
                    m_threads.emplace_back([this, i] { Work(i, false); });
            }
        }
        if (bDone || children.size() > 1)
            m_wake.notify_all();
        else if (children.size() == 1)
            m_wake.notify_one();
        if (bLogs)
            LogFailures();
    }
    m_sink.OnWorkerEnd(*this, worker.state.get());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_nRunning;
    }
    m_ended.notify_all();
}

bool CEngine::HasJob() const
{
    for (const auto& queue : m_queues)
        if (!queue.empty())
            return true;
    return false;
}

CEngine::Job CEngine::TakeJob(unsigned nWorker)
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

void CEngine::ReadFolder(Worker& worker, Job& job, std::vector<Job>& children)
{
    std::unique_ptr<platform::TreeCursor>& pCursor = worker.cursors[job.nTree];
    if (!pCursor)
        pCursor = std::make_unique<platform::TreeCursor>(*m_trees[job.nTree], m_nCursorOpen);
    platform::TreeCursor& cursor = *pCursor;
    const Folder here{job.nTree, job.rel, job.path, job.rulesDir, cursor, job.tag.get()};
    static const RuleDecision kNoRule{};
    if (!cursor.GoTo(job.rel))
    {
        // Replaced by a link or removed since it was listed, or not readable.
        Report(TouchFailure{TouchFailure::Kind::Folder, platform::LastError(), job.path, {}, {}});
        if (m_bSteps)
            m_sink.OnStep(*this, worker.state.get(), here, platform::kEmptyName, Step::FolderUnreadable,
                          kNoRule);
        return;
    }
    for (const Ancestor* p = job.pAncestors.get(); p; p = p->parent.get())
        if (p->id == cursor.GetId())
        {
            // The same folder again below itself (a bind mount): not walked again.
            if (m_bSteps)
                m_sink.OnStep(*this, worker.state.get(), here, platform::kEmptyName, Step::FolderAgain,
                              kNoRule);
            return;
        }

    platform::DirSearch search(cursor);
    if (!search.IsOpen())
    {
        Report(TouchFailure{TouchFailure::Kind::Folder, search.GetError(), job.path, {}, {}});
        if (m_bSteps)
            m_sink.OnStep(*this, worker.state.get(), here, platform::kEmptyName, Step::FolderUnreadable,
                          kNoRule);
        return;
    }
    // The start folder counts once it could be listed; a subfolder when it was decided to enter it.
    if (job.rel.empty())
        m_nFolders.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> guard(m_currentLock);
        m_strCurrent = job.path;
    }
    const size_t nStartLen =
        m_trees[job.nTree]->GetPath() == wxS("/") ? 0 : m_trees[job.nTree]->GetPath().length();
    std::shared_ptr<const Ancestor> pHere;
    auto enter = [&](const platform::NativeChar* name)
    {
        m_nFolders.fetch_add(1, std::memory_order_relaxed);
        if (!pHere)
            pHere = std::make_shared<const Ancestor>(Ancestor{cursor.GetId(), job.pAncestors});
        const wxString strName = platform::FromNative(name, platform::NativeLength(name));
        Job child;
        child.nTree = job.nTree;
        child.rel =
            job.rel.empty() ? platform::NativeString(name) : job.rel + platform::kNativeSeparator + name;
        child.path = JoinShownPath(job.path, strName);
        child.rulesDir = job.rulesDir + strName + wxS("\\");
        child.pAncestors = pHere;
        child.tag = m_sink.OnSubfolder(*this, worker.state.get(), here, name);
        children.push_back(std::move(child));
    };

    while (search.Next())
    {
        if (m_bCancel.load(std::memory_order_relaxed))
        {
            worker.files.clear();
            worker.folders.clear();
            return;
        }
        const platform::DirSearch::EntryType type = search.GetType();
        const platform::NativeChar* const name = search.GetNativeName();
        if (type == platform::DirSearch::EntryType::File)
        {
            m_nFilesSeen.fetch_add(1, std::memory_order_relaxed);
            // The rules see a name without "." with one appended (README is offered as README.).
            search.GetName(worker.strName);
            if (worker.strName.find('.') == wxString::npos)
                worker.strName += '.';
            bool bSelected;
            if (m_bSteps)
            {
                const RuleDecision decision =
                    FindDecidingRule(worker.strName, job.rulesDir, m_arrMasks, m_arrDirs, m_arrAnyLevel);
                bSelected = decision.nRule != RuleDecision::kNone && !decision.bExclusion;
                m_sink.OnStep(*this, worker.state.get(), here, name,
                              bSelected ? Step::FileSelected : Step::FileNotSelected, decision);
            }
            else
                bSelected =
                    IsFileIncluded(worker.strName, job.rulesDir, m_arrMasks, m_arrDirs, m_arrAnyLevel);
            if (!bSelected)
                continue;
            m_nSelected.fetch_add(1, std::memory_order_relaxed);
            if (m_request.bSorted)
                worker.files.emplace_back(name);
            else
                m_sink.OnFile(*this, worker.state.get(), here, name);
        }
        else if (type == platform::DirSearch::EntryType::Directory)
        {
            if (!m_request.bRecurse)
            {
                if (m_bSteps)
                    m_sink.OnStep(*this, worker.state.get(), here, name, Step::FolderNotSearched, kNoRule);
                continue;
            }
            const wxString strName = platform::FromNative(name, platform::NativeLength(name));
            const wxString strDirPath = JoinShownPath(job.path, strName);
            if (m_bSteps)
            {
                const RuleDecision decision =
                    FindExcludingDirRule(strDirPath, nStartLen, m_arrMasks, m_arrDirs, m_arrAnyLevel);
                const bool bExcluded = decision.nRule != RuleDecision::kNone;
                m_sink.OnStep(*this, worker.state.get(), here, name,
                              bExcluded ? Step::FolderExcluded : Step::FolderEntered, decision);
                if (bExcluded)
                    continue;
            }
            else if (IsDirExcluded(strDirPath, nStartLen, m_arrMasks, m_arrDirs, m_arrAnyLevel))
                continue;
            if (m_request.bSorted)
                worker.folders.emplace_back(name);
            else
                enter(name);
        }
        else if (m_bSteps)
        {
            // Links, devices, FIFOs and sockets are never files to touch nor folders to enter.
            m_sink.OnStep(*this, worker.state.get(), here, name, Step::NotFileOrFolder, kNoRule);
        }
    }
    if (m_request.bSorted)
    {
        std::sort(worker.files.begin(), worker.files.end());
        for (const platform::NativeString& file : worker.files)
        {
            if (m_bCancel.load(std::memory_order_relaxed))
                break;
            m_sink.OnFile(*this, worker.state.get(), here, file.c_str());
        }
        worker.files.clear();
        std::sort(worker.folders.begin(), worker.folders.end());
        for (const platform::NativeString& folder : worker.folders)
            enter(folder.c_str());
        worker.folders.clear();
    }
    m_sink.OnFolderEnd(*this, worker.state.get(), here);
}

} // namespace walk
