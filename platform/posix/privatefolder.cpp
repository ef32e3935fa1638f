// The program's private folder (the undo journals): made for this user alone, every file in it reached from
// its descriptor without following a link.
#include "platform/privatefolder.h"

#include "platform/posix/internal.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <wx/utils.h>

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

int Fd(PrivateFile::Native native)
{
    return static_cast<int>(native);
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
        m_bRefused = saved == ELOOP || saved == ENOTDIR;
        m_error = m_bRefused ? EPERM : saved;
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
    {
        close(fd);
        m_bRefused = true;
        m_error = EPERM;
        return;
    }
    m_folder = fd;
}

PrivateFolder::~PrivateFolder()
{
    m_nLocks = 1;
    Unlock();
    if (IsOpen())
        close(Fd(m_folder));
}

PrivateFile PrivateFolder::CreateNewFile(const std::string& name) const
{
    return PrivateFile(openat(Fd(m_folder), name.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

PrivateFile PrivateFolder::OpenFile(const std::string& name, bool write) const
{
    PrivateFile file(
        openat(Fd(m_folder), name.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return file;
    struct stat st;
    if (fstat(Fd(file.GetNative()), &st) != 0 || !S_ISREG(st.st_mode))
    {
        file.Close();
        errno = EINVAL;
    }
    return file;
}

bool PrivateFolder::RemoveFile(const std::string& name) const
{
    return unlinkat(Fd(m_folder), name.c_str(), 0) == 0;
}

std::vector<std::string> PrivateFolder::ListFiles() const
{
    std::vector<std::string> names;
    const int fd = openat(Fd(m_folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (m_lock != PrivateFile::kNone)
    {
        ++m_nLocks;
        return true;
    }
    // A descriptor of its own: the lock belongs to one open folder, so two objects exclude each other.
    const int fd = openat(Fd(m_folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
        {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
    m_lock = fd;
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
    if (m_lock != PrivateFile::kNone)
        close(Fd(m_lock));
    m_lock = PrivateFile::kNone;
    m_nLocks = 0;
}

PrivateFile PrivateFolder::LockFile(const std::string& name) const
{
    for (;;)
    {
        PrivateFile file(openat(Fd(m_folder), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file || !file.Lock(true, false))
            return PrivateFile();
        // The holder before may have removed the file between our open and our lock: a lock on a file
        // that no longer has the name excludes nobody, so it is taken again on the file that has it.
        struct stat held, named;
        if (fstat(Fd(file.GetNative()), &held) != 0)
            return PrivateFile();
        if (!S_ISREG(held.st_mode))
        {
            errno = EINVAL;
            return PrivateFile();
        }
        if (fstatat(Fd(m_folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return file;
        const int error = errno;
        if (error != ENOENT && error != 0)
        {
            file.Close();
            errno = error;
            return PrivateFile();
        }
    }
}

void PrivateFolder::ReleaseLockFile(const std::string& name, PrivateFile& file) const
{
    if (!file)
        return;
    unlinkat(Fd(m_folder), name.c_str(), 0);
    file.Close();
}

bool PrivateFolder::IsFileLocked(const std::string& name) const
{
    const int fd = openat(Fd(m_folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

std::string GetUserStateFolder()
{
    wxString dir;
    if (!wxGetEnv("XDG_STATE_HOME", &dir) || !dir.StartsWith("/"))
        dir = wxGetHomeDir() + "/.local/state";
    while (dir.length() > 1 && dir.Last() == '/')
        dir.RemoveLast();
    return ToNative(dir) + (dir == "/" ? "" : "/") + "qvtouch";
}

} // namespace platform
