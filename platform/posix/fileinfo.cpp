// A file's attribute word, times and identity as one look reports them, and the attribute calls of
// platform.h. The attribute bits themselves come from the store of the file's file system (stores.cpp).
#include "platform/posix/internal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace posix
{
namespace
{

mode_t ProcessUmask()
{
    static const mode_t mask = []
    {
        // /proc/self/status reports the mask without changing it; umask() can only read it by setting it.
        if (FILE* f = std::fopen("/proc/self/status", "re"))
        {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, f))
                found = std::sscanf(line, "Umask: %o", &value) == 1;
            std::fclose(f);
            if (found)
                return static_cast<mode_t>(value & 0777);
        }
        const mode_t old = umask(022);
        umask(old);
        return old;
    }();
    return mask;
}

std::atomic<testing::FaultHook> g_faultHook{nullptr};

uint32_t TypeBits(uint16_t mode)
{
    return S_ISDIR(mode) ? platform::kAttrDirectory : 0;
}

Node MakeNode(const struct statx& st, bool dotName)
{
    Node node;
    node.mode = st.stx_mode;
    node.uid = st.stx_uid;
    node.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
    node.mount = (st.stx_mask & kStatxMountId) ? st.stx_mnt_id : 0;
    node.dotName = dotName;
    return node;
}

// A creation time kept in the record wins over the birth time: ordinary file systems report a birth time
// but cannot set it, so a creation time that was written lives in the record (a file server reports that
// one too).
FileTime CreationOf(const struct statx& st, const DosState& dos)
{
    if (dos.hasCreation)
        return FromNtTime(dos.creationNt);
    if (st.stx_mask & STATX_BTIME)
        return FromStatx(st.stx_btime);
    return FileTime();
}

/// Fills `info` from a statx result and, when `parts` asks, the record of the file reached by `at`.
void FillInfo(const FileAt& at, const struct statx& st, bool dotName, unsigned parts, FileInfo& info)
{
    const Node node = MakeNode(st, dotName);
    const bool fileOrFolder = HasAttributes(node.mode) && (at.follow || !S_ISLNK(node.mode));
    DosState dos;
    info.attributes = platform::kInvalidAttributes;
    if (fileOrFolder)
    {
        info.attributes = TypeBits(node.mode);
        if (parts & (kInfoAttributes | kInfoCreation))
        {
            const XattrPath where(at);
            dos = StoreFor(where.path, where.follow, node).Read(where.path, where.follow, node);
            if (parts & kInfoAttributes)
                info.attributes |= dos.bits;
        }
        else if (ModeIsReadOnly(node.mode))
            info.attributes |= platform::kAttrReadOnly;
    }
    info.exactCreation = CreationOf(st, dos);
    info.exactAccess = FromStatx(st.stx_atime);
    info.exactModification = FromStatx(st.stx_mtime);
    info.creation = info.exactCreation.ToDateTime();
    info.access = info.exactAccess.ToDateTime();
    info.modification = info.exactModification.ToDateTime();
    info.size = st.stx_size;
    info.id = IdOf(st);
    info.mount = node.mount;
    info.note.type = st.stx_mode;
    info.timeStorage = TimeStorageFor(at, st);
    info.birth = (st.stx_mask & STATX_BTIME) ? FromStatx(st.stx_btime) : FileTime();
}

/// The name part of a path the user named, for the dot-name rule; a file found in a folder is its name.
bool AtHasDotName(const FileAt& at)
{
    return FdOf(at) == AT_FDCWD ? PathHasDotName(at.name) : IsDotName(at.name);
}

} // namespace

bool IsDotName(const char* name)
{
    return name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0');
}

// The last component of a path names the file: "a/.b" and "a/.b/" are dot-names, "a/." and "/" are not.
bool PathHasDotName(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    const size_t begin = (slash == std::string::npos || end == 0) ? 0 : slash + 1;
    const size_t length = end > begin ? end - begin : 0;
    return length > 1 && path[begin] == '.' && !(length == 2 && path[begin + 1] == '.');
}

/// The mode with the write bits given back: the owner's always, group's and others' where they may read,
/// less the umask.
mode_t WritableMode(mode_t mode)
{
    return mode | 0200 | (((mode & 0044) >> 1) & ~ProcessUmask() & 0022);
}

/// True, with errno set, when a test has made the change at `point` to `path` fail.
bool FaultInjected(testing::FaultPoint point, const char* path)
{
    const testing::FaultHook hook = g_faultHook.load(std::memory_order_relaxed);
    if (!hook)
        return false;
    const int error = hook(point, path);
    if (error == 0)
        return false;
    errno = error;
    return true;
}

bool ReadXattr(const char* path, bool follow, const char* name, std::string& value)
{
    auto get = [&](void* buffer, size_t size)
    { return follow ? getxattr(path, name, buffer, size) : lgetxattr(path, name, buffer, size); };
    char buffer[256];
    ssize_t n = get(buffer, sizeof buffer);
    while (n < 0 && errno == ERANGE)
    {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<size_t>(size) + 64);
        n = get(&value[0], value.size());
        if (n >= 0)
        {
            value.resize(static_cast<size_t>(n));
            return true;
        }
    }
    if (n < 0)
        return false;
    value.assign(buffer, static_cast<size_t>(n));
    return true;
}

bool ReadXattrNumber(const char* path, bool follow, const char* name, size_t size, uint64_t& number)
{
    std::string value;
    if (!ReadXattr(path, follow, name, value))
        return false;
    if (value.size() != size)
    {
        errno = EINVAL;
        return false;
    }
    number = GetLe(value);
    return true;
}

bool WriteXattrNumber(const char* path, const char* name, uint64_t number, size_t size)
{
    const std::string value = PutLe(number, size);
    return setxattr(path, name, value.data(), value.size(), 0) == 0;
}

Node NodeOf(const FileAt& at, const FileInfo& known)
{
    Node node;
    node.mode = static_cast<uint16_t>(known.note.type);
    node.uid = known.note.owner;
    node.dev = known.id.volume;
    node.mount = known.mount;
    node.dotName = AtHasDotName(at);
    return node;
}

FileHandle::FileHandle(const FileAt& at, const FileInfo& known)
{
    m_fd = openat(FdOf(at), at.name, O_PATH | O_CLOEXEC | (at.follow ? 0 : O_NOFOLLOW));
    if (m_fd < 0)
    {
        m_error = errno;
        return;
    }
    struct stat st;
    if (fstat(m_fd, &st) != 0)
    {
        m_error = errno;
        return;
    }
    if (IdOf(st) != known.id)
    {
        m_error = ESTALE;
        return;
    }
    if (!HasAttributes(st.st_mode))
    {
        m_error = EINVAL;
        return;
    }
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
    if (access(m_path.c_str(), F_OK) != 0)
    {
        // Without /proc a descriptor has no path: only a path the user named can be used as it is.
        if (FdOf(at) != AT_FDCWD)
        {
            m_error = EOPNOTSUPP;
            return;
        }
        m_path = at.name;
    }
    m_ok = true;
}

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FileHandle::Ok() const
{
    if (!m_ok)
        errno = m_error;
    return m_ok;
}

} // namespace posix

namespace testing
{
FaultHook SetFaultHook(FaultHook hook)
{
    return posix::g_faultHook.exchange(hook);
}
} // namespace testing

using namespace posix;

bool GetFileInfoAt(const FileAt& at, FileInfo& info, unsigned parts)
{
    struct statx st;
    if (StatAt(FdOf(at), at.name, kStatxTimes | kStatxMountId, st, at.follow) != 0)
        return false;
    FillInfo(at, st, AtHasDotName(at), parts, info);
    info.note.owner = st.stx_uid;
    return true;
}

bool SetAttributeWordAt(const FileAt& at, const FileInfo& known, uint32_t attributes)
{
    if (!HasAttributes(static_cast<uint16_t>(known.note.type)))
    {
        errno = EINVAL;
        return false;
    }
    const FileHandle handle(at, known);
    if (!handle.Ok())
        return false;
    const Node node = NodeOf(at, known);
    return StoreFor(handle.Path(), true, node).SetAttributes(handle.Path(), node, attributes);
}

uint32_t GetAttributeWord(const wxString& path)
{
    const std::string native = ToNative(path);
    FileInfo info;
    if (!GetFileInfoAt(FileAt{nullptr, native.c_str(), true}, info, kInfoAttributes))
        return platform::kInvalidAttributes;
    return info.attributes;
}

bool SetAttributeWord(const wxString& path, uint32_t attributes)
{
    const std::string native = ToNative(path);
    const FileAt at{nullptr, native.c_str(), true};
    FileInfo info;
    return GetFileInfoAt(at, info, kInfoBasic) && SetAttributeWordAt(at, info, attributes);
}

bool GetFileInfo(const wxString& path, FileInfo& info)
{
    const std::string native = ToNative(path);
    return GetFileInfoAt(FileAt{nullptr, native.c_str(), true}, info, kInfoAttributes | kInfoCreation);
}

bool FileExists(const wxString& path)
{
    struct statx st;
    return StatAt(AT_FDCWD, ToNative(path).c_str(), STATX_TYPE, st) == 0 && S_ISREG(st.stx_mode);
}

bool DirExists(const wxString& path)
{
    struct statx st;
    return StatAt(AT_FDCWD, ToNative(path).c_str(), STATX_TYPE, st) == 0 && S_ISDIR(st.stx_mode);
}

bool IsReadable(const wxString& path)
{
    return access(ToNative(path).c_str(), R_OK) == 0;
}

wxString GetCurrentDir()
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return wxString();
    const wxString dir = FromNative(cwd, std::strlen(cwd));
    std::free(cwd);
    return dir;
}

bool LookUpPath(const wxString& path, PathTarget& target)
{
    target = PathTarget();
    const std::string native = ToNative(path);
    struct statx st;
    if (StatAt(AT_FDCWD, native.c_str(), STATX_TYPE, st, false) != 0)
        return false;
    target.isLink = S_ISLNK(st.stx_mode);
    if (StatAt(AT_FDCWD, native.c_str(), STATX_TYPE | STATX_INO, st, true) != 0)
        return false;
    target.kind = S_ISREG(st.stx_mode)   ? PathTarget::Kind::File
                  : S_ISDIR(st.stx_mode) ? PathTarget::Kind::Folder
                                         : PathTarget::Kind::Other;
    target.id = IdOf(st);
    char* real = realpath(native.c_str(), nullptr);
    if (!real)
        return false;
    target.realPath = real;
    std::free(real);
    return true;
}

bool ResolveDir(const wxString& dir, wxString& resolved)
{
    char* real = realpath(ToNative(dir).c_str(), nullptr);
    if (!real)
        return false;
    struct statx st;
    const bool isDir = StatAt(AT_FDCWD, real, STATX_TYPE, st) == 0 && S_ISDIR(st.stx_mode);
    if (isDir)
        resolved = FromNative(real, std::strlen(real));
    std::free(real);
    if (!isDir)
        errno = ENOTDIR;
    return isDir;
}

} // namespace platform

namespace platform
{

bool GetFileStampAt(const FileAt& at, FileStamp& stamp)
{
    struct statx st;
    const int flags = AT_STATX_DONT_SYNC | (at.follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (statx(FdOf(at), at.name, flags, STATX_TYPE | STATX_INO | STATX_ATIME | STATX_MTIME | STATX_BTIME,
              &st) != 0)
        return false;
    stamp.regular = S_ISREG(st.stx_mode);
    stamp.id = IdOf(st);
    stamp.access = posix::FromStatx(st.stx_atime);
    stamp.modification = posix::FromStatx(st.stx_mtime);
    stamp.birth = (st.stx_mask & STATX_BTIME) ? posix::FromStatx(st.stx_btime) : FileTime();
    return true;
}

} // namespace platform
