// The store of ordinary Linux file systems (ext4, xfs, btrfs, tmpfs...): read-only from the write bits,
// hidden from a dot-name, everything else, and a creation time, in the DOS attribute record
// user.DOSATTRIB, in the form a file server sharing the folder reads and writes too.
#include "platform/posix/dosattrib.h"
#include "platform/posix/internal.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace platform
{
namespace posix
{
namespace
{

constexpr char kRecordName[] = "user.DOSATTRIB";

/// One file's record as read from the file system.
struct StoredRecord
{
    bool present = false; ///< the file has a record
    int readError = 0;    ///< errno of a read that failed otherwise (ENOTSUP: no extended attributes)
    std::string value;    ///< its bytes
    dosattrib::RecordView view;
};

StoredRecord ReadRecord(const char* path, bool follow)
{
    StoredRecord rec;
    if (ReadXattr(path, follow, kRecordName, rec.value))
    {
        rec.present = true;
        rec.view = dosattrib::ParseRecordValue(rec.value);
    }
    else if (errno != ENODATA)
        rec.readError = errno;
    return rec;
}

int StoreRecord(const char* path, const Node& node, const std::string& value)
{
    return WithOwnerWriteAccess(path, node,
                                [&]
                                {
                                    if (FaultInjected(testing::FaultPoint::RecordWrite, path))
                                        return -1;
                                    return setxattr(path, kRecordName, value.data(), value.size(), 0);
                                });
}

int RemoveRecord(const char* path, const Node& node)
{
    return WithOwnerWriteAccess(path, node,
                                [&]
                                {
                                    if (FaultInjected(testing::FaultPoint::RecordWrite, path))
                                        return -1;
                                    const int r = removexattr(path, kRecordName);
                                    return (r != 0 && errno == ENODATA) ? 0 : r;
                                });
}

class RecordStore final : public AttributeStore
{
public:
    std::vector<const char*> RawNames() const override { return {kRecordName}; }

    DosState Read(const char* path, bool follow, const Node& node) const override
    {
        const StoredRecord rec = ReadRecord(path, follow);
        DosState state;
        state.bits = GivenBits(node);
        if (rec.present)
        {
            state.bits |= rec.view.attrib & kDosBits;
            state.hasCreation = rec.view.hasCreation && rec.view.creation <= static_cast<uint64_t>(INT64_MAX);
            state.creationNt = state.hasCreation ? rec.view.creation : 0;
        }
        return state;
    }

    bool SetAttributes(const char* path, const Node& node, uint32_t want) const override
    {
        const StoredRecord rec = ReadRecord(path, true);
        const uint32_t recorded = rec.present ? rec.view.attrib & kDosBits : 0;
        const uint32_t current = recorded | GivenBits(node);
        uint32_t word = want & kDosBits;
        if (word == current)
            return true;

        int error = 0;
        const mode_t oldMode = node.mode & 07777;
        mode_t newMode = oldMode;
        if ((word ^ current) & platform::kAttrReadOnly)
        {
            if (word & platform::kAttrReadOnly)
                newMode = oldMode & ~0222;
            else if (ModeIsReadOnly(node.mode))
                newMode = WritableMode(oldMode);
            if (newMode != oldMode && node.uid != geteuid() && geteuid() != 0)
            {
                // Only the owner may change the mode: read-only stays as it is, in the record too.
                error = EPERM;
                newMode = oldMode;
                word = (word & ~platform::kAttrReadOnly) | (current & platform::kAttrReadOnly);
            }
        }

        // Only the bits whose reading changes are written to the record; a bit the name or mode gives
        // stays as stored there.
        const uint32_t change = word ^ current;
        const uint32_t newBits = (recorded & ~change) | (word & change);
        enum class Op
        {
            None,
            Store,
            Remove
        } op = Op::None;
        std::string value;
        if (rec.readError)
        {
            // Without any record (the file system keeps none) read-only needs none.
            if (newBits & kRecordBits)
                error = error ? error : rec.readError;
        }
        else if (!rec.present)
        {
            // A record is made only for hidden, system or archive; it then keeps the whole word, read-only
            // included, so that a file server sees the same word.
            if (newBits & kRecordBits)
            {
                op = Op::Store;
                value = dosattrib::NewRecordValue(word, nullptr);
            }
        }
        else
        {
            const uint32_t attrib = (rec.view.attrib & ~kDosBits) | newBits;
            const bool text = rec.view.kind == dosattrib::RecordView::Kind::Text;
            if (text && !(attrib & kDosBits))
                op = Op::Remove; // a text record that says nothing any more
            else if (text && attrib == rec.view.attrib)
                ; // the record already says this
            else if (dosattrib::RewriteRecordAttributes(rec.value, attrib, value))
            {
                // A versioned record written by a file server keeps its other fields: the word changes
                // in place.
                if (value != rec.value)
                    op = Op::Store;
            }
            else if (newBits != recorded)
                error = error ? error : EINVAL; // a record of a form not understood is never rewritten
        }

        Node now = node;
        auto applyMode = [&]
        {
            if (newMode == oldMode)
                return;
            if (FaultInjected(testing::FaultPoint::ModeWrite, path) || chmod(path, newMode) != 0)
                error = error ? error : errno;
            else
                now.mode = static_cast<uint16_t>((node.mode & S_IFMT) | newMode);
        };
        auto applyRecord = [&]
        {
            if (op != Op::None &&
                (op == Op::Store ? StoreRecord(path, now, value) : RemoveRecord(path, now)) != 0)
                error = error ? error : errno;
        };
        // The record is written while the file is writable: before the write bits go, after they come back.
        if (ModeIsReadOnly(newMode) && !ModeIsReadOnly(oldMode))
        {
            applyRecord();
            applyMode();
        }
        else
        {
            applyMode();
            applyRecord();
        }
        if (error)
            errno = error;
        return error == 0;
    }

    bool SetCreation(const char* path, const Node& node, uint64_t& creation) const override
    {
        const StoredRecord rec = ReadRecord(path, true);
        if (rec.readError)
        {
            errno = rec.readError;
            return false;
        }
        std::string value;
        if (!rec.present)
        {
            // A new record keeps the bits the file reads with, so that a file server sees the same word.
            value = dosattrib::NewRecordValue(GivenBits(node), &creation);
        }
        else if (!dosattrib::RewriteRecordCreation(rec.value, creation, value))
        {
            errno = EINVAL; // a record of a form not understood is never rewritten
            return false;
        }
        else if (value == rec.value)
            return true;
        return StoreRecord(path, node, value) == 0;
    }

private:
    static uint32_t GivenBits(const Node& node)
    {
        return (ModeIsReadOnly(node.mode) ? platform::kAttrReadOnly : 0) |
               (node.dotName ? platform::kAttrHidden : 0);
    }
};

} // namespace

const AttributeStore& LinuxStore()
{
    static const RecordStore store;
    return store;
}

} // namespace posix
} // namespace platform
