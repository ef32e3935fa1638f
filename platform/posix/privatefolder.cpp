// The program's private folder (the undo journals) and the plain file calls its files are written with.
#include "platform/posix/internal.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform
{
namespace
{

/// Opens the folder `name` in `dirFd` without following a link, creating it (0700) when it is missing.
int OpenOrMakeFolder(int dirFd, const char* name)
{
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
    {
        if (mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST)
            return -1;
        fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    return fd;
}

/// The name under which the folder `parentFd` holds the folder (device, inode), or false with errno.
bool FindNameIn(int parentFd, dev_t device, ino_t inode, std::string& name)
{
    const int listFd = openat(parentFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR* dir = fdopendir(listFd);
    if (!dir)
    {
        const int error = errno;
        close(listFd);
        errno = error;
        return false;
    }
    bool found = false;
    errno = 0;
    while (const dirent* entry = readdir(dir))
    {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The listing's inode is the mount point's for a folder another file system is mounted on: the
        // identity is taken from the folder itself.
        struct stat st;
        if (fstatat(parentFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_dev == device && st.st_ino == inode)
        {
            name = entry->d_name;
            found = true;
            break;
        }
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    errno = found ? 0 : (error ? error : ENOENT);
    return found;
}

/// The absolute path of the open folder `fd`, found by going up through ".." to the root and looking for
/// each folder in its parent's listing: no limit on its length, no /proc needed.
std::string FindFolderPath(int fd)
{
    std::vector<std::string> names;
    int current = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return std::string();
    for (;;)
    {
        struct stat here, above;
        const int parent = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0 || fstat(current, &here) != 0 || fstat(parent, &above) != 0)
        {
            const int error = errno;
            if (parent >= 0)
                close(parent);
            close(current);
            errno = error;
            return std::string();
        }
        if (here.st_dev == above.st_dev && here.st_ino == above.st_ino)
        {
            close(parent);
            break; // the root
        }
        std::string name;
        if (!FindNameIn(parent, here.st_dev, here.st_ino, name))
        {
            const int error = errno;
            close(parent);
            close(current);
            errno = error;
            return std::string();
        }
        names.push_back(std::move(name));
        close(current);
        current = parent;
    }
    close(current);
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "/" + *it;
    return path.empty() ? std::string("/") : path;
}

} // namespace

PrivateFolder::PrivateFolder(const std::string& path) : m_path(path)
{
    if (path.empty() || path[0] != '/')
    {
        m_error = EINVAL;
        return;
    }
    // The parents are the user's (a home folder, ~/.local/state) and may be links; only the last folder,
    // ours, must be a real folder of this user that nobody else may change.
    std::string strPath = path;
    while (strPath.size() > 1 && strPath.back() == '/')
        strPath.pop_back();
    const size_t slash = strPath.rfind('/');
    const std::string parent = slash == 0 ? std::string("/") : strPath.substr(0, slash);
    const std::string name = strPath.substr(slash + 1);
    int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0 && errno == ENOENT)
    {
        // Missing parents are made one by one, for this user alone.
        for (size_t end = path.find('/', 1); end != std::string::npos && end <= parent.size();
             end = path.find('/', end + 1))
            if (mkdir(parent.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
                break;
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
        {
            m_error = errno;
            return;
        }
        parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (parentFd < 0)
    {
        m_error = errno;
        return;
    }
    const int fd = name.empty() ? -1 : OpenOrMakeFolder(parentFd, name.c_str());
    const int saved = name.empty() ? EINVAL : errno;
    close(parentFd);
    if (fd < 0)
    {
        // A link or a file where our folder should be: not a folder of ours.
        m_error = (saved == ELOOP || saved == ENOTDIR) ? EPERM : saved;
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
    {
        close(fd);
        m_error = EPERM;
        return;
    }
    m_fd = fd;
}

PrivateFolder::~PrivateFolder()
{
    Unlock();
    if (m_fd >= 0)
        close(m_fd);
}

int PrivateFolder::CreateFile(const std::string& name) const
{
    return openat(m_fd, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int PrivateFolder::OpenFile(const std::string& name, bool write) const
{
    const int fd = openat(m_fd, name.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool PrivateFolder::RemoveFile(const std::string& name) const
{
    return unlinkat(m_fd, name.c_str(), 0) == 0;
}

std::vector<std::string> PrivateFolder::ListFiles() const
{
    std::vector<std::string> names;
    const int fd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return names;
    }
    while (const dirent* entry = readdir(dir))
    {
        if (entry->d_type == DT_REG)
            names.emplace_back(entry->d_name);
        else if (entry->d_type == DT_UNKNOWN)
        {
            struct stat st;
            if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    return names;
}

bool PrivateFolder::Lock()
{
    if (m_lockFd >= 0)
    {
        ++m_nLocks;
        return true;
    }
    // A descriptor of its own: the lock belongs to one open folder, so two objects exclude each other.
    m_lockFd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lockFd < 0)
        return false;
    while (flock(m_lockFd, LOCK_EX) != 0)
        if (errno != EINTR)
        {
            const int error = errno;
            close(m_lockFd);
            m_lockFd = -1;
            errno = error;
            return false;
        }
    m_nLocks = 1;
    return true;
}

void PrivateFolder::Unlock()
{
    if (m_nLocks > 1)
    {
        --m_nLocks;
        return;
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
    m_lockFd = -1;
    m_nLocks = 0;
}

int PrivateFolder::LockFile(const std::string& name) const
{
    for (;;)
    {
        const int fd = openat(m_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        int result;
        while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR)
        {
        }
        if (result != 0)
        {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        // The holder before may have removed the file between our open and our lock: a lock on a file
        // that no longer has the name excludes nobody, so it is taken again on the file that has it.
        struct stat held, named;
        if (fstat(fd, &held) != 0)
        {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        if (!S_ISREG(held.st_mode))
        {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        if (fstatat(m_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return fd;
        const int error = errno;
        close(fd);
        if (error != ENOENT && error != 0)
        {
            errno = error;
            return -1;
        }
    }
}

void PrivateFolder::ReleaseLockFile(const std::string& name, int fd) const
{
    if (fd < 0)
        return;
    unlinkat(m_fd, name.c_str(), 0);
    close(fd);
}

bool PrivateFolder::IsFileLocked(const std::string& name) const
{
    const int fd = openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

bool WriteFileData(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(fd, p, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
        {
            // Nothing written and no error named: the file system has no room.
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadFileData(int fd, std::string& data)
{
    data.clear();
    if (lseek(fd, 0, SEEK_SET) != 0)
        return false;
    char buffer[1 << 16];
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        data.append(buffer, static_cast<size_t>(n));
    }
}

bool ReadFileRange(int fd, uint64_t offset, size_t size, std::string& data)
{
    data.assign(size, '\0');
    size_t got = 0;
    while (got < size)
    {
        const ssize_t n = pread(fd, &data[got], size - got, static_cast<off_t>(offset + got));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    return true;
}

bool SyncFileData(int fd)
{
    return fdatasync(fd) == 0;
}

bool LockFileData(int fd, bool exclusive, bool wait)
{
    const int op = (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
    while (flock(fd, op) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

void CloseFileData(int fd)
{
    if (fd >= 0)
        close(fd);
}

int64_t FileDataSize(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

FileTime FileDataModified(int fd)
{
    struct stat st;
    FileTime t;
    if (fstat(fd, &st) != 0)
        return t;
    t.sec = st.st_mtim.tv_sec;
    t.nsec = static_cast<int32_t>(st.st_mtim.tv_nsec);
    t.valid = true;
    return t;
}

NativeString GetFolderRealPath(const FolderHandle& folder)
{
    const int fd = folder.Get();
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(256, '\0');
    for (;;)
    {
        const ssize_t n = readlink(link.c_str(), &path[0], path.size());
        if (n < 0)
        {
            // Longer than the kernel hands out in one piece, or no /proc: found folder by folder.
            if (errno == ENAMETOOLONG || errno == ENOENT || errno == EACCES)
                return FindFolderPath(fd);
            return std::string();
        }
        if (static_cast<size_t>(n) < path.size())
        {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    // A folder removed meanwhile has no path any more.
    if (path.empty() || path[0] != '/')
    {
        errno = ENOENT;
        return std::string();
    }
    return path;
}

unsigned long GetProcessId()
{
    return static_cast<unsigned long>(getpid());
}

} // namespace platform
