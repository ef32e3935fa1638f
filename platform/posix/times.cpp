// File times: the conversions between the kernel's forms, how each file system keeps written times, and
// the time calls of platform.h.
#include "platform/posix/internal.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{
namespace posix
{
namespace
{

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
    const std::string path = FdOf(at) == AT_FDCWD
                                 ? std::string(at.name)
                                 : "/proc/self/fd/" + std::to_string(FdOf(at)) + "/" + at.name;
    if (statfs(path.c_str(), &fs) != 0 && fstatfs(FdOf(at), &fs) != 0)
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

bool CanSetCreationTime(const FileAt& at, const FileInfo& known)
{
    const XattrPath where(at);
    return StoreFor(where.path, where.follow, NodeOf(at, known)).CanSetCreation();
}

namespace
{

/// Access and modification times in this window are kept by every file system this program knows (FAT's
/// 1980 and a 32-bit second counter's 2038 with a day to spare): writing one needs no look at the file
/// system first.
constexpr int64_t kEverywhereFirst = 315619200; // 1980-01-02 00:00:00 UTC
constexpr int64_t kEverywhereLast = 2147385600; // 2038-01-18 00:00:00 UTC

bool KeptEverywhere(const FileTime* t)
{
    return !t || (t->sec >= kEverywhereFirst && t->sec <= kEverywhereLast);
}

/// What a file system is known to do with a written instant: keep it, refuse it (it would be clamped or
/// mangled), or nobody knows for sure (the value is read back after the write, and a clamped one undone).
enum class Keeping
{
    Kept,
    Refused,
    Unsure
};

/// The instants the file system of a file keeps as access and modification times: `first` to `last` for
/// sure; up to `slack` seconds beyond either end it may or may not (a FAT drive's time zone, an xfs volume
/// with or without its large timestamps). `known` false: the file system is not one this program knows.
struct StorableRange
{
    bool known = false;
    int64_t first = INT64_MIN;
    int64_t last = INT64_MAX;
    int64_t slackBelow = 0;
    int64_t slackAbove = 0;

    Keeping Of(const FileTime& t) const
    {
        if (!known)
            return t.sec >= kEverywhereFirst && t.sec <= kEverywhereLast ? Keeping::Kept : Keeping::Unsure;
        if (t.sec >= first && t.sec <= last)
            return Keeping::Kept;
        if (t.sec < first)
            return t.sec >= first - slackBelow ? Keeping::Unsure : Keeping::Refused;
        return t.sec <= last + slackAbove ? Keeping::Unsure : Keeping::Refused;
    }
};

// The ends of the ranges (seconds since 1970 UTC).
constexpr int64_t kNtFirst = -11644473600;       // 1601-01-01 00:00:00
constexpr int64_t kNtLast = 910692730085;        // 30828-09-14 02:48:05, the last whole second of NTTIME
constexpr int64_t kFatFirst = 315532800;         // 1980-01-01 00:00:00
constexpr int64_t kFatLast = 4354819198;         // 2107-12-31 23:59:58
constexpr int64_t kZoneSlack = 14 * 3600;        // FAT keeps local time: its zone moves the ends
constexpr int64_t kExt4ExtraLast = 15032385535;  // 2446-05-10 22:38:55: 34-bit seconds from 1901
constexpr int64_t kXfsBigTimeLast = 16299260425; // 2486-07-02 20:20:25

// Types some older kernel headers lack.
constexpr unsigned long kExfatType = 0x2011BAB0ul;
constexpr unsigned long kNtfs3Type = 0x7366746Eul;
constexpr unsigned long kNtfsOldType = 0x5346544Eul;
constexpr unsigned long kFuseType = 0x65735546ul;
constexpr unsigned long kCifsType = 0xFF534D42ul;
constexpr unsigned long kSmb2Type = 0xFE534D42ul;

/// The file system type (statfs) of the mount `mount` that the descriptor or path `where` lies on, asked
/// once per mount; 0 when it cannot be told.
unsigned long FileSystemTypeOf(uint64_t mount, const char* where)
{
    static std::mutex lock;
    static std::vector<std::pair<uint64_t, unsigned long>> known;
    if (mount != 0)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& entry : known)
            if (entry.first == mount)
                return entry.second;
    }
    struct statfs fs;
    if (statfs(where, &fs) != 0)
        return 0;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    if (mount != 0)
    {
        std::lock_guard<std::mutex> guard(lock);
        known.emplace_back(mount, type);
    }
    return type;
}

/// The range of the file at `path` (a descriptor's path under /proc, reaching exactly the file), which
/// statx read into `st`.
StorableRange RangeOf(const char* path, const struct statx& st)
{
    StorableRange range;
    const uint64_t mount = (st.stx_mask & kStatxMountId) ? st.stx_mnt_id : 0;
    const unsigned long type = FileSystemTypeOf(mount, path);
    const auto set = [&](int64_t first, int64_t last, int64_t slackBelow = 0, int64_t slackAbove = 0)
    {
        range.known = true;
        range.first = first;
        range.last = last;
        range.slackBelow = slackBelow;
        range.slackAbove = slackAbove;
    };
    switch (type)
    {
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
        set(INT64_MIN, INT64_MAX);
        break;
    case EXT4_SUPER_MAGIC:
        // Per inode: one large enough to keep a birth time also keeps the extra bits of the other times.
        set(INT32_MIN, (st.stx_mask & STATX_BTIME) ? kExt4ExtraLast : INT32_MAX);
        break;
    case XFS_SUPER_MAGIC:
        // Without its large timestamps a volume stops at 2038; with them at 2486. Which one is read back.
        set(INT32_MIN, INT32_MAX, 0, kXfsBigTimeLast - INT32_MAX);
        break;
    case MSDOS_SUPER_MAGIC:
    case kExfatType:
        set(kFatFirst, kFatLast, kZoneSlack, kZoneSlack);
        break;
    case kNtfs3Type:
    case kNtfsOldType:
        set(kNtFirst, kNtLast);
        break;
    case kCifsType:
    case kSmb2Type:
        // 1601-01-01 00:00:00 itself is the protocol's "leave the time as it is".
        set(kNtFirst + 1, kNtLast);
        break;
    case kFuseType:
    {
        Node node;
        node.mode = st.stx_mode;
        node.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
        node.mount = mount;
        if (&StoreFor(path, true, node) == &Ntfs3gStore())
            set(kNtFirst, kNtLast);
        break;
    }
    default:
        break;
    }
    return range;
}

/// How far a time read back may lie from the one written before it counts as clamped rather than rounded
/// to the file system's step (2 s on FAT; a FAT access time keeps the day only).
bool Clamped(const FileTime& wanted, const FileTime& stored, bool access)
{
    const int64_t tolerance = access ? 86400 + 2 : 2;
    const uint64_t diff = stored.sec > wanted.sec
                              ? static_cast<uint64_t>(stored.sec) - static_cast<uint64_t>(wanted.sec)
                              : static_cast<uint64_t>(wanted.sec) - static_cast<uint64_t>(stored.sec);
    return diff > static_cast<uint64_t>(tolerance);
}

timespec TimespecOfStatx(const struct statx_timestamp& t)
{
    timespec ts;
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

} // namespace

constexpr unsigned kHandleMask = STATX_TYPE | STATX_INO | STATX_ATIME | STATX_MTIME | STATX_BTIME;

/// A descriptor (O_PATH) of exactly the file a look found, for writing its times: whatever is put in its
/// name's place meanwhile (a hard link to another file, a link, a folder), the write reaches the file
/// that was looked at, or nothing.
class TimeHandle
{
public:
    /// Opens the file at `at` (a link at its end not followed unless `at.follow`) and looks at it through
    /// the handle. With `known`, the file must be the regular file or folder read into it (ESTALE when
    /// another file has the name now); without, whatever is there is the look.
    TimeHandle(const FileAt& at, const FileInfo* known)
    {
        m_fd = openat(FdOf(at), at.name, O_PATH | O_CLOEXEC | (at.follow ? 0 : O_NOFOLLOW));
        if (m_fd < 0)
        {
            Fail(errno);
            return;
        }
        // Synced as a stat would be: a shift starts from this look's time, also on a network file system.
        if (statx(m_fd, "", AT_EMPTY_PATH, kHandleMask | kStatxMountId, &m_st) != 0)
            Fail(errno);
        else if (known && !HasAttributes(m_st.stx_mode))
            Fail(EINVAL);
        else if (known && IdOf(m_st) != known->id)
            Fail(ESTALE);
        if (m_error != 0)
            return;
        m_ok = true;
    }
    ~TimeHandle()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TimeHandle(const TimeHandle&) = delete;
    TimeHandle& operator=(const TimeHandle&) = delete;

    /// False, with errno set, when the file is gone, not a regular file or folder, or not the one looked
    /// at (ESTALE).
    bool Ok() const
    {
        if (!m_ok)
            errno = m_error;
        return m_ok;
    }
    /// The look through the handle: type, identity, the times it has now and its mount.
    const struct statx& Look() const { return m_st; }
    /// A path under /proc that reaches exactly this file (made when first asked for).
    const char* Path() const
    {
        if (m_path[0] == '\0')
            std::snprintf(m_path, sizeof m_path, "/proc/self/fd/%d", m_fd);
        return m_path;
    }
    int Fd() const { return m_fd; }

    int Write(const timespec times[2]) const
    {
        if (utimensat(m_fd, "", times, AT_EMPTY_PATH) == 0)
            return 0;
        // Kernels before 5.8 take no empty path here: the descriptor's path under /proc reaches the file.
        if (errno != EINVAL && errno != ENOENT)
            return -1;
        return utimensat(AT_FDCWD, Path(), times, 0);
    }
    int Read(struct statx& st) const { return statx(m_fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &st); }

private:
    void Fail(int error)
    {
        m_error = error;
        errno = error;
    }
    int m_fd = -1;
    int m_error = 0;
    bool m_ok = false;
    struct statx m_st = {};
    mutable char m_path[32] = {};
};

/// Writes the present access and modification times through `handle`: refused (EOVERFLOW) before anything
/// is written when the file system cannot keep one; `between` (a creation time) runs after the write; then
/// what the file system may have changed is read back, and a clamp nobody could foresee is undone
/// (EOVERFLOW). `faultName` names the file for the test seam.
static bool WriteThrough(const TimeHandle& handle, const char* faultName, FileTime* access,
                         FileTime* modification, uint32_t storage, const std::function<bool()>& between)
{
    bool unsure = false;
    if (!KeptEverywhere(access) || !KeptEverywhere(modification))
    {
        const StorableRange range = RangeOf(handle.Path(), handle.Look());
        for (const FileTime* t : {access, modification})
        {
            if (!t)
                continue;
            const Keeping keeping = range.Of(*t);
            if (keeping == Keeping::Refused)
            {
                errno = EOVERFLOW;
                return false;
            }
            unsure = unsure || keeping == Keeping::Unsure;
        }
    }
    const timespec times[2] = {TimespecOf(access), TimespecOf(modification)};
    if ((access || modification) &&
        (FaultInjected(testing::FaultPoint::TimeWrite, faultName) || handle.Write(times) != 0))
        return false;
    if (between && !between())
        return false;
    // Read back what the file system may have truncated or clamped.
    if (unsure || (access && !StoredExactly(storage, *access)) ||
        (modification && !StoredExactly(storage, *modification)))
    {
        struct statx st;
        if (handle.Read(st) != 0)
            return false;
        const FileTime storedAccess = FromStatx(st.stx_atime);
        const FileTime storedModification = FromStatx(st.stx_mtime);
        if (unsure && ((access && Clamped(*access, storedAccess, true)) ||
                       (modification && Clamped(*modification, storedModification, false))))
        {
            // Clamped where nobody could tell beforehand: the file gets the times it had back.
            const timespec old[2] = {
                access ? TimespecOfStatx(handle.Look().stx_atime) : timespec{0, UTIME_OMIT},
                modification ? TimespecOfStatx(handle.Look().stx_mtime) : timespec{0, UTIME_OMIT}};
            handle.Write(old);
            errno = EOVERFLOW;
            return false;
        }
        if (access)
            *access = storedAccess;
        if (modification)
            *modification = storedModification;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------

struct HeldFile::Impl : TimeHandle
{
    using TimeHandle::TimeHandle;
    char name[NAME_MAX + 1]; // for the test seam (a name in a folder is never longer)
};

HeldFile::HeldFile() = default;
HeldFile::~HeldFile() = default;
HeldFile::HeldFile(HeldFile&&) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&&) noexcept = default;

bool HeldFile::Open(const FileAt& at, FileStamp& stamp)
{
    m_impl = std::make_unique<Impl>(at, nullptr);
    if (!m_impl->Ok())
    {
        const int error = errno;
        m_impl.reset();
        errno = error;
        return false;
    }
    const size_t length = std::min(std::strlen(at.name), sizeof m_impl->name - 1);
    std::memcpy(m_impl->name, at.name, length);
    m_impl->name[length] = '\0';
    const struct statx& st = m_impl->Look();
    stamp.regular = S_ISREG(st.stx_mode);
    stamp.id = IdOf(st);
    stamp.access = FromStatx(st.stx_atime);
    stamp.modification = FromStatx(st.stx_mtime);
    stamp.birth = (st.stx_mask & STATX_BTIME) ? FromStatx(st.stx_btime) : FileTime();
    return true;
}

void HeldFile::Close()
{
    m_impl.reset();
}

bool HeldFile::SetTimes(FileTime* access, FileTime* modification)
{
    if (!m_impl || !S_ISREG(m_impl->Look().stx_mode))
    {
        errno = m_impl ? EINVAL : EBADF;
        return false;
    }
    if ((access && !access->valid) || (modification && !modification->valid))
    {
        errno = EINVAL;
        return false;
    }
    // The file's own mount, which the folder's may not be (a file mounted over another).
    const struct statx& st = m_impl->Look();
    const uint32_t storage =
        TimeStorageOfMount((st.stx_mask & kStatxMountId) ? st.stx_mnt_id : 0, m_impl->Fd());
    return WriteThrough(*m_impl, m_impl->name, access, modification, storage, nullptr);
}

bool GetStorableTimes(const FileAt& at, FileTime& first, FileTime& last)
{
    FileInfo look;
    if (!GetFileInfoAt(at, look, kInfoBasic) || look.attributes == platform::kInvalidAttributes)
        return false;
    const TimeHandle handle(at, &look);
    if (!handle.Ok())
        return false;
    const StorableRange range = RangeOf(handle.Path(), handle.Look());
    if (!range.known)
        return false;
    first.sec = range.first;
    first.nsec = 0;
    first.valid = true;
    last.sec = range.last;
    last.nsec = range.last == INT64_MAX ? 999999999 : 0;
    last.valid = true;
    return true;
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
        // Wherever a creation time is kept, it is kept as NTTIME.
        errno = EOVERFLOW;
        return false;
    }
    const timespec times[2] = {TimespecOf(access), TimespecOf(modification)};
    const bool everywhere = KeptEverywhere(access) && KeptEverywhere(modification);
    if ((access || modification) && everywhere && !known.id.IsSet() && !creation)
    {
        // Nothing was looked at before (a set by a walk that knows only the name and type), so nothing can
        // be swapped between a look and this write: one call by name, no link followed.
        if (FaultInjected(testing::FaultPoint::TimeWrite, at.name) ||
            utimensat(FdOf(at), at.name, times, at.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if ((access && !StoredExactly(known.timeStorage, *access)) ||
            (modification && !StoredExactly(known.timeStorage, *modification)))
        {
            struct statx st;
            if (StatAt(FdOf(at), at.name, STATX_BASIC_STATS, st, at.follow) != 0)
                return false;
            if (access)
                *access = FromStatx(st.stx_atime);
            if (modification)
                *modification = FromStatx(st.stx_mtime);
        }
        return true;
    }

    // Everything else is written through a handle of the very file looked at (by the caller, or here).
    FileInfo look = known;
    if (!look.id.IsSet())
    {
        if (!GetFileInfoAt(at, look, kInfoBasic))
            return false;
        look.timeStorage = known.timeStorage;
    }
    const TimeHandle handle(at, &look);
    if (!handle.Ok())
        return false;
    if (creation && !CanSetCreationTime(at, look))
    {
        // The file system keeps a creation time of its own that cannot be set: nothing is written.
        errno = EOPNOTSUPP;
        return false;
    }
    const auto writeCreation = [&]
    {
        if (!creation)
            return true;
        const FileHandle creationHandle(at, look);
        if (!creationHandle.Ok())
            return false;
        const Node node = NodeOf(at, look);
        return StoreFor(creationHandle.Path(), true, node)
            .SetCreation(creationHandle.Path(), node, creationNt);
    };
    if (!WriteThrough(handle, at.name, access, modification, look.timeStorage, writeCreation))
        return false;
    if (creation)
        *creation = FromNtTime(creationNt);
    return true;
}

bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation)
{
    const std::string native = ToNative(path);
    FileInfo info;
    if (!GetFileInfoAt(FileAt{nullptr, native.c_str(), true}, info, creation ? kInfoCreation : kInfoBasic))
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
    const std::string native = ToNative(path);
    const FileAt at{nullptr, native.c_str(), true};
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
    return SetDateTimesAt(FileAt{nullptr, native.c_str(), true}, access, modification, creation, known);
}

} // namespace platform
