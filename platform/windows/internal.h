// What the files of the Windows platform layer share: wide strings from the program's UTF-8 bytes, handles,
// paths in the form the system takes them, a file as one look through its handle reports it, file times
// and NTTIME, opening a file relative to an open folder without following a reparse point, and the fault
// seam. Private to platform/windows/; the rest of the program uses the headers of platform/.
#pragma once

// platform.h first: its attribute constants are written before <windows.h> makes macros of the same names.
#include "platform/platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/faulthook.h"
#include "platform/windows/nt.h"

#include <cstdint>
#include <string>

namespace platform
{
namespace windows
{

/// The wide form of a path or name in ToStoredName's form.
std::wstring Wide(const std::string& bytes);
/// ToStoredName's form of a wide path or name.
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

constexpr uint32_t kDosBits =
    platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive;

/// The attribute bits a program may set and an attribute state keeps; the others (directory, reparse
/// point, compressed, encrypted, sparse...) belong to the file system.
constexpr DWORD kSettableBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_PINNED |
                                FILE_ATTRIBUTE_UNPINNED;

/// Every share mode: the walk never keeps another program from opening, changing or removing a file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// What a handle for a look or a change of times and attributes may do: nothing with the data, so
/// nothing is recalled from a cloud and a read-only file needs no lift.
constexpr ACCESS_MASK kAttributeAccess = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kLookAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
/// What a folder of the walk is opened for.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// ---------------------------------------------------------------------------------------------------------
// Times (times.cpp)

/// NTTIME: 100-nanosecond units since 1601-01-01 00:00 UTC.
constexpr int64_t kNtTimeAt1970 = 116444736000000000ll;

/// The instant of an NTTIME; invalid for 0 (a time the file system does not keep) and negative values.
FileTime FromNtTime(int64_t nt);
/// The NTTIME of an instant (100-ns steps, rounded towards the past). False for instants that FILETIME
/// cannot hold as a written time: before 1601-01-01 00:00:00.0000001 (0 means "leave it") or past its end.
bool NtTimeFromFileTime(const FileTime& t, int64_t& nt);

// ---------------------------------------------------------------------------------------------------------
// Handles and paths (paths.cpp)

/// Owns a Win32 handle (INVALID_HANDLE_VALUE when none) and closes it at its end.
class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : m_handle(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    HANDLE Release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

/// A path the user wrote ("C:foo", "..\x", "/a/b", "\\server\share\x", longer than MAX_PATH) in the form
/// every call by path takes: absolute through GetFullPathNameW (the drive's own current folder for
/// "C:foo"), then with the "\\?\" or "\\?\UNC\" prefix, so that no length limit applies. A path that
/// already has the prefix is taken as it is; a device ("\\.\...") too.
NativeString LongPath(const NativeChar* path);
inline NativeString LongPath(const NativeString& path)
{
    return LongPath(path.c_str());
}

/// A final path as GetFinalPathNameByHandleW gives it, in the form users write: "\\?\C:\x" as "C:\x",
/// "\\?\UNC\server\share" as "\\server\share".
NativeString DisplayPath(const NativeString& path);

/// The path of the open `handle`, links resolved, as DisplayPath shows it. False with the last error set
/// when it cannot be told.
bool FinalPath(HANDLE handle, NativeString& path);

/// Opens the file at `at` for `access` without any right to its data: a name in an open folder through
/// NtCreateFile relative to the folder's handle (a link at the name not followed unless `at.follow`,
/// nothing recalled from remote storage), or a path the user named through CreateFileW (links followed).
/// `options` adds NtCreateFile create options (FILE_DIRECTORY_FILE). A name with a separator, or an empty
/// one, is refused (ERROR_INVALID_NAME); "." opens the folder itself. Returns an empty handle with the last
/// error set on failure.
Handle OpenAt(const FileAt& at, ACCESS_MASK access, ULONG options = 0);

/// Opens a folder the user named for `access`, links in the path followed.
Handle OpenFolderPath(const NativeString& path, ACCESS_MASK access);

// ---------------------------------------------------------------------------------------------------------
// A look at an open file (fileinfo.cpp)

struct Look
{
    DWORD attributes = 0;
    DWORD reparseTag = 0; ///< valid when attributes has FILE_ATTRIBUTE_REPARSE_POINT
    int64_t creation = 0; ///< NTTIME, 0 when not kept
    int64_t access = 0;
    int64_t modification = 0;
    uint64_t size = 0;
    FileId id;
    bool disk = true; ///< false for a device, pipe or console reached by a path
};

/// True for a reparse point that names another file (a symbolic link, junction or mount point): never
/// followed by the walk. Other reparse points (cloud placeholders, deduplicated files) are files.
inline bool IsNameSurrogate(DWORD attributes, DWORD tag)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

/// The identity of the open `handle`: the volume serial number and the 128-bit file id where the file
/// system gives them (FileIdInfo), else the 32-bit volume serial and the 64-bit file index. Every handle of
/// one file system takes the same branch, so a file always has the same identity.
bool Identify(HANDLE handle, FileId& id);

/// Attributes, reparse tag, times, size and identity of the open `handle`. `byPath`: the handle came from a
/// path the user named, which may reach a device. False with the last error set.
bool LookAt(HANDLE handle, Look& look, bool byPath);

/// True when what was looked at is a file or folder here: on a disk, and no name surrogate that was not
/// followed.
inline bool HasAttributes(const Look& look, bool follow)
{
    return look.disk && (follow || !IsNameSurrogate(look.attributes, look.reparseTag));
}

/// Fills `info` from a look (attributes platform::kInvalidAttributes where HasAttributes is false).
void FillInfo(const Look& look, bool follow, FileInfo& info);

/// True, with the last error set, when a test has made the change at `point` to `name` fail.
bool FaultInjected(testing::FaultPoint point, const NativeChar* name);

/// Sets the calling thread's last error from an NT status.
void SetLastNtStatus(NTSTATUS status);

// ---------------------------------------------------------------------------------------------------------
// Attribute writes (attributes.cpp)

/// Opens the file at `at` for a change of its times or attribute word and looks at it: the file read into
/// `known` when that has an identity (ERROR_FILE_INVALID when another file has the name now), a file or
/// folder (ERROR_INVALID_PARAMETER for a link that is not followed or a device).
Handle OpenKnown(const FileAt& at, const FileInfo& known, Look& look);

/// Gives the open file that `look` looked at the attribute word `word` (its settable bits; the others stay
/// as the file system keeps them) unless it has it already. `faultName` names the file for the test seam.
bool WriteAttributeWord(HANDLE file, const Look& look, DWORD word, const NativeChar* faultName);

// ---------------------------------------------------------------------------------------------------------
// Time writes (times.cpp)

/// Writes the present times through `handle`, which `look` looked at: only those times, the attribute
/// word left alone (FILE_BASIC_INFO with zeros). A time the file's file system cannot keep is refused
/// before anything is written (ERROR_INVALID_TIME); each present value then holds what was stored, read
/// back. `faultName` names the file for the test seam.
bool WriteTimes(HANDLE handle, const Look& look, FileTime* access, FileTime* modification, FileTime* creation,
                const NativeChar* faultName);

} // namespace windows
} // namespace platform
