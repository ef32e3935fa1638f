#include "core/touch/recordrun.h"

#include <algorithm>
#include <chrono>

#include "core/walk/filedata.h"
#include "core/walk/walk.h"

namespace records
{

namespace
{
/// Records a worker takes at a time: enough to keep the shared counter out of the way, few enough that the
/// workers end together and a cancel finds little in hand.
constexpr size_t kSlice = 64;
} // namespace

size_t CWork::OnRecords(CWorkerState* pState, CFileData* const* records, size_t nCount, size_t nFirst,
                        const std::atomic<bool>& cancel)
{
    size_t nDone = 0;
    for (; nDone < nCount && !cancel.load(std::memory_order_relaxed); ++nDone)
        OnRecord(pState, *records[nDone], nFirst + nDone);
    return nDone;
}

CRun::CRun(const CFileArray& files, CWork& work, unsigned nThreads)
    : m_files(files), m_work(work), m_nThreads(nThreads ? nThreads : walk::DefaultThreads())
{
    // No more workers than slices.
    const size_t nSlices = (files.GetCount() + kSlice - 1) / kSlice;
    m_nThreads = static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(m_nThreads, nSlices)));
}

CRun::~CRun()
{
    Cancel();
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

void CRun::Start()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nRunning = m_nThreads;
    for (unsigned i = 0; i < m_nThreads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

bool CRun::Wait(unsigned nMilliseconds)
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
    return true;
}

wxString CRun::GetCurrentPath() const
{
    // Records stay where they are for the whole run, and a worker never changes a record's place.
    const CFileData* pRecord = m_pCurrent.load(std::memory_order_acquire);
    return pRecord ? pRecord->GetPath() : wxString();
}

void CRun::Work()
{
    std::unique_ptr<CWorkerState> pState = m_work.NewWorker();
    const size_t nCount = m_files.GetCount();
    while (!m_bCancel.load(std::memory_order_relaxed))
    {
        const size_t nBegin = m_nNext.fetch_add(kSlice, std::memory_order_relaxed);
        if (nBegin >= nCount)
            break;
        const size_t nEnd = std::min(nCount, nBegin + kSlice);
        // One search for the slice's first record, then along the blocks.
        CFileData* slice[kSlice];
        auto it = m_files.IteratorAt(nBegin);
        for (size_t i = nBegin; i < nEnd; ++i, ++it)
            slice[i - nBegin] = *it;
        m_pCurrent.store(slice[0], std::memory_order_release);
        const size_t nDone = m_work.OnRecords(pState.get(), slice, nEnd - nBegin, nBegin, m_bCancel);
        m_nDone.fetch_add(nDone, std::memory_order_relaxed);
    }
    pState.reset();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_nRunning;
    }
    m_ended.notify_all();
}

} // namespace records
