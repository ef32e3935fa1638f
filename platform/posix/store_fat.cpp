// The store of vfat and exfat: the attribute byte of the directory entry, read and written with the FAT
// ioctls on an open descriptor. These file systems keep no extended attributes and a birth time that
// cannot be set; the mode's write bits follow the read-only bit.
#include "platform/posix/internal.h"

#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

namespace platform
{
namespace posix
{
namespace
{

/// A descriptor of the file for the ioctls, closed when it goes. The file is opened for reading only,
/// without blocking (it is a regular file or folder: FillInfo and FileHandle made sure).
class OpenFile
{
public:
    OpenFile(const char* path, bool follow)
        : m_fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)))
    {
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

constexpr char kRawName[] = "fat.attributes";

class FatAttributeStore final : public AttributeStore
{
public:
    std::vector<const char*> RawNames() const override { return {kRawName}; }

    /// The attribute byte the driver keeps, as four little-endian bytes (the ioctl's word).
    bool ReadRaw(const char* path, const Node&, std::vector<StoredValue>& values) const override
    {
        values.clear();
        const OpenFile file(path, true);
        uint32_t attr = 0;
        if (file.Fd() < 0)
            return false;
        StoredValue value;
        value.name = kRawName;
        if (ioctl(file.Fd(), FAT_IOCTL_GET_ATTRIBUTES, &attr) == 0)
        {
            value.present = true;
            value.bytes = PutLe(attr, 4);
        }
        else if (errno != ENOTTY)
            return false;
        values.push_back(value);
        return true;
    }

    bool WriteRaw(const char* path, const Node& node, const std::vector<StoredValue>& values) const override
    {
        std::vector<StoredValue> current;
        if (!ReadRaw(path, node, current))
            return false;
        if (current == values)
            return true;
        for (const StoredValue& value : values)
        {
            if (value.name != kRawName || !value.present || value.bytes.size() != 4)
                continue;
            const OpenFile file(path, true);
            uint32_t attr = static_cast<uint32_t>(GetLe(value.bytes));
            if (file.Fd() < 0 || ioctl(file.Fd(), FAT_IOCTL_SET_ATTRIBUTES, &attr) != 0)
                return false;
        }
        return true;
    }

    DosState Read(const char* path, bool follow, const Node& node) const override
    {
        DosState state;
        const OpenFile file(path, follow);
        uint32_t attr = 0;
        if (file.Fd() >= 0 && ioctl(file.Fd(), FAT_IOCTL_GET_ATTRIBUTES, &attr) == 0)
            state.bits = attr & kDosBits;
        else if (ModeIsReadOnly(node.mode))
            state.bits = platform::kAttrReadOnly; // the driver shows the read-only bit in the mode
        return state;
    }

    bool SetAttributes(const char* path, const Node& node, uint32_t want) const override
    {
        const OpenFile file(path, true);
        if (file.Fd() < 0)
            return false;
        uint32_t attr = 0;
        if (ioctl(file.Fd(), FAT_IOCTL_GET_ATTRIBUTES, &attr) != 0)
        {
            if (errno != ENOTTY)
                return false;
            // A driver without the ioctls (exfat before 6.x): read-only alone can go through the mode.
            return SetReadOnlyOnly(path, node, want);
        }
        const uint32_t wanted = (attr & ~kDosBits) | (want & kDosBits);
        if (wanted == attr)
            return true;
        if (FaultInjected(testing::FaultPoint::RecordWrite, path))
            return false;
        // The driver keeps the volume and folder bits itself and turns read-only into the mode too.
        uint32_t value = wanted;
        return ioctl(file.Fd(), FAT_IOCTL_SET_ATTRIBUTES, &value) == 0;
    }

    bool CanSetCreation() const override { return false; }

    bool SetCreation(const char*, const Node&, uint64_t&) const override
    {
        errno = EOPNOTSUPP;
        return false;
    }

private:
    static bool SetReadOnlyOnly(const char* path, const Node& node, uint32_t want)
    {
        const bool readOnly = (want & platform::kAttrReadOnly) != 0;
        int error = 0;
        if (readOnly != ModeIsReadOnly(node.mode))
        {
            const mode_t mode = node.mode & 07777;
            const mode_t newMode = readOnly ? mode & ~0222 : WritableMode(mode);
            if (FaultInjected(testing::FaultPoint::ModeWrite, path) || chmod(path, newMode) != 0)
                error = errno;
        }
        if (!error && (want & kRecordBits))
            error = EOPNOTSUPP;
        if (error)
            errno = error;
        return error == 0;
    }
};

} // namespace

const AttributeStore& FatStore()
{
    static const FatAttributeStore store;
    return store;
}

} // namespace posix
} // namespace platform
