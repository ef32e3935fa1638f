// The program's own private folder (the undo journals) and the open files in it: a folder only this user
// may open, whose files are reached from the folder itself, never by a path that a link could redirect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform
{

struct FileTime; // platform.h

/// An open file of a PrivateFolder. It is moved, never copied, and closed when it ends. Every call on a
/// handle that is not open fails with BadHandle. Failures set LastError.
class PrivateFile
{
public:
    PrivateFile() = default;
    ~PrivateFile();
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    bool IsOpen() const { return m_native != kNone; }
    explicit operator bool() const { return IsOpen(); }

    /// Writes all `size` bytes at the file's position (at its end for a file made by CreateNewFile), retried
    /// after a short write. False when not everything was written (a full disk: the platform's code for it).
    bool Write(const void* data, size_t size);
    /// Reads the whole file from its start into `data`.
    bool ReadAll(std::string& data);
    /// Reads up to `size` bytes from `offset` on into `data` (fewer at the end of the file, none past it).
    bool ReadRange(uint64_t offset, size_t size, std::string& data);
    /// Flushes what was written to the disk. May be called by one thread while others Write.
    bool Sync();
    /// Takes a lock on the file, shared or exclusive, held until Close. `wait` false fails at once with
    /// WouldBlock when another handle holds a lock that conflicts. The lock covers none of the file's bytes:
    /// it keeps out other lockers only, never a read or a write (the holder of a shared lock writes on).
    bool Lock(bool exclusive, bool wait);
    /// The file's size in bytes, -1 on failure.
    int64_t Size() const;
    /// When the file was last written (not valid on failure).
    FileTime Modified() const;
    /// Closes the file (and gives up its lock); nothing when it is not open. LastError stays as it was, so
    /// a handle that ends after a failed call does not hide why it failed.
    void Close();

    /// The platform's own handle (a descriptor on Linux, a HANDLE on Windows), -1 for none.
    using Native = intptr_t;
    static constexpr Native kNone = -1;
    explicit PrivateFile(Native native) : m_native(native) {}
    Native GetNative() const { return m_native; }

private:
    Native m_native = kNone;
};

/// A folder of this program's own whose files only its user may read or change (the undo journals). It is
/// opened once, and every file in it is reached from that open folder without following a link (Windows: a
/// reparse point). Names are single file names in the kernel's bytes (UTF-8), never paths.
class PrivateFolder
{
public:
    /// Opens the folder `path` (absolute, in ToStoredName's form), creating it and its missing parents for
    /// this user alone. A folder that is a link (a reparse point), belongs to another user or may be changed
    /// by anyone else is refused (AccessDenied), as is a relative path (Invalid). IsOpen and GetError tell.
    explicit PrivateFolder(const std::string& path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool IsOpen() const { return m_folder != PrivateFile::kNone; }
    /// Why the folder could not be opened (0 when it is open).
    ErrorCode GetError() const { return m_error; }
    /// True when something is at the path but is not a folder of this user's alone (a link, a file, another
    /// user's folder, one that others may change) and was refused for that.
    bool IsRefused() const { return m_bRefused; }
    const std::string& GetPath() const { return m_path; }

    /// Creates the new file `name` (only this user may open it) for writing at its end. Not open on failure
    /// (Exists when the name is taken: an existing file is never opened by this call).
    PrivateFile CreateNewFile(const std::string& name) const;
    /// Opens the regular file `name` for reading, or for reading and writing. Not open on failure: a link
    /// (a reparse point) is refused, never followed; Invalid for a folder or anything but a regular file.
    PrivateFile OpenFile(const std::string& name, bool write = false) const;
    /// Removes the file `name`. False on failure. An open handle of it stays usable until it is closed.
    bool RemoveFile(const std::string& name) const;
    /// The names of the regular files in the folder (in no particular order).
    std::vector<std::string> ListFiles() const;
    /// Takes the folder's lock (exclusive, waiting for it); it is held until as many Unlock calls as Lock
    /// calls were made, or the object's end. Two objects on one folder exclude each other, also in one
    /// process.
    bool Lock();
    void Unlock();
    /// Takes an exclusive lock on the file `name`, made (for this user alone) when missing, without waiting.
    /// Returns the handle holding it; not open on failure (WouldBlock when another handle holds the lock).
    /// The lock is given up, and the file removed, by ReleaseLockFile.
    PrivateFile LockFile(const std::string& name) const;
    /// Removes the file `name` locked with LockFile as `file` and closes `file`.
    void ReleaseLockFile(const std::string& name, PrivateFile& file) const;
    /// True when another handle holds a lock on the file `name` (false when it is missing).
    bool IsFileLocked(const std::string& name) const;

private:
    std::string m_path;
    PrivateFile::Native m_folder = PrivateFile::kNone;
    PrivateFile::Native m_lock = PrivateFile::kNone;
    int m_nLocks = 0;
    ErrorCode m_error = 0;
    bool m_bRefused = false;
};

/// The folder of this user's state of this program, for PrivateFolder: on Linux $XDG_STATE_HOME/qvtouch
/// (an absolute XDG_STATE_HOME only), else ~/.local/state/qvtouch; on Windows %LOCALAPPDATA%\qvtouch. In
/// the form PrivateFolder takes (ToStoredName's).
std::string GetUserStateFolder();

} // namespace platform
