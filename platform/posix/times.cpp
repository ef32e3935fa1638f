// File times: the conversions between the kernel's forms, how each file system keeps written times, and
// the time calls of platform.h.
#include "platform/posix/internal.h"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{
namespace posix
{
namespace
{

wxDateTime FromMs(int64_t ms)
{
    return wxDateTime(wxLongLong(ms));
}

// Whole milliseconds, rounded towards the past (also before 1970), saturated at the ends of the range.
int64_t MsFromStatx(const struct statx_timestamp& t)
{
    constexpr int64_t kMaxSec = INT64_MAX / 1000 - 1;
    if (t.tv_sec > kMaxSec)
        return INT64_MAX;
    if (t.tv_sec < -kMaxSec)
        return INT64_MIN;
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

timespec TimespecFromMs(int64_t ms)
{
    int64_t sec = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest < 0)
    {
        rest += 1000;
        --sec;
    }
    timespec ts;
    ts.tv_sec = sec;
    ts.tv_nsec = static_cast<long>(rest * 1000000);
    return ts;
}

// ---------------------------------------------------------------------------------------------------------
// How a file system keeps written times. utimensat hands the kernel whole nanoseconds; the file system
// truncates them to its granularity and clamps them to its range (the superblock's s_time_gran,
// s_time_min, s_time_max), and that alone decides what a read gives back. Where both are known, a written
// value that needs neither truncating nor clamping is known to be stored exactly.

enum TimeStorage : uint32_t
{
    kTimesUnknown = 0,   ///< anything else (vfat, network and FUSE file systems...): always read back
    kTimesExact = 1,     ///< nanoseconds, 64-bit seconds (tmpfs, btrfs)
    kTimesNs32 = 2,      ///< nanoseconds from 1901-12-13 to 2038-01-19 at least (xfs, bigtime or not)
    kTimesSeconds32 = 3, ///< whole seconds from 1901-12-13 to 2038-01-19 at least (ext2/3/4: small inodes
                         ///< keep no nanoseconds, large ones and their extended range come per inode)
};

TimeStorage TimeStorageForFileSystem(long type)
{
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul)
    {
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
        return kTimesExact;
    case XFS_SUPER_MAGIC:
        return kTimesNs32;
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
        return kTimesSeconds32;
    default:
        return kTimesUnknown;
    }
}

/// True when a file system with `storage` keeps the instant `t` exactly as written.
bool StoredExactly(uint32_t storage, const FileTime& t)
{
    switch (storage)
    {
    case kTimesExact:
        return true;
    case kTimesNs32:
        return t.sec >= INT32_MIN && t.sec <= INT32_MAX;
    case kTimesSeconds32:
        return t.nsec == 0 && t.sec >= INT32_MIN && t.sec <= INT32_MAX;
    default:
        return false;
    }
}

std::mutex& StorageLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::pair<uint64_t, TimeStorage>>& StorageTable()
{
    static std::vector<std::pair<uint64_t, TimeStorage>> table;
    return table;
}

timespec TimespecOf(const FileTime* time)
{
    timespec ts{0, UTIME_OMIT};
    if (time)
    {
        ts.tv_sec = time->sec;
        ts.tv_nsec = time->nsec;
    }
    return ts;
}

} // namespace

namespace
{
/// The storage of a mount already asked about; statfs runs once per mount (by its unique identity, which
/// is never reused while the system runs).
bool KnownStorage(uint64_t mount, TimeStorage& storage)
{
    // Consecutive files mostly live on one mount: no lock for the one asked about last.
    thread_local uint64_t lastMount = 0;
    thread_local TimeStorage lastStorage = kTimesUnknown;
    if (mount != 0 && mount == lastMount)
    {
        storage = lastStorage;
        return true;
    }
    std::lock_guard<std::mutex> guard(StorageLock());
    for (const auto& entry : StorageTable())
        if (entry.first == mount)
        {
            storage = entry.second;
            lastMount = mount;
            lastStorage = storage;
            return true;
        }
    return false;
}

void RememberStorage(uint64_t mount, TimeStorage storage)
{
    std::lock_guard<std::mutex> guard(StorageLock());
    StorageTable().emplace_back(mount, storage);
}
} // namespace

uint32_t TimeStorageFor(const FileAt& at, const struct statx& st)
{
    if (!(st.stx_mask & kStatxMountId))
        return kTimesUnknown;
    TimeStorage storage;
    if (KnownStorage(st.stx_mnt_id, storage))
        return storage;
    struct statfs fs;
    const std::string path = at.dirFd == AT_FDCWD
                                 ? std::string(at.name)
                                 : "/proc/self/fd/" + std::to_string(at.dirFd) + "/" + at.name;
    if (statfs(path.c_str(), &fs) != 0 && fstatfs(at.dirFd, &fs) != 0)
        return kTimesUnknown;
    storage = TimeStorageForFileSystem(static_cast<long>(fs.f_type));
    RememberStorage(st.stx_mnt_id, storage);
    return storage;
}

uint32_t TimeStorageOfMount(uint64_t mount, int fd)
{
    if (mount == 0)
        return kTimesUnknown;
    TimeStorage storage;
    if (KnownStorage(mount, storage))
        return storage;
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return kTimesUnknown;
    storage = TimeStorageForFileSystem(static_cast<long>(fs.f_type));
    RememberStorage(mount, storage);
    return storage;
}

FileTime FromStatx(const struct statx_timestamp& t)
{
    FileTime time;
    time.sec = t.tv_sec;
    time.nsec = static_cast<int32_t>(t.tv_nsec);
    // Some drivers (ntfs3, cifs) hand back instants before 1970 as negative seconds and negative
    // nanoseconds: the same instant with the nanoseconds counted forward from the second before.
    if (time.nsec < 0 && time.nsec > -1000000000)
    {
        time.nsec += 1000000000;
        time.sec -= 1;
    }
    time.valid = true;
    return time;
}

FileTime FromNtTime(uint64_t nt)
{
    // 100-ns units since 1601: whole seconds since 1970 rounded towards the past, and the rest.
    FileTime time;
    const uint64_t secSince1601 = nt / 10000000u;
    time.sec = static_cast<int64_t>(secSince1601) - static_cast<int64_t>(kNtTimeAt1970 / 10000000u);
    time.nsec = static_cast<int32_t>((nt % 10000000u) * 100);
    time.valid = true;
    return time;
}

/// The NTTIME of an instant (100-ns steps, rounded towards the past). Fails for instants before 1601 or
/// too far ahead for 64 bits.
bool NtTimeFromFileTime(const FileTime& t, uint64_t& nt)
{
    constexpr int64_t kMinSec = -static_cast<int64_t>(kNtTimeAt1970 / 10000000u);
    constexpr int64_t kMaxSec = static_cast<int64_t>((UINT64_MAX - kNtTimeAt1970) / 10000000u) - 1;
    if (!t.valid || t.sec < kMinSec || t.sec > kMaxSec)
        return false;
    nt = static_cast<uint64_t>(t.sec - kMinSec) * 10000000u + static_cast<uint64_t>(t.nsec) / 100;
    return true;
}

} // namespace posix

using namespace posix;

wxDateTime FileTime::ToDateTime() const
{
    if (!valid)
        return wxInvalidDateTime;
    statx_timestamp t{};
    t.tv_sec = sec;
    t.tv_nsec = static_cast<uint32_t>(nsec);
    return FromMs(MsFromStatx(t));
}

FileTime FileTime::FromDateTime(const wxDateTime& time)
{
    FileTime result;
    if (!time.IsValid())
        return result;
    const timespec ts = TimespecFromMs(time.GetValue().GetValue());
    result.sec = ts.tv_sec;
    result.nsec = static_cast<int32_t>(ts.tv_nsec);
    result.valid = true;
    return result;
}

FileTime FileTime::Shifted(int64_t seconds) const
{
    FileTime result = *this;
    if (!valid)
        return result;
    if (seconds > 0 && sec > INT64_MAX - seconds)
    {
        result.sec = INT64_MAX;
        result.nsec = 999999999;
    }
    else if (seconds < 0 && sec < INT64_MIN - seconds)
    {
        result.sec = INT64_MIN;
        result.nsec = 0;
    }
    else
        result.sec = sec + seconds;
    return result;
}

bool CanSetCreationTime(const FileAt& at, const FileInfo& known)
{
    const XattrPath where(at);
    return StoreFor(where.path, where.follow, NodeOf(at, known)).CanSetCreation();
}

bool SetFileTimesAt(const FileAt& at, FileTime* access, FileTime* modification, FileTime* creation,
                    const FileInfo& known)
{
    if ((access && !access->valid) || (modification && !modification->valid) ||
        (creation && !creation->valid))
    {
        errno = EINVAL;
        return false;
    }
    uint64_t creationNt = 0;
    if (creation && !NtTimeFromFileTime(*creation, creationNt))
    {
        errno = EINVAL;
        return false;
    }
    // Instants the NT time cannot hold are asked about before anything is written: some file systems
    // take them without an error and store nothing.
    const auto nonNt = [](const FileTime* t)
    {
        uint64_t nt = 0;
        return t && (!NtTimeFromFileTime(*t, nt) || nt == 0);
    };
    if (nonNt(access) || nonNt(modification))
    {
        FileInfo look = known;
        if (look.mount == 0 && look.device == 0 && !GetFileInfoAt(at, look, kInfoBasic))
            return false;
        const XattrPath where(at);
        const AttributeStore& store = StoreFor(where.path, where.follow, NodeOf(at, look));
        if ((access && !store.KeepsTime(*access)) || (modification && !store.KeepsTime(*modification)))
        {
            errno = EINVAL;
            return false;
        }
    }
    if (creation && !CanSetCreationTime(at, known))
    {
        // The file system keeps a creation time of its own that cannot be set: nothing is written.
        errno = EOPNOTSUPP;
        return false;
    }
    if (access || modification)
    {
        const timespec times[2] = {TimespecOf(access), TimespecOf(modification)};
        if (FaultInjected(testing::FaultPoint::TimeWrite, at.name) ||
            utimensat(at.dirFd, at.name, times, at.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    if (creation)
    {
        const FileHandle handle(at, known);
        if (!handle.Ok())
            return false;
        const Node node = NodeOf(at, known);
        if (!StoreFor(handle.Path(), true, node).SetCreation(handle.Path(), node, creationNt))
            return false;
    }
    // Read back what the file system may have truncated or clamped.
    if ((access && !StoredExactly(known.timeStorage, *access)) ||
        (modification && !StoredExactly(known.timeStorage, *modification)))
    {
        struct statx st;
        if (StatAt(at.dirFd, at.name, STATX_BASIC_STATS, st, at.follow) != 0)
            return false;
        if (access)
            *access = FromStatx(st.stx_atime);
        if (modification)
            *modification = FromStatx(st.stx_mtime);
    }
    if (creation)
        *creation = FromNtTime(creationNt);
    return true;
}

bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    const std::string native = ToNative(path);
    FileInfo info;
    if (!GetFileInfoAt(FileAt{AT_FDCWD, native.c_str(), true}, info, creation ? kInfoCreation : kInfoBasic))
        return false;
    if (creation)
        *creation = info.creation;
    if (access)
        *access = info.access;
    if (modification)
        *modification = info.modification;
    return true;
}

namespace
{
/// SetFileTimesAt for wxDateTime values (whole milliseconds), the file read into `known`.
bool SetDateTimesAt(const FileAt& at, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                    const FileInfo& known)
{
    FileTime times[3];
    FileTime* present[3] = {nullptr, nullptr, nullptr};
    wxDateTime* values[3] = {access, modification, creation};
    for (int i = 0; i < 3; ++i)
    {
        if (!values[i])
            continue;
        times[i] = FileTime::FromDateTime(*values[i]);
        present[i] = &times[i];
    }
    if (!SetFileTimesAt(at, present[0], present[1], present[2], known))
        return false;
    for (int i = 0; i < 3; ++i)
        if (values[i])
            *values[i] = times[i].ToDateTime();
    return true;
}
} // namespace

bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    const std::string native = ToNative(path);
    const FileAt at{AT_FDCWD, native.c_str(), true};
    FileInfo known;
    if (!GetFileInfoAt(at, known, kInfoBasic))
        return false;
    // Always read back: the caller knows nothing of this file system.
    known.timeStorage = 0;
    return SetDateTimesAt(at, access, modification, creation, known);
}

bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                  const FileInfo& known)
{
    const std::string native = ToNative(path);
    return SetDateTimesAt(FileAt{AT_FDCWD, native.c_str(), true}, access, modification, creation, known);
}

} // namespace platform
