// The files of a run by identity (platform::FileId): each file is changed, listed or undone once, however
// many names or paths reach it. Every run keeps its "each file once" in these sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/files.h"

/// The files a run has changed, by identity: an open-addressing hash table of runs of 64 file numbers
/// (inode numbers on Linux), each run a bit mask. Most file systems give the files of a folder numbers close
/// together, so those files share a few entries: about half a byte per file on such a tree, which stays in
/// the cache. Scattered numbers cost one 32-byte entry per file, at most twice over.
class CFileIdSet
{
public:
    /// Adds the file; false when it was there already.
    bool Insert(const platform::FileId& id);
    size_t GetCount() const { return m_nCount; }

private:
    struct Run
    {
        uint64_t volume;
        uint64_t high;
        uint64_t base; // the low half of the file number shifted right by 6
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
    bool Insert(const platform::FileId& id)
    {
        // By run, so that a run's bits live in one shard.
        const uint64_t base = id.low >> 6;
        Shard& shard = m_shards[(base ^ (base >> 17) ^ id.volume ^ id.high) % kShards];
        std::lock_guard<std::mutex> guard(shard.lock);
        return shard.set.Insert(id);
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
