#include "core/touch/fileidset.h"

namespace
{
size_t RunSlot(uint64_t nVolume, uint64_t nHigh, uint64_t nBase)
{
    uint64_t h =
        (nBase ^ (nVolume * 0x9E3779B97F4A7C15ull) ^ (nHigh * 0xC2B2AE3D27D4EB4Full)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 31));
}
} // namespace

bool CFileIdSet::Insert(const platform::FileId& id)
{
    if ((m_nRuns + 1) * 2 > m_runs.size())
        Grow();
    const uint64_t base = id.low >> 6;
    const uint64_t bit = uint64_t(1) << (id.low & 63);
    const size_t mask = m_runs.size() - 1;
    for (size_t i = RunSlot(id.volume, id.high, base) & mask;; i = (i + 1) & mask)
    {
        Run& run = m_runs[i];
        if (run.bits == 0)
        {
            run = {id.volume, id.high, base, bit};
            ++m_nRuns;
            ++m_nCount;
            return true;
        }
        if (run.base == base && run.volume == id.volume && run.high == id.high)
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
    std::vector<Run> old(m_runs.empty() ? 256 : m_runs.size() * 2, Run{0, 0, 0, 0});
    old.swap(m_runs);
    const size_t mask = m_runs.size() - 1;
    for (const Run& run : old)
        if (run.bits != 0)
        {
            size_t i = RunSlot(run.volume, run.high, run.base) & mask;
            while (m_runs[i].bits != 0)
                i = (i + 1) & mask;
            m_runs[i] = run;
        }
}
