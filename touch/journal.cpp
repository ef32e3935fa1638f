/*
 * Records changes to file times and attributes in a binary journal, one per run, then reads,
 * lists, marks and prunes these journals. A CBatch packs a folder record and the file records
 * after it into a payload; CWriter puts length and CRC-32 before it and appends it under a mutex,
 * and Finish() adds an end record with the file count. ReadJournal() checks the header, then walks
 * the batches through CCursor and hands whole records to a CVisitor. CStore works on the folder of
 * journals and tells ended, running and broken-off runs apart by the end record and a file lock.
 * Encoder and decoder must list fields in the same order, since apart from a record's tag and
 * flags nothing on disk names them.
 */
#include "touch/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <wx/utils.h>

namespace journal
{
namespace
{

constexpr char kMagic[8] = {'Q', 'V', 'T', 'J', 'R', 'N', 'L', '\n'};
constexpr char kJournalSuffix[] = ".journal";
constexpr char kUndoneSuffix[] = ".undone";
/// A batch longer than this is damage, not data (a batch holds kBatchFiles records of bounded size).
constexpr uint32_t kMaxPayload = 64u << 20;

// These letters are stored in journals, so changing one makes existing journals unreadable.
enum RecordTag : char
{
    kTagFolder = 'D',
    kTagFile = 'F',
    kTagCorrection = 'C',
    kTagEnd = 'E',
};

// Stored bits that tell the reader which optional fields follow; ReadPayload() refuses a record
// with a bit it does not expect, because it could not know how to step over the field.
enum RecordFlag : uint8_t
{
    kFlagExplicitNew = 1u << 0,
    kFlagDevice = 1u << 1,
    kFlagState = 1u << 2, ///< a correction gives the attribute state the file was left with
};

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. Zero still takes one byte, and a full 64-bit value takes ten.
void PutVarint(std::string& out, uint64_t v)
{
    while (v >= 0x80)
    {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. The left shift is done unsigned because a signed one could overflow.
uint64_t ZigZag(int64_t v)
{
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

// Reverses ZigZag(): for 3, the half is 1 and the odd bit gives a mask of all ones, so the result
// is -2.
int64_t UnZigZag(uint64_t v)
{
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

void PutString(std::string& out, const std::string& s)
{
    PutVarint(out, s.size());
    out += s;
}

// The valid flag is not stored: a time written here reads back as valid. Seconds before 1970 are
// negative and need ZigZag(); nanoseconds must lie in 0 to 999999999 or CCursor::Time() rejects
// the record.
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

// A value that is not present still gets its name and a 0 byte, so the reader can tell a missing
// value from one that is there but empty.
void PutState(std::string& out, const platform::AttributeState& state)
{
    PutVarint(out, state.mode);
    PutVarint(out, state.values.size());
    for (const platform::StoredValue& value : state.values)
    {
        PutString(out, value.name);
        out += static_cast<char>(value.present ? 1 : 0);
        if (value.present)
            PutString(out, value.bytes);
    }
}

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The caller must make sure that four bytes can be read at p. Without the cast to unsigned char,
// bytes from 0x80 up would be sign-extended and spoil the higher bits.
uint32_t GetU32(const char* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

/// Reads the fields of a byte range; any read past its end makes it fail, and it stays failed.
class CCursor
{
public:
    // Keeps pointers into the caller's bytes and copies nothing, so the buffer must outlive the
    // cursor.
    CCursor(const char* p, size_t size) : m_p(p), m_end(p + size) {}
    bool Ok() const { return m_ok; }
    // Also true after a failure, because Fail() jumps to the end. A loop on AtEnd() therefore
    // stops, but its caller still has to ask Ok().
    bool AtEnd() const { return m_p == m_end; }

    uint8_t Byte()
    {
        if (!m_ok || m_p == m_end)
            return Fail();
        return static_cast<uint8_t>(*m_p++);
    }
    // Takes at most ten bytes, at shifts 0 to 63; of the tenth only the lowest bit fits. If the
    // tenth still says that more follow, the cursor fails instead of shifting past 64 bits.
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
        // Compared as 64-bit numbers before the narrowing to size_t, so a damaged length neither
        // runs past the range nor asks for a huge allocation.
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
        // An out-of-range value fails the cursor before valid is set below, so the time comes back
        // as not valid.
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
    const char* Position() const { return m_p; }
    // May return a half-filled state when a value is cut short; the caller must check Ok() before
    // using it.
    platform::AttributeState State()
    {
        platform::AttributeState state;
        const uint64_t mode = Varint();
        const uint64_t count = Varint();
        // Each value takes two bytes at least: a count beyond the bytes left is damage.
        if (mode > 07777 || count > static_cast<uint64_t>(m_end - m_p) / 2)
            return Fail(), state;
        state.mode = static_cast<uint32_t>(mode);
        for (uint64_t i = 0; i < count && m_ok; ++i)
        {
            platform::StoredValue value;
            value.name = String();
            const uint8_t present = Byte();
            if (present > 1)
                Fail();
            value.present = present == 1;
            if (value.present)
                value.bytes = String();
            state.values.push_back(std::move(value));
        }
        return state;
    }

private:
    // Returns 0 so that a reader can pass it on as its own result. Moving to the end keeps later
    // reads from picking up bytes at a wrong place.
    uint8_t Fail()
    {
        m_ok = false;
        m_p = m_end;
        return 0;
    }
    const char* m_p;
    const char* m_end;
    bool m_ok = true;
};

// Builds the id from the start in UTC and the process id. For second 0 of 1970 and process 42,
// attempt 0 gives 19700101-000000-42 and attempt 1 gives 19700101-000000-42-2.
std::string MakeRunId(const platform::FileTime& start, unsigned nAttempt)
{
    const time_t sec = static_cast<time_t>(start.sec);
    struct tm utc;
    gmtime_r(&sec, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%lu", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, platform::GetProcessId());
    std::string id(text);
    if (nAttempt > 0)
        id += "-" + std::to_string(nAttempt + 1);
    return id;
}

platform::FileTime Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    platform::FileTime t;
    t.sec = ts.tv_sec;
    t.nsec = static_cast<int32_t>(ts.tv_nsec);
    t.valid = true;
    return t;
}

// The body is built first because its length and CRC stand before it. Magic, version, length and
// CRC take 18 bytes and are not covered by the CRC. The version written is kFormatVersion,
// whatever header.version holds.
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

    std::string out(kMagic, sizeof kMagic);
    out += static_cast<char>(kFormatVersion & 0xff);
    out += static_cast<char>(kFormatVersion >> 8);
    PutU32(out, static_cast<uint32_t>(body.size()));
    PutU32(out, Crc32(body.data(), body.size()));
    out += body;
    return out;
}

/// Frames a payload as a batch: its length, its CRC-32, the bytes.
std::string Frame(const std::string& payload)
{
    std::string out;
    out.reserve(payload.size() + 8);
    PutU32(out, static_cast<uint32_t>(payload.size()));
    PutU32(out, Crc32(payload.data(), payload.size()));
    out += payload;
    return out;
}

/// New times derived from the header where a record does not give its own.
void DeriveNewTimes(const Header& header, FileRecord& record)
{
    // Bit n of header.times selects slot n; slots not selected keep their default value. For a
    // shift the old times must already have been read, since the new ones are computed from them.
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

// Times carry no slot number on disk, so the mask alone says which ones follow. The mask given to
// CBatch::AddFile() and AddCorrection() must therefore match the header's times, or the rest of
// the record is read out of step.
void ReadTimes(CCursor& cursor, uint8_t times, platform::FileTime* out)
{
    for (size_t slot = 0; slot < kTimeSlots; ++slot)
        if (times & (1u << slot))
            out[slot] = cursor.Time();
}

/// Reads the records of one batch. Returns false where the bytes are not a whole record; the records
/// before it have been handed on.
bool ReadPayload(const char* p, size_t size, const Header& header, CVisitor* visitor, ReadResult& result,
                 bool& bEnd)
{
    CCursor cursor(p, size);
    // Starts false for every batch: a batch must bring its own folder record before its first
    // file, so it can be read without the batches before it.
    bool bFolder = false;
    uint64_t folderDevice = 0;
    FileRecord record;
    while (!cursor.AtEnd())
    {
        const char tag = static_cast<char>(cursor.Byte());
        if (tag == kTagFolder)
        {
            folderDevice = cursor.Varint();
            const std::string folder = cursor.String();
            if (!cursor.Ok())
                return false;
            bFolder = true;
            if (visitor)
                visitor->OnFolder(folder);
        }
        else if (tag == kTagFile || tag == kTagCorrection)
        {
            const uint8_t flags = cursor.Byte();
            // A fresh record keeps times, state or flags of the previous file from showing through
            // in fields that this one does not set.
            record = FileRecord();
            record.name = cursor.String();
            record.inode = cursor.Varint();
            // The device is stored only where it differs from the folder's, for example for a
            // mount point inside the folder.
            record.device = (flags & kFlagDevice) ? cursor.Varint() : folderDevice;
            const bool bState = (header.times & kAttributes) != 0;
            if (tag == kTagFile)
            {
                // Old times come before new ones because DeriveNewTimes() may need them to apply
                // the header's offset.
                ReadTimes(cursor, header.times, record.oldTimes);
                if (flags & kFlagExplicitNew)
                    ReadTimes(cursor, header.times, record.newTimes);
                else
                    DeriveNewTimes(header, record);
                if (bState)
                    record.oldState = cursor.State();
            }
            else
            {
                ReadTimes(cursor, header.times, record.newTimes);
                if (flags & kFlagState)
                {
                    record.hasNewState = true;
                    record.newState = cursor.State();
                }
            }
            // The state flag is legal only in a correction of a run that covers attributes. A file
            // record needs no such flag: in those runs it always carries its old state.
            const uint8_t allowed =
                kFlagExplicitNew | kFlagDevice | (bState && tag == kTagCorrection ? kFlagState : 0);
            // Checked only after the whole record is read and before the visitor is called, so the
            // visitor never gets half a record. A name must be a single entry of the folder, hence
            // not empty and without a slash.
            if (!cursor.Ok() || !bFolder || (flags & ~allowed) || record.name.empty() ||
                record.name.find('/') != std::string::npos)
                return false;
            if (tag == kTagFile)
            {
                // Counted without a visitor too; ListRuns() passes none and relies on this count
                // for runs that have no end record.
                ++result.files;
                if (visitor)
                    visitor->OnFile(record);
            }
            else if (visitor)
                visitor->OnCorrection(record);
        }
        else if (tag == kTagEnd)
        {
            // The end time is read only to step over it and check its form. bEnd does not stop
            // this loop; it makes ReadJournal() stop before the next batch.
            result.endFiles = cursor.Varint();
            cursor.OptionalTime();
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

// Only access times use slot 1; any other part gives slot 0.
size_t SlotOf(TimePart part)
{
    return part == kAccess ? 1 : 0;
}

// The common reflected CRC-32: the text "123456789" gives 0xCBF43926, and no bytes give 0. The
// table is filled on the first call, and C++ makes that initialization happen once even when
// threads call together.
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

// Shares the run id with the journal's name, so Prune() can get from a mark to its journal by
// swapping the suffix.
std::string UndoneFileName(const std::string& runId)
{
    return runId + kUndoneSuffix;
}

// An unset, empty or relative XDG_STATE_HOME is passed over for ~/.local/state. Trailing slashes
// go, so /var/state// gives /var/state/qvtouch, while a lone / is kept and gives /qvtouch.
std::string GetStateFolderPath()
{
    wxString dir;
    if (!wxGetEnv("XDG_STATE_HOME", &dir) || !dir.StartsWith("/"))
        dir = wxGetHomeDir() + "/.local/state";
    while (dir.length() > 1 && dir.Last() == '/')
        dir.RemoveLast();
    return platform::ToNative(dir) + (dir == "/" ? "" : "/") + "qvtouch";
}

// Joins the arguments into a line that a POSIX shell would split the same way again, with the
// program's path cut to its last part. An empty argument becomes '' and it's becomes 'it'\''s',
// because a single quote cannot stand inside single quotes.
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

void CBatch::Start(const std::string& folder, uint64_t device)
{
    // Clearing everything lets one batch object be used again. Start() must come before the first
    // record: later records leave out a device equal to this one, and the reader refuses files
    // without a folder.
    m_payload.clear();
    m_nFiles = 0;
    m_nRecords = 0;
    m_device = device;
    m_payload += kTagFolder;
    PutVarint(m_payload, device);
    PutString(m_payload, folder);
}

// Goes through the slots in ascending order, as ReadTimes() does; times is indexed by slot, not by
// position among the selected parts.
void CBatch::PutTimes(const platform::FileTime* times, uint8_t parts)
{
    for (size_t slot = 0; slot < kTimeSlots; ++slot)
        if (parts & (1u << slot))
            PutTime(m_payload, times[slot]);
}

void CBatch::AddFile(const char* name, uint64_t device, uint64_t inode, const platform::FileTime* oldTimes,
                     uint8_t times, const platform::FileTime* explicitNew,
                     const platform::AttributeState* oldState)
{
    // Passing no explicitNew means that the file gets exactly what DeriveNewTimes() computes from
    // the header; any other new times must be given here. The order of fields below mirrors
    // ReadPayload().
    m_payload += kTagFile;
    m_payload +=
        static_cast<char>((explicitNew ? kFlagExplicitNew : 0) | (device != m_device ? kFlagDevice : 0));
    PutString(m_payload, name);
    PutVarint(m_payload, inode);
    if (device != m_device)
        PutVarint(m_payload, device);
    PutTimes(oldTimes, times);
    if (explicitNew)
        PutTimes(explicitNew, times);
    // No flag tells the reader whether a state is there, so an empty one is written when the
    // caller has none; leaving it out would shift the fields that follow.
    if (times & kAttributes)
        PutState(m_payload, oldState ? *oldState : platform::AttributeState());
    ++m_nFiles;
    ++m_nRecords;
}

void CBatch::AddCorrection(const char* name, uint64_t device, uint64_t inode,
                           const platform::FileTime* stored, uint8_t times,
                           const platform::AttributeState* newState)
{
    // Without a new state the flag stays clear and nothing is written for it; the reader then
    // leaves hasNewState unset by this record.
    const bool bState = (times & kAttributes) && newState;
    m_payload += kTagCorrection;
    m_payload += static_cast<char>((device != m_device ? kFlagDevice : 0) | (bState ? kFlagState : 0));
    PutString(m_payload, name);
    PutVarint(m_payload, inode);
    if (device != m_device)
        PutVarint(m_payload, device);
    PutTimes(stored, times);
    if (bState)
        PutState(m_payload, *newState);
    // Raises only the record count: a correction concerns a file that has its own record, and the
    // count in the end record is one of files.
    ++m_nRecords;
}

// ---------------------------------------------------------------------------------------------------------

CWriter::~CWriter()
{
    // A writer destroyed without Finish() leaves no end record, so ListRuns() shows the run as not
    // complete.
    platform::CloseFileData(m_fd);
}

// Fills in the caller's start, version and runId, so the caller knows the id at once.
bool CWriter::Create(platform::PrivateFolder& folder, Header& header)
{
    header.start = Now();
    return DoCreate(folder, header);
}

// Spares a run that changes nothing an empty journal. The folder is kept by pointer and must live
// until the first Write(). The start time is that of this call, and the caller's header does not
// receive the run id.
void CWriter::CreateOnFirstWrite(platform::PrivateFolder& folder, const Header& header)
{
    m_header = header;
    m_header.start = Now();
    m_pDeferredFolder = &folder;
}

bool CWriter::DoCreate(platform::PrivateFolder& folder, Header& header)
{
    header.version = kFormatVersion;
    // A name already taken, as by a run of the same process in the same second, leads to the next
    // suffix. Any other error ends the search at once, since another name would not help.
    for (unsigned nAttempt = 0; nAttempt < 100; ++nAttempt)
    {
        header.runId = MakeRunId(header.start, nAttempt);
        m_fd = folder.CreateFile(JournalFileName(header.runId));
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0)
        return false;
    // Held while the run writes: a pruning run leaves a journal alone that is still being written.
    platform::LockFileData(m_fd, false, true);
    const std::string bytes = EncodeHeader(header);
    if (!platform::WriteFileData(m_fd, bytes.data(), bytes.size()))
    {
        // Closing and removing can change errno, and the caller should see why the write failed.
        // The file is removed because a journal without a whole header cannot be read.
        const int saved = errno;
        platform::CloseFileData(m_fd);
        m_fd = -1;
        folder.RemoveFile(JournalFileName(header.runId));
        errno = saved;
        return false;
    }
    m_header = header;
    m_bCreated = true;
    return true;
}

// Must succeed before the files of the batch are changed, as the reader's handling of a cut-off
// batch depends on it. Framing and CRC are done outside the lock, so threads wait for each other
// only while writing, and batches never interleave.
bool CWriter::Write(const CBatch& batch)
{
    if (batch.IsEmpty())
        return true;
    const std::string framed = Frame(batch.GetPayload());
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0 && m_pDeferredFolder && !m_bFailed)
    {
        // DoCreate() changes the header it is given and assigns it to m_header itself, hence the
        // copy. Clearing the folder pointer first means that creation is tried only once.
        Header header = m_header;
        platform::PrivateFolder* pFolder = m_pDeferredFolder;
        m_pDeferredFolder = nullptr;
        if (!DoCreate(*pFolder, header))
        {
            m_bFailed = true;
            return false;
        }
    }
    if (m_fd < 0 || m_bFailed)
    {
        if (m_fd < 0 && !m_bFailed)
            errno = EBADF;
        return false;
    }
    if (!platform::WriteFileData(m_fd, framed.data(), framed.size()))
    {
        // Failure is final: the file may now end in part of a batch, and a batch appended after it
        // would be read as belonging to the broken one.
        m_bFailed = true;
        return false;
    }
    // Counted only after the write, so the end record never claims files whose batch did not get
    // into the journal.
    m_nFiles += batch.GetFiles();
    return true;
}

bool CWriter::Finish()
{
    // Call it when the writing threads are done: it closes the file, and a later Write() fails
    // with EBADF.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0 && m_pDeferredFolder && !m_bFailed)
        return true; // no file was ever changed: no journal was made
    if (m_fd < 0)
    {
        errno = EBADF;
        return false;
    }
    std::string payload(1, kTagEnd);
    PutVarint(payload, m_nFiles);
    PutOptionalTime(payload, Now());
    const std::string framed = Frame(payload);
    bool ok = !m_bFailed && platform::WriteFileData(m_fd, framed.data(), framed.size());
    // The sync stands before "&& ok" so that it runs even after a failed write and the batches
    // already written still reach the disk.
    ok = platform::SyncFileData(m_fd) && ok;
    const int saved = errno;
    platform::CloseFileData(m_fd);
    m_fd = -1;
    errno = saved;
    return ok;
}

// ---------------------------------------------------------------------------------------------------------

ReadResult ReadJournal(const std::string& data, Header& header, CVisitor* visitor)
{
    // Errors in the header leave ok false. Once ok is true, trouble further on shows only in torn,
    // damaged and error, and the visitor has by then received the records before it.
    ReadResult result;
    constexpr size_t kFixed = sizeof kMagic + 2 + 4 + 4;
    if (data.size() < kFixed || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
    {
        result.error = "not a journal";
        return result;
    }
    const char* p = data.data() + sizeof kMagic;
    header = Header();
    header.version =
        static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
    // A version above the known one is flagged as newer, so a caller can tell a later format from
    // damage.
    if (header.version == 0 || header.version > kFormatVersion)
    {
        result.newer = header.version > kFormatVersion;
        result.error = "format version " + std::to_string(header.version) + " is not known";
        return result;
    }
    const uint32_t bodySize = GetU32(p + 2);
    const uint32_t bodyCrc = GetU32(p + 6);
    // The length test comes first and keeps the CRC from reading past the data. The subtraction
    // cannot wrap, as at least kFixed bytes are there.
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

    size_t pos = kFixed + bodySize;
    bool bEnd = false;
    while (pos < data.size() && !bEnd)
    {
        const size_t left = data.size() - pos;
        if (left < 8)
        {
            result.torn = true;
            break;
        }
        const uint32_t size = GetU32(data.data() + pos);
        const uint32_t crc = GetU32(data.data() + pos + 4);
        // Tested before the length is compared with the bytes left; otherwise a garbage length
        // would pass for a batch cut short.
        if (size > kMaxPayload)
        {
            result.damaged = true;
            result.error = "damaged batch";
            break;
        }
        if (size > left - 8)
        {
            // The last batch was cut short by the end of the run: its whole records are still good (no
            // file of it was changed before the whole batch was written).
            // A record that runs past the end reads as not there: the ones before it are handed on.
            result.torn = true;
            // An end record found in a cut-off batch does not count, so the run stays incomplete.
            // The CRC cannot be checked here because part of its bytes is gone.
            bool bIgnored = false;
            ReadPayload(data.data() + pos + 8, left - 8, header, visitor, result, bIgnored);
            break;
        }
        if (Crc32(data.data() + pos + 8, size) != crc)
        {
            result.damaged = true;
            result.error = "damaged batch";
            break;
        }
        if (!ReadPayload(data.data() + pos + 8, size, header, visitor, result, bEnd))
        {
            result.damaged = true;
            result.error = "damaged record";
            break;
        }
        pos += 8 + size;
    }
    // True only when a batch with a matching CRC held an end record. Bytes after that batch are
    // not looked at.
    result.complete = bEnd;
    return result;
}

} // namespace journal

namespace journal
{
namespace
{

// The name must be longer than the suffix: a file called just .journal is refused, as its run id
// would be empty.
bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

/// The file count of a journal's end record, when the journal ends with one.
bool ReadEndRecord(const std::string& tail, uint64_t& files)
{
    // The end record is the last batch: a few bytes whose length and CRC stand just before them.
    for (size_t n = 3; n + 8 <= tail.size() && n <= 40; ++n)
    {
        // Tries each possible length, as the tail does not say where the batch starts. The
        // shortest payload is 3 bytes: tag, count, time flag. With 5 files, second 1700000000 and
        // nanosecond 500000000 it is 1+1+1+5+5 = 13, and the longest, 27, is still within the
        // limit of 40.
        const char* payload = tail.data() + tail.size() - n;
        if (GetU32(payload - 8) != n || GetU32(payload - 4) != Crc32(payload, n) || payload[0] != kTagEnd)
            continue;
        CCursor cursor(payload + 1, n - 1);
        files = cursor.Varint();
        cursor.OptionalTime();
        if (cursor.Ok() && cursor.AtEnd())
            return true;
    }
    return false;
}

// Ties on the start time are broken by run id, which gives equal starts a fixed order.
bool StartsBefore(const RunInfo& a, const RunInfo& b)
{
    if (a.header.start.sec != b.header.start.sec)
        return a.header.start.sec < b.header.start.sec;
    if (a.header.start.nsec != b.header.start.nsec)
        return a.header.start.nsec < b.header.start.nsec;
    return a.runId < b.runId;
}

} // namespace

CStore::CStore(const std::string& path) : m_folder(path.empty() ? GetStateFolderPath() : path) {}

// Returns the runs oldest first; Prune() relies on the newest being last. Journals that cannot be
// opened or whose header cannot be read are left out.
std::vector<RunInfo> CStore::ListRuns()
{
    std::vector<RunInfo> runs;
    if (!IsOpen())
        return runs;
    const std::vector<std::string> names = m_folder.ListFiles();
    for (const std::string& name : names)
    {
        if (!EndsWith(name, kJournalSuffix))
            continue;
        const int fd = m_folder.OpenFile(name);
        if (fd < 0)
            continue;
        RunInfo run;
        run.fileName = name;
        const int64_t size = platform::FileDataSize(fd);
        run.bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
        // The header first (it is small), then the end record, for the file count.
        std::string head;
        bool ok = platform::ReadFileRange(fd, 0, 1u << 16, head);
        Header header;
        // Only the header matters here. The piece may end inside a batch, which sets torn in the
        // result but leaves ok true.
        ReadResult read =
            ReadJournal(head.substr(0, std::min<size_t>(head.size(), 1u << 16)), header, nullptr);
        if (ok && !read.ok && !read.newer && head.size() == (1u << 16))
        {
            // A header longer than the first piece read (a very long command line).
            ok = platform::ReadFileData(fd, head);
            read = ReadJournal(head, header, nullptr);
        }
        if (ok && read.ok)
        {
            std::string tail;
            // 64 bytes hold the longest payload that ReadEndRecord() tries, 40, with its 8 bytes
            // of length and CRC. The minimum keeps the offset below from going under zero for a
            // shorter file.
            const uint64_t tailSize = std::min<uint64_t>(run.bytes, 64);
            if (platform::ReadFileRange(fd, run.bytes - tailSize, static_cast<size_t>(tailSize), tail) &&
                ReadEndRecord(tail, run.files))
                run.complete = true;
            else
            {
                // A run that did not end: its records are counted.
                std::string data;
                if (platform::ReadFileData(fd, data))
                    run.files = ReadJournal(data, header, nullptr).files;
            }
            run.header = header;
            run.runId = header.runId;
            // A run holds a shared lock on its journal while it writes it.
            if (!run.complete && !platform::LockFileData(fd, true, false))
                run.running = true;
        }
        // Closing also gives up the lock that the test above may have gained.
        platform::CloseFileData(fd);
        // A journal renamed or copied under another name is skipped: marks and pruning build file
        // names from the run id and would act on the wrong file.
        if (!ok || !read.ok || run.runId.empty() || JournalFileName(run.runId) != name)
            continue;
        const int undoneFd = m_folder.OpenFile(UndoneFileName(run.runId));
        if (undoneFd >= 0)
        {
            // The mark's existence alone makes the run undone; its text only tells by which run,
            // and may be empty.
            run.undone = true;
            platform::ReadFileRange(undoneFd, 0, 256, run.undoneBy);
            while (!run.undoneBy.empty() && run.undoneBy.back() == '\n')
                run.undoneBy.pop_back();
            platform::CloseFileData(undoneFd);
        }
        runs.push_back(std::move(run));
    }
    std::sort(runs.begin(), runs.end(), StartsBefore);
    return runs;
}

bool CStore::ReadRun(const RunInfo& run, std::string& data)
{
    const int fd = m_folder.OpenFile(run.fileName);
    if (fd < 0)
        return false;
    const bool ok = platform::ReadFileData(fd, data);
    const int saved = errno;
    platform::CloseFileData(fd);
    errno = saved;
    return ok;
}

// A mark that already exists counts as success and keeps the run id it was first given.
bool CStore::MarkUndone(const std::string& runId, const std::string& byRunId)
{
    const int fd = m_folder.CreateFile(UndoneFileName(runId));
    if (fd < 0)
        return errno == EEXIST;
    const std::string line = byRunId + "\n";
    bool ok = platform::WriteFileData(fd, line.data(), line.size());
    ok = platform::SyncFileData(fd) && ok;
    platform::CloseFileData(fd);
    return ok;
}

// Keeps the newest runs within both limits, and the newest one even if it exceeds them. With a
// limit of 100 bytes and sizes 60, 50, 10 from the newest back, 60 stays, 50 would make 110 and
// goes, and 10 goes too although it would fit.
void CStore::Prune(size_t nKeepRuns, uint64_t nKeepBytes)
{
    if (!IsOpen() || !m_folder.Lock())
        return;
    // Journals that ListRuns() leaves out, such as those of a newer format, neither count towards
    // the limits nor get removed.
    std::vector<RunInfo> runs = ListRuns();
    size_t nKept = 0;
    uint64_t nBytes = 0;
    bool bDropping = false;
    for (size_t i = runs.size(); i-- > 0;)
    {
        const RunInfo& run = runs[i];
        const bool bNewest = i + 1 == runs.size();
        // From the first run that does not fit on, every older one goes too.
        bDropping = bDropping || !(nKept < nKeepRuns && nBytes + run.bytes <= nKeepBytes);
        if (bNewest || !bDropping)
        {
            ++nKept;
            nBytes += run.bytes;
            continue;
        }
        // A journal still being written holds its lock: that run is kept.
        const int fd = m_folder.OpenFile(run.fileName);
        if (fd < 0)
            continue;
        if (platform::LockFileData(fd, true, false))
        {
            // The journal goes before its mark: if the program stops in between, a lone mark is
            // left for the sweep below. The other way round, an undone run would look as if it
            // could be undone again.
            m_folder.RemoveFile(run.fileName);
            m_folder.RemoveFile(UndoneFileName(run.runId));
        }
        platform::CloseFileData(fd);
    }
    // Marks whose journal is gone.
    for (const std::string& name : m_folder.ListFiles())
        if (EndsWith(name, kUndoneSuffix))
        {
            const std::string runId = name.substr(0, name.size() - std::strlen(kUndoneSuffix));
            const int fd = m_folder.OpenFile(JournalFileName(runId));
            // Only a journal that is really absent costs the mark its place; if opening fails for
            // another reason, such as missing rights, the mark stays.
            if (fd < 0 && errno == ENOENT)
                m_folder.RemoveFile(name);
            platform::CloseFileData(fd);
        }
    m_folder.Unlock();
}

} // namespace journal
