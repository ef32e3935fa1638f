// The one walk over the start folders: which files of a tree a run selects is decided here, and only here,
// for the unattended run, --dry-run, the window's gathering and preview, and --explain. What is done with
// each selected file is the business of a sink (touch it, collect a record, list it, retrace a decision).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/rules/rules.h"
#include "core/touch/touchfailure.h"
#include "platform/platform.h"

namespace walk
{

class CEngine;

/// What a sink keeps per worker thread (derive from it).
struct CWorkerState
{
    virtual ~CWorkerState() = default;
};

/// What a sink hangs on a folder, handed back with the folder and made for each subfolder (derive).
struct CFolderTag
{
    virtual ~CFolderTag() = default;
};
using FolderTagPtr = std::shared_ptr<CFolderTag>;

/// The folder a worker is reading, as a sink sees it.
struct Folder
{
    size_t nTree;                      ///< index of its start folder among those opened (CEngine::GetTree)
    const platform::NativeString& rel; ///< the names below the start folder, joined by the separator
    const wxString& path;              ///< as the user sees it: the start folder as given, "/", rel
    const wxString& rulesDir;          ///< as the rules see it: "\" for the start folder, "\a\b\" below
    platform::TreeCursor& cursor;      ///< standing on the folder (its descriptor: cursor.GetFd())
    CFolderTag* tag;                   ///< what the sink hung on it (null: nothing)
};

/// One decision of the walk about an entry, for a sink that retraces them (CSink::WantsSteps).
enum class Step
{
    FileSelected,      ///< a regular file the rules select (`decision`: the rule)
    FileNotSelected,   ///< a regular file no rule selects or an exclusion deselects (`decision`)
    FolderEntered,     ///< a subfolder the walk enters
    FolderExcluded,    ///< a subfolder a rule excludes as a whole (`decision`): not entered
    FolderNotSearched, ///< a subfolder of a walk without recursion: not entered
    FolderAgain,       ///< a subfolder that is a folder above it again (a bind mount): not walked twice
    FolderUnreadable,  ///< a subfolder that could not be entered or listed
    NotFileOrFolder    ///< a link, device, FIFO or socket: neither touched nor entered
};

/// What is done with the files the walk selects. Every hook but OnStartFolder runs on a worker thread;
/// the same sink serves all workers at once, each with its own CWorkerState.
class CSink
{
public:
    virtual ~CSink() = default;
    /// The state of one more worker (null: the sink needs none), made on that worker's thread once the
    /// start folders are open.
    virtual std::unique_ptr<CWorkerState> NewWorker(CEngine& engine) { return nullptr; }
    /// A start folder was opened (on the thread that started the walk). Sets `tag` for its folder; returns
    /// false, after reporting why, to leave it out.
    virtual bool OnStartFolder(CEngine& engine, size_t nTree, const platform::Tree& tree, FolderTagPtr& tag)
    {
        return true;
    }
    /// A selected file `name` of `folder` (bytes; reached as FileAt{folder.cursor.GetFd(), name, false}).
    virtual void OnFile(CEngine& engine, CWorkerState* pState, const Folder& folder,
                        const platform::NativeChar* name) = 0;
    /// The tag of the subfolder `name` of `parent`, which the walk will enter.
    virtual FolderTagPtr OnSubfolder(CEngine& engine, CWorkerState* pState, const Folder& parent,
                                     const platform::NativeChar* name)
    {
        return nullptr;
    }
    /// Every file of `folder` was handed over (its subfolders are read later, maybe by other workers).
    virtual void OnFolderEnd(CEngine& engine, CWorkerState* pState, const Folder& folder) {}
    /// The worker ends (the walk is over for it, or cancelled).
    virtual void OnWorkerEnd(CEngine& engine, CWorkerState* pState) {}
    /// True when OnStep is to hear every decision (it costs the rule search of the deciding rule).
    virtual bool WantsSteps() const { return false; }
    /// One decision about the entry `name` of `folder`; `decision` is the deciding rule where a rule
    /// decided (else RuleDecision::kNone).
    virtual void OnStep(CEngine& engine, CWorkerState* pState, const Folder& folder,
                        const platform::NativeChar* name, Step step, const RuleDecision& decision)
    {
    }
};

/// What to walk.
struct Request
{
    /// The start folders ("/" separates folders; trailing "/" are dropped, the root stays "/"; empty
    /// ones are skipped). Each is opened once, following links in the path as given; below it none is.
    wxArrayString folders;
    /// The rule list every file and subfolder is offered to.
    wxString strRules;
    bool bRecurse = false;
    /// Worker threads; 0 means one for each core the process may run on (DefaultThreads).
    unsigned nThreads = 0;
    /// Hands each folder's selected files in the byte order of their names, and takes its subfolders in
    /// that order, each with everything below it before the next. With one thread the files then come in
    /// a fixed order: the start folders as given, in each folder its files, then its subfolders.
    bool bSorted = false;
};

/// The walk: start folders, rules, recursion; links neither followed nor touched, excluded folders not
/// entered, a folder met again below itself (a bind mount) not walked twice, every folder reached from its
/// parent's descriptor. Runs on a pool of workers that share the folders out (each goes deep in its own
/// part; an idle one takes the largest part of another's). Failures are kept and logged by the thread
/// that owns the log (LogFailures).
class CEngine
{
public:
    CEngine(const Request& request, CSink& sink);
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    /// Opens the start folders and walks them with the calling thread as one of the workers; logs the
    /// failures from this thread as they come. Returns when the walk is over (or cancelled).
    void Run();
    /// Opens the start folders (on this thread: a folder that cannot be opened is reported) and starts
    /// the walk on worker threads of its own, returning at once. Wait, IsDone and the counters follow it.
    void Start();
    /// Waits at most `nMilliseconds` for the walk started by Start to end; true when it has ended (its
    /// threads joined).
    bool Wait(unsigned nMilliseconds);
    bool IsDone() const { return m_bDone.load(); }
    /// Asks the workers to stop: each ends after the entry in hand, and no folder is read any more.
    void Cancel() { m_bCancel.store(true); }
    bool IsCancelled() const { return m_bCancel.load(); }

    /// Keeps a failure to be logged (any thread).
    void Report(TouchFailure failure) { m_failures.Report(std::move(failure)); }
    /// Where the sinks' failures go (kept until LogFailures).
    CFailureSink& GetFailureSink() { return m_failures; }
    /// Logs the failures kept so far; only from the thread that owns the log.
    void LogFailures();
    /// Failures logged so far.
    size_t GetLogged() const { return m_nLogged; }

    /// Folders read so far: each start folder that could be listed and each subfolder entered.
    uint64_t GetFoldersRead() const { return m_nFolders.load(std::memory_order_relaxed); }
    /// Files offered to the rules so far, selected or not.
    uint64_t GetFilesSeen() const { return m_nFilesSeen.load(std::memory_order_relaxed); }
    /// Files the rules selected so far (each name counted).
    uint64_t GetSelected() const { return m_nSelected.load(std::memory_order_relaxed); }
    /// A folder being read now, as the user sees it (the last one begun); empty before the first.
    wxString GetCurrentFolder() const;

    /// The start folders opened, in the order given (those that could not be opened left out).
    size_t GetTreeCount() const { return m_trees.size(); }
    const platform::Tree& GetTree(size_t nTree) const { return *m_trees[nTree]; }
    /// Hands the opened start folders over (once the walk is over), for records that refer to them.
    std::vector<std::unique_ptr<platform::Tree>> ReleaseTrees() { return std::move(m_trees); }
    /// The start folders' descriptors each worker may hold besides its own files: for a sink that budgets
    /// descriptors (the folders each cursor keeps open, and two, per start folder and worker).
    size_t GetReservedDescriptors() const;
    /// The number of workers this walk uses.
    unsigned GetThreadCount() const { return m_nThreads; }

    /// The path of the file `name` in `folder`, for a message.
    static wxString PathOf(const Folder& folder, const platform::NativeChar* name);

private:
    struct Ancestor;
    struct Job;
    struct Worker;
    void Open();
    void Work(unsigned nWorker, bool bLogs);
    bool HasJob() const;
    Job TakeJob(unsigned nWorker);
    void ReadFolder(Worker& worker, Job& job, std::vector<Job>& children);

    const Request m_request; // a copy: the caller's may be gone once the walk started
    CSink& m_sink;
    const bool m_bSteps;
    wxArrayString m_arrMasks;
    wxArrayString m_arrDirs;
    wxArrayShort m_arrAnyLevel;
    std::vector<std::unique_ptr<platform::Tree>> m_trees;
    std::vector<size_t> m_startLens;
    size_t m_nCursorOpen = platform::TreeCursor::kMaxOpen; // folders each worker's cursor keeps open
    std::vector<Job> m_pendingStart;

    std::mutex m_lock; // guards the queues, the pending count and the thread list
    std::condition_variable m_wake;
    std::vector<std::deque<Job>> m_queues;
    size_t m_nPending = 0; // folders queued or being read
    unsigned m_nThreads = 1;
    std::vector<std::thread> m_threads; // the workers besides a calling thread that works
    size_t m_nRunning = 0;              // workers that have not ended
    std::condition_variable m_ended;
    std::atomic<bool> m_bDone{false};
    std::atomic<bool> m_bCancel{false};

    std::atomic<uint64_t> m_nFolders{0};
    std::atomic<uint64_t> m_nFilesSeen{0};
    std::atomic<uint64_t> m_nSelected{0};
    mutable std::mutex m_currentLock;
    wxString m_strCurrent;

    CFailureQueue m_failures;
    size_t m_nLogged = 0;
};

/// The number of worker threads for `nThreads` 0: the cores this process may run on (its CPU affinity),
/// at least 1 and at most 16.
unsigned DefaultThreads();

} // namespace walk
