#include "core/journal/journal.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

#include <wx/utils.h>

#include "platform/process.h"

namespace journal
{
namespace
{

constexpr char kMagic[8] = {'Q', 'V', 'T', 'J', 'R', 'N', 'L', '\n'};
constexpr char kJournalSuffix[] = ".journal";
constexpr char kUndoneSuffix[] = ".undone";
constexpr char kUndoingSuffix[] = ".undoing";
/// The magic, the version, the header body's length and CRC.
constexpr size_t kFixed = sizeof kMagic + 2 + 4 + 4;
/// A batch longer than this is damage, not data (a batch holds kBatchFiles records of bounded size).
constexpr uint32_t kMaxPayload = 64u << 20;
/// The first bytes of a journal read for its header; a longer header is read whole.
constexpr size_t kHeadBytes = 1u << 16;

enum RecordTag : char
{
    kTagFolder = 'D',
    kTagIn = 'I',
    kTagFile = 'F',
    kTagCorrection = 'C',
    kTagEnd = 'E',
};

enum RecordFlag : uint8_t
{
    kFlagExplicitNew = 1u << 0,
    kFlagDevice = 1u << 1,
    kFlagState = 1u << 2,     ///< a correction gives the attribute state the file was left with
    kFlagBirth = 1u << 3,     ///< the birth time follows, in nanoseconds from the record's first old time
    kFlagBirthTime = 1u << 4, ///< the birth time follows as a time of its own
    kFlagBirthNext = 1u << 5, ///< the birth time follows, in nanoseconds from the batch's birth time before
};
constexpr uint8_t kFlagHighId = 1u << 6; ///< the upper half of a 128-bit file id follows the volume
constexpr uint8_t kBirthFlags = kFlagBirth | kFlagBirthTime | kFlagBirthNext;

constexpr int64_t kNano = 1000000000;
/// A birth time this many seconds from the old time or nearer is written as a difference (it fits 63 bits).
constexpr int64_t kMaxBirthDelta = 4000000000;

void PutVarint(std::string& out, uint64_t v)
{
    while (v >= 0x80)
    {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

uint64_t ZigZag(int64_t v)
{
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t UnZigZag(uint64_t v)
{
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

void PutString(std::string& out, const std::string& s)
{
    PutVarint(out, s.size());
    out += s;
}

/// A file's name as the journal keeps it (platform::ToStoredName).
void PutName(std::string& out, const platform::NativeChar* name)
{
    PutString(out, platform::ToStoredName(name));
}

void PutTime(std::string& out, const platform::FileTime& t)
{
    PutVarint(out, ZigZag(t.sec));
    PutVarint(out, static_cast<uint32_t>(t.nsec));
}

void PutOptionalTime(std::string& out, const platform::FileTime& t)
{
    out += static_cast<char>(t.valid ? 1 : 0);
    if (t.valid)
        PutTime(out, t);
}

void PutState(std::string& out, const platform::AttributeState& state)
{
    PutVarint(out, state.word);
    PutVarint(out, state.values.size());
    for (const platform::StoredValue& value : state.values)
    {
        PutString(out, value.name);
        out += static_cast<char>(value.present ? 1 : 0);
        if (value.present)
            PutString(out, value.bytes);
    }
}

size_t VarintBytes(uint64_t v)
{
    size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

/// The bytes before a batch's payload: its length and CRC, and from format 2 on a CRC of those two, so
/// that a damaged length is told from a batch cut short.
size_t FrameBytes(uint16_t version)
{
    return version >= 2 ? 12 : 8;
}

/// The time a record's birth time is counted from: its first old time.
platform::FileTime BirthBase(const platform::FileTime* oldTimes, uint8_t times)
{
    if (times & kModification)
        return oldTimes[0];
    if (times & kAccess)
        return oldTimes[1];
    return platform::FileTime();
}

/// The nanoseconds from `base` to `birth`, where they are few enough.
bool BirthDelta(const platform::FileTime& birth, const platform::FileTime& base, int64_t& delta)
{
    if (!base.valid || base.sec > INT64_MAX / 2 || base.sec < INT64_MIN / 2 || birth.sec > INT64_MAX / 2 ||
        birth.sec < INT64_MIN / 2)
        return false;
    const int64_t seconds = birth.sec - base.sec;
    if (seconds > kMaxBirthDelta || seconds < -kMaxBirthDelta)
        return false;
    delta = seconds * kNano + (birth.nsec - base.nsec);
    return true;
}

/// `base` moved by `delta` nanoseconds; false where that leaves the range of a time.
bool AddNanoseconds(const platform::FileTime& base, int64_t delta, platform::FileTime& out)
{
    int64_t seconds = delta / kNano;
    int64_t nsec = base.nsec + delta % kNano;
    if (nsec < 0)
        nsec += kNano, --seconds;
    else if (nsec >= kNano)
        nsec -= kNano, ++seconds;
    if ((seconds > 0 && base.sec > INT64_MAX - seconds) || (seconds < 0 && base.sec < INT64_MIN - seconds))
        return false;
    out.sec = base.sec + seconds;
    out.nsec = static_cast<int32_t>(nsec);
    out.valid = true;
    return true;
}

/// Reads the fields of a byte range; any read past its end makes it fail, and it stays failed.
class CCursor
{
public:
    CCursor(const char* p, size_t size) : m_p(p), m_end(p + size) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_p == m_end; }

    uint8_t Byte()
    {
        if (!m_ok || m_p == m_end)
            return Fail();
        return static_cast<uint8_t>(*m_p++);
    }
    uint64_t Varint()
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7)
        {
            const uint8_t b = Byte();
            if (!m_ok)
                return 0;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return v;
        }
        return Fail();
    }
    std::string String()
    {
        const uint64_t n = Varint();
        if (!m_ok || n > static_cast<uint64_t>(m_end - m_p))
            return Fail(), std::string();
        std::string s(m_p, static_cast<size_t>(n));
        m_p += n;
        return s;
    }
    platform::FileTime Time()
    {
        platform::FileTime t;
        t.sec = UnZigZag(Varint());
        const uint64_t nsec = Varint();
        if (nsec > 999999999u)
            Fail();
        t.nsec = static_cast<int32_t>(nsec);
        t.valid = m_ok;
        return t;
    }
    platform::FileTime OptionalTime()
    {
        const uint8_t present = Byte();
        if (present > 1)
            Fail();
        return present == 1 ? Time() : platform::FileTime();
    }
    /// An attribute state as the writer writes it: the values of names a file system keeps attributes in,
    /// each name once.
    platform::AttributeState State()
    {
        platform::AttributeState state;
        const uint64_t mode = Varint();
        const uint64_t count = Varint();
        // Each value takes two bytes at least: a count beyond the bytes left is damage.
        if (mode > 07777 || count > static_cast<uint64_t>(m_end - m_p) / 2)
            return Fail(), state;
        state.word = static_cast<uint32_t>(mode);
        for (uint64_t i = 0; i < count && m_ok; ++i)
        {
            platform::StoredValue value;
            value.name = String();
            const uint8_t present = Byte();
            if (present > 1 || !platform::IsAttributeValueName(value.name))
                Fail();
            for (const platform::StoredValue& earlier : state.values)
                if (earlier.name == value.name)
                    Fail();
            value.present = present == 1;
            if (value.present)
                value.bytes = String();
            state.values.push_back(std::move(value));
        }
        return state;
    }
    uint8_t Fail()
    {
        m_ok = false;
        m_p = m_end;
        return 0;
    }

private:
    const char* m_p;
    const char* m_end;
    bool m_ok = true;
};

std::string MakeRunId(const platform::FileTime& start, unsigned nAttempt)
{
    // The UTC date and time of `start`, from the days since 1970 (the proleptic Gregorian calendar).
    const int64_t days = start.sec >= 0 ? start.sec / 86400 : (start.sec - 86399) / 86400;
    const int64_t secOfDay = start.sec - days * 86400;
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%lu", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(secOfDay / 3600),
                  static_cast<int>(secOfDay / 60 % 60), static_cast<int>(secOfDay % 60),
                  platform::GetProcessId());
    std::string id(text);
    if (nAttempt > 0)
        id += "-" + std::to_string(nAttempt + 1);
    return id;
}

platform::FileTime Now()
{
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    platform::FileTime t;
    t.sec = ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000;
    t.nsec = static_cast<int32_t>(ns - t.sec * 1000000000);
    t.valid = true;
    return t;
}

std::string EncodeHeader(const Header& header)
{
    std::string body;
    body += static_cast<char>(header.kind);
    body += static_cast<char>(header.times);
    PutOptionalTime(body, header.start);
    PutString(body, header.runId);
    PutString(body, header.command);
    PutOptionalTime(body, header.target);
    PutVarint(body, ZigZag(header.offset));
    PutString(body, header.undoneRun);
    PutVarint(body, header.sequence);

    std::string out(kMagic, sizeof kMagic);
    out += static_cast<char>(kFormatVersion & 0xff);
    out += static_cast<char>(kFormatVersion >> 8);
    PutU32(out, static_cast<uint32_t>(body.size()));
    PutU32(out, Crc32(body.data(), body.size()));
    out += body;
    return out;
}

/// Frames a payload as a batch: its length, its CRC-32, a CRC-32 of those two, the bytes.
std::string Frame(const std::string& payload)
{
    std::string out;
    out.reserve(payload.size() + 12);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    PutU32(out, Crc32(payload.data(), payload.size()));
    PutU32(out, Crc32(out.data(), 8));
    out += payload;
    return out;
}

/// New times derived from the header where a record does not give its own.
void DeriveNewTimes(const Header& header, FileRecord& record)
{
    for (size_t slot = 0; slot < kTimeSlots; ++slot)
    {
        if (!(header.times & (1u << slot)))
            continue;
        if (header.kind == RunKind::Shift)
            record.newTimes[slot] = record.oldTimes[slot].Shifted(header.offset);
        else
            record.newTimes[slot] = header.target;
    }
}

void ReadTimes(CCursor& cursor, uint8_t times, platform::FileTime* out)
{
    for (size_t slot = 0; slot < kTimeSlots; ++slot)
        if (times & (1u << slot))
            out[slot] = cursor.Time();
}

/// What reading a journal carries from one batch to the next.
struct ReadState
{
    uint64_t nFolders = 0; // folders named so far
    // Format 1 names a batch's folder by its absolute path: the same path as the batch before is the
    // same folder.
    std::string lastPath;
    uint64_t lastNumber = 0;
};

/// Reads the records of one batch. Returns false where the bytes are not a whole record the writer would
/// have written; the records before it have been handed on.
bool ReadPayload(const char* p, size_t size, const Header& header, CVisitor* visitor, ReadResult& result,
                 bool& bEnd, ReadState& state)
{
    const bool bVersion1 = header.version < 2;
    CCursor cursor(p, size);
    bool bFolder = false;
    uint64_t folder = 0;
    uint64_t folderDevice = 0;
    uint64_t lastInode = 0;
    platform::FileTime lastBirth;
    FileRecord record;
    while (!cursor.AtEnd())
    {
        const char tag = static_cast<char>(cursor.Byte());
        if (tag == kTagFolder && bVersion1)
        {
            folderDevice = cursor.Varint();
            const std::string path = cursor.String();
            if (!cursor.Ok() || path.empty() || path[0] != '/' ||
                (path != "/" && !IsPlainPath(path.substr(1))))
                return false;
            if (path == "/")
                folder = 0;
            else if (state.lastNumber != 0 && path == state.lastPath)
                folder = state.lastNumber;
            else
            {
                folder = ++state.nFolders;
                state.lastPath = path;
                state.lastNumber = folder;
                if (visitor)
                    visitor->OnFolderNamed(folder, 0, path.substr(1));
            }
            bFolder = true;
            if (visitor)
                visitor->OnFolder(folder);
        }
        else if (tag == kTagFolder)
        {
            const uint64_t parent = cursor.Varint();
            const std::string names = cursor.String();
            if (!cursor.Ok() || parent > state.nFolders || !IsPlainPath(names))
                return false;
            ++state.nFolders;
            if (visitor)
                visitor->OnFolderNamed(state.nFolders, parent, names);
        }
        else if (tag == kTagIn && !bVersion1)
        {
            folder = cursor.Varint();
            folderDevice = cursor.Varint();
            if (!cursor.Ok() || folder > state.nFolders)
                return false;
            bFolder = true;
            lastInode = 0;
            lastBirth = platform::FileTime();
            if (visitor)
                visitor->OnFolder(folder);
        }
        else if (tag == kTagFile || tag == kTagCorrection)
        {
            const uint8_t flags = cursor.Byte();
            record = FileRecord();
            record.folder = folder;
            record.name = cursor.String();
            if (tag == kTagFile && !bVersion1)
            {
                lastInode += static_cast<uint64_t>(UnZigZag(cursor.Varint()));
                record.id.low = lastInode;
            }
            else
                record.id.low = cursor.Varint();
            record.id.volume = (flags & kFlagDevice) ? cursor.Varint() : folderDevice;
            if (flags & kFlagHighId)
                record.id.high = cursor.Varint();
            const bool bState = (header.times & kAttributes) != 0;
            uint8_t allowed = kFlagExplicitNew | kFlagDevice | kFlagHighId;
            if (tag == kTagFile)
            {
                ReadTimes(cursor, header.times, record.oldTimes);
                if (flags & kFlagExplicitNew)
                    ReadTimes(cursor, header.times, record.newTimes);
                else
                    DeriveNewTimes(header, record);
                // One way to give the birth time at most.
                const uint8_t birth = flags & kBirthFlags;
                if (!bVersion1 && (birth & (birth - 1)) == 0)
                    allowed |= birth;
                if (birth == kFlagBirthTime)
                    record.birth = cursor.Time();
                else if (birth == kFlagBirth || birth == kFlagBirthNext)
                {
                    const int64_t delta = UnZigZag(cursor.Varint());
                    const platform::FileTime base =
                        birth == kFlagBirth ? BirthBase(record.oldTimes, header.times) : lastBirth;
                    if (!base.valid || !AddNanoseconds(base, delta, record.birth))
                        cursor.Fail();
                }
                if (record.birth.valid)
                    lastBirth = record.birth;
                if (bState)
                    record.oldState = cursor.State();
            }
            else
            {
                if (bState)
                    allowed |= kFlagState;
                ReadTimes(cursor, header.times, record.newTimes);
                if (flags & kFlagState)
                {
                    record.hasNewState = true;
                    record.newState = cursor.State();
                }
            }
            if (!cursor.Ok() || !bFolder || (flags & ~allowed) ||
                !IsPlainName(record.name.data(), record.name.size()))
                return false;
            if (tag == kTagFile)
            {
                ++result.files;
                if (visitor)
                    visitor->OnFile(record);
            }
            else if (visitor)
                visitor->OnCorrection(record);
        }
        else if (tag == kTagEnd)
        {
            result.endFiles = cursor.Varint();
            cursor.OptionalTime();
            if (!bVersion1)
                result.endSequence = cursor.Varint();
            if (!cursor.Ok())
                return false;
            bEnd = true;
        }
        else
            return false;
    }
    return true;
}

} // namespace

size_t SlotOf(TimePart part)
{
    return part == kAccess ? 1 : 0;
}

uint32_t Crc32(const void* data, size_t size)
{
    static const struct Table
    {
        uint32_t v[256];
        Table()
        {
            for (uint32_t i = 0; i < 256; ++i)
            {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                v[i] = c;
            }
        }
    } table;
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = table.v[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string JournalFileName(const std::string& runId)
{
    return runId + kJournalSuffix;
}

std::string UndoneFileName(const std::string& runId)
{
    return runId + kUndoneSuffix;
}

std::string UndoingFileName(const std::string& runId)
{
    return runId + kUndoingSuffix;
}

std::string GetStateFolderPath()
{
    return platform::GetUserStateFolder();
}

std::string DescribeCommand(int argc, const wxString* argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i)
    {
        std::string arg = platform::ToNative(argv[i]);
        if (i == 0)
        {
            const size_t slash = arg.rfind('/');
            if (slash != std::string::npos)
                arg = arg.substr(slash + 1);
        }
        const bool bPlain =
            !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                  "0123456789-_=.,/:+@%") == std::string::npos;
        if (!line.empty())
            line += ' ';
        if (bPlain)
            line += arg;
        else
        {
            line += '\'';
            for (char c : arg)
                line += c == '\'' ? std::string("'\\''") : std::string(1, c);
            line += '\'';
        }
    }
    return line;
}

// ---------------------------------------------------------------------------------------------------------

bool IsPlainName(const platform::NativeChar* name)
{
    // A native name holds no NUL; the separators of both forms are refused.
    size_t length = 0;
    while (name[length] != 0)
    {
        if (name[length] == '/' || name[length] == platform::kNativeSeparator)
            return false;
        ++length;
    }
    return !(length == 0 || (length == 1 && name[0] == '.') ||
             (length == 2 && name[0] == '.' && name[1] == '.'));
}

bool IsPlainName(const char* name, size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '/' || name[i] == '\0')
            return false;
    return true;
}

bool IsPlainPath(const std::string& names)
{
    size_t pos = 0;
    for (;;)
    {
        const size_t slash = names.find('/', pos);
        const size_t end = slash == std::string::npos ? names.size() : slash;
        if (!IsPlainName(names.data() + pos, end - pos))
            return false;
        if (slash == std::string::npos)
            return true;
        pos = slash + 1;
    }
}

FolderPtr MakeFolder(FolderPtr parent, std::string names)
{
    auto folder = std::make_shared<Folder>();
    folder->parent = std::move(parent);
    folder->names = std::move(names);
    return folder;
}

FolderPtr FolderOfPath(const std::string& path)
{
    if (path.size() <= 1)
        return nullptr;
    return MakeFolder(nullptr, path.substr(1));
}

std::string PathOf(const Folder* folder)
{
    std::vector<const std::string*> names;
    size_t length = 0;
    for (const Folder* f = folder; f; f = f->parent.get())
    {
        names.push_back(&f->names);
        length += f->names.size() + 1;
    }
    if (names.empty())
        return "/";
    std::string path;
    path.reserve(length);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += '/' + **it;
    return path;
}

// ---------------------------------------------------------------------------------------------------------

void CBatch::Start(FolderPtr folder, uint64_t volume)
{
    m_payload.clear();
    m_nFiles = 0;
    m_nRecords = 0;
    m_pFolder = std::move(folder);
    m_volume = volume;
    m_lastLow = 0;
    m_lastBirth = platform::FileTime();
}

void CBatch::PutTimes(const platform::FileTime* times, uint8_t parts)
{
    for (size_t slot = 0; slot < kTimeSlots; ++slot)
        if (parts & (1u << slot))
            PutTime(m_payload, times[slot]);
}

void CBatch::AddFile(const platform::NativeChar* name, const platform::FileId& id,
                     const platform::FileTime& birth, const platform::FileTime* oldTimes, uint8_t times,
                     const platform::FileTime* explicitNew, const platform::AttributeState* oldState)
{
    // The birth time from what is nearest: the file's own old time (a file written once), the birth time
    // of the file before it (files made one after the other, as by a copy), or on its own.
    int64_t delta = 0;
    uint8_t flags = (explicitNew ? kFlagExplicitNew : 0) | (id.volume != m_volume ? kFlagDevice : 0) |
                    (id.high != 0 ? kFlagHighId : 0);
    if (birth.valid)
    {
        int64_t fromOld = 0, fromLast = 0;
        const bool bOld = BirthDelta(birth, BirthBase(oldTimes, times), fromOld);
        const bool bLast = BirthDelta(birth, m_lastBirth, fromLast);
        if (bLast && (!bOld || VarintBytes(ZigZag(fromLast)) < VarintBytes(ZigZag(fromOld))))
            flags |= kFlagBirthNext, delta = fromLast;
        else if (bOld)
            flags |= kFlagBirth, delta = fromOld;
        else
            flags |= kFlagBirthTime;
        m_lastBirth = birth;
    }
    m_payload += kTagFile;
    m_payload += static_cast<char>(flags);
    PutName(m_payload, name);
    // Files of one folder mostly have numbers close to each other: each one is told from the one before.
    PutVarint(m_payload, ZigZag(static_cast<int64_t>(id.low - m_lastLow)));
    m_lastLow = id.low;
    if (id.volume != m_volume)
        PutVarint(m_payload, id.volume);
    if (id.high != 0)
        PutVarint(m_payload, id.high);
    PutTimes(oldTimes, times);
    if (explicitNew)
        PutTimes(explicitNew, times);
    if (flags & (kFlagBirth | kFlagBirthNext))
        PutVarint(m_payload, ZigZag(delta));
    else if (flags & kFlagBirthTime)
        PutTime(m_payload, birth);
    if (times & kAttributes)
        PutState(m_payload, oldState ? *oldState : platform::AttributeState());
    ++m_nFiles;
    ++m_nRecords;
}

void CBatch::AddCorrection(const platform::NativeChar* name, const platform::FileId& id,
                           const platform::FileTime* stored, uint8_t times,
                           const platform::AttributeState* newState)
{
    const bool bState = (times & kAttributes) && newState;
    m_payload += kTagCorrection;
    m_payload += static_cast<char>((id.volume != m_volume ? kFlagDevice : 0) |
                                   (id.high != 0 ? kFlagHighId : 0) | (bState ? kFlagState : 0));
    PutName(m_payload, name);
    PutVarint(m_payload, id.low);
    if (id.volume != m_volume)
        PutVarint(m_payload, id.volume);
    if (id.high != 0)
        PutVarint(m_payload, id.high);
    PutTimes(stored, times);
    if (bState)
        PutState(m_payload, *newState);
    ++m_nRecords;
}

// ---------------------------------------------------------------------------------------------------------

namespace
{
/// The order number the next run (or the end of a run) takes in `folder`: one more than any run there has.
uint64_t NextOrder(platform::PrivateFolder& folder);
} // namespace

CWriter::~CWriter() = default;

bool CWriter::Fail(platform::ErrorCode nError)
{
    if (nError == 0)
        nError = m_nError ? m_nError : platform::CodeFor(platform::ErrorKind::BadHandle);
    if (m_nError == 0)
        m_nError = nError;
    m_bFailed = true;
    platform::SetLastFailure(nError);
    return false;
}

bool CWriter::Create(platform::PrivateFolder& folder, Header& header)
{
    header.start = Now();
    return DoCreate(folder, header);
}

void CWriter::CreateOnFirstWrite(platform::PrivateFolder& folder, const Header& header)
{
    m_header = header;
    m_header.start = Now();
    m_pDeferredFolder = &folder;
}

bool CWriter::DoCreate(platform::PrivateFolder& folder, Header& header)
{
    header.version = kFormatVersion;
    // Under the folder's lock: the order number is one more than every other run's, and no other run
    // prunes the journal before it is locked as being written.
    const bool bLocked = folder.Lock();
    header.sequence = NextOrder(folder);
    platform::ErrorCode nError = 0;
    for (unsigned nAttempt = 0; nAttempt < 100; ++nAttempt)
    {
        header.runId = MakeRunId(header.start, nAttempt);
        m_file = folder.CreateNewFile(JournalFileName(header.runId));
        nError = m_file ? 0 : platform::LastError();
        if (m_file || platform::KindOf(nError) != platform::ErrorKind::Exists)
            break;
    }
    if (m_file)
    {
        // Held while the run writes: a pruning run leaves a journal alone that is still being written.
        m_file.Lock(false, true);
        const std::string bytes = EncodeHeader(header);
        if (!m_file.Write(bytes.data(), bytes.size()))
        {
            nError = platform::LastError();
            m_file.Close();
            folder.RemoveFile(JournalFileName(header.runId));
        }
    }
    if (bLocked)
        folder.Unlock();
    if (!m_file)
    {
        platform::SetLastFailure(nError ? nError : platform::CodeFor(platform::ErrorKind::Io));
        return false;
    }
    m_header = header;
    m_pFolder = &folder;
    m_bCreated = true;
    return true;
}

void CWriter::PutFolder(std::string& out, const FolderPtr& folder, uint64_t device)
{
    std::vector<Folder*> unnamed;
    for (Folder* f = folder.get(); f && f->number == 0; f = f->parent.get())
        unnamed.push_back(f);
    for (auto it = unnamed.rbegin(); it != unnamed.rend(); ++it)
    {
        Folder& f = **it;
        f.number = ++m_nFolders;
        out += kTagFolder;
        PutVarint(out, f.parent ? f.parent->number : 0);
        PutString(out, f.names);
    }
    out += kTagIn;
    PutVarint(out, folder ? folder->number : 0);
    PutVarint(out, device);
}

bool CWriter::Write(const CBatch& batch)
{
    if (batch.IsEmpty())
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file && m_pDeferredFolder && !m_bFailed)
    {
        Header header = m_header;
        platform::PrivateFolder* pFolder = m_pDeferredFolder;
        m_pDeferredFolder = nullptr;
        if (!DoCreate(*pFolder, header))
            return Fail(platform::LastError());
    }
    if (!m_file || m_bFailed)
        return Fail(0);
    // The folder is named (with its parents not named yet) in the order the batches reach the file.
    std::string payload;
    PutFolder(payload, batch.GetFolder(), batch.GetVolume());
    payload += batch.GetPayload();
    const std::string framed = Frame(payload);
    if (!m_file.Write(framed.data(), framed.size()))
        return Fail(platform::LastError());
    m_nFiles += batch.GetFiles();
    m_nUnsynced += framed.size();
    return true;
}

void CWriter::SyncIfDue(size_t nBytes)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_file || m_nUnsynced < nBytes || m_bSyncing)
            return;
        m_nUnsynced = 0;
        m_bSyncing = true;
    }
    // Outside the lock: the other threads go on writing batches meanwhile (the file is not closed before
    // Finish, which never runs at the same time).
    m_file.Sync();
    m_bSyncing = false;
}

bool CWriter::Finish()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file && m_pDeferredFolder && !m_bFailed)
        return true; // no file was ever changed: no journal was made
    if (!m_file)
        return Fail(0);
    // The run's place among the runs that ended: after every run that started or ended before.
    const bool bLocked = m_pFolder && m_pFolder->Lock();
    std::string payload(1, kTagEnd);
    PutVarint(payload, m_nFiles);
    PutOptionalTime(payload, Now());
    PutVarint(payload, m_pFolder ? NextOrder(*m_pFolder) : 0);
    const std::string framed = Frame(payload);
    using platform::ErrorKind;
    platform::ErrorCode nError = m_bFailed ? (m_nError ? m_nError : platform::CodeFor(ErrorKind::Io)) : 0;
    if (!nError && !m_file.Write(framed.data(), framed.size()))
        nError = platform::LastErrorOr(ErrorKind::Io);
    if (!m_file.Sync() && !nError)
        nError = platform::LastErrorOr(ErrorKind::Io);
    if (bLocked)
        m_pFolder->Unlock();
    m_file.Close();
    if (nError)
        return Fail(nError);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

ReadResult ReadJournal(const std::string& data, Header& header, CVisitor* visitor)
{
    ReadResult result;
    header = Header();
    if (data.empty())
    {
        // Made by a run that ended before its header was written: it changed nothing.
        result.emptyRun = true;
        result.error = "empty journal";
        return result;
    }
    if (data.size() < kFixed || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
    {
        result.error = "not a journal";
        return result;
    }
    const char* p = data.data() + sizeof kMagic;
    header.version =
        static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
    if (header.version == 0 || header.version > kFormatVersion)
    {
        result.newer = header.version > kFormatVersion;
        result.error = "format version " + std::to_string(header.version) + " is not known";
        result.damageOffset = sizeof kMagic;
        return result;
    }
    const uint32_t bodySize = GetU32(p + 2);
    const uint32_t bodyCrc = GetU32(p + 6);
    if (bodySize > data.size() - kFixed || Crc32(data.data() + kFixed, bodySize) != bodyCrc)
    {
        result.error = "damaged header";
        return result;
    }
    CCursor cursor(data.data() + kFixed, bodySize);
    const uint8_t kind = cursor.Byte();
    header.times = cursor.Byte();
    header.start = cursor.OptionalTime();
    header.runId = cursor.String();
    header.command = cursor.String();
    header.target = cursor.OptionalTime();
    header.offset = UnZigZag(cursor.Varint());
    header.undoneRun = cursor.String();
    if (header.version >= 2)
        header.sequence = cursor.Varint();
    // Fields a later version adds after these are skipped: the header's length covers them.
    if (!cursor.Ok() || kind < static_cast<uint8_t>(RunKind::Set) ||
        kind > static_cast<uint8_t>(RunKind::Window) || header.times == 0 ||
        (header.times & ~(kModification | kAccess | kAttributes)) ||
        ((kind == static_cast<uint8_t>(RunKind::Set)) && !header.target.valid))
    {
        result.error = "damaged header";
        return result;
    }
    header.kind = static_cast<RunKind>(kind);
    result.ok = true;

    const size_t frame = FrameBytes(header.version);
    size_t pos = kFixed + bodySize;
    bool bEnd = false;
    ReadState state;
    auto damage = [&](const char* what)
    {
        result.damaged = true;
        result.damageOffset = pos;
        result.error = what;
    };
    while (pos < data.size() && !bEnd)
    {
        ++result.damageBatch;
        const size_t left = data.size() - pos;
        if (left < frame)
        {
            result.torn = true;
            break;
        }
        const char* head = data.data() + pos;
        const uint32_t size = GetU32(head);
        const uint32_t crc = GetU32(head + 4);
        if ((frame == 12 && GetU32(head + 8) != Crc32(head, 8)) || size > kMaxPayload)
        {
            damage("damaged batch");
            break;
        }
        if (size > left - frame)
        {
            // The last batch was cut short by the end of the run: its whole records are still good (no
            // file of it was changed before the whole batch was written).
            // A record that runs past the end reads as not there: the ones before it are handed on.
            result.torn = true;
            bool bIgnored = false;
            ReadPayload(head + frame, left - frame, header, visitor, result, bIgnored, state);
            break;
        }
        if (Crc32(head + frame, size) != crc)
        {
            damage("damaged batch");
            break;
        }
        if (!ReadPayload(head + frame, size, header, visitor, result, bEnd, state))
        {
            damage("damaged record");
            break;
        }
        pos += frame + size;
    }
    // Nothing follows the end record a writer writes.
    if (bEnd && pos < data.size() && !result.damaged)
    {
        ++result.damageBatch;
        damage("bytes after the end");
    }
    result.complete = bEnd && !result.damaged;
    if (!result.damaged)
        result.damageBatch = 0;
    return result;
}

} // namespace journal

namespace journal
{
namespace
{

bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

std::string RunIdOfFile(const std::string& name, const char* suffix)
{
    return name.substr(0, name.size() - std::strlen(suffix));
}

/// The file count and order number of a journal's end record, when the journal ends with one.
bool ReadEndRecord(const std::string& tail, uint16_t version, uint64_t& files, uint64_t& sequence)
{
    const size_t frame = FrameBytes(version);
    // The end record is the last batch: a few bytes whose length and CRC stand just before them.
    for (size_t n = 3; n + frame <= tail.size() && n <= 48; ++n)
    {
        const char* payload = tail.data() + tail.size() - n;
        const char* head = payload - frame;
        if (GetU32(head) != n || GetU32(head + 4) != Crc32(payload, n) || payload[0] != kTagEnd ||
            (frame == 12 && GetU32(head + 8) != Crc32(head, 8)))
            continue;
        CCursor cursor(payload + 1, n - 1);
        files = cursor.Varint();
        cursor.OptionalTime();
        sequence = version >= 2 ? cursor.Varint() : 0;
        if (cursor.Ok() && cursor.AtEnd())
            return true;
    }
    return false;
}

enum class ReadDepth
{
    Header, ///< the header and the end record
    Count,  ///< and, for a run that did not end, every record (counted)
    Verify  ///< every journal whole
};

/// What the state folder tells of the journal `name`.
RunInfo ReadRunInfo(platform::PrivateFolder& folder, const std::string& name, ReadDepth depth)
{
    RunInfo run;
    run.fileName = name;
    run.runId = RunIdOfFile(name, kJournalSuffix);
    using platform::ErrorKind;
    platform::PrivateFile file = folder.OpenFile(name);
    if (!file)
    {
        run.readError = platform::LastErrorOr(ErrorKind::Io);
        return run;
    }
    const int64_t size = file.Size();
    run.bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    run.modified = file.Modified();
    // The header first (it is small), then the end record, for the file count.
    std::string data;
    Header header;
    ReadResult read;
    bool bWhole = false;
    if (!file.ReadRange(0, kHeadBytes, data))
        run.readError = platform::LastErrorOr(ErrorKind::Io);
    else
    {
        read = ReadJournal(data, header, nullptr);
        if (!read.ok && !read.newer && data.size() == kHeadBytes)
        {
            // A header longer than the first piece read (a very long command line).
            if (!file.ReadAll(data))
                run.readError = platform::LastErrorOr(ErrorKind::Io);
            else
            {
                read = ReadJournal(data, header, nullptr);
                bWhole = true;
            }
        }
    }
    if (!run.readError && read.ok)
    {
        std::string tail;
        const uint64_t tailSize = std::min<uint64_t>(run.bytes, 64);
        run.complete = file.ReadRange(run.bytes - tailSize, static_cast<size_t>(tailSize), tail) &&
                       ReadEndRecord(tail, header.version, run.files, read.endSequence);
        if (depth == ReadDepth::Verify || (depth == ReadDepth::Count && !run.complete))
        {
            if (!bWhole && !file.ReadAll(data))
                run.readError = platform::LastErrorOr(ErrorKind::Io);
            else
            {
                read = ReadJournal(data, header, nullptr);
                run.files = read.files;
                run.complete = read.complete;
            }
        }
        run.damaged = read.damaged;
        run.damageOffset = read.damageOffset;
        run.damageBatch = read.damageBatch;
        // A journal whose header names another run than its file is not one this program wrote there.
        if (header.runId.empty() || JournalFileName(header.runId) != name)
        {
            run.damaged = true;
            run.damageOffset = 0;
            run.damageBatch = 0;
        }
        else
        {
            run.readable = !run.readError;
            run.header = header;
            run.order = run.complete && read.endSequence ? read.endSequence : header.sequence;
        }
    }
    else if (!run.readError)
    {
        run.empty = read.emptyRun;
        run.newer = read.newer;
        run.header.version = header.version;
        run.damaged = !read.emptyRun && !read.newer;
        run.damageOffset = read.damageOffset;
    }
    // A run holds a shared lock on its journal while it writes it.
    if (!run.complete && !file.Lock(true, false))
        run.running = true;
    return run;
}

/// Runs in their order: format 1 runs by their start, then the others by their order number.
bool RunsBefore(const RunInfo& a, const RunInfo& b)
{
    const bool aOld = a.header.version < 2;
    const bool bOld = b.header.version < 2;
    if (aOld != bOld)
        return aOld;
    if (!aOld && a.order != b.order)
        return a.order < b.order;
    if (a.header.start.sec != b.header.start.sec)
        return a.header.start.sec < b.header.start.sec;
    if (a.header.start.nsec != b.header.start.nsec)
        return a.header.start.nsec < b.header.start.nsec;
    return a.runId < b.runId;
}

bool WrittenBefore(const platform::FileTime& a, const platform::FileTime& b)
{
    return a.sec != b.sec ? a.sec < b.sec : a.nsec < b.nsec;
}

std::vector<RunInfo> ListRunsIn(platform::PrivateFolder& folder, ReadDepth depth, bool bEmpty)
{
    std::vector<RunInfo> readable, others;
    for (const std::string& name : folder.ListFiles())
    {
        if (!EndsWith(name, kJournalSuffix))
            continue;
        RunInfo run = ReadRunInfo(folder, name, depth);
        if (run.empty && !bEmpty)
            continue;
        if (platform::PrivateFile undone = folder.OpenFile(UndoneFileName(run.runId)))
        {
            run.undone = true;
            undone.ReadRange(0, 256, run.undoneBy);
            while (!run.undoneBy.empty() && run.undoneBy.back() == '\n')
                run.undoneBy.pop_back();
        }
        run.beingUndone = folder.IsFileLocked(UndoingFileName(run.runId));
        (run.readable ? readable : others).push_back(std::move(run));
    }
    std::sort(readable.begin(), readable.end(), RunsBefore);
    // A journal whose place cannot be read goes after the runs whose journals were last written before it.
    std::sort(others.begin(), others.end(),
              [](const RunInfo& a, const RunInfo& b) { return WrittenBefore(a.modified, b.modified); });
    std::vector<RunInfo> runs;
    runs.reserve(readable.size() + others.size());
    size_t nextOther = 0;
    for (size_t i = 0; i <= readable.size(); ++i)
    {
        // Before readable[i] come the others written before it and before every run after it.
        bool bAll = i == readable.size();
        platform::FileTime earliest;
        for (size_t j = i; j < readable.size(); ++j)
            if (j == i || WrittenBefore(readable[j].modified, earliest))
                earliest = readable[j].modified;
        while (nextOther < others.size() && (bAll || WrittenBefore(others[nextOther].modified, earliest)))
            runs.push_back(std::move(others[nextOther++]));
        if (!bAll)
            runs.push_back(std::move(readable[i]));
    }
    return runs;
}

uint64_t NextOrder(platform::PrivateFolder& folder)
{
    uint64_t last = 0;
    for (const RunInfo& run : ListRunsIn(folder, ReadDepth::Header, false))
        last = std::max(last, std::max(run.order, run.header.sequence));
    return last + 1;
}

} // namespace

CStore::CStore(const std::string& path) : m_folder(path.empty() ? GetStateFolderPath() : path) {}

std::vector<RunInfo> CStore::ListRuns(bool bVerify)
{
    if (!IsOpen())
        return std::vector<RunInfo>();
    return ListRunsIn(m_folder, bVerify ? ReadDepth::Verify : ReadDepth::Count, false);
}

bool CStore::ReadRun(const RunInfo& run, std::string& data)
{
    platform::PrivateFile file = m_folder.OpenFile(run.fileName);
    return file && file.ReadAll(data);
}

bool CStore::MarkUndone(const std::string& runId, const std::string& byRunId)
{
    platform::PrivateFile file = m_folder.CreateNewFile(UndoneFileName(runId));
    if (!file)
        return platform::KindOf(platform::LastError()) == platform::ErrorKind::Exists;
    const std::string line = byRunId + "\n";
    platform::ErrorCode nError = 0;
    if (!file.Write(line.data(), line.size()) || !file.Sync())
        nError = platform::LastErrorOr(platform::ErrorKind::Io);
    file.Close();
    if (nError)
    {
        // A mark that could not be written whole is no mark: the run is not undone as far as it says.
        m_folder.RemoveFile(UndoneFileName(runId));
        platform::SetLastFailure(nError);
        return false;
    }
    return true;
}

bool CStore::IsUndone(const std::string& runId)
{
    return m_folder.OpenFile(UndoneFileName(runId)).IsOpen();
}

void CStore::Prune(const std::string& keepRunId, size_t nKeepRuns, uint64_t nKeepBytes)
{
    if (!IsOpen() || !m_folder.Lock())
        return;
    const std::vector<RunInfo> runs = ListRunsIn(m_folder, ReadDepth::Header, true);
    size_t nKept = 0;
    uint64_t nBytes = 0;
    bool bDropping = false;
    for (size_t i = runs.size(); i-- > 0;)
    {
        const RunInfo& run = runs[i];
        const bool bNewest = i + 1 == runs.size();
        // A journal made by a run that ended before it wrote anything goes (unless it is being made now).
        if (!run.empty)
        {
            // From the first run that does not fit on, every older one goes too.
            bDropping = bDropping || !(nKept < nKeepRuns && nBytes + run.bytes <= nKeepBytes);
            if (bNewest || !bDropping || run.runId == keepRunId || run.running || run.beingUndone)
            {
                ++nKept;
                nBytes += run.bytes;
                continue;
            }
        }
        // A journal still being written holds its lock: that run is kept.
        platform::PrivateFile file = m_folder.OpenFile(run.fileName);
        if (file && file.Lock(true, false))
        {
            m_folder.RemoveFile(run.fileName);
            m_folder.RemoveFile(UndoneFileName(run.runId));
        }
    }
    // Marks and undo locks whose journal is gone.
    for (const std::string& name : m_folder.ListFiles())
    {
        const bool bMark = EndsWith(name, kUndoneSuffix);
        if (!bMark && !EndsWith(name, kUndoingSuffix))
            continue;
        const std::string runId = RunIdOfFile(name, bMark ? kUndoneSuffix : kUndoingSuffix);
        const bool bJournalGone = !m_folder.OpenFile(JournalFileName(runId)) &&
                                  platform::KindOf(platform::LastError()) == platform::ErrorKind::NotFound;
        if (bJournalGone && (bMark || !m_folder.IsFileLocked(name)))
            m_folder.RemoveFile(name);
    }
    m_folder.Unlock();
}

} // namespace journal
