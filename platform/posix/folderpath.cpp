// The path of an open folder, as the kernel knows it now.
#include "platform/posix/internal.h"

#include <dirent.h>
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

} // namespace platform
