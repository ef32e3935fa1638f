// The platform layer on Linux: statx, extended attributes, utimensat, opendir/readdir, realpath.
#include "platform/platform.h"
#include "platform/dosattrib.h"
#include "platform/faulthook.h"

#include <dirent.h>
#include <linux/magic.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <wx/strconv.h>

namespace platform
{
namespace detail
{
wchar_t UpperCharWithoutLocale(wchar_t c);
}

namespace
{

constexpr uint32_t kDosBits =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr uint32_t kRecordBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
#ifdef STATX_MNT_ID_UNIQUE
constexpr unsigned kStatxMountId = STATX_MNT_ID_UNIQUE;
#else
constexpr unsigned kStatxMountId = 0x4000; // a mount identity never reused while the system runs (6.8)
#endif
constexpr unsigned kStatxTimes = STATX_BASIC_STATS | STATX_BTIME;

// ---------------------------------------------------------------------------------------------------------
// Text and times

const wxMBConvUTF8& PathConv()
{
    static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}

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

// NTTIME: 100-nanosecond units since 1601-01-01 00:00 UTC.
constexpr uint64_t kNtTimeAt1970 = 116444736000000000ull;

bool MsFromNtTime(uint64_t nt, int64_t& ms)
{
    if (nt > static_cast<uint64_t>(INT64_MAX))
        return false;
    const int64_t since1970 = static_cast<int64_t>(nt) - static_cast<int64_t>(kNtTimeAt1970);
    ms = since1970 / 10000;
    if (since1970 % 10000 < 0)
        --ms;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The file as statx reports it

/// What the attribute stores need to know of a file besides its path.
struct Node
{
    uint16_t mode = 0; // type and permission bits
    uint32_t uid = 0;
    uint64_t dev = 0;
    bool dotName = false; // the name begins with "." (and is not "." or "..")
};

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

Node MakeNode(const struct statx& st, bool dotName)
{
    Node node;
    node.mode = st.stx_mode;
    node.uid = st.stx_uid;
    node.dev = makedev(st.stx_dev_major, st.stx_dev_minor);
    node.dotName = dotName;
    return node;
}

/// Regular files and folders carry attributes; FIFOs, sockets and devices are never files here.
bool HasAttributes(uint16_t mode)
{
    return S_ISREG(mode) || S_ISDIR(mode);
}

bool ModeIsReadOnly(uint16_t mode)
{
    return (mode & 0222) == 0;
}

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

/// The mode with the write bits given back: the owner's always, group's and others' where they may read,
/// less the umask.
mode_t WritableMode(mode_t mode)
{
    return mode | 0200 | (((mode & 0044) >> 1) & ~ProcessUmask() & 0022);
}

std::atomic<testing::FaultHook> g_faultHook{nullptr};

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

// ---------------------------------------------------------------------------------------------------------
// The DOS attribute record: the extended attribute user.DOSATTRIB.
//
// Two forms exist. The plain form is the attribute word as hex text ("0x22"), with or without a NUL.
// The versioned form is a NUL-terminated string ("0x.." for version 3, empty for 4 and 5), padding to
// 2 bytes, the version as uint16 twice, padding to 4 bytes, then the version's fields, each aligned to
// 4 bytes from the start of the value (little-endian):
//   3: valid_flags, attrib, ea_size, size (u64), alloc_size (u64), create_time, change_time
//   4: valid_flags, attrib, itime, create_time
//   5: valid_flags, attrib, create_time
// valid_flags 0x1: attrib is valid; 0x10: create_time is valid. Times are NTTIME.

const char kRecordName[] = "user.DOSATTRIB";
constexpr uint32_t kValidAttrib = 0x1;
constexpr uint32_t kValidCreation = 0x10;

struct RecordLayout
{
    size_t attrib;   // offset of the attribute word from the version's fields
    size_t creation; // offset of the creation time
    size_t size;     // size of the version's fields
};

bool LayoutOf(unsigned version, RecordLayout& layout)
{
    switch (version)
    {
    case 3:
        layout = {4, 28, 44};
        return true;
    case 4:
        layout = {4, 16, 24};
        return true;
    case 5:
        layout = {4, 8, 16};
        return true;
    default:
        return false;
    }
}

uint32_t GetLe32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

uint64_t GetLe64(const std::string& s, size_t at)
{
    return GetLe32(s, at) | static_cast<uint64_t>(GetLe32(s, at + 4)) << 32;
}

void PutLe(std::string& s, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        s[at + i] = static_cast<char>(v & 0xff);
}

size_t Align(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

std::string HexWord(uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, word);
    return text;
}

/// Parses hex text ("0x22", "22"); false when it is not a number.
bool ParseHexWord(const std::string& text, uint32_t& word)
{
    const char* p = text.c_str();
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    if (!isxdigit(static_cast<unsigned char>(*p)))
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(p, &end, 16);
    while (*end == ' ' || *end == '\n')
        ++end;
    if (*end != '\0' || value > UINT32_MAX)
        return false;
    word = static_cast<uint32_t>(value);
    return true;
}

/// One file's DOS attribute record as read from the file system.
struct Record
{
    enum class Kind
    {
        None,      ///< the file has no record
        Text,      ///< the plain hex text
        Versioned, ///< a versioned record of a known version
        Unreadable ///< a record of a form not understood, or one that could not be read: never rewritten
    };
    Kind kind = Kind::None;
    int readError = 0;     // errno of a failed read (ENOTSUP: the file system keeps no such attributes)
    std::string value;     // the stored bytes
    bool textNul = false;  // Text: the text ends with a NUL
    std::string prefix;    // Versioned: the leading string, without its NUL
    unsigned version = 0;  // Versioned
    size_t fields = 0;     // Versioned: offset of the version's fields
    RecordLayout layout{}; // Versioned
    uint32_t attrib = 0;   // the stored attribute word (0 when not valid)
    bool attribValid = false;
    bool hasCreation = false;
    uint64_t creation = 0; // NTTIME
};

void ParseRecord(Record& rec)
{
    const std::string& v = rec.value;
    const size_t nul = v.find('\0');
    if (nul == std::string::npos || nul + 1 == v.size())
    {
        rec.textNul = nul != std::string::npos;
        rec.attribValid = ParseHexWord(v.substr(0, nul), rec.attrib);
        rec.kind = rec.attribValid ? Record::Kind::Text : Record::Kind::Unreadable;
        return;
    }
    rec.kind = Record::Kind::Unreadable;
    rec.prefix = v.substr(0, nul);
    const size_t at = Align(nul + 1, 2);
    if (at + 4 > v.size())
        return;
    const unsigned version = static_cast<unsigned char>(v[at]) | static_cast<unsigned char>(v[at + 1]) << 8;
    const unsigned again = static_cast<unsigned char>(v[at + 2]) | static_cast<unsigned char>(v[at + 3]) << 8;
    const size_t fields = Align(at + 4, 4);
    RecordLayout layout;
    if (version != again || !LayoutOf(version, layout) || fields + layout.size > v.size())
    {
        // Older versions still carry the word as hex text in front.
        rec.attribValid = ParseHexWord(rec.prefix, rec.attrib);
        return;
    }
    rec.kind = Record::Kind::Versioned;
    rec.version = version;
    rec.fields = fields;
    rec.layout = layout;
    const uint32_t valid = GetLe32(v, fields);
    rec.attribValid = (valid & kValidAttrib) != 0;
    rec.attrib = rec.attribValid ? GetLe32(v, fields + layout.attrib) : 0;
    rec.hasCreation = (valid & kValidCreation) != 0;
    rec.creation = rec.hasCreation ? GetLe64(v, fields + layout.creation) : 0;
}

ssize_t GetXattr(const char* path, bool follow, void* buffer, size_t size)
{
    return follow ? getxattr(path, kRecordName, buffer, size) : lgetxattr(path, kRecordName, buffer, size);
}

/// Reads the record of the file at `path` (a link at its end followed when `follow`). A missing record is
/// Kind::None; a read that fails otherwise is Kind::Unreadable with readError set (ENOTSUP where extended
/// attributes are not kept).
Record ReadRecord(const char* path, bool follow)
{
    Record rec;
    char buffer[256];
    ssize_t n = GetXattr(path, follow, buffer, sizeof buffer);
    if (n >= 0)
        rec.value.assign(buffer, static_cast<size_t>(n));
    else
    {
        while (n < 0 && errno == ERANGE)
        {
            const ssize_t size = GetXattr(path, follow, nullptr, 0);
            if (size < 0)
                break;
            rec.value.resize(static_cast<size_t>(size) + 64);
            n = GetXattr(path, follow, &rec.value[0], rec.value.size());
            if (n >= 0)
                rec.value.resize(static_cast<size_t>(n));
        }
        if (n < 0)
        {
            if (errno != ENODATA)
            {
                rec.kind = Record::Kind::Unreadable;
                rec.readError = errno;
            }
            rec.value.clear();
            return rec;
        }
    }
    ParseRecord(rec);
    return rec;
}

/// The bytes of a versioned record with a new attribute word and valid flags (and creation time when
/// `creation` is given); every other byte is kept. Version 3's leading text follows the attribute word.
std::string RewriteVersioned(const Record& rec, uint32_t attrib, uint32_t validFlags,
                             const uint64_t* creation)
{
    const std::string& v = rec.value;
    std::string prefix = rec.prefix;
    if (rec.version == 3 && attrib != GetLe32(v, rec.fields + rec.layout.attrib))
        prefix = HexWord(attrib);
    std::string out;
    size_t fields = rec.fields;
    if (prefix == rec.prefix)
        out = v;
    else
    {
        out = prefix;
        out.push_back('\0');
        out.resize(Align(out.size(), 2), '\0');
        const size_t at = out.size();
        out.resize(at + 4);
        PutLe(out, at, rec.version, 2);
        PutLe(out, at + 2, rec.version, 2);
        out.resize(Align(out.size(), 4), '\0');
        fields = out.size();
        out.append(v, rec.fields, std::string::npos);
    }
    PutLe(out, fields, validFlags, 4);
    PutLe(out, fields + rec.layout.attrib, attrib, 4);
    if (creation)
        PutLe(out, fields + rec.layout.creation, *creation, 8);
    return out;
}

/// A new version 3 record: the form that carries a creation time and stays readable as hex text.
std::string NewVersion3(uint32_t attrib, const uint64_t* creation)
{
    Record blank;
    blank.kind = Record::Kind::Versioned;
    blank.version = 3;
    blank.prefix = HexWord(0);
    LayoutOf(3, blank.layout);
    blank.value = blank.prefix;
    blank.value.push_back('\0');
    blank.value.resize(Align(blank.value.size(), 2), '\0');
    const size_t at = blank.value.size();
    blank.value.resize(at + 4);
    PutLe(blank.value, at, 3, 2);
    PutLe(blank.value, at + 2, 3, 2);
    blank.value.resize(Align(blank.value.size(), 4), '\0');
    blank.fields = blank.value.size();
    blank.value.resize(blank.fields + blank.layout.size, '\0');
    blank.attribValid = true;
    return RewriteVersioned(blank, attrib, kValidAttrib | (creation ? kValidCreation : 0), creation);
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

// ---------------------------------------------------------------------------------------------------------
// Attribute stores: how a kind of file system keeps the DOS attribute bits and a creation time it cannot
// keep itself. One store serves each file system type, chosen once per device.

/// The attribute bits and creation time a store reads for a file.
struct DosState
{
    uint32_t bits = 0; ///< read-only, hidden, system, archive
    bool hasCreation = false;
    int64_t creationMs = 0;
    uint64_t creationNt = 0; // the same in 100-ns units since 1601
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

    /// Stores a creation time (NTTIME) the file system keeps no settable field for, at `path` as above.
    /// Returns false with errno on failure.
    virtual bool SetCreation(const char* path, const Node& node, uint64_t creation) const = 0;
};

/// Ordinary Linux file systems (ext4, xfs, btrfs, tmpfs...): read-only from the write bits, hidden from a
/// dot-name, everything else in the DOS attribute record.
class RecordStore final : public AttributeStore
{
public:
    DosState Read(const char* path, bool follow, const Node& node) const override
    {
        const Record rec = ReadRecord(path, follow);
        DosState state;
        state.bits = (rec.attrib & kDosBits) | GivenBits(node);
        int64_t ms = 0;
        if (rec.hasCreation && MsFromNtTime(rec.creation, ms))
        {
            state.hasCreation = true;
            state.creationMs = ms;
            state.creationNt = rec.creation;
        }
        return state;
    }

    bool SetAttributes(const char* path, const Node& node, uint32_t want) const override
    {
        const Record rec = ReadRecord(path, true);
        const uint32_t recorded = rec.attrib & kDosBits;
        const uint32_t current = recorded | GivenBits(node);
        uint32_t word = want & kDosBits;
        if (word == current)
            return true;

        int error = 0;
        const mode_t oldMode = node.mode & 07777;
        mode_t newMode = oldMode;
        if ((word ^ current) & FILE_ATTRIBUTE_READONLY)
        {
            if (word & FILE_ATTRIBUTE_READONLY)
                newMode = oldMode & ~0222;
            else if (ModeIsReadOnly(node.mode))
                newMode = WritableMode(oldMode);
            if (newMode != oldMode && node.uid != geteuid() && geteuid() != 0)
            {
                // Only the owner may change the mode: read-only stays as it is, in the record too.
                error = EPERM;
                newMode = oldMode;
                word = (word & ~FILE_ATTRIBUTE_READONLY) | (current & FILE_ATTRIBUTE_READONLY);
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
        switch (rec.kind)
        {
        case Record::Kind::None:
            // A record is made only for hidden, system or archive; it then keeps the whole word, read-only
            // included, so that a file server sees the same word.
            if (newBits & kRecordBits)
            {
                op = Op::Store;
                value = HexWord(word);
            }
            break;
        case Record::Kind::Text:
        {
            const uint32_t attrib = (rec.attrib & ~kDosBits) | newBits;
            if (!(attrib & kDosBits))
                op = Op::Remove;
            else if (attrib != rec.attrib)
            {
                op = Op::Store;
                value = HexWord(attrib);
                if (rec.textNul)
                    value.push_back('\0');
            }
            break;
        }
        case Record::Kind::Versioned:
        {
            // A versioned record written by a file server keeps its other fields: change the word in place.
            const uint32_t attrib = (rec.attrib & ~kDosBits) | newBits;
            value = RewriteVersioned(rec, attrib, GetLe32(rec.value, rec.fields) | kValidAttrib, nullptr);
            if (value != rec.value)
                op = Op::Store;
            break;
        }
        case Record::Kind::Unreadable:
            // Without a readable record (or any, where the file system keeps none) read-only needs none.
            if (rec.readError ? (newBits & kRecordBits) != 0 : newBits != recorded)
                error = error ? error : (rec.readError ? rec.readError : EINVAL);
            break;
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

    bool SetCreation(const char* path, const Node& node, uint64_t creation) const override
    {
        const Record rec = ReadRecord(path, true);
        std::string value;
        switch (rec.kind)
        {
        case Record::Kind::None:
            // A new record keeps the bits the file reads with, so that a file server sees the same word.
            value = NewVersion3(GivenBits(node), &creation);
            break;
        case Record::Kind::Text:
            value = NewVersion3(rec.attrib, &creation);
            break;
        case Record::Kind::Versioned:
            // The attribute word stays as stored, valid or not.
            value = RewriteVersioned(rec, GetLe32(rec.value, rec.fields + rec.layout.attrib),
                                     GetLe32(rec.value, rec.fields) | kValidCreation, &creation);
            if (value == rec.value)
                return true;
            break;
        case Record::Kind::Unreadable:
            errno = rec.readError ? rec.readError : EINVAL;
            return false;
        }
        return StoreRecord(path, node, value) == 0;
    }

private:
    static uint32_t GivenBits(const Node& node)
    {
        return (ModeIsReadOnly(node.mode) ? FILE_ATTRIBUTE_READONLY : 0) |
               (node.dotName ? FILE_ATTRIBUTE_HIDDEN : 0);
    }
};

const RecordStore kRecordStore;

/// The store for a file system type (statfs f_type). File systems that keep DOS attributes their own
/// way (vfat's attribute byte, ntfs's attribute, an SMB mount's) get their own store here; every other
/// file system keeps them in the DOS attribute record.
const AttributeStore& StoreForFileSystem(long type)
{
    (void)type;
    return kRecordStore;
}

/// The store for the device a file lives on; statfs runs once per device.
const AttributeStore& StoreFor(const char* path, const Node& node)
{
    static std::mutex lock;
    static std::vector<std::pair<uint64_t, const AttributeStore*>> known;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& entry : known)
        if (entry.first == node.dev)
            return *entry.second;
    struct statfs fs;
    const AttributeStore& store =
        StoreForFileSystem(statfs(path, &fs) == 0 ? static_cast<long>(fs.f_type) : 0);
    known.emplace_back(node.dev, &store);
    return store;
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

/// The time storage of the mount a statx result was read through; statfs runs once per mount. Only a
/// mount identity that is never reused (STATX_MNT_ID_UNIQUE) is trusted to stand for one file system.
TimeStorage TimeStorageFor(const FileAt& at, const struct statx& st)
{
    if (!(st.stx_mask & kStatxMountId))
        return kTimesUnknown;
    static std::mutex lock;
    static std::vector<std::pair<uint64_t, TimeStorage>> known;
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& entry : known)
        if (entry.first == st.stx_mnt_id)
            return entry.second;
    struct statfs fs;
    const std::string path = at.dirFd == AT_FDCWD
                                 ? std::string(at.name)
                                 : "/proc/self/fd/" + std::to_string(at.dirFd) + "/" + at.name;
    if (statfs(path.c_str(), &fs) != 0 && fstatfs(at.dirFd, &fs) != 0)
        return kTimesUnknown;
    const TimeStorage storage = TimeStorageForFileSystem(static_cast<long>(fs.f_type));
    known.emplace_back(st.stx_mnt_id, storage);
    return storage;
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

// ---------------------------------------------------------------------------------------------------------
// Shared by the path calls and the directory search

int StatAt(int dirFd, const char* path, unsigned mask, struct statx& st, bool follow = true)
{
    return statx(dirFd, path, follow ? 0 : AT_SYMLINK_NOFOLLOW, mask, &st);
}

uint32_t TypeBits(uint16_t mode)
{
    return S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
}

FileTime FromStatx(const struct statx_timestamp& t)
{
    FileTime time;
    time.sec = t.tv_sec;
    time.nsec = static_cast<int32_t>(t.tv_nsec);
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

/// Where the extended attributes of a file reached by `at` can be read: the path itself for a path the
/// user named, else the folder descriptor's path under /proc with the name (read without following a link
/// at its end). Extended attributes have no call relative to a descriptor on older kernels.
struct XattrPath
{
    explicit XattrPath(const FileAt& at) : follow(at.follow)
    {
        if (at.dirFd == AT_FDCWD)
            path = at.name;
        else
        {
            built = "/proc/self/fd/" + std::to_string(at.dirFd) + "/" + at.name;
            path = built.c_str();
        }
    }
    std::string built;
    const char* path;
    bool follow;
};

/// Fills `info` from a statx result and, when `parts` asks, the record of the file reached by `at`.
void FillInfo(const FileAt& at, const struct statx& st, bool dotName, unsigned parts, FileInfo& info)
{
    const Node node = MakeNode(st, dotName);
    const bool fileOrFolder = HasAttributes(node.mode) && (at.follow || !S_ISLNK(node.mode));
    DosState dos;
    info.attributes = INVALID_FILE_ATTRIBUTES;
    if (fileOrFolder)
    {
        info.attributes = TypeBits(node.mode);
        if (parts & (kInfoAttributes | kInfoCreation))
        {
            const XattrPath where(at);
            dos = StoreFor(where.path, node).Read(where.path, where.follow, node);
            if (parts & kInfoAttributes)
                info.attributes |= dos.bits;
        }
        else if (ModeIsReadOnly(node.mode))
            info.attributes |= FILE_ATTRIBUTE_READONLY;
    }
    info.exactCreation = CreationOf(st, dos);
    info.exactAccess = FromStatx(st.stx_atime);
    info.exactModification = FromStatx(st.stx_mtime);
    info.creation = info.exactCreation.ToDateTime();
    info.access = info.exactAccess.ToDateTime();
    info.modification = info.exactModification.ToDateTime();
    info.size = st.stx_size;
    info.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    info.inode = st.stx_ino;
    info.mode = st.stx_mode;
    info.timeStorage = TimeStorageFor(at, st);
}

/// The name part of a path the user named, for the dot-name rule; a file found in a folder is its name.
bool AtHasDotName(const FileAt& at)
{
    return at.dirFd == AT_FDCWD ? PathHasDotName(at.name) : IsDotName(at.name);
}

/// A descriptor (O_PATH) of exactly the file a FileAt reached when it was read into `known`, and a path
/// under /proc that reaches that file and nothing else: what changes of mode, record and creation time go
/// through, so that a link put in the file's place meanwhile is never followed.
class FileHandle
{
public:
    FileHandle(const FileAt& at, const FileInfo& known)
    {
        m_fd = openat(at.dirFd, at.name, O_PATH | O_CLOEXEC | (at.follow ? 0 : O_NOFOLLOW));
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
        if (st.st_dev != known.device || st.st_ino != known.inode)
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
            if (at.dirFd != AT_FDCWD)
            {
                m_error = EOPNOTSUPP;
                return;
            }
            m_path = at.name;
        }
        m_ok = true;
    }
    ~FileHandle()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    /// False, with errno set, when the file is not the one read before or cannot be reached.
    bool Ok() const
    {
        if (!m_ok)
            errno = m_error;
        return m_ok;
    }
    const char* Path() const { return m_path.c_str(); }

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_ok = false;
    std::string m_path;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The record format and the fault seam, for tests

namespace dosattrib
{

namespace
{
Record RecordOf(const std::string& value)
{
    Record rec;
    rec.value = value;
    ParseRecord(rec);
    return rec;
}
} // namespace

RecordView ParseRecordValue(const std::string& value)
{
    const Record rec = RecordOf(value);
    RecordView view;
    view.kind = rec.kind == Record::Kind::Text        ? RecordView::Kind::Text
                : rec.kind == Record::Kind::Versioned ? RecordView::Kind::Versioned
                                                      : RecordView::Kind::Unreadable;
    view.version = rec.version;
    view.attrib = rec.attrib;
    view.attribValid = rec.attribValid;
    view.hasCreation = rec.hasCreation;
    view.creation = rec.creation;
    return view;
}

bool RewriteRecordAttributes(const std::string& value, uint32_t attrib, std::string& out)
{
    const Record rec = RecordOf(value);
    switch (rec.kind)
    {
    case Record::Kind::Text:
        out = HexWord(attrib);
        if (rec.textNul)
            out.push_back('\0');
        return true;
    case Record::Kind::Versioned:
        out = RewriteVersioned(rec, attrib, GetLe32(rec.value, rec.fields) | kValidAttrib, nullptr);
        return true;
    default:
        return false;
    }
}

bool RewriteRecordCreation(const std::string& value, uint64_t creation, std::string& out)
{
    const Record rec = RecordOf(value);
    switch (rec.kind)
    {
    case Record::Kind::Text:
        out = NewVersion3(rec.attrib, &creation);
        return true;
    case Record::Kind::Versioned:
        out = RewriteVersioned(rec, GetLe32(rec.value, rec.fields + rec.layout.attrib),
                               GetLe32(rec.value, rec.fields) | kValidCreation, &creation);
        return true;
    default:
        return false;
    }
}

std::string NewRecordValue(uint32_t attrib, const uint64_t* creation)
{
    return creation ? NewVersion3(attrib, creation) : HexWord(attrib);
}

} // namespace dosattrib

namespace testing
{
FaultHook SetFaultHook(FaultHook hook)
{
    return g_faultHook.exchange(hook);
}
} // namespace testing

// ---------------------------------------------------------------------------------------------------------

std::string ToNative(const wxString& path)
{
    // Most paths are plain ASCII: their bytes are their characters, no converter needed.
    const wchar_t* text = path.wc_str();
    const size_t size = path.length();
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        if (static_cast<uint32_t>(text[i]) >= 0x80)
        {
            size_t length = 0;
            const wxCharBuffer converted = PathConv().cWC2MB(text, size, &length);
            if (!converted.data() || length == wxCONV_FAILED)
                return std::string();
            return std::string(converted.data(), length);
        }
        bytes[i] = static_cast<char>(text[i]);
    }
    return bytes;
}

wxString FromNative(const char* bytes, size_t length)
{
    if (length == 0)
        return wxString();
    size_t ascii = 0;
    while (ascii < length && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == length)
        return wxString::FromAscii(bytes, length);
    size_t count = 0;
    const wxWCharBuffer text = PathConv().cMB2WC(bytes, length, &count);
    if (!text.data() || count == wxCONV_FAILED)
        return wxString();
    return wxString(text.data(), count);
}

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

bool GetFileInfoAt(const FileAt& at, FileInfo& info, unsigned parts)
{
    struct statx st;
    if (StatAt(at.dirFd, at.name, kStatxTimes | kStatxMountId, st, at.follow) != 0)
        return false;
    FillInfo(at, st, AtHasDotName(at), parts, info);
    info.owner = st.stx_uid;
    return true;
}

namespace
{
Node NodeOf(const FileAt& at, const FileInfo& known)
{
    Node node;
    node.mode = static_cast<uint16_t>(known.mode);
    node.uid = known.owner;
    node.dev = known.device;
    node.dotName = AtHasDotName(at);
    return node;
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
        if (!StoreFor(handle.Path(), node).SetCreation(handle.Path(), node, creationNt))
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

bool SetFileAttributesAt(const FileAt& at, const FileInfo& known, uint32_t attributes)
{
    if (!HasAttributes(static_cast<uint16_t>(known.mode)))
    {
        errno = EINVAL;
        return false;
    }
    const FileHandle handle(at, known);
    if (!handle.Ok())
        return false;
    const Node node = NodeOf(at, known);
    return StoreFor(handle.Path(), node).SetAttributes(handle.Path(), node, attributes);
}

uint32_t GetFileAttributes(const wxString& path)
{
    const std::string native = ToNative(path);
    FileInfo info;
    if (!GetFileInfoAt(FileAt{AT_FDCWD, native.c_str(), true}, info, kInfoAttributes))
        return INVALID_FILE_ATTRIBUTES;
    return info.attributes;
}

bool SetFileAttributes(const wxString& path, uint32_t attributes)
{
    const std::string native = ToNative(path);
    const FileAt at{AT_FDCWD, native.c_str(), true};
    FileInfo info;
    return GetFileInfoAt(at, info, kInfoBasic) && SetFileAttributesAt(at, info, attributes);
}

bool GetFileInfo(const wxString& path, FileInfo& info)
{
    const std::string native = ToNative(path);
    return GetFileInfoAt(FileAt{AT_FDCWD, native.c_str(), true}, info, kInfoAttributes | kInfoCreation);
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

wxString GetCurrentDir()
{
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return wxString();
    const wxString dir = FromNative(cwd, std::strlen(cwd));
    std::free(cwd);
    return dir;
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

wchar_t UpperChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    static const locale_t utf8 = []
    {
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!loc)
            loc = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
        return loc;
    }();
    if (utf8)
        return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), utf8));
    return detail::UpperCharWithoutLocale(c);
}

namespace detail
{

/// Upper-casing for systems without a UTF-8 locale: Latin-1, Latin Extended-A, Greek, Cyrillic and the
/// full-width Latin letters, the scripts file names are mostly written in.
wchar_t UpperCharWithoutLocale(wchar_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    if (c == 0xB5)
        return 0x39C; // micro sign
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F)
    {
        if (c == 0x131)
            return 'I';
        if (c == 0x17F)
            return 'S';
        if (c == 0x138 || c == 0x149 || c == 0x178)
            return c; // kra and n preceded by apostrophe have no capital; Y with diaeresis is one
        // Pairs capital/small: odd small letters up to U+0137 and from U+014A to U+0177, even ones between.
        const bool smallIsOdd = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (smallIsOdd ? (c & 1) : !(c & 1))
            return c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return c - 0x20;
    switch (c)
    {
    case 0x3C2:
        return 0x3A3; // final sigma
    case 0x3AC:
        return 0x386;
    case 0x3AD:
    case 0x3AE:
    case 0x3AF:
        return c - 0x25;
    case 0x3CC:
        return 0x38C;
    case 0x3CD:
    case 0x3CE:
        return c - 0x3F;
    default:
        break;
    }
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    return c;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------------------
// Folders below a start folder, reached without following links

namespace
{
constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Identify(int fd, uint64_t& device, uint64_t& inode)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}
} // namespace

Tree::Tree(const wxString& path) : m_path(path), m_fd(-1), m_error(0), m_device(0), m_inode(0)
{
    const std::string native = ToNative(path);
    m_fd = open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 || !Identify(m_fd, m_device, m_inode))
    {
        m_error = errno;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
}

Tree::~Tree()
{
    if (m_fd >= 0)
        close(m_fd);
}

NamedFile::NamedFile(const wxString& path) : m_dirFd(-1), m_error(0)
{
    char* real = realpath(ToNative(path).c_str(), nullptr);
    if (!real)
    {
        m_error = errno;
        return;
    }
    std::string resolved(real);
    std::free(real);
    const size_t slash = resolved.rfind('/');
    m_name = resolved.substr(slash + 1);
    if (m_name.empty())
        m_name = "."; // the root: a folder, never a file to touch
    const std::string dir = slash == 0 ? std::string("/") : resolved.substr(0, slash);
    m_dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        m_error = errno;
}

NamedFile::~NamedFile()
{
    if (m_dirFd >= 0)
        close(m_dirFd);
}

TreeCursor::TreeCursor(const Tree& tree) : m_tree(tree), m_open(0), m_firstOpen(1)
{
    m_levels.push_back(Level{std::string(), tree.GetFd(), tree.GetDevice(), tree.GetInode()});
}

TreeCursor::~TreeCursor()
{
    Reset();
}

void TreeCursor::CloseLevel(size_t index)
{
    Level& level = m_levels[index];
    if (index > 0 && level.fd >= 0)
    {
        close(level.fd);
        level.fd = -1;
        --m_open;
    }
}

void TreeCursor::Reset()
{
    for (size_t i = m_levels.size(); i-- > 1;)
        CloseLevel(i);
    m_levels.resize(1);
    m_firstOpen = 1;
    m_relDir.clear();
}

bool TreeCursor::Enter(const char* name)
{
    const int parent = GetFd();
    if (parent < 0)
        return false;
    const int fd = openat(parent, name, kDirOpenFlags);
    if (fd < 0)
        return false;
    Level level{name, fd, 0, 0};
    if (!Identify(fd, level.device, level.inode))
    {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    m_levels.push_back(std::move(level));
    ++m_open;
    if (!m_relDir.empty())
        m_relDir += '/';
    m_relDir += name;
    // Keep the deepest folders open: the walk comes back to them first.
    while (m_open > kMaxOpen)
    {
        while (m_levels[m_firstOpen].fd < 0)
            ++m_firstOpen;
        CloseLevel(m_firstOpen);
    }
    return true;
}

bool TreeCursor::Reopen(size_t index, int childFd)
{
    Level& level = m_levels[index];
    uint64_t device = 0, inode = 0;
    int fd = childFd >= 0 ? openat(childFd, "..", kDirOpenFlags) : -1;
    if (fd >= 0 && (!Identify(fd, device, inode) || device != level.device || inode != level.inode))
    {
        close(fd);
        fd = -1;
    }
    if (fd < 0)
    {
        // The child moved: go down again from the nearest open folder, by name, checking each folder.
        size_t from = index;
        while (from > 0 && m_levels[from - 1].fd < 0)
            --from;
        int at = m_levels[from - 1].fd;
        for (size_t i = from; i <= index; ++i)
        {
            const int next = openat(at, m_levels[i].name.c_str(), kDirOpenFlags);
            if (at != m_levels[from - 1].fd)
                close(at);
            if (next < 0 || !Identify(next, device, inode) || device != m_levels[i].device ||
                inode != m_levels[i].inode)
            {
                if (next >= 0)
                    close(next);
                errno = ESTALE;
                return false;
            }
            at = next;
        }
        fd = at;
    }
    level.fd = fd;
    ++m_open;
    if (index < m_firstOpen)
        m_firstOpen = index;
    return true;
}

bool TreeCursor::Leave()
{
    if (m_levels.size() <= 1)
        return true;
    const size_t index = m_levels.size() - 1;
    bool ok = true;
    if (m_levels[index - 1].fd < 0)
        ok = Reopen(index - 1, m_levels[index].fd);
    CloseLevel(index);
    m_levels.pop_back();
    const size_t slash = m_relDir.rfind('/');
    m_relDir.erase(slash == std::string::npos ? 0 : slash);
    if (m_firstOpen > m_levels.size())
        m_firstOpen = m_levels.size();
    if (!ok)
    {
        Reset();
        errno = ESTALE;
    }
    return ok;
}

bool TreeCursor::GoTo(const std::string& relDir)
{
    if (relDir == m_relDir)
        return true;
    // The folders both paths share, whole names only ("a/bc" and "a/b" share "a"). Up to there, and down
    // the rest one name at a time.
    size_t common = 0;
    size_t pos = 0;
    while (pos < relDir.size() && pos < m_relDir.size())
    {
        size_t endA = relDir.find('/', pos);
        size_t endB = m_relDir.find('/', pos);
        endA = endA == std::string::npos ? relDir.size() : endA;
        endB = endB == std::string::npos ? m_relDir.size() : endB;
        if (endA != endB || relDir.compare(pos, endA - pos, m_relDir, pos, endB - pos) != 0)
            break;
        ++common;
        pos = endA + 1;
    }
    while (GetDepth() > common)
        if (!Leave())
            return false;
    pos = 0;
    for (size_t n = 0; n < common && pos < relDir.size(); ++n)
    {
        const size_t slash = relDir.find('/', pos);
        pos = slash == std::string::npos ? relDir.size() : slash + 1;
    }
    while (pos < relDir.size())
    {
        size_t end = relDir.find('/', pos);
        if (end == std::string::npos)
            end = relDir.size();
        if (end > pos && !Enter(relDir.substr(pos, end - pos).c_str()))
            return false;
        pos = end + 1;
    }
    return true;
}

int TreeCursor::GetFd()
{
    Level& top = m_levels.back();
    if (top.fd < 0)
    {
        errno = ESTALE;
        return -1;
    }
    return top.fd;
}

struct DirSearch::Impl
{
    TreeCursor* cursor = nullptr;
    int error = 0;
    bool open = false;
    std::string names;                                 // every name with its NUL
    std::vector<std::pair<uint32_t, uint8_t>> entries; // offset into names, d_type
    size_t next = 0;
    const char* name = nullptr;
    EntryType type = EntryType::Other;
};

DirSearch::DirSearch(TreeCursor& cursor) : m_impl(new Impl)
{
    m_impl->cursor = &cursor;
    const int fd = cursor.GetFd();
    if (fd < 0 || lseek(fd, 0, SEEK_SET) < 0)
    {
        m_impl->error = errno;
        return;
    }
    alignas(8) char buffer[32768];
    for (;;)
    {
        const ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n < 0)
        {
            m_impl->error = errno;
            return;
        }
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;)
        {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            m_impl->entries.emplace_back(static_cast<uint32_t>(m_impl->names.size()), entry->d_type);
            m_impl->names.append(name, std::strlen(name) + 1);
        }
    }
    m_impl->open = true;
}

DirSearch::~DirSearch()
{
    delete m_impl;
}

bool DirSearch::IsOpen() const
{
    return m_impl->open;
}

int DirSearch::GetError() const
{
    return m_impl->error;
}

bool DirSearch::Next()
{
    if (m_impl->next >= m_impl->entries.size())
    {
        m_impl->name = nullptr;
        return false;
    }
    const auto& entry = m_impl->entries[m_impl->next++];
    const char* name = m_impl->names.data() + entry.first;
    m_impl->name = name;
    switch (entry.second)
    {
    case DT_REG:
        m_impl->type = EntryType::File;
        break;
    case DT_DIR:
        m_impl->type = EntryType::Directory;
        break;
    case DT_UNKNOWN:
    {
        // Some file systems give no type in the listing: ask, without following a link.
        struct statx st;
        const int fd = m_impl->cursor->GetFd();
        if (fd < 0 || StatAt(fd, name, STATX_TYPE, st, false) != 0)
            m_impl->type = EntryType::Other;
        else
            m_impl->type = S_ISREG(st.stx_mode)   ? EntryType::File
                           : S_ISDIR(st.stx_mode) ? EntryType::Directory
                                                  : EntryType::Other;
        break;
    }
    default:
        // Links (to files, folders or nothing), devices, FIFOs and sockets.
        m_impl->type = EntryType::Other;
        break;
    }
    return true;
}

wxString DirSearch::GetName() const
{
    if (!m_impl->name)
        return wxString();
    return FromNative(m_impl->name, std::strlen(m_impl->name));
}

const char* DirSearch::GetNativeName() const
{
    return m_impl->name ? m_impl->name : "";
}

DirSearch::EntryType DirSearch::GetType() const
{
    return m_impl->type;
}

bool DirSearch::GetInfo(FileInfo& info) const
{
    if (!m_impl->name)
        return false;
    const int fd = m_impl->cursor->GetFd();
    if (fd < 0)
        return false;
    return GetFileInfoAt(FileAt{fd, m_impl->name, false}, info, kInfoAttributes | kInfoCreation);
}

} // namespace platform
