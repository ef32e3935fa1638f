// File times: NTTIME and the program's instants, the range each file system keeps, and the time calls,
// every write through a handle of the very file with FILE_WRITE_ATTRIBUTES only.
#include "platform/windows/internal.h"

#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{
namespace windows
{
namespace
{

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kSecondsTo1970 = kNtTimeAt1970 / kUnitsPerSecond;

// The ends of the ranges (seconds since 1970 UTC).
constexpr int64_t kFatFirst = 315532800;  // 1980-01-01 00:00:00
constexpr int64_t kFatLast = 4354819198;  // 2107-12-31 23:59:58
constexpr int64_t kZoneSlack = 14 * 3600; // FAT keeps local time: the zone moves the ends
/// Times in this window are kept by every file system: writing one needs no look at the file system.
constexpr int64_t kEverywhereFirst = 315619200; // 1980-01-02 00:00:00
constexpr int64_t kEverywhereLast = 4354732800; // 2107-12-31 00:00:00

enum class FileSystemKind
{
    Nt,     ///< NTFS, ReFS: every FILETIME
    Fat,    ///< FAT, FAT32, exFAT: 1980 to 2107 in local time
    Unknown ///< anything else: written, read back, and a clamp undone
};

/// The kind of the file system the open `file` lies on (on the volume `volume`), asked once per volume.
FileSystemKind KindOfFileSystem(HANDLE file, uint64_t volume)
{
    static std::mutex lock;
    static std::vector<std::pair<uint64_t, FileSystemKind>> known;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& entry : known)
            if (entry.first == volume)
                return entry.second;
    }
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
        return FileSystemKind::Unknown;
    FileSystemKind kind = FileSystemKind::Unknown;
    if (_wcsicmp(name, L"NTFS") == 0 || _wcsicmp(name, L"ReFS") == 0)
        kind = FileSystemKind::Nt;
    else if (_wcsnicmp(name, L"FAT", 3) == 0 || _wcsicmp(name, L"exFAT") == 0)
        kind = FileSystemKind::Fat;
    std::lock_guard<std::mutex> guard(lock);
    known.emplace_back(volume, kind);
    return kind;
}

enum class Keeping
{
    Kept,
    Refused,
    Unsure
};

Keeping KeepingOf(FileSystemKind kind, const FileTime& t)
{
    if (t.sec >= kEverywhereFirst && t.sec <= kEverywhereLast)
        return Keeping::Kept;
    switch (kind)
    {
    case FileSystemKind::Nt:
        // FILETIME's own range was checked before. A share that reports NTFS may keep less (a Samba
        // server on ext4 stops at 2446): such a time is read back, and a clamp undone.
        return Keeping::Unsure;
    case FileSystemKind::Fat:
        if (t.sec >= kFatFirst + kZoneSlack && t.sec <= kFatLast - kZoneSlack)
            return Keeping::Kept;
        if (t.sec < kFatFirst - kZoneSlack || t.sec > kFatLast + kZoneSlack)
            return Keeping::Refused;
        return Keeping::Unsure;
    case FileSystemKind::Unknown:
        break;
    }
    return Keeping::Unsure;
}

/// How far a time read back may lie from the one written before it counts as clamped rather than rounded
/// to the file system's step (2 s on FAT; a FAT access time keeps the day only).
bool Clamped(int64_t wanted, int64_t stored, bool access)
{
    const int64_t tolerance = (access ? 86400 + 2 : 2) * kUnitsPerSecond;
    return stored > wanted ? stored - wanted > tolerance : wanted - stored > tolerance;
}

} // namespace

FileTime FromNtTime(int64_t nt)
{
    FileTime time;
    if (nt <= 0)
        return time;
    time.sec = nt / kUnitsPerSecond - kSecondsTo1970;
    time.nsec = static_cast<int32_t>((nt % kUnitsPerSecond) * 100);
    time.valid = true;
    return time;
}

bool NtTimeFromFileTime(const FileTime& t, int64_t& nt)
{
    constexpr int64_t kMaxSec = INT64_MAX / kUnitsPerSecond - kSecondsTo1970;
    if (!t.valid || t.sec < -kSecondsTo1970 || t.sec > kMaxSec)
        return false;
    const uint64_t units =
        static_cast<uint64_t>(t.sec + kSecondsTo1970) * kUnitsPerSecond + static_cast<uint64_t>(t.nsec) / 100;
    if (units == 0 || units > static_cast<uint64_t>(INT64_MAX))
        return false;
    nt = static_cast<int64_t>(units);
    return true;
}

bool WriteTimes(HANDLE handle, const Look& look, FileTime* access, FileTime* modification, FileTime* creation,
                const NativeChar* faultName)
{
    FileTime* const times[3] = {access, modification, creation};
    int64_t wanted[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        if (!times[i])
            continue;
        if (!times[i]->valid)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (!NtTimeFromFileTime(*times[i], wanted[i]))
        {
            SetLastError(ERROR_INVALID_TIME);
            return false;
        }
    }
    bool unsure = false;
    if (!access && !modification && !creation)
        return true;
    bool everywhere = true;
    for (const FileTime* t : times)
        everywhere = everywhere && (!t || (t->sec >= kEverywhereFirst && t->sec <= kEverywhereLast));
    if (!everywhere)
    {
        const FileSystemKind kind = KindOfFileSystem(handle, look.id.volume);
        for (const FileTime* t : times)
        {
            if (!t)
                continue;
            const Keeping keeping = KeepingOf(kind, *t);
            if (keeping == Keeping::Refused)
            {
                SetLastError(ERROR_INVALID_TIME);
                return false;
            }
            unsure = unsure || keeping == Keeping::Unsure;
        }
    }
    if (FaultInjected(testing::FaultPoint::TimeWrite, faultName))
        return false;
    // Zero leaves a time and the attribute word as they are: one call writes exactly the present times.
    FILE_BASIC_INFO basic = {};
    basic.LastAccessTime.QuadPart = wanted[0];
    basic.LastWriteTime.QuadPart = wanted[1];
    basic.CreationTime.QuadPart = wanted[2];
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))
    {
        if (unsure && GetLastError() == ERROR_INVALID_PARAMETER)
            SetLastError(ERROR_INVALID_TIME);
        return false;
    }
    // What the file system really stored (FAT rounds to its steps and keeps local time).
    FILE_BASIC_INFO stored;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &stored, sizeof stored))
        return false;
    const int64_t got[3] = {stored.LastAccessTime.QuadPart, stored.LastWriteTime.QuadPart,
                            stored.CreationTime.QuadPart};
    if (unsure)
        for (int i = 0; i < 3; ++i)
            if (times[i] && Clamped(wanted[i], got[i], i == 0))
            {
                // Clamped where nobody could tell beforehand: the file gets the times it had back.
                FILE_BASIC_INFO old = {};
                old.LastAccessTime.QuadPart = access ? look.access : 0;
                old.LastWriteTime.QuadPart = modification ? look.modification : 0;
                old.CreationTime.QuadPart = creation ? look.creation : 0;
                SetFileInformationByHandle(handle, FileBasicInfo, &old, sizeof old);
                SetLastError(ERROR_INVALID_TIME);
                return false;
            }
    for (int i = 0; i < 3; ++i)
        if (times[i])
            *times[i] = FromNtTime(got[i]);
    return true;
}

} // namespace windows

using namespace windows;

bool CanSetCreationTime(const FileAt&, const FileInfo&)
{
    return true;
}

bool GetStorableTimes(const FileAt& at, FileTime& first, FileTime& last)
{
    const Handle file = OpenAt(at, kLookAccess);
    Look look;
    if (!file.IsOpen() || !LookAt(file.Get(), look, at.folder == nullptr))
        return false;
    if (!HasAttributes(look, at.follow))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    switch (KindOfFileSystem(file.Get(), look.id.volume))
    {
    case FileSystemKind::Nt:
        first = FromNtTime(1);
        last = FromNtTime(INT64_MAX);
        return true;
    case FileSystemKind::Fat:
        first = FileTime{kFatFirst, 0, true};
        last = FileTime{kFatLast, 0, true};
        return true;
    case FileSystemKind::Unknown:
        break;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool SetFileTimesAt(const FileAt& at, FileTime* access, FileTime* modification, FileTime* creation,
                    const FileInfo& known)
{
    for (const FileTime* t : {access, modification, creation})
        if (t && !t->valid)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
    Look look;
    const Handle file = OpenKnown(at, known, look);
    if (!file.IsOpen())
        return false;
    return WriteTimes(file.Get(), look, access, modification, creation, at.name);
}

struct HeldFile::Impl
{
    Handle file;
    Look look;
    bool regular = false;
    bool writable = true;
    NativeString name; // for the test seam
};

HeldFile::HeldFile() = default;
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;

bool HeldFile::Open(const FileAt& at, FileStamp& stamp)
{
    auto impl = std::make_unique<Impl>();
    impl->file = OpenAt(at, kAttributeAccess);
    if (!impl->file.IsOpen() && GetLastError() == ERROR_ACCESS_DENIED)
    {
        // A file whose times this user may not write can still be looked at; SetTimes then says why not.
        impl->file = OpenAt(at, kLookAccess);
        impl->writable = false;
    }
    if (!impl->file.IsOpen() || !LookAt(impl->file.Get(), impl->look, at.folder == nullptr))
    {
        m_impl.reset();
        return false;
    }
    impl->regular =
        HasAttributes(impl->look, at.follow) && !(impl->look.attributes & FILE_ATTRIBUTE_DIRECTORY);
    impl->name = at.name;
    stamp.regular = impl->regular;
    stamp.id = impl->look.id;
    stamp.access = FromNtTime(impl->look.access);
    stamp.modification = FromNtTime(impl->look.modification);
    stamp.birth = FileTime();
    m_impl = std::move(impl);
    return true;
}

void HeldFile::Close()
{
    m_impl.reset();
}

bool HeldFile::SetTimes(FileTime* access, FileTime* modification)
{
    if (!m_impl)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!m_impl->regular)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!m_impl->writable)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return WriteTimes(m_impl->file.Get(), m_impl->look, access, modification, nullptr, m_impl->name.c_str());
}

bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    FileInfo info;
    if (!GetFileInfo(path, info))
        return false;
    if (creation)
        *creation = info.creation;
    if (access)
        *access = info.access;
    if (modification)
        *modification = info.modification;
    return true;
}

bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    // The handle opened for the write is the look: nothing can be swapped between the two.
    const NativeString native = ToNative(path);
    return SetDateTimesAt(FileAt{nullptr, native.c_str(), true}, access, modification, creation, FileInfo());
}

bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                  const FileInfo& known)
{
    const NativeString native = ToNative(path);
    return SetDateTimesAt(FileAt{nullptr, native.c_str(), true}, access, modification, creation, known);
}

} // namespace platform
