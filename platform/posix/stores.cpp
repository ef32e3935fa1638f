// The choice of attribute store per file system: by the type statfs reports and, for FUSE mounts (which
// all report one type), by the type in the mount table or a look at what the file system answers.
#include "platform/posix/internal.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{
namespace posix
{
namespace
{

// Types some older kernel headers lack.
constexpr unsigned long kExfatMagic = 0x2011BAB0ul;
constexpr unsigned long kNtfs3Magic = 0x7366746Eul;   // "ntfs": the kernel's ntfs driver (ntfs3)
constexpr unsigned long kNtfsOldMagic = 0x5346544Eul; // "NTFS": the kernel's ntfs driver before ntfs3
constexpr unsigned long kFuseMagic = 0x65735546ul;
constexpr unsigned long kCifsMagic = 0xFF534D42ul;
constexpr unsigned long kSmb2Magic = 0xFE534D42ul;

/// The file system type the mount table gives for the device `dev` ("fuseblk", "fuse.ntfs-3g"...), or
/// empty when it has no entry for it.
std::string MountType(uint64_t dev)
{
    std::string type;
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f)
        return type;
    char* line = nullptr;
    size_t size = 0;
    const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    while (getline(&line, &size, f) > 0)
    {
        // ID parent major:minor root mount-point options [optional fields...] - type source super-options
        char devField[64];
        if (std::sscanf(line, "%*s %*s %63s", devField) != 1 || wanted != devField)
            continue;
        const char* dash = std::strstr(line, " - ");
        char typeField[128];
        if (dash && std::sscanf(dash + 3, "%127s", typeField) == 1)
        {
            type = typeField;
            break;
        }
    }
    std::free(line);
    std::fclose(f);
    return type;
}

/// The store of a FUSE mount: ntfs-3g keeps NTFS's own attributes, any other keeps the DOS attribute
/// record where it takes extended attributes at all.
const AttributeStore& FuseStore(const char* path, const Node& node)
{
    const std::string type = MountType(node.dev);
    if (type.find("ntfs") != std::string::npos)
        return Ntfs3gStore();
    if (type == "fuseblk" || type == "fuse")
    {
        // No subtype given: a file system that answers for NTFS's attribute word is ntfs-3g.
        std::string value;
        if (ReadXattr(path, true, "system.ntfs_attrib", value) && value.size() == 4)
            return Ntfs3gStore();
    }
    return LinuxStore();
}

const AttributeStore& StoreForFileSystem(unsigned long type, const char* path, const Node& node)
{
    switch (type)
    {
    case MSDOS_SUPER_MAGIC:
    case kExfatMagic:
        return FatStore();
    case kNtfs3Magic:
    case kNtfsOldMagic:
        return Ntfs3Store();
    case kCifsMagic:
    case kSmb2Magic:
        return SmbStore();
    case kFuseMagic:
        return FuseStore(path, node);
    default:
        return LinuxStore();
    }
}

} // namespace

const AttributeStore& StoreFor(const char* path, bool follow, const Node& node)
{
    // A mount's unique identity stands for one file system for as long as the system runs. Where the
    // kernel gives none, the device number stands in: it can come back with another file system on it (a
    // stick replaced while the window is open), and a store meeting a file system not its own fails
    // cleanly (ENOTTY, ENOTSUP), it never writes anything else.
    const std::pair<uint64_t, uint64_t> key(node.mount, node.mount ? 0 : node.dev);
    // Consecutive files mostly live on one mount: look it up only when it changes.
    thread_local std::pair<uint64_t, uint64_t> lastKey;
    thread_local const AttributeStore* lastStore = nullptr;
    if (lastStore && lastKey == key)
        return *lastStore;

    static std::mutex lock;
    static std::vector<std::pair<std::pair<uint64_t, uint64_t>, const AttributeStore*>> known;
    std::lock_guard<std::mutex> guard(lock);
    const AttributeStore* store = nullptr;
    for (const auto& entry : known)
        if (entry.first == key)
            store = entry.second;
    if (!store)
    {
        // The file system is asked through a descriptor of the very file, so that a link put in its place
        // meanwhile cannot make a mount look like another file system.
        const int fd = open(path, O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
        struct stat st;
        struct statfs fs;
        const bool same = fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == node.dev &&
                          (st.st_mode & S_IFMT) == (node.mode & S_IFMT) && fstatfs(fd, &fs) == 0;
        if (same)
        {
            const std::string exact = "/proc/self/fd/" + std::to_string(fd);
            store = &StoreForFileSystem(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul, exact.c_str(),
                                        node);
        }
        if (fd >= 0)
            close(fd);
        // A file that is gone or not the one read: its store does not matter, and is not remembered.
        if (!store)
            return LinuxStore();
        known.emplace_back(key, store);
    }
    lastKey = key;
    lastStore = store;
    return *store;
}

} // namespace posix
} // namespace platform
