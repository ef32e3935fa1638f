// Folders below a start folder, reached without following links: Tree, NamedFile, TreeCursor, DirSearch.
#include "platform/posix/internal.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform
{

using namespace posix;

namespace
{
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

/// Opens a folder for the walk. Root (who may) opens it so that reading its listing leaves its access time
/// alone: a run or a preview over other users' trees changes no folder. Where the kernel refuses that (a
/// file system that does not allow it), the folder is opened as usual.
int OpenFolder(int dirFd, const char* name, int flags)
{
    static const bool noAtime = geteuid() == 0;
    if (noAtime)
    {
        const int fd = openat(dirFd, name, flags | O_NOATIME);
        if (fd >= 0 || errno != EPERM)
            return fd;
    }
    return openat(dirFd, name, flags);
}

/// The identity of the open folder `fd`, and the unique identity of its mount where the kernel gives one.
bool Identify(int fd, uint64_t& device, uint64_t& inode, uint64_t* mount = nullptr)
{
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | kStatxMountId, &st) != 0)
        return false;
    device = makedev(st.stx_dev_major, st.stx_dev_minor);
    inode = st.stx_ino;
    if (mount)
        *mount = (st.stx_mask & kStatxMountId) ? st.stx_mnt_id : 0;
    return true;
}
} // namespace

Tree::Tree(const wxString& path) : m_path(path), m_fd(-1), m_error(0), m_device(0), m_inode(0), m_mount(0)
{
    const std::string native = ToNative(path);
    m_fd = OpenFolder(AT_FDCWD, native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 || !Identify(m_fd, m_device, m_inode, &m_mount))
    {
        m_error = errno;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
}

Tree::~Tree()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string Tree::GetRealPath() const
{
    return m_fd < 0 ? std::string() : GetFolderRealPath(m_fd);
}

NamedFile::NamedFile(const wxString& path) : m_dirFd(-1), m_error(0)
{
    char* real = realpath(ToNative(path).c_str(), nullptr);
    if (!real)
    {
        m_error = errno;
        return;
    }
    std::string resolved(real);
    std::free(real);
    const size_t slash = resolved.rfind('/');
    m_name = resolved.substr(slash + 1);
    if (m_name.empty())
        m_name = "."; // the root: a folder, never a file to touch
    const std::string dir = slash == 0 ? std::string("/") : resolved.substr(0, slash);
    m_dirFd = OpenFolder(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        m_error = errno;
}

NamedFile::~NamedFile()
{
    if (m_dirFd >= 0)
        close(m_dirFd);
}

TreeCursor::TreeCursor(const Tree& tree, size_t nMaxOpen)
    : m_tree(tree), m_open(0), m_firstOpen(1), m_nMaxOpen(std::max<size_t>(1, std::min(nMaxOpen, kMaxOpen)))
{
    m_levels.push_back(
        Level{std::string(), tree.GetFd(), tree.GetDevice(), tree.GetInode(), tree.GetMount(), true});
}

TreeCursor::~TreeCursor()
{
    Reset();
}

void TreeCursor::CloseLevel(size_t index)
{
    Level& level = m_levels[index];
    if (index > 0 && level.fd >= 0)
    {
        close(level.fd);
        level.fd = -1;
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

bool TreeCursor::Enter(const char* name)
{
    const int parent = GetFd();
    if (parent < 0)
        return false;
    int fd = OpenFolder(parent, name, kDirOpenFlags);
    // Out of descriptors (several cursors, a low limit): this cursor gives up the folders it keeps open
    // above the one it stands on, which it can open again when it goes back up, and tries again.
    while (fd < 0 && (errno == EMFILE || errno == ENFILE) && CloseShallowest(m_levels.size() - 1))
        fd = OpenFolder(parent, name, kDirOpenFlags);
    if (fd < 0)
        return false;
    Level level{name, fd, 0, 0, 0, false};
    if (!Identify(fd, level.device, level.inode, &level.mount))
    {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    m_levels.push_back(std::move(level));
    ++m_open;
    if (!m_relDir.empty())
        m_relDir += '/';
    m_relDir += name;
    // Keep the deepest folders open: the walk comes back to them first.
    while (m_open > m_nMaxOpen)
    {
        while (m_levels[m_firstOpen].fd < 0)
            ++m_firstOpen;
        CloseLevel(m_firstOpen);
    }
    return true;
}

bool TreeCursor::Reopen(size_t index, int childFd)
{
    Level& level = m_levels[index];
    uint64_t device = 0, inode = 0;
    int fd = childFd >= 0 ? OpenFolder(childFd, "..", kDirOpenFlags) : -1;
    while (fd < 0 && childFd >= 0 && (errno == EMFILE || errno == ENFILE) && CloseShallowest(index))
        fd = OpenFolder(childFd, "..", kDirOpenFlags);
    if (fd >= 0 && (!Identify(fd, device, inode) || device != level.device || inode != level.inode))
    {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
    {
        // The child moved: go down again from the nearest open folder, by name, checking each folder.
        size_t from = index;
        while (from > 0 && m_levels[from - 1].fd < 0)
            --from;
        int at = m_levels[from - 1].fd;
        for (size_t i = from; i <= index; ++i)
        {
            const int next = OpenFolder(at, m_levels[i].name.c_str(), kDirOpenFlags);
            if (at != m_levels[from - 1].fd)
                close(at);
            if (next < 0 || !Identify(next, device, inode) || device != m_levels[i].device ||
                inode != m_levels[i].inode)
            {
                if (next >= 0)
                    close(next);
                errno = ESTALE;
                return false;
            }
            at = next;
        }
        fd = at;
    }
    level.fd = fd;
    level.listed = false;
    ++m_open;
    if (index < m_firstOpen)
        m_firstOpen = index;
    return true;
}

bool TreeCursor::CloseShallowest(size_t below)
{
    for (size_t i = 1; i < below && i < m_levels.size(); ++i)
        if (m_levels[i].fd >= 0)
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
    if (m_levels[index - 1].fd < 0)
        ok = Reopen(index - 1, m_levels[index].fd);
    CloseLevel(index);
    m_levels.pop_back();
    const size_t slash = m_relDir.rfind('/');
    m_relDir.erase(slash == std::string::npos ? 0 : slash);
    if (m_firstOpen > m_levels.size())
        m_firstOpen = m_levels.size();
    if (!ok)
    {
        Reset();
        errno = ESTALE;
    }
    return ok;
}

bool TreeCursor::GoTo(const std::string& relDir)
{
    if (relDir == m_relDir)
        return true;
    // The folders both paths share, whole names only ("a/bc" and "a/b" share "a"). Up to there, and down
    // the rest one name at a time.
    size_t common = 0;
    size_t pos = 0;
    while (pos < relDir.size() && pos < m_relDir.size())
    {
        size_t endA = relDir.find('/', pos);
        size_t endB = m_relDir.find('/', pos);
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
        const size_t slash = relDir.find('/', pos);
        pos = slash == std::string::npos ? relDir.size() : slash + 1;
    }
    while (pos < relDir.size())
    {
        size_t end = relDir.find('/', pos);
        if (end == std::string::npos)
            end = relDir.size();
        if (end > pos && !Enter(relDir.substr(pos, end - pos).c_str()))
            return false;
        pos = end + 1;
    }
    return true;
}

uint32_t TreeCursor::GetTimeStorage()
{
    const int fd = GetFd();
    return fd < 0 ? 0 : TimeStorageOfMount(m_levels.back().mount, fd);
}

int TreeCursor::GetFd()
{
    Level& top = m_levels.back();
    if (top.fd < 0)
    {
        errno = ESTALE;
        return -1;
    }
    return top.fd;
}

struct DirSearch::Impl
{
    TreeCursor* cursor = nullptr;
    int error = 0;
    bool open = false;
    std::string names;                                 // every name with its NUL
    std::vector<std::pair<uint32_t, uint8_t>> entries; // offset into names, d_type
    size_t next = 0;
    const char* name = nullptr;
    EntryType type = EntryType::Other;
};

DirSearch::DirSearch(TreeCursor& cursor) : m_impl(new Impl)
{
    m_impl->cursor = &cursor;
    const int fd = cursor.GetFd();
    // A descriptor that was listed before (the tree's own, one the walk came back to) starts over.
    bool& listed = cursor.m_levels.back().listed;
    if (fd < 0 || (listed && lseek(fd, 0, SEEK_SET) < 0))
    {
        m_impl->error = errno;
        return;
    }
    listed = true;
    alignas(8) char buffer[32768];
    for (;;)
    {
        const ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n < 0)
        {
            m_impl->error = errno;
            return;
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;)
        {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            m_impl->entries.emplace_back(static_cast<uint32_t>(m_impl->names.size()), entry->d_type);
            m_impl->names.append(name, std::strlen(name) + 1);
        }
    }
    m_impl->open = true;
}

DirSearch::~DirSearch()
{
    delete m_impl;
}

bool DirSearch::IsOpen() const
{
    return m_impl->open;
}

int DirSearch::GetError() const
{
    return m_impl->error;
}

bool DirSearch::Next()
{
    if (m_impl->next >= m_impl->entries.size())
    {
        m_impl->name = nullptr;
        return false;
    }
    const auto& entry = m_impl->entries[m_impl->next++];
    const char* name = m_impl->names.data() + entry.first;
    m_impl->name = name;
    switch (entry.second)
    {
    case DT_REG:
        m_impl->type = EntryType::File;
        break;
    case DT_DIR:
        m_impl->type = EntryType::Directory;
        break;
    case DT_UNKNOWN:
    {
        // Some file systems give no type in the listing: ask, without following a link.
        struct statx st;
        const int fd = m_impl->cursor->GetFd();
        if (fd < 0 || StatAt(fd, name, STATX_TYPE, st, false) != 0)
            m_impl->type = EntryType::Other;
        else
            m_impl->type = S_ISREG(st.stx_mode)   ? EntryType::File
                           : S_ISDIR(st.stx_mode) ? EntryType::Directory
                                                  : EntryType::Other;
        break;
    }
    default:
        // Links (to files, folders or nothing), devices, FIFOs and sockets.
        m_impl->type = EntryType::Other;
        break;
    }
    return true;
}

wxString DirSearch::GetName() const
{
    if (!m_impl->name)
        return wxString();
    return FromNative(m_impl->name, std::strlen(m_impl->name));
}

void DirSearch::GetName(wxString& name) const
{
    if (!m_impl->name)
        name.clear();
    else
        AssignFromNative(name, m_impl->name, std::strlen(m_impl->name));
}

const char* DirSearch::GetNativeName() const
{
    return m_impl->name ? m_impl->name : "";
}

DirSearch::EntryType DirSearch::GetType() const
{
    return m_impl->type;
}

bool DirSearch::GetInfo(FileInfo& info) const
{
    if (!m_impl->name)
        return false;
    const int fd = m_impl->cursor->GetFd();
    if (fd < 0)
        return false;
    return GetFileInfoAt(FileAt{fd, m_impl->name, false}, info, kInfoAttributes | kInfoCreation);
}

} // namespace platform
