// A file's attribute state exactly as stored, read and written back byte for byte (the undo journal).
#include "platform/posix/internal.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform
{
namespace posix
{
namespace
{

/// True when the store keeps a value of this name.
bool StoreKeeps(const AttributeStore& store, const std::string& name)
{
    const std::vector<const char*> names = store.RawNames();
    return std::any_of(names.begin(), names.end(), [&](const char* known) { return name == known; });
}

} // namespace

bool AttributeStore::ReadRaw(const char* path, const Node&, std::vector<StoredValue>& values) const
{
    values.clear();
    for (const char* name : RawNames())
    {
        StoredValue value;
        value.name = name;
        if (ReadXattr(path, true, name, value.bytes))
            value.present = true;
        else if (errno != ENODATA && errno != ENOTSUP)
            return false;
        else
            value.bytes.clear();
        values.push_back(std::move(value));
    }
    return true;
}

bool AttributeStore::WriteRaw(const char* path, const Node& node,
                              const std::vector<StoredValue>& values) const
{
    std::vector<StoredValue> current;
    if (!ReadRaw(path, node, current))
        return false;
    for (const StoredValue& value : values)
    {
        bool bSame = false;
        for (const StoredValue& now : current)
            if (now.name == value.name)
                bSame = now == value;
        if (bSame)
            continue;
        const int result = WithOwnerWriteAccess(
            path, node,
            [&]
            {
                if (value.present)
                    return setxattr(path, value.name.c_str(), value.bytes.data(), value.bytes.size(), 0);
                const int r = removexattr(path, value.name.c_str());
                return (r != 0 && errno == ENODATA) ? 0 : r;
            });
        if (result != 0)
            return false;
    }
    return true;
}

} // namespace posix

using namespace posix;

bool ReadAttributeState(const FileAt& at, const FileInfo& known, AttributeState& state)
{
    const FileHandle handle(at, known);
    if (!handle.Ok())
        return false;
    const Node node = NodeOf(at, known);
    AttributeState read;
    read.word = known.note.type & 07777;
    if (!StoreFor(handle.Path(), true, node).ReadRaw(handle.Path(), node, read.values))
        return false;
    state = std::move(read);
    return true;
}

bool WriteAttributeState(const FileAt& at, const FileInfo& known, const AttributeState& state)
{
    const FileHandle handle(at, known);
    if (!handle.Ok())
        return false;
    const Node node = NodeOf(at, known);
    const AttributeStore& store = StoreFor(handle.Path(), true, node);
    // Only the values this file's file system keeps its attributes in: a state naming any other extended
    // attribute (a capability, an access list) is not one this program read, and nothing of it is written.
    for (const StoredValue& value : state.values)
        if (!StoreKeeps(store, value.name))
        {
            errno = EINVAL;
            return false;
        }
    // The values first, while the file's mode may still let its owner write them; then the mode.
    if (!store.WriteRaw(handle.Path(), node, state.values))
        return false;
    if ((known.note.type & 07777) != state.word && chmod(handle.Path(), static_cast<mode_t>(state.word)) != 0)
        return false;
    return true;
}

bool IsAttributeValueName(const std::string& name)
{
    for (const AttributeStore* store :
         {&LinuxStore(), &FatStore(), &Ntfs3Store(), &Ntfs3gStore(), &SmbStore()})
        if (StoreKeeps(*store, name))
            return true;
    return false;
}

} // namespace platform
