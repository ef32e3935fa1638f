// What a TreeCursor does the same way on every system: its levels, how it goes up and to another folder by
// way of the folders both paths share, and which descriptors or handles it keeps open. Entering a folder
// and opening a closed one again are the system's (posix/dirsearch.cpp, windows/folders.cpp).
#include "platform/folders.h"

#include <algorithm>

namespace platform
{

TreeCursor::TreeCursor(const Tree& tree, size_t nMaxOpen)
    : m_tree(tree), m_open(0), m_firstOpen(1), m_nMaxOpen(std::max<size_t>(1, std::min(nMaxOpen, kMaxOpen)))
{
    // The tree's own folder stands at [0] without a handle of its own: FolderOf(0) is the tree's.
    m_levels.push_back(Level{NativeString(), FolderHandle(), tree.GetId(), tree.GetMount(), true});
}

TreeCursor::~TreeCursor()
{
    Reset();
}

void TreeCursor::CloseLevel(size_t index)
{
    Level& level = m_levels[index];
    if (index > 0 && level.folder.IsOpen())
    {
        level.folder.Close();
        --m_open;
    }
}

void TreeCursor::Reset()
{
    for (size_t i = m_levels.size(); i-- > 1;)
        CloseLevel(i);
    m_levels.resize(1);
    m_firstOpen = 1;
    m_relDir.clear();
}

bool TreeCursor::CloseShallowest(size_t below)
{
    for (size_t i = 1; i < below && i < m_levels.size(); ++i)
        if (m_levels[i].folder.IsOpen())
        {
            CloseLevel(i);
            if (m_firstOpen == i)
                ++m_firstOpen;
            return true;
        }
    return false;
}

bool TreeCursor::Leave()
{
    if (m_levels.size() <= 1)
        return true;
    const size_t index = m_levels.size() - 1;
    bool ok = true;
    if (index - 1 > 0 && !m_levels[index - 1].folder.IsOpen())
        ok = Reopen(index - 1, m_levels[index].folder);
    CloseLevel(index);
    m_levels.pop_back();
    const size_t slash = m_relDir.rfind(kNativeSeparator);
    m_relDir.erase(slash == NativeString::npos ? 0 : slash);
    if (m_firstOpen > m_levels.size())
        m_firstOpen = m_levels.size();
    if (!ok)
    {
        Reset();
        SetLastFailure(CodeFor(ErrorKind::Replaced));
    }
    return ok;
}

bool TreeCursor::GoTo(const NativeString& relDir)
{
    if (relDir == m_relDir)
        return true;
    // The folders both paths share, whole names only (with "/" for the separator, "a/bc" and "a/b" share
    // "a"). Up to there, and down the rest one name at a time.
    size_t common = 0;
    size_t pos = 0;
    while (pos < relDir.size() && pos < m_relDir.size())
    {
        size_t endA = relDir.find(kNativeSeparator, pos);
        size_t endB = m_relDir.find(kNativeSeparator, pos);
        endA = endA == std::string::npos ? relDir.size() : endA;
        endB = endB == std::string::npos ? m_relDir.size() : endB;
        if (endA != endB || relDir.compare(pos, endA - pos, m_relDir, pos, endB - pos) != 0)
            break;
        ++common;
        pos = endA + 1;
    }
    while (GetDepth() > common)
        if (!Leave())
            return false;
    pos = 0;
    for (size_t n = 0; n < common && pos < relDir.size(); ++n)
    {
        const size_t slash = relDir.find(kNativeSeparator, pos);
        pos = slash == std::string::npos ? relDir.size() : slash + 1;
    }
    while (pos < relDir.size())
    {
        size_t end = relDir.find(kNativeSeparator, pos);
        if (end == std::string::npos)
            end = relDir.size();
        if (end > pos && !Enter(relDir.substr(pos, end - pos).c_str()))
            return false;
        pos = end + 1;
    }
    return true;
}

const FolderHandle& TreeCursor::FolderOf(size_t index) const
{
    return index == 0 ? m_tree.GetFolder() : m_levels[index].folder;
}

const FolderHandle& TreeCursor::GetFolder()
{
    const FolderHandle& folder = FolderOf(m_levels.size() - 1);
    if (!folder.IsOpen())
        SetLastFailure(CodeFor(ErrorKind::Replaced));
    return folder;
}

} // namespace platform
