// The store of an SMB mount (cifs): the server's own attribute word and creation time, through the
// client's extended attributes user.cifs.dosattrib (32 bits) and user.cifs.creationtime (NTTIME, 64 bits),
// both little-endian. The mode the client shows is made up from the mount's options; read-only comes from
// the attribute word.
#include "platform/posix/internal.h"

namespace platform
{
namespace posix
{
namespace
{

constexpr char kAttribName[] = "user.cifs.dosattrib";
constexpr char kCreationName[] = "user.cifs.creationtime";

class SmbAttributeStore final : public AttributeStore
{
public:
    std::vector<const char*> RawNames() const override { return {kAttribName, kCreationName}; }

    DosState Read(const char* path, bool follow, const Node& node) const override
    {
        DosState state;
        uint64_t word = 0;
        if (ReadXattrNumber(path, follow, kAttribName, 4, word))
            state.bits = static_cast<uint32_t>(word) & kDosBits;
        else if (ModeIsReadOnly(node.mode))
            state.bits = platform::kAttrReadOnly;
        uint64_t nt = 0;
        if (ReadXattrNumber(path, follow, kCreationName, 8, nt) && nt != 0 &&
            nt <= static_cast<uint64_t>(INT64_MAX))
        {
            state.hasCreation = true;
            state.creationNt = nt;
        }
        return state;
    }

    bool SetAttributes(const char* path, const Node&, uint32_t want) const override
    {
        uint64_t number = 0;
        if (!ReadXattrNumber(path, true, kAttribName, 4, number))
            return false;
        const uint32_t word = static_cast<uint32_t>(number);
        uint32_t wanted = (word & ~(kDosBits | platform::kAttrNormal)) | (want & kDosBits);
        // The server takes a word of 0 as "leave the attributes as they are": no attribute at all is
        // platform::kAttrNormal.
        if (wanted == 0)
            wanted = platform::kAttrNormal;
        if ((wanted & ~platform::kAttrNormal) == (word & ~platform::kAttrNormal))
            return true;
        if (FaultInjected(testing::FaultPoint::RecordWrite, path))
            return false;
        return WriteXattrNumber(path, kAttribName, wanted, 4);
    }

    bool SetCreation(const char* path, const Node&, uint64_t& creation) const override
    {
        // 0 asks the server to leave the time as it is.
        if (creation == 0)
        {
            errno = EINVAL;
            return false;
        }
        if (FaultInjected(testing::FaultPoint::RecordWrite, path))
            return false;
        if (!WriteXattrNumber(path, kCreationName, creation, 8))
            return false;
        // The server ignores some values without a word: what it kept is what counts.
        uint64_t stored = 0;
        if (!ReadXattrNumber(path, true, kCreationName, 8, stored))
            return false;
        if (stored != creation)
        {
            errno = EINVAL;
            return false;
        }
        return true;
    }
};

} // namespace

const AttributeStore& SmbStore()
{
    static const SmbAttributeStore store;
    return store;
}

} // namespace posix
} // namespace platform
