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
bool Identify(int fd, FileId& id, uint64_t* mount = nullptr)
{
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | kStatxMountId, &st) != 0)
        return false;
    id = IdOf(st);
    if (mount)
        *mount = (st.stx_mask & kStatxMountId) ? st.stx_mnt_id : 0;
    return true;
}
} // namespace

void FolderHandle::Close()
{
    if (m_native >= 0)
        close(m_native);
    m_native = kNone;
}

Tree::Tree(const wxString& path) : m_path(path)
{
    const std::string native = ToNative(path);
    m_folder.Reset(
        OpenFolder(AT_FDCWD, native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.IsOpen() || !Identify(m_folder.Get(), m_id, &m_mount))
    {
        m_error = errno;
        m_folder.Close();
    }
}

Tree::~Tree() = default;

NativeString Tree::GetRealPath() const
{
    return m_folder.IsOpen() ? GetFolderRealPath(m_folder) : NativeString();
}

NamedFile::NamedFile(const wxString& path)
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
    m_folder.Reset(OpenFolder(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.IsOpen())
        m_error = errno;
}

NamedFile::~NamedFile() = default;

bool TreeCursor::Enter(const NativeChar* name)
{
    const FolderHandle& parentFolder = GetFolder();
    if (!parentFolder.IsOpen())
        return false;
    const int parent = parentFolder.Get();
    int fd = OpenFolder(parent, name, kDirOpenFlags);
    // Out of descriptors (several cursors, a low limit): this cursor gives up the folders it keeps open
    // above the one it stands on, which it can open again when it goes back up, and tries again.
    while (fd < 0 && (errno == EMFILE || errno == ENFILE) && CloseShallowest(m_levels.size() - 1))
        fd = OpenFolder(parent, name, kDirOpenFlags);
    if (fd < 0)
        return false;
    Level level{name, FolderHandle(fd), FileId(), 0, false};
    if (!Identify(fd, level.id, &level.mount))
    {
        const int error = errno;
        level.folder.Close();
        errno = error;
        return false;
    }
    m_levels.push_back(std::move(level));
    ++m_open;
    if (!m_relDir.empty())
        m_relDir += kNativeSeparator;
    m_relDir += name;
    // Keep the deepest folders open: the walk comes back to them first.
    while (m_open > m_nMaxOpen)
    {
        while (!m_levels[m_firstOpen].folder.IsOpen())
            ++m_firstOpen;
        CloseLevel(m_firstOpen);
    }
    return true;
}

bool TreeCursor::Reopen(size_t index, const FolderHandle& child)
{
    Level& level = m_levels[index];
    const int childFd = child.Get();
    FileId id;
    int fd = childFd >= 0 ? OpenFolder(childFd, "..", kDirOpenFlags) : -1;
    while (fd < 0 && childFd >= 0 && (errno == EMFILE || errno == ENFILE) && CloseShallowest(index))
        fd = OpenFolder(childFd, "..", kDirOpenFlags);
    if (fd >= 0 && (!Identify(fd, id) || id != level.id))
    {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
    {
        // The child moved: go down again from the nearest open folder, by name, checking each folder.
        size_t from = index;
        while (from > 1 && !m_levels[from - 1].folder.IsOpen())
            --from;
        const int start = FolderOf(from - 1).Get();
        int at = start;
        for (size_t i = from; i <= index; ++i)
        {
            const int next = OpenFolder(at, m_levels[i].name.c_str(), kDirOpenFlags);
            if (at != start)
                close(at);
            if (next < 0 || !Identify(next, id) || id != m_levels[i].id)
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
    level.folder.Reset(fd);
    level.listed = false;
    ++m_open;
    if (index < m_firstOpen)
        m_firstOpen = index;
    return true;
}

uint32_t TreeCursor::GetTimeStorage()
{
    const FolderHandle& folder = GetFolder();
    return folder.IsOpen() ? TimeStorageOfMount(m_levels.back().mount, folder.Get()) : 0;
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
    const int fd = cursor.GetFolder().Get();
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
        const int fd = m_impl->cursor->GetFolder().Get();
        if (fd < 0 || StatAt(fd, name, STATX_TYPE, st, false) != 0)
            m_impl->type = EntryType::Other;
        else
            m_impl->type = S_ISREG(st.stx_mode)   ? EntryType::File
                           : S_ISDIR(st.stx_mode) ? EntryType::Directory
                           : S_ISLNK(st.stx_mode) ? EntryType::Link
                                                  : EntryType::Other;
        break;
    }
    case DT_LNK:
        // Links to files, folders or nothing.
        m_impl->type = EntryType::Link;
        break;
    default:
        // Devices, FIFOs and sockets.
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

const NativeChar* DirSearch::GetNativeName() const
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
    const FolderHandle& folder = m_impl->cursor->GetFolder();
    if (!folder.IsOpen())
        return false;
    return GetFileInfoAt(FileAt{&folder, m_impl->name, false}, info, kInfoAttributes | kInfoCreation);
}

} // namespace platform
