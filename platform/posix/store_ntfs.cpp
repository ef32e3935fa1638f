// The stores of NTFS: the kernel's ntfs driver and ntfs-3g (FUSE) both give the file's own attribute word
// as the extended attribute system.ntfs_attrib (32 bits, little-endian). Nothing of ours is ever kept in
// user.* attributes there: NTFS would store them as extended attributes or named streams that Windows
// does not read as attributes.
#include "platform/posix/internal.h"

#include <cstring>

namespace platform
{
namespace posix
{
namespace
{

constexpr char kAttribName[] = "system.ntfs_attrib";
constexpr char kCreationName[] = "system.ntfs_crtime"; // NTTIME, 64 bits little-endian (ntfs-3g)

/// Reads NTFS's attribute word; false with errno when the file system does not give it.
bool ReadWord(const char* path, bool follow, uint32_t& word)
{
    uint64_t number = 0;
    if (!ReadXattrNumber(path, follow, kAttribName, 4, number))
        return false;
    word = static_cast<uint32_t>(number);
    return true;
}

/// Gives the attribute word the bits of `want`, keeping every other bit NTFS keeps. "No attribute" is
/// platform::kAttrNormal, which goes with no other bit. `refuseSystem` keeps the system bit off a file
/// that does not have it (see Ntfs3gAttributeStore): that bit then fails with EINVAL, the others are set.
bool WriteBits(const char* path, uint32_t want, bool& written, bool refuseSystem = false)
{
    written = false;
    uint32_t word = 0;
    if (!ReadWord(path, true, word))
        return false;
    int error = 0;
    if (refuseSystem && (want & platform::kAttrSystem) && !(word & platform::kAttrSystem))
    {
        want &= ~platform::kAttrSystem;
        error = EINVAL;
    }
    uint32_t wanted = (word & ~(kDosBits | platform::kAttrNormal)) | (want & kDosBits);
    if (wanted == 0)
        wanted = platform::kAttrNormal;
    if ((wanted & ~platform::kAttrNormal) == (word & ~platform::kAttrNormal))
    {
        errno = error;
        return error == 0;
    }
    if (FaultInjected(testing::FaultPoint::RecordWrite, path))
        return false;
    if (!WriteXattrNumber(path, kAttribName, wanted, 4))
        return false;
    written = true;
    errno = error;
    return error == 0;
}

/// True when the regular file at `path` would read as another kind of file to ntfs-3g once it has the
/// system bit: ntfs-3g takes a system file of 0 bytes for a FIFO, of 1 byte for a socket, and one that
/// begins with an "Intx" header for a device or a symbolic link (the files of the old Unix subsystem for
/// Windows). Windows itself sees an ordinary file.
bool BecomesSpecialWithSystemBit(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true; // cannot tell: better not
    struct stat st;
    char head[8] = {};
    bool special = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 2;
    if (!special && pread(fd, head, sizeof head, 0) >= 4)
        special = std::memcmp(head, "Intx", 4) == 0;
    close(fd);
    return special;
}

/// The kernel's ntfs driver: read-only also shows in the mode; the birth time is NTFS's creation time and
/// cannot be set (the driver accepts a creation-time write but keeps it as a stray extended attribute).
class Ntfs3AttributeStore final : public AttributeStore
{
public:
    std::vector<const char*> RawNames() const override { return {kAttribName}; }

    DosState Read(const char* path, bool follow, const Node& node) const override
    {
        DosState state;
        uint32_t word = 0;
        if (ReadWord(path, follow, word))
            state.bits = word & kDosBits;
        else if (ModeIsReadOnly(node.mode))
            state.bits = platform::kAttrReadOnly;
        return state;
    }

    bool SetAttributes(const char* path, const Node& node, uint32_t want) const override
    {
        bool written = false;
        if (!WriteBits(path, want, written))
            return false;
        if (!written)
            return true;
        // The driver gives the file the permission bits 0666 or 0444 with every attribute write: put back
        // the ones it had, with the write bits the read-only bit asks for.
        struct stat st;
        if (stat(path, &st) != 0)
            return true;
        const mode_t oldMode = node.mode & 07777;
        const bool readOnly = (want & platform::kAttrReadOnly) != 0;
        mode_t mode =
            readOnly ? oldMode & ~0222 : (ModeIsReadOnly(node.mode) ? WritableMode(oldMode) : oldMode);
        if ((st.st_mode & 07777) != mode && chmod(path, mode) != 0)
            return false;
        return true;
    }

    bool CanSetCreation() const override { return false; }

    bool SetCreation(const char*, const Node&, uint64_t&) const override
    {
        errno = EOPNOTSUPP;
        return false;
    }
};

/// ntfs-3g: the mode means nothing (every file reads 0777), read-only lives in the attribute word alone;
/// the creation time is read and written as system.ntfs_crtime (statx reports none).
class Ntfs3gAttributeStore final : public AttributeStore
{
public:
    std::vector<const char*> RawNames() const override { return {kAttribName, kCreationName}; }

    DosState Read(const char* path, bool follow, const Node&) const override
    {
        DosState state;
        uint32_t word = 0;
        if (ReadWord(path, follow, word))
            state.bits = word & kDosBits;
        uint64_t nt = 0;
        if (ReadXattrNumber(path, follow, kCreationName, 8, nt))
        {
            state.hasCreation = nt <= static_cast<uint64_t>(INT64_MAX);
            state.creationNt = state.hasCreation ? nt : 0;
        }
        return state;
    }

    bool SetAttributes(const char* path, const Node& node, uint32_t want) const override
    {
        // A file that would turn into a FIFO, socket, device or link for every Linux program (and for
        // this one, which could then not even clear the bit again) does not get the system bit here.
        const bool refuseSystem =
            S_ISREG(node.mode) && (want & platform::kAttrSystem) && BecomesSpecialWithSystemBit(path);
        bool written = false;
        return WriteBits(path, want, written, refuseSystem);
    }

    bool SetCreation(const char* path, const Node&, uint64_t& creation) const override
    {
        if (FaultInjected(testing::FaultPoint::RecordWrite, path))
            return false;
        if (!WriteXattrNumber(path, kCreationName, creation, 8))
            return false;
        ReadXattrNumber(path, true, kCreationName, 8, creation); // what was really kept, where it can tell
        return true;
    }
};

} // namespace

const AttributeStore& Ntfs3Store()
{
    static const Ntfs3AttributeStore store;
    return store;
}

const AttributeStore& Ntfs3gStore()
{
    static const Ntfs3gAttributeStore store;
    return store;
}

} // namespace posix
} // namespace platform
