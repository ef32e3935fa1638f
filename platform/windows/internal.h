// What the files of the Windows platform layer share: wide strings from the program's UTF-8 bytes, file
// times, and opening a file relative to an open folder without following a reparse point. Private to
// platform/windows/; the rest of the program uses the headers of platform/.
#pragma once

// platform.h first: its attribute constants are written before <windows.h> makes macros of the same names.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>

namespace platform
{
namespace windows
{

/// The wide form of a path or name in ToNative's bytes.
std::wstring Wide(const std::string& bytes);
/// ToNative's bytes of a wide path or name.
std::string Narrow(const wchar_t* text, size_t length);

/// An instant of a FILETIME (100-ns steps since 1601 UTC).
FileTime FromFileTime(const FILETIME& ft);

/// True for one plain file name: not empty, not "." or "..", no separator, no ":" (a stream), no NUL.
bool IsPlainName(const std::wstring& name);

/// Opens `name` (IsPlainName) in the open folder `folder` with NtCreateFile relative to its handle: a
/// reparse point at the name is opened itself, never followed. `disposition` and `options` are
/// NtCreateFile's (FILE_OPEN, FILE_CREATE, FILE_OPEN_IF; FILE_NON_DIRECTORY_FILE...); synchronous I/O is
/// always asked for. `security` (may be null) is given to a file it makes. Returns INVALID_HANDLE_VALUE
/// with GetLastError set (a Win32 code) on failure.
HANDLE OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security = nullptr);

/// The byte that the locks of PrivateFile and of the lock files cover: far past any data, so that a lock
/// never stops a read or a write (LockFileEx's locks are mandatory for the bytes they cover).
constexpr uint64_t kLockOffset = uint64_t(1) << 62;

/// Takes a LockFileEx lock on kLockOffset; `wait` false fails at once with ERROR_LOCK_VIOLATION.
bool LockHandle(HANDLE file, bool exclusive, bool wait);
/// Gives up that lock.
void UnlockHandle(HANDLE file);

inline HANDLE AsHandle(intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}
inline intptr_t AsNative(HANDLE handle)
{
    return reinterpret_cast<intptr_t>(handle);
}

} // namespace windows
} // namespace platform
