// The program's private folder (the undo journals) and the plain file calls its files are written with.
#include "platform/posix/internal.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        return true;
    // A descriptor of its own: the lock belongs to one open folder, so two objects exclude each other.
    m_lockFd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lockFd < 0)
        return false;
    while (flock(m_lockFd, LOCK_EX) != 0)
        if (errno != EINTR)
        {
            Unlock();
            return false;
        }
    return true;
}

void PrivateFolder::Unlock()
{
    if (m_lockFd >= 0)
        close(m_lockFd);
    m_lockFd = -1;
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

std::string GetFolderRealPath(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(256, '\0');
    for (;;)
    {
        const ssize_t n = readlink(link.c_str(), &path[0], path.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < path.size())
        {
            path.resize(static_cast<size_t>(n));
            break;
        }
        path.resize(path.size() * 2);
    }
    // A folder removed meanwhile has no path any more.
    if (path.empty() || path[0] != '/')
        return std::string();
    return path;
}

unsigned long GetProcessId()
{
    return static_cast<unsigned long>(getpid());
}

} // namespace platform
