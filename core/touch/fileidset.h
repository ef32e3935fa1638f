// The files of a run by identity (device and inode): each file is changed, listed or undone once, however
// many names or paths reach it. Every run keeps its "each file once" in these sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

/// The files a run has changed, by device and inode: an open-addressing hash table of runs of 64 inode
/// numbers, each run a bit mask. Most file systems give the files of a folder numbers close together, so
/// those files share a few entries: about half a byte per file on such a tree, which stays in the cache.
/// Scattered numbers cost one 24-byte entry per file, at most twice over.
class CFileIdSet
{
public:
    /// Adds the file; false when it was there already.
    bool Insert(uint64_t nDevice, uint64_t nInode);
    size_t GetCount() const { return m_nCount; }

private:
    struct Run
    {
        uint64_t device;
        uint64_t base; // the inode number shifted right by 6
        uint64_t bits; // one bit per inode number of the run; 0 marks a free slot
    };
    void Grow();
    std::vector<Run> m_runs;
    size_t m_nRuns = 0;  // slots in use
    size_t m_nCount = 0; // files
};

/// CFileIdSet for several threads: in shards that threads lock one at a time.
class CSharedFileIdSet
{
public:
    /// Adds the file; false when it was there already.
    bool Insert(uint64_t nDevice, uint64_t nInode)
    {
        // By run, so that a run's bits live in one shard.
        const uint64_t base = nInode >> 6;
        Shard& shard = m_shards[(base ^ (base >> 17) ^ nDevice) % kShards];
        std::lock_guard<std::mutex> guard(shard.lock);
        return shard.set.Insert(nDevice, nInode);
    }
    /// The files added so far.
    size_t GetCount() const
    {
        size_t nCount = 0;
        for (const Shard& shard : m_shards)
        {
            std::lock_guard<std::mutex> guard(shard.lock);
            nCount += shard.set.GetCount();
        }
        return nCount;
    }

private:
    static constexpr size_t kShards = 16;
    struct alignas(64) Shard // a cache line of its own, not shared with a neighbour's lock
    {
        mutable std::mutex lock;
        CFileIdSet set;
    };
    Shard m_shards[kShards];
};
