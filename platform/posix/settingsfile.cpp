// The settings file's save on Linux: flock on its folder, a temporary file made with mkostemp, fchmod and
// fchown to the old file's mode and owner, fsync, rename over the file, fsync of the folder.
#include "platform/settingsfile.h"

#include <wx/utils.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform
{
namespace
{

/// The path in the bytes the toolkit opens it with, so that this file and the one the settings store reads
/// are the same.
std::string Native(const wxString& s)
{
    const wxScopedCharBuffer buffer = s.fn_str();
    return std::string(buffer.data(), buffer.length());
}

/// The folder of a file path ("/" for a file in the root).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

SettingsFile::SettingsFile(const wxString& path, unsigned nWaitMs)
{
    std::string target = Native(path);
    if (char* resolved = realpath(target.c_str(), nullptr))
    {
        target = resolved;
        std::free(resolved);
    }
    m_path = wxString(target.c_str(), *wxConvFileName);

    const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMs);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > end)
        {
            // Not locked; the descriptor is still kept to sync the folder after the replacement.
            m_folder = fd;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_folder = fd;
    m_bLocked = true;
}

SettingsFile::~SettingsFile()
{
    if (m_folder != -1)
        close(static_cast<int>(m_folder)); // releases the lock
}

SettingsFile::State SettingsFile::Look() const
{
    const std::string target = Native(m_path);
    struct stat st;
    if (lstat(target.c_str(), &st) != 0)
        return State::Missing;
    if (!S_ISREG(st.st_mode))
        return State::NotRegular;
    // The user's "read-only" holds for everybody, root included: a file without any write bit is never
    // replaced. Otherwise whoever could not write into the file does not replace it either.
    if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
        return State::ReadOnly;
    return State::Writable;
}

bool SettingsFile::CanRead(ErrorCode& error) const
{
    const int fd = open(Native(m_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT)
    {
        error = errno;
        return false;
    }
    if (fd >= 0)
        close(fd);
    return true;
}

bool SettingsFile::Replace(const std::string& bytes, ErrorCode& error)
{
    const std::string target = Native(m_path);
    struct stat st = {};
    const bool bExists = lstat(target.c_str(), &st) == 0;

    std::string temp = target + ".XXXXXX";
    const size_t slash = target.find_last_of('/');
    temp.insert(slash == std::string::npos ? 0 : slash + 1, ".");
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return false;
    }
    auto failAndRemove = [&](int code)
    {
        close(fd);
        unlink(temp.c_str());
        error = code;
        return false;
    };
    if (!WriteAll(fd, bytes.data(), bytes.size()))
        return failAndRemove(errno);
    if (fchmod(fd, bExists ? (st.st_mode & 07777) : NewFileMode()) != 0)
        return failAndRemove(errno);
    // Root saving another user's file leaves it that user's.
    if (bExists && geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0) &&
        fchown(fd, st.st_uid, st.st_gid) != 0)
        return failAndRemove(errno);
    if (fsync(fd) != 0)
        return failAndRemove(errno);
    if (close(fd) != 0)
    {
        error = errno;
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), target.c_str()) != 0)
    {
        error = errno;
        unlink(temp.c_str());
        return false;
    }
    if (m_folder != -1)
        fsync(static_cast<int>(m_folder));
    return true;
}

wxString GetUserConfigFolder()
{
    wxString dir;
    if (!wxGetEnv("XDG_CONFIG_HOME", &dir) || !dir.StartsWith("/"))
        dir = wxGetHomeDir() + "/.config";
    while (dir.length() > 1 && dir.Last() == '/')
        dir.RemoveLast();
    if (dir != "/")
        dir += '/';
    return dir;
}

} // namespace platform
