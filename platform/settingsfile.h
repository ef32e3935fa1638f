// The settings file while it is saved: a lock that keeps two instances of the program from saving at the same
// moment, a look at the file, and its atomic replacement by new contents that keep its owner and mode.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

#include "platform/error.h"

namespace platform
{

/// One save of the settings file `path`. Made, it has resolved the path (a settings file that is a link
/// stays a link: its target is replaced) and holds the lock, which it gives up at its end.
class SettingsFile
{
public:
    /// Resolves `path` (links followed; as given when it cannot be resolved, as for a file not there yet)
    /// and takes the exclusive lock of the settings file's folder, trying for up to `nWaitMs` milliseconds.
    /// A folder that cannot be locked in that time (a file system without locks, a holder that hangs) is
    /// saved without the lock: IsLocked tells.
    explicit SettingsFile(const wxString& path, unsigned nWaitMs = 3000);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    /// The file that is read and replaced: the path with its links resolved.
    const wxString& GetPath() const { return m_path; }
    bool IsLocked() const { return m_bLocked; }

    enum class State
    {
        Missing,    ///< nothing at the path yet: Replace makes it
        Writable,   ///< a regular file this user may write
        ReadOnly,   ///< a regular file without any write bit (read-only for everybody, root too), or one this
                    ///< user may not write: never replaced
        NotRegular, ///< a folder, device or the like: never replaced
    };
    /// What is at the path now (the path itself, not followed: GetPath is resolved already).
    State Look() const;
    /// True when the file can be opened for reading, or is not there; false with `error` otherwise (its
    /// other keys could not be kept: the caller must not replace it).
    bool CanRead(ErrorCode& error) const;

    /// Replaces the file with `bytes`, atomically: a new file beside it (hidden, in the same folder) is
    /// written, given the mode of the file it replaces (a new one the usual mode for a new file of this
    /// process) and, for an administrator saving another user's file, that user as owner, synced, and put in
    /// the file's place in one step; then the folder is synced. The file is either the old one or the new
    /// one, never a part of either. Returns false with `error`, leaving the file as it was and no new file
    /// behind.
    bool Replace(const std::string& bytes, ErrorCode& error);

private:
    wxString m_path;
    intptr_t m_folder = -1; // the platform's handle of the folder (Linux) or of the lock (Windows)
    bool m_bLocked = false;
};

/// The user's configuration folder, where the settings file lies, with a separator at its end: on Linux
/// $XDG_CONFIG_HOME (an absolute one only), else ~/.config; on Windows the roaming application-data folder
/// (the toolkit's user configuration folder).
wxString GetUserConfigFolder();

} // namespace platform
