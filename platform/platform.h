// The program's one window onto the operating system, by concern: text and native strings (text.h),
// failures (error.h), the attribute word (attributes.h), one file (files.h), paths (paths.h), the walk's
// folders (folders.h), the process (system.h) and the private folders. Everything else calls only these;
// platform/posix/ implements them for Linux, platform/windows/ for Windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/attributes.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"

namespace platform
{

/// A folder of this program's own whose files only its user may read or change (the undo journals). It is
/// opened once, and every file in it is reached from that descriptor without following a link.
class PrivateFolder
{
public:
    /// Opens the folder `path` (absolute), creating it and its missing parents with mode 0700. A folder
    /// that is a link, belongs to another user or may be written by group or others is refused (EPERM), as
    /// is a relative path (EINVAL).
    explicit PrivateFolder(const std::string& path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int GetError() const { return m_error; }
    const std::string& GetPath() const { return m_path; }

    /// Creates the new file `name` (mode 0600) for appending. Returns its descriptor, or -1 with LastError
    /// (EEXIST when the name is taken).
    int CreateFile(const std::string& name) const;
    /// Opens the file `name` for reading, or for reading and writing; a link is not followed. Returns -1
    /// with LastError on failure.
    int OpenFile(const std::string& name, bool write = false) const;
    /// Removes the file `name`. Returns false with LastError.
    bool RemoveFile(const std::string& name) const;
    /// The names of the regular files in the folder.
    std::vector<std::string> ListFiles() const;
    /// Takes the folder's lock (exclusive, waiting for it); it is held until as many Unlock calls as Lock
    /// calls were made, or the object's end.
    bool Lock();
    void Unlock();
    /// Takes an exclusive lock on the file `name`, made (mode 0600) when missing, without waiting. Returns
    /// its descriptor, or -1 with LastError (EWOULDBLOCK when another descriptor holds the lock). The lock is
    /// given up, and the file removed, by ReleaseLockFile.
    int LockFile(const std::string& name) const;
    /// Removes the file `name` locked with LockFile as `fd` and closes `fd`.
    void ReleaseLockFile(const std::string& name, int fd) const;
    /// True when another descriptor holds a lock on the file `name` (false when it is missing).
    bool IsFileLocked(const std::string& name) const;

private:
    std::string m_path;
    int m_fd = -1;
    int m_lockFd = -1;
    int m_nLocks = 0;
    int m_error = 0;
};

/// Writes all `size` bytes at the descriptor's position (write(2), retried after a short write).
bool WriteFileData(int fd, const void* data, size_t size);
/// Reads the whole file from its start into `data`.
bool ReadFileData(int fd, std::string& data);
/// Reads up to `size` bytes from `offset` on into `data` (fewer at the end of the file).
bool ReadFileRange(int fd, uint64_t offset, size_t size, std::string& data);
/// Flushes what was written to the descriptor to the disk (fdatasync).
bool SyncFileData(int fd);
/// Takes a lock on an open file: shared or exclusive; `wait` false fails at once (EWOULDBLOCK) when
/// another descriptor holds a lock that conflicts.
bool LockFileData(int fd, bool exclusive, bool wait);
void CloseFileData(int fd);
/// The size of an open file, -1 on failure.
int64_t FileDataSize(int fd);
/// When an open file was last written (invalid on failure).
FileTime FileDataModified(int fd);

} // namespace platform
