// What the files of the Linux platform layer share: the file as statx reports it, the conversions between
// the kernel's time forms, the DOS attribute record codec, the attribute stores (one per kind of file
// system) and the fault seam. Private to platform/posix/; the rest of the program uses platform.h.
#pragma once

#include "platform/faulthook.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <string>
#include <vector>

namespace platform
{
namespace posix
{

constexpr uint32_t kDosBits =
    platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive;
constexpr uint32_t kRecordBits = platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive;
#ifdef STATX_MNT_ID_UNIQUE
constexpr unsigned kStatxMountId = STATX_MNT_ID_UNIQUE;
#else
constexpr unsigned kStatxMountId = 0x4000; // a mount identity never reused while the system runs (6.8)
#endif
constexpr unsigned kStatxTimes = STATX_BASIC_STATS | STATX_BTIME;

// ---------------------------------------------------------------------------------------------------------
// Times (times.cpp)

// NTTIME: 100-nanosecond units since 1601-01-01 00:00 UTC.
constexpr uint64_t kNtTimeAt1970 = 116444736000000000ull;

FileTime FromStatx(const struct statx_timestamp& t);
/// The instant of an NTTIME, whole seconds rounded towards the past.
FileTime FromNtTime(uint64_t nt);
/// The NTTIME of an instant (100-ns steps, rounded towards the past). Fails for instants before 1601 or
/// too far ahead for 64 bits.
bool NtTimeFromFileTime(const FileTime& t, uint64_t& nt);

/// How the mount a statx result was read through keeps written times (TimeStorage in times.cpp).
uint32_t TimeStorageFor(const FileAt& at, const struct statx& st);
/// The same for the mount `mount` (its unique identity, 0 when unknown) that the open `fd` lies on.
uint32_t TimeStorageOfMount(uint64_t mount, int fd);

// ---------------------------------------------------------------------------------------------------------
// The file as statx reports it (fileinfo.cpp)

/// What the attribute stores need to know of a file besides its path.
struct Node
{
    uint16_t mode = 0; // type and permission bits
    uint32_t uid = 0;
    uint64_t dev = 0;
    uint64_t mount = 0;   // the mount's unique identity, 0 when the kernel gives none
    bool dotName = false; // the name begins with "." (and is not "." or "..")
};

/// The descriptor a FileAt's name is resolved from (the current folder when it names no folder).
inline int FdOf(const FileAt& at)
{
    return at.folder ? at.folder->Get() : AT_FDCWD;
}

/// A file's identity from what statx reports: its device and inode number.
inline FileId IdOf(const struct statx& st)
{
    FileId id;
    id.volume = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.low = st.stx_ino;
    return id;
}

/// The same from what fstat reports.
inline FileId IdOf(const struct stat& st)
{
    FileId id;
    id.volume = st.st_dev;
    id.low = st.st_ino;
    return id;
}

inline int StatAt(int dirFd, const char* path, unsigned mask, struct statx& st, bool follow = true)
{
    return statx(dirFd, path, follow ? 0 : AT_SYMLINK_NOFOLLOW, mask, &st);
}

bool IsDotName(const char* name);
/// The last component of a path names the file: "a/.b" and "a/.b/" are dot-names, "a/." and "/" are not.
bool PathHasDotName(const std::string& path);

/// Regular files and folders carry attributes; FIFOs, sockets and devices are never files here.
inline bool HasAttributes(uint16_t mode)
{
    return S_ISREG(mode) || S_ISDIR(mode);
}

inline bool ModeIsReadOnly(uint16_t mode)
{
    return (mode & 0222) == 0;
}

/// The mode with the write bits given back: the owner's always, group's and others' where they may read,
/// less the umask.
mode_t WritableMode(mode_t mode);

/// True, with errno set, when a test has made the change at `point` to `path` fail.
bool FaultInjected(testing::FaultPoint point, const char* path);

/// Runs `write` (an extended-attribute change, returning 0 or -1 with errno); when it fails with EACCES
/// because the caller owns the file but the mode denies the owner write access, lifts the owner's write
/// bit around a second try and puts the mode back.
template <class Write> int WithOwnerWriteAccess(const char* path, const Node& node, Write write)
{
    if (write() == 0)
        return 0;
    if (errno != EACCES || node.uid != geteuid() || (node.mode & 0200) != 0)
        return -1;
    const mode_t mode = node.mode & 07777;
    if (chmod(path, mode | 0200) != 0)
    {
        errno = EACCES;
        return -1;
    }
    const int result = write();
    const int saved = errno;
    if (chmod(path, mode) != 0 && result == 0)
        return -1;
    errno = saved;
    return result;
}

/// Where the extended attributes of a file reached by `at` can be read: the path itself for a path the
/// user named, else the folder descriptor's path under /proc with the name (read without following a link
/// at its end). Extended attributes have no call relative to a descriptor on older kernels.
struct XattrPath
{
    explicit XattrPath(const FileAt& at) : follow(at.follow)
    {
        if (FdOf(at) == AT_FDCWD)
            path = at.name;
        else
        {
            built = "/proc/self/fd/" + std::to_string(FdOf(at)) + "/" + at.name;
            path = built.c_str();
        }
    }
    std::string built;
    const char* path;
    bool follow;
};

/// What the stores need to know of the file a FileAt reached and GetFileInfoAt read into `known`.
Node NodeOf(const FileAt& at, const FileInfo& known);

/// A descriptor (O_PATH) of exactly the file a FileAt reached when it was read into `known`, and a path
/// under /proc that reaches that file and nothing else: what changes of mode, attributes and creation time
/// go through, so that a link put in the file's place meanwhile is never followed.
class FileHandle
{
public:
    FileHandle(const FileAt& at, const FileInfo& known);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    /// False, with errno set, when the file is not the one read before or cannot be reached.
    bool Ok() const;
    const char* Path() const { return m_path.c_str(); }

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_ok = false;
    std::string m_path;
};

/// The number a little-endian byte string stands for (as many bytes as it has, up to 8).
inline uint64_t GetLe(const std::string& bytes)
{
    uint64_t v = 0;
    for (size_t i = bytes.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

/// `v` as `size` little-endian bytes.
inline std::string PutLe(uint64_t v, size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i, v >>= 8)
        bytes[i] = static_cast<char>(v & 0xff);
    return bytes;
}

/// Reads the extended attribute `name` as a little-endian number of exactly `size` bytes (4 or 8). Returns
/// false with errno when it cannot be read, EINVAL when it has another size.
bool ReadXattrNumber(const char* path, bool follow, const char* name, size_t size, uint64_t& number);

/// Writes `number` as `size` little-endian bytes into the extended attribute `name` (links followed).
/// Returns false with errno.
bool WriteXattrNumber(const char* path, const char* name, uint64_t number, size_t size);

/// Reads the extended attribute `name` of the file at `path` (a link at its end followed only when
/// `follow`) into `value`, whatever its size. Returns false with errno (ENODATA: the file has none).
bool ReadXattr(const char* path, bool follow, const char* name, std::string& value);

// ---------------------------------------------------------------------------------------------------------
// Attribute stores (stores.cpp and store_*.cpp): how a kind of file system keeps the DOS attribute bits
// and a creation time. One store serves each file system type, chosen once per device.

/// The attribute bits and creation time a store reads for a file.
struct DosState
{
    uint32_t bits = 0; ///< read-only, hidden, system, archive
    bool hasCreation = false;
    uint64_t creationNt = 0; ///< 100-ns units since 1601
};

class AttributeStore
{
public:
    virtual ~AttributeStore() = default;

    /// Reads the read-only, hidden, system and archive bits and the stored creation time, if any, of a
    /// regular file or folder at `path` (a link at its end followed only when `follow`). What cannot be
    /// read reads as not set.
    virtual DosState Read(const char* path, bool follow, const Node& node) const = 0;

    /// Gives a regular file or folder the read-only, hidden, system and archive bits of `want`, writing
    /// nothing whose stored value would not change. `path` reaches exactly that file (a descriptor's path
    /// under /proc, or a path the user named). Returns false with errno when a bit could not be stored;
    /// the others are stored.
    virtual bool SetAttributes(const char* path, const Node& node, uint32_t want) const = 0;

    /// False where the file system keeps a creation time that cannot be set (vfat, exfat, the kernel's
    /// ntfs driver): SetCreation is then never called.
    virtual bool CanSetCreation() const { return true; }

    /// Stores a creation time (NTTIME) at `path` as above, after any access and modification time of the
    /// same change were written. On success `creation` holds what was really stored. Returns false with
    /// errno on failure.
    virtual bool SetCreation(const char* path, const Node& node, uint64_t& creation) const = 0;

    /// The extended attributes in which this store keeps a file's attributes and creation time.
    virtual std::vector<const char*> RawNames() const { return {}; }
    /// Reads the values this store keeps for the file at `path` (links followed) exactly: by default the
    /// extended attributes of RawNames, present or not. Returns false with errno.
    virtual bool ReadRaw(const char* path, const Node& node, std::vector<StoredValue>& values) const;
    /// Writes `values` (as ReadRaw gave them) back exactly, changing only what differs. Returns false with
    /// errno.
    virtual bool WriteRaw(const char* path, const Node& node, const std::vector<StoredValue>& values) const;
};

/// The store for the file system the file `node` at `path` (a link at its end followed only when `follow`)
/// lives on. The file system is asked once per mount.
const AttributeStore& StoreFor(const char* path, bool follow, const Node& node);

/// The stores of each kind of file system (store_*.cpp).
const AttributeStore& LinuxStore();  // the DOS attribute record: ext4, xfs, btrfs, tmpfs...
const AttributeStore& FatStore();    // vfat and exfat: the attribute byte through the FAT ioctls
const AttributeStore& Ntfs3Store();  // the kernel's ntfs driver
const AttributeStore& Ntfs3gStore(); // ntfs-3g through FUSE
const AttributeStore& SmbStore();    // an SMB mount (cifs)

} // namespace posix
} // namespace platform
