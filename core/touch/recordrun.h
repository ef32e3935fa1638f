// A run over gathered records on a pool of worker threads (the window's touch and preview): the records are
// shared out in slices, each worker does its records one after the other, and the thread that owns the
// window watches the counters, shows them and may cancel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/string.h>

class CFileArray;
class CFileData;

namespace records
{

/// What a worker keeps while it works (derive from it).
struct CWorkerState
{
    virtual ~CWorkerState() = default;
};

/// What is done with each record; every hook but the constructor's caller's runs on a worker thread.
class CWork
{
public:
    virtual ~CWork() = default;
    /// The state of one more worker (null: none), made on that worker's thread.
    virtual std::unique_ptr<CWorkerState> NewWorker() { return nullptr; }
    /// Does the record `index` of the list. Only one worker ever has a given record.
    virtual void OnRecord(CWorkerState* pState, CFileData& record, size_t index) = 0;
    /// Does the records `records[0..nCount)`, consecutive in the list from the index `nFirst` on, and
    /// returns how many it did: all, or fewer once `cancel` is set (after the records in hand; the others
    /// are left alone). By default OnRecord for each in turn.
    virtual size_t OnRecords(CWorkerState* pState, CFileData* const* records, size_t nCount, size_t nFirst,
                             const std::atomic<bool>& cancel);
};

/// Runs a CWork over every record of a list on `nThreads` workers (0: one per usable core, as the walk).
/// The records are taken in slices of consecutive records in list order; a cancel lets each worker end
/// after the record in hand, and the records not begun are left alone.
class CRun
{
public:
    CRun(const CFileArray& files, CWork& work, unsigned nThreads = 0);
    ~CRun();
    CRun(const CRun&) = delete;
    CRun& operator=(const CRun&) = delete;

    /// Starts the workers and returns at once.
    void Start();
    /// Waits at most `nMilliseconds` for the run to end; true once it has (the workers joined).
    bool Wait(unsigned nMilliseconds);
    /// Asks the workers to stop after the record in hand.
    void Cancel() { m_bCancel.store(true); }
    bool IsCancelled() const { return m_bCancel.load(); }
    /// Records done so far.
    size_t GetDone() const { return m_nDone.load(std::memory_order_relaxed); }
    /// The path of a record being done now (the last one begun); empty before the first.
    wxString GetCurrentPath() const;
    unsigned GetThreadCount() const { return m_nThreads; }

private:
    void Work();

    const CFileArray& m_files;
    CWork& m_work;
    unsigned m_nThreads;
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_nNext{0};
    std::atomic<size_t> m_nDone{0};
    std::atomic<bool> m_bCancel{false};
    std::atomic<const CFileData*> m_pCurrent{nullptr};
    std::mutex m_lock;
    std::condition_variable m_ended;
    unsigned m_nRunning = 0;
};

} // namespace records
