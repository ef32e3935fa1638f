#include "core/touch/fileidset.h"

namespace
{
size_t RunSlot(uint64_t nDevice, uint64_t nBase)
{
    uint64_t h = (nBase ^ (nDevice * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 31));
}
} // namespace

bool CFileIdSet::Insert(uint64_t nDevice, uint64_t nInode)
{
    if ((m_nRuns + 1) * 2 > m_runs.size())
        Grow();
    const uint64_t base = nInode >> 6;
    const uint64_t bit = uint64_t(1) << (nInode & 63);
    const size_t mask = m_runs.size() - 1;
    for (size_t i = RunSlot(nDevice, base) & mask;; i = (i + 1) & mask)
    {
        Run& run = m_runs[i];
        if (run.bits == 0)
        {
            run = {nDevice, base, bit};
            ++m_nRuns;
            ++m_nCount;
            return true;
        }
        if (run.base == base && run.device == nDevice)
        {
            if (run.bits & bit)
                return false;
            run.bits |= bit;
            ++m_nCount;
            return true;
        }
    }
}

void CFileIdSet::Grow()
{
    std::vector<Run> old(m_runs.empty() ? 256 : m_runs.size() * 2, Run{0, 0, 0});
    old.swap(m_runs);
    const size_t mask = m_runs.size() - 1;
    for (const Run& run : old)
        if (run.bits != 0)
        {
            size_t i = RunSlot(run.device, run.base) & mask;
            while (m_runs[i].bits != 0)
                i = (i + 1) & mask;
            m_runs[i] = run;
        }
}
