// The run over gathered records on worker threads (the window's touch and preview): every record exactly
// once, whatever the number of workers and however the records fall into folders and slices; a cancel ends
// each worker after the record in hand and leaves the others alone; the counters and the record in hand
// can be read from the watching thread while the workers run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/touch/recordrun.h"
#include "core/walk/filedata.h"
#include "platform/text.h"

namespace
{
/// Fills `files` with `nFiles` records in folders of `nPerFolder` (the last one may hold fewer). The run
/// never looks at a file, so no file system is needed: each record is a name in a folder of no tree.
void MakeList(CFileArray& files, size_t nFiles, size_t nPerFolder)
{
    for (size_t first = 0; first < nFiles; first += nPerFolder)
    {
        const std::string folder = "/tree/d" + std::to_string(first / nPerFolder);
        CFileBlockWriter writer(wxString::FromUTF8(folder),
                                platform::ToNative(wxString::FromUTF8(folder.substr(6))), nullptr);
        for (size_t i = first; i < std::min(nFiles, first + nPerFolder); ++i)
            writer.Add(platform::ToNative(wxString::Format(wxS("f%zu"), i)).c_str());
        files.AddBlock(writer.Take());
    }
}

/// Counts what each worker does: the records it got (by index, with the record it was handed) and the
/// worker states made and ended.
class CountingWork : public records::CWork
{
public:
    explicit CountingWork(size_t nRecords) : m_visits(nRecords) {}

    struct State : records::CWorkerState
    {
        explicit State(CountingWork& work) : m_work(work) { ++m_work.m_nStates; }
        ~State() override { ++m_work.m_nStatesEnded; }
        CountingWork& m_work;
        size_t m_nRecords = 0;
    };

    std::unique_ptr<records::CWorkerState> NewWorker() override { return std::make_unique<State>(*this); }

    void OnRecord(records::CWorkerState* pState, CFileData& record, size_t index) override
    {
        ++static_cast<State*>(pState)->m_nRecords;
        ++m_visits[index];
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_handed.emplace_back(index, &record);
        }
        record.m_runState = CFileData::RunState::Done;
        // Waited out on the clock: a sleep this short is no sleep at all where the system's timer is coarse
        // (Windows rounds it down to nothing), and the run would end before anyone could cancel it.
        if (m_delay.count())
        {
            const auto until = std::chrono::steady_clock::now() + m_delay;
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
    }

    std::vector<std::atomic<int>> m_visits;
    std::vector<std::pair<size_t, const CFileData*>> m_handed;
    std::mutex m_lock;
    std::atomic<int> m_nStates{0};
    std::atomic<int> m_nStatesEnded{0};
    std::chrono::microseconds m_delay{0};
};

} // namespace

TEST(RecordRun, EveryRecordIsDoneOnceByItsIndexWhateverTheWorkersAndFolders)
{
    struct Case
    {
        size_t nFiles;
        size_t nPerFolder;
        unsigned nThreads;
    };
    // Around the slice of 64 records, folders smaller and larger than a slice, more workers than slices.
    const Case kCases[] = {
        {1, 1, 4}, {63, 7, 2}, {64, 64, 3}, {65, 1000, 8}, {1000, 3, 1}, {5000, 1000, 6}, {129, 1, 16},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.nFiles << " files in folders of " << c.nPerFolder << ", "
                                        << c.nThreads << " threads");
        CFileArray files;
        MakeList(files, c.nFiles, c.nPerFolder);
        ASSERT_EQ(files.GetCount(), c.nFiles);
        CountingWork work(c.nFiles);
        records::CRun run(files, work, c.nThreads);
        // No more workers than slices of records.
        EXPECT_EQ(run.GetThreadCount(),
                  std::min<unsigned>(c.nThreads, static_cast<unsigned>((c.nFiles + 63) / 64)));
        run.Start();
        while (!run.Wait(5))
        {
        }
        EXPECT_EQ(run.GetDone(), c.nFiles);
        EXPECT_FALSE(run.IsCancelled());
        for (size_t i = 0; i < c.nFiles; ++i)
            ASSERT_EQ(work.m_visits[i].load(), 1) << "record " << i;
        for (const auto& [index, pRecord] : work.m_handed)
            ASSERT_EQ(pRecord, files[index]) << "record " << index << " handed out under another index";
        EXPECT_EQ(work.m_nStates.load(), static_cast<int>(run.GetThreadCount()));
        EXPECT_EQ(work.m_nStatesEnded.load(), work.m_nStates.load());
    }
}

TEST(RecordRun, AnEmptyListEndsAtOnce)
{
    CFileArray files;
    CountingWork work(0);
    records::CRun run(files, work);
    run.Start();
    EXPECT_TRUE(run.Wait(5000));
    EXPECT_EQ(run.GetDone(), 0u);
    EXPECT_EQ(run.GetCurrentPath(), wxString());
}

TEST(RecordRun, CancelEndsEachWorkerAfterTheRecordInHandAndLeavesTheRestAlone)
{
    const size_t nFiles = 20000;
    CFileArray files;
    MakeList(files, nFiles, 500);
    CountingWork work(nFiles);
    work.m_delay = std::chrono::microseconds(200);
    records::CRun run(files, work, 4);
    run.Start();
    // The watcher reads the counter and the record in hand while the workers write them.
    std::set<std::string> seenPaths;
    while (run.GetDone() < 200)
    {
        const wxString path = run.GetCurrentPath();
        if (!path.empty())
            seenPaths.insert(path.utf8_string());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.Cancel();
    EXPECT_TRUE(run.IsCancelled());
    const auto cancelledAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.Wait(10000));
    // One record in hand per worker at most, each taking 0.2 ms: the run ends at once.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(2));

    const size_t nDone = run.GetDone();
    EXPECT_LT(nDone, nFiles);
    size_t nVisited = 0;
    for (size_t i = 0; i < nFiles; ++i)
    {
        ASSERT_LE(work.m_visits[i].load(), 1) << "record " << i;
        nVisited += work.m_visits[i].load();
        // A record not begun is left as it was.
        if (!work.m_visits[i].load())
        {
            ASSERT_EQ(files[i]->m_runState, CFileData::RunState::NotDone) << "record " << i;
        }
    }
    EXPECT_EQ(nVisited, nDone);
    // The paths shown are those of records of the list.
    for (const std::string& path : seenPaths)
        EXPECT_EQ(path.rfind("/tree/d", 0), 0u) << path;
    // Nothing more happens after the run has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(run.GetDone(), nDone);
    EXPECT_EQ(work.m_nStatesEnded.load(), work.m_nStates.load());
}

TEST(RecordRun, ARunLeftUnwaitedIsCancelledAndJoinedByItsEnd)
{
    const size_t nFiles = 5000;
    CFileArray files;
    MakeList(files, nFiles, 100);
    CountingWork work(nFiles);
    work.m_delay = std::chrono::microseconds(100);
    {
        records::CRun run(files, work, 3);
        run.Start();
        while (run.GetDone() == 0)
            std::this_thread::yield();
    }
    // The workers are gone: their states ended, and no record is done twice or later.
    EXPECT_EQ(work.m_nStatesEnded.load(), work.m_nStates.load());
    size_t nVisited = 0;
    for (size_t i = 0; i < nFiles; ++i)
        nVisited += work.m_visits[i].load();
    EXPECT_LT(nVisited, nFiles);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    size_t nLater = 0;
    for (size_t i = 0; i < nFiles; ++i)
        nLater += work.m_visits[i].load();
    EXPECT_EQ(nLater, nVisited);
}
