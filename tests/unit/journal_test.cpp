// The undo journal: its bytes read back as written, torn or damaged journals read as far as they are whole,
// the state folder's safety and pruning, and undo of real runs to the nanosecond.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/log.h>

#include "testutil.h"
#include "core/journal/journal.h"
#include "core/walk/filedata.h"
#include "core/touch/touchfile.h"
#include "core/walk/treetouch.h"
#include "core/journal/undo.h"

namespace
{

platform::FileId Id(uint64_t volume, uint64_t low)
{
    platform::FileId id;
    id.volume = volume;
    id.low = low;
    return id;
}

platform::FileId IdOf(const struct stat& st)
{
    return Id(st.st_dev, st.st_ino);
}

platform::FileTime Time(int64_t sec, int32_t nsec)
{
    platform::FileTime t;
    t.sec = sec;
    t.nsec = nsec;
    t.valid = true;
    return t;
}

// The bytes of journals, as a test writes and changes them.

void PutVarint(std::string& out, uint64_t v)
{
    for (; v >= 0x80; v >>= 7)
        out += static_cast<char>((v & 0x7f) | 0x80);
    out += static_cast<char>(v);
}

void PutString(std::string& out, const std::string& s)
{
    PutVarint(out, s.size());
    out += s;
}

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t GetU32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

void SetU32(std::string& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

/// A file of a format 1 journal: name, device, inode and old modification time.
struct OldFile
{
    std::string name;
    uint64_t inode;
    int64_t sec;
    uint32_t nsec;
};

/// A format 1 journal as the program wrote it before folders were named below their parents: a set run
/// of the modification time to `target`, one batch per folder (its absolute path), and its end.
std::string FormatOneJournal(const std::string& runId, int64_t target, uint64_t device,
                             const std::vector<std::pair<std::string, std::vector<OldFile>>>& batches)
{
    const auto zigzag = [](int64_t v)
    { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); };
    std::string body;
    body += '\1'; // set
    body += '\1'; // modification
    body += '\1';
    PutVarint(body, zigzag(1600000000)), PutVarint(body, 0);
    PutString(body, runId);
    PutString(body, "qvtouch -p /data -d 2021-03-04");
    body += '\1';
    PutVarint(body, zigzag(target)), PutVarint(body, 0);
    PutVarint(body, 0);
    PutString(body, "");
    std::string out("QVTJRNL\n");
    out += '\1', out += '\0';
    PutU32(out, static_cast<uint32_t>(body.size()));
    PutU32(out, journal::Crc32(body.data(), body.size()));
    out += body;
    size_t nFiles = 0;
    auto frame = [&](const std::string& payload)
    {
        PutU32(out, static_cast<uint32_t>(payload.size()));
        PutU32(out, journal::Crc32(payload.data(), payload.size()));
        out += payload;
    };
    for (const auto& batch : batches)
    {
        std::string payload("D");
        PutVarint(payload, device);
        PutString(payload, batch.first);
        for (const OldFile& file : batch.second)
        {
            payload += 'F';
            payload += '\0';
            PutString(payload, file.name);
            PutVarint(payload, file.inode);
            PutVarint(payload, zigzag(file.sec));
            PutVarint(payload, file.nsec);
            ++nFiles;
        }
        frame(payload);
    }
    std::string end("E");
    PutVarint(end, nFiles);
    end += '\0';
    frame(end);
    return out;
}

/// Where each batch of a journal of this format starts.
std::vector<size_t> BatchOffsets(const std::string& bytes)
{
    std::vector<size_t> offsets;
    for (size_t pos = 18 + GetU32(bytes, 10); pos + 12 <= bytes.size(); pos += 12 + GetU32(bytes, pos))
        offsets.push_back(pos);
    return offsets;
}

/// The CRCs of a journal of this format made right again after its bytes were changed (lengths kept).
void Reseal(std::string& bytes)
{
    const uint32_t bodySize = GetU32(bytes, 10);
    SetU32(bytes, 14, journal::Crc32(bytes.data() + 18, bodySize));
    for (size_t pos : BatchOffsets(bytes))
    {
        SetU32(bytes, pos + 4, journal::Crc32(bytes.data() + pos + 12, GetU32(bytes, pos)));
        SetU32(bytes, pos + 8, journal::Crc32(bytes.data() + pos, 8));
    }
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A window run's journal (times and attribute states) being written in a fresh state folder.
struct WindowJournal
{
    WindowJournal() : folder(dir / "state")
    {
        header.kind = journal::RunKind::Window;
        header.times = journal::kModification | journal::kAttributes;
        created = writer.Create(folder, header);
    }
    /// The journal's bytes as written so far.
    std::string Bytes() const { return ReadBytes(dir / ("state/" + journal::JournalFileName(header.runId))); }

    TempDir dir;
    platform::PrivateFolder folder;
    journal::CWriter writer;
    journal::Header header;
    bool created = false;
};

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// Collects everything a journal hands on.
class CCollect : public journal::CVisitor
{
public:
    void OnFolderNamed(uint64_t number, uint64_t parent, const std::string& names) override
    {
        EXPECT_EQ(number, folders.size());
        folders.push_back(journal::MakeFolder(folders.at(parent), names));
    }
    void OnFolder(uint64_t number) override { events.push_back("D " + PathOf(number)); }
    /// The absolute path of the folder `number`.
    std::string PathOf(uint64_t number) const { return journal::PathOf(folders.at(number).get()); }
    void OnFile(const journal::FileRecord& r) override
    {
        files.push_back(r), events.push_back("F " + r.name);
    }
    void OnCorrection(const journal::FileRecord& r) override { events.push_back("C " + r.name); }
    std::vector<journal::FolderPtr> folders{journal::FolderPtr()}; // [n] the folder n, [0] the root
    std::vector<std::string> events;
    std::vector<journal::FileRecord> files;
};

/// The bytes of a journal written by CWriter in a fresh state folder.
struct WrittenJournal
{
    TempDir dir;
    std::string bytes;
    journal::Header header;
};

void WriteSample(WrittenJournal& out, size_t nBatches)
{
    platform::PrivateFolder folder(out.dir / "state");
    ASSERT_TRUE(folder.IsOpen()) << folder.GetError();
    journal::CWriter writer;
    out.header.kind = journal::RunKind::Shift;
    out.header.offset = -3600;
    out.header.command = "qvtouch -p /data -s -o -3600";
    ASSERT_TRUE(writer.Create(folder, out.header));
    for (size_t b = 0; b < nBatches; ++b)
    {
        journal::CBatch batch;
        batch.Start(journal::FolderOfPath("/data/folder " + std::to_string(b)), 2049);
        const platform::FileTime old[2] = {Time(1600000000 + b, 123456789), Time(-5, 999999999)};
        batch.AddFile("a.txt", Id(2049, 100 + b), Time(1500000000, 5), old, journal::kModification, nullptr);
        batch.AddFile("b\xff.bin", Id(77, 200 + b), platform::FileTime(), old, journal::kModification,
                      nullptr); // another device, not UTF-8, no birth time
        ASSERT_TRUE(writer.Write(batch));
    }
    ASSERT_TRUE(writer.Finish());
    platform::PrivateFile file = folder.OpenFile(journal::JournalFileName(out.header.runId));
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.ReadAll(out.bytes));
}

// A 128-bit file id (Windows: the volume serial and FileIdInfo's id) comes back whole, in records and
// corrections, beside ids of 64 bits in the same batch; no record of a 64-bit id grows for it.
TEST(Journal, WideFileIdsComeBackWhole)
{
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    ASSERT_TRUE(folder.IsOpen()) << folder.GetError();
    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Shift;
    header.offset = 60;
    header.command = "qvtouch";
    ASSERT_TRUE(writer.Create(folder, header));
    platform::FileId wide = Id(0x1234, 0xFFFFFFFFFFFFFFF0ull);
    wide.high = 0x8000000000000001ull;
    platform::FileId wider = Id(0x1234, 5);
    wider.high = 7;
    const platform::FileTime old[2] = {Time(1600000000, 1), Time(1600000000, 2)};
    const platform::FileTime now[2] = {Time(1700000000, 0), Time(1700000000, 0)};
    journal::CBatch batch;
    batch.Start(journal::FolderOfPath("/C:/data"), 0x1234);
    batch.AddFile("wide", wide, platform::FileTime(), old, journal::kModification, nullptr);
    batch.AddFile("narrow", Id(0x1234, 6), platform::FileTime(), old, journal::kModification, nullptr);
    batch.AddFile("wider", wider, platform::FileTime(), old, journal::kModification, nullptr);
    batch.AddCorrection("wide", wide, now, journal::kModification);
    ASSERT_TRUE(writer.Write(batch));
    ASSERT_TRUE(writer.Finish());
    std::string bytes;
    platform::PrivateFile file = folder.OpenFile(journal::JournalFileName(header.runId));
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.ReadAll(bytes));

    struct CIds : CCollect
    {
        void OnCorrection(const journal::FileRecord& r) override { corrections.push_back(r.id); }
        std::vector<platform::FileId> corrections;
    } collect;
    journal::Header read;
    const journal::ReadResult result = journal::ReadJournal(bytes, read, &collect);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(collect.files.size(), 3u);
    EXPECT_EQ(collect.files[0].id, wide);
    EXPECT_EQ(collect.files[1].id, Id(0x1234, 6));
    EXPECT_EQ(collect.files[2].id, wider);
    ASSERT_EQ(collect.corrections.size(), 1u);
    EXPECT_EQ(collect.corrections[0], wide);
    EXPECT_EQ(collect.PathOf(1), "/C:/data");
}

TEST(Journal, ReadsBackWhatWasWritten)
{
    WrittenJournal written;
    WriteSample(written, 2);
    journal::Header header;
    CCollect collect;
    const journal::ReadResult read = journal::ReadJournal(written.bytes, header, &collect);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.complete);
    EXPECT_FALSE(read.torn);
    EXPECT_EQ(read.files, 4u);
    EXPECT_EQ(read.endFiles, 4u);
    EXPECT_EQ(header.kind, journal::RunKind::Shift);
    EXPECT_EQ(header.offset, -3600);
    EXPECT_EQ(header.runId, written.header.runId);
    EXPECT_EQ(header.command, "qvtouch -p /data -s -o -3600");
    EXPECT_EQ(header.start, written.header.start);
    ASSERT_EQ(collect.files.size(), 4u);
    const journal::FileRecord& second = collect.files[1];
    EXPECT_EQ(second.name, "b\xff.bin");
    EXPECT_EQ(second.id.volume, 77u);
    EXPECT_EQ(second.id.low, 200u);
    EXPECT_EQ(second.oldTimes[0], Time(1600000000, 123456789));
    // The new time of a shift comes from the header: every nanosecond kept.
    EXPECT_EQ(second.newTimes[0], Time(1600000000 - 3600, 123456789));
    EXPECT_FALSE(second.birth.valid);
    EXPECT_EQ(collect.files[0].birth, Time(1500000000, 5));
    EXPECT_EQ(collect.files[2].id.volume, 2049u);
    EXPECT_EQ(collect.events.front(), "D /data/folder 0");
}

TEST(Journal, BirthTimesComeBackToTheNanosecond)
{
    // Each is written the shortest way (from the old time, from the birth before, or whole) and read back.
    const platform::FileTime old = Time(1600000000, 500);
    const platform::FileTime births[] = {
        old,                         // written once, never changed
        Time(1600000000, 499),       // a nanosecond before
        Time(1600000000, 1000499),   // a millisecond after the one before
        Time(1000000000, 999999999), // years before its old time
        Time(13000000000, 0),        // centuries after: whole
        Time(-13000000000, 1),       // centuries before 1970: whole
        Time(INT64_MAX, 999999999),  // the ends of the range
        Time(INT64_MIN, 0),
        platform::FileTime(), // none reported
        Time(1600000000, 7),
    };
    TempDir dir;
    platform::PrivateFolder folder(dir / "state");
    journal::CWriter writer;
    journal::Header header;
    header.target = Time(1, 0);
    ASSERT_TRUE(writer.Create(folder, header));
    journal::CBatch batch;
    batch.Start(journal::FolderOfPath("/data"), 1);
    const platform::FileTime olds[2] = {old, {}};
    for (size_t i = 0; i < std::size(births); ++i)
        batch.AddFile(("f" + std::to_string(i)).c_str(), Id(1, 100 - i), births[i], olds,
                      journal::kModification, nullptr);
    ASSERT_TRUE(writer.Write(batch));
    ASSERT_TRUE(writer.Finish());
    journal::Header read;
    CCollect collect;
    ASSERT_TRUE(journal::ReadJournal(ReadBytes(dir / ("state/" + journal::JournalFileName(header.runId))),
                                     read, &collect)
                    .complete);
    ASSERT_EQ(collect.files.size(), std::size(births));
    for (size_t i = 0; i < std::size(births); ++i)
    {
        EXPECT_EQ(collect.files[i].birth, births[i]) << i;
        EXPECT_EQ(collect.files[i].id.low, 100 - i) << i;
    }
}

TEST(Journal, TornLastBatchIsReadUpToItsLastWholeRecord)
{
    WrittenJournal written;
    WriteSample(written, 3);
    journal::Header header;
    const journal::ReadResult whole = journal::ReadJournal(written.bytes, header, nullptr);
    ASSERT_TRUE(whole.ok);
    // Every cut: never more files than written, never fewer than the batches before the cut hold.
    uint64_t nLast = 0;
    for (size_t cut = 0; cut < written.bytes.size(); ++cut)
    {
        CCollect collect;
        const journal::ReadResult read = journal::ReadJournal(written.bytes.substr(0, cut), header, &collect);
        if (!read.ok)
        {
            EXPECT_EQ(collect.files.size(), 0u);
            continue;
        }
        EXPECT_FALSE(read.damaged) << "cut at " << cut;
        EXPECT_FALSE(read.complete) << "cut at " << cut;
        EXPECT_GE(read.files, nLast) << "cut at " << cut;
        EXPECT_LE(read.files, 6u);
        for (const journal::FileRecord& file : collect.files)
            EXPECT_TRUE(file.name == "a.txt" || file.name == "b\xff.bin");
        nLast = read.files;
    }
    EXPECT_EQ(nLast, 6u); // the last record is whole once the end record alone is missing
}

TEST(Journal, LaterFormatIsRefusedCleanly)
{
    WrittenJournal written;
    WriteSample(written, 1);
    std::string later = written.bytes;
    later[8] = static_cast<char>(journal::kFormatVersion + 1);
    journal::Header header;
    CCollect collect;
    const journal::ReadResult read = journal::ReadJournal(later, header, &collect);
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.newer);
    EXPECT_TRUE(collect.events.empty());
}

TEST(Journal, DamagedBytesNeverCrashAndStopAtTheDamage)
{
    WrittenJournal written;
    WriteSample(written, 2);
    std::mt19937 rng(15);
    journal::Header header;
    for (size_t i = 0; i < written.bytes.size(); ++i)
    {
        std::string damaged = written.bytes;
        damaged[i] = static_cast<char>(damaged[i] ^ (1 + rng() % 255));
        CCollect collect;
        const journal::ReadResult read = journal::ReadJournal(damaged, header, &collect);
        // A changed byte is caught by a CRC, the magic or the version: never more than was written.
        EXPECT_LE(collect.files.size(), 4u);
        if (read.ok)
        {
            EXPECT_TRUE(read.damaged || read.torn || read.files == 4u) << "byte " << i;
        }
    }
    for (int n = 0; n < 200; ++n)
    {
        std::string noise(rng() % 300, '\0');
        for (char& c : noise)
            c = static_cast<char>(rng());
        if (n % 2)
            noise = written.bytes.substr(0, 30) + noise;
        journal::ReadJournal(noise, header, nullptr);
    }
}

TEST(Journal, DamageIsFoundWhereItIsAndNeverTakenForACutJournal)
{
    WrittenJournal written;
    WriteSample(written, 5);
    const std::vector<size_t> batches = BatchOffsets(written.bytes);
    ASSERT_EQ(batches.size(), 6u); // five batches of two files and the end
    const size_t third = batches[2];
    struct DamageCase
    {
        const char* what;
        size_t at;
        uint64_t files; // read before the damage
    };
    const DamageCase cases[] = {
        {"a byte of the payload", third + 20, 4}, {"the length", third, 4},
        {"the length's high byte", third + 3, 4}, {"the payload's CRC", third + 5, 4},
        {"the frame's own CRC", third + 9, 4},    {"a byte of the end record", batches[5] + 13, 10},
    };
    for (const DamageCase& c : cases)
    {
        std::string damaged = written.bytes;
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x10);
        journal::Header header;
        CCollect collect;
        const journal::ReadResult read = journal::ReadJournal(damaged, header, &collect);
        ASSERT_TRUE(read.ok) << c.what;
        EXPECT_TRUE(read.damaged) << c.what;
        EXPECT_FALSE(read.torn) << c.what;
        EXPECT_FALSE(read.complete) << c.what;
        EXPECT_EQ(read.files, c.files) << c.what;
        EXPECT_EQ(collect.files.size(), c.files) << c.what;
        const size_t batch = c.at >= batches[5] ? 6 : 3;
        EXPECT_EQ(read.damageBatch, batch) << c.what;
        EXPECT_EQ(read.damageOffset, batches[batch - 1]) << c.what;
    }
    // Bytes after the end record were not written by a run.
    journal::Header header;
    const journal::ReadResult appended = journal::ReadJournal(written.bytes + "more", header, nullptr);
    EXPECT_TRUE(appended.damaged);
    EXPECT_EQ(appended.damageOffset, written.bytes.size());
    // A damaged header: not read, and not taken for a journal of another format.
    std::string header0 = written.bytes;
    header0[20] ^= 1;
    const journal::ReadResult head = journal::ReadJournal(header0, header, nullptr);
    EXPECT_FALSE(head.ok);
    EXPECT_FALSE(head.newer);
    EXPECT_FALSE(head.emptyRun);
}

TEST(Journal, OnlyWhatTheWriterWritesIsRead)
{
    // Each case names a folder, a file or an attribute value as no run does; the batch before it is read,
    // the crafted one is damage.
    struct CraftCase
    {
        const char* what;
        const char* folderPath;
        const char* childName; // a folder below it, or null
        const char* fileName;
        const char* valueName; // an attribute value the record's state names, or null
    };
    const CraftCase cases[] = {
        {"a folder up", "/data/../etc", nullptr, "a", nullptr},
        {"a folder here", "/data/./x", nullptr, "a", nullptr},
        {"an empty folder name", "/data//x", nullptr, "a", nullptr},
        {"a folder ending in /", "/data/x/", nullptr, "a", nullptr},
        {"a child folder up", "/data", "..", "a", nullptr},
        {"a child folder of two names up", "/data", "x/..", "a", nullptr},
        {"a file up", "/data", nullptr, "..", nullptr},
        {"a file here", "/data", nullptr, ".", nullptr},
        {"a file with a slash", "/data", nullptr, "x/passwd", nullptr},
        {"a capability", "/data", nullptr, "a", "security.capability"},
        {"an access list", "/data", nullptr, "a", "system.posix_acl_access"},
        {"a user attribute", "/data", nullptr, "a", "user.other"},
    };
    for (const CraftCase& c : cases)
    {
        WindowJournal journal;
        ASSERT_TRUE(journal.created);
        journal::CWriter& writer = journal.writer;
        const journal::Header& header = journal.header;
        const platform::FileTime old[2] = {Time(1600000000, 1), {}};
        platform::AttributeState state;
        state.word = 0644;
        state.values.push_back(platform::StoredValue{"user.DOSATTRIB", true, "0x20"});
        journal::CBatch batch;
        batch.Start(journal::FolderOfPath("/data"), 5);
        batch.AddFile("good", Id(5, 10), platform::FileTime(), old, header.times, old, &state);
        ASSERT_TRUE(writer.Write(batch));
        journal::FolderPtr crafted = journal::FolderOfPath(c.folderPath);
        if (c.childName)
            crafted = journal::MakeFolder(crafted, c.childName);
        if (c.valueName)
            state.values.push_back(platform::StoredValue{c.valueName, true, "x"});
        batch.Start(crafted, 5);
        batch.AddFile(c.fileName, Id(5, 11), platform::FileTime(), old, header.times, old, &state);
        ASSERT_TRUE(writer.Write(batch));
        ASSERT_TRUE(writer.Finish());
        const std::string bytes = journal.Bytes();
        journal::Header read;
        CCollect collect;
        const journal::ReadResult result = journal::ReadJournal(bytes, read, &collect);
        EXPECT_TRUE(result.damaged) << c.what;
        EXPECT_EQ(result.damageBatch, 2u) << c.what;
        ASSERT_EQ(collect.files.size(), 1u) << c.what;
        EXPECT_EQ(collect.files[0].name, "good");
    }
}

TEST(Journal, NamesWithANulByteOrTheSameValueTwiceAreDamage)
{
    // Bytes no writer makes: a NUL inside a file or folder name, one attribute value named twice.
    struct PatchCase
    {
        const char* what;
        const char* from;
        const char* to;
    };
    const PatchCase cases[] = {
        {"NUL in a file name", "fi#le", "fi\0le"},
        {"NUL in a folder name", "fo#lder", "fo\0lder"},
        {"an attribute value twice", "fat.attributes", "user.DOSATTRIB"},
    };
    for (const PatchCase& c : cases)
    {
        WindowJournal journal;
        ASSERT_TRUE(journal.created);
        journal::CWriter& writer = journal.writer;
        const journal::Header& header = journal.header;
        const platform::FileTime old[2] = {Time(1600000000, 1), {}};
        platform::AttributeState state;
        state.values.push_back(platform::StoredValue{"user.DOSATTRIB", false, ""});
        state.values.push_back(platform::StoredValue{"fat.attributes", false, ""});
        journal::CBatch batch;
        batch.Start(journal::FolderOfPath("/data/fo#lder"), 5);
        batch.AddFile("fi#le", Id(5, 11), platform::FileTime(), old, header.times, old, &state);
        ASSERT_TRUE(writer.Write(batch));
        ASSERT_TRUE(writer.Finish());
        std::string bytes = journal.Bytes();
        journal::Header read;
        ASSERT_FALSE(journal::ReadJournal(bytes, read, nullptr).damaged) << c.what;
        const std::string from(c.from), to(c.to, from.size());
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << c.what;
        ASSERT_EQ(from.size(), to.size());
        bytes.replace(at, from.size(), to);
        Reseal(bytes);
        const journal::ReadResult result = journal::ReadJournal(bytes, read, nullptr);
        EXPECT_TRUE(result.ok) << c.what;
        EXPECT_TRUE(result.damaged) << c.what;
        EXPECT_EQ(result.files, 0u) << c.what;
    }
}

TEST(Journal, FormatOneJournalsAreReadAndCheckedAsBefore)
{
    const std::vector<std::pair<std::string, std::vector<OldFile>>> good = {
        {"/data/a", {{"x.txt", 7, 1500000000, 5}, {"y.txt", 8, 1500000001, 6}}},
        {"/data/a", {{"z.txt", 9, 1500000002, 7}}},
        {"/", {{"top.txt", 10, 1, 0}}},
        {"/data/b", {{"w.txt", 11, 1500000003, 8}}},
    };
    journal::Header header;
    CCollect collect;
    const journal::ReadResult read =
        journal::ReadJournal(FormatOneJournal("20200101-000000-1", 1614859200, 42, good), header, &collect);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.complete);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(read.files, 5u);
    ASSERT_EQ(collect.files.size(), 5u);
    EXPECT_EQ(collect.files[2].name, "z.txt");
    EXPECT_EQ(collect.files[2].id.low, 9u);
    EXPECT_EQ(collect.files[2].id.volume, 42u);
    EXPECT_EQ(collect.files[2].oldTimes[0], Time(1500000002, 7));
    EXPECT_EQ(collect.files[2].newTimes[0], Time(1614859200, 0));
    EXPECT_FALSE(collect.files[2].birth.valid);
    EXPECT_EQ(collect.PathOf(collect.files[2].folder), "/data/a");
    EXPECT_EQ(collect.PathOf(collect.files[3].folder), "/");
    EXPECT_EQ(collect.PathOf(collect.files[4].folder), "/data/b");

    // The folder paths a format 1 reader took, which no run wrote, are damage now.
    for (const char* path : {"/data/../etc", "//etc", "/data/./x", "data", "/data/", ""})
    {
        const std::vector<std::pair<std::string, std::vector<OldFile>>> crafted = {
            {"/data", {{"x.txt", 7, 1, 0}}}, {path, {{"passwd", 8, 1, 0}}}};
        const journal::ReadResult bad =
            journal::ReadJournal(FormatOneJournal("20200101-000000-1", 1, 42, crafted), header, nullptr);
        EXPECT_TRUE(bad.damaged) << path;
        EXPECT_EQ(bad.files, 1u) << path;
    }
}

TEST(Journal, FoldersAreNamedOnceBelowTheirParents)
{
    // A tree walked by several threads: each folder's name is written once, below its parent, whichever
    // batch comes first; the paths read back are whole.
    WrittenJournal written;
    platform::PrivateFolder folder(written.dir / "state");
    journal::CWriter writer;
    written.header.target = Time(1, 0);
    ASSERT_TRUE(writer.Create(folder, written.header));
    const std::string longName(255, 'n');
    journal::FolderPtr top = journal::FolderOfPath("/data/top");
    journal::FolderPtr deep = top;
    std::vector<journal::FolderPtr> chain;
    for (int level = 0; level < 40; ++level)
        chain.push_back(deep = journal::MakeFolder(deep, longName));
    const platform::FileTime old[2] = {Time(1, 0), {}};
    // The deepest first: its parents are named in the same batch, before it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        journal::CBatch batch;
        batch.Start(*it, 1);
        batch.AddFile("f", Id(1, 1), platform::FileTime(), old, journal::kModification, nullptr);
        ASSERT_TRUE(writer.Write(batch));
    }
    ASSERT_TRUE(writer.Finish());
    const std::string bytes =
        ReadBytes(written.dir / ("state/" + journal::JournalFileName(written.header.runId)));
    // Each name once: the journal is about as long as the names (40 x 256 bytes), not as the paths (about
    // 20 times that).
    EXPECT_LT(bytes.size(), 2u * 40 * 256);
    journal::Header header;
    CCollect collect;
    ASSERT_TRUE(journal::ReadJournal(bytes, header, &collect).complete);
    ASSERT_EQ(collect.files.size(), 40u);
    for (int level = 39; level >= 0; --level)
    {
        std::string expected = "/data/top";
        for (int i = 0; i <= level; ++i)
            expected += "/" + longName;
        EXPECT_EQ(collect.PathOf(collect.files[39 - level].folder), expected);
    }
}

TEST(JournalStore, RefusesAFolderOthersMayChangeOrALink)
{
    TempDir dir;
    {
        platform::PrivateFolder made(dir / "deep/new/qvtouch");
        ASSERT_TRUE(made.IsOpen());
        struct stat st;
        ASSERT_EQ(stat((dir / "deep/new/qvtouch").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        platform::PrivateFile file = made.CreateNewFile("x.journal");
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(fstat(static_cast<int>(file.GetNative()), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        file.Close();
        EXPECT_FALSE(made.CreateNewFile("x.journal").IsOpen()); // never opened twice for writing
        EXPECT_EQ(platform::KindOf(platform::LastError()), platform::ErrorKind::Exists);
        EXPECT_FALSE(made.IsRefused());
    }
    mkdir((dir / "open").c_str(), 0777);
    chmod((dir / "open").c_str(), 0777);
    EXPECT_TRUE(platform::PrivateFolder(dir / "open").IsRefused());
    ASSERT_EQ(symlink((dir / "deep/new/qvtouch").c_str(), (dir / "link").c_str()), 0);
    platform::PrivateFolder link(dir / "link");
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(link.IsRefused());
    EXPECT_EQ(platform::KindOf(link.GetError()), platform::ErrorKind::AccessDenied);
    platform::PrivateFolder relative("relative/qvtouch");
    EXPECT_FALSE(relative.IsOpen());
    EXPECT_FALSE(relative.IsRefused());
    EXPECT_EQ(platform::KindOf(relative.GetError()), platform::ErrorKind::Invalid);
}

/// A run of `nFiles` files recorded in `store` (one batch of files named f0, f1... in `folder`).
std::string RecordRun(journal::CStore& store, const std::string& folder, size_t nFiles)
{
    journal::CWriter writer;
    journal::Header header;
    header.target = Time(1700000000, 0);
    EXPECT_TRUE(writer.Create(store.GetFolder(), header));
    journal::CBatch batch;
    batch.Start(journal::FolderOfPath(folder), 1);
    const platform::FileTime old[2] = {Time(1, 0), Time(1, 0)};
    for (size_t i = 0; i < nFiles; ++i)
        batch.AddFile(("f" + std::to_string(i)).c_str(), Id(1, i + 1), platform::FileTime(), old,
                      journal::kModification, nullptr);
    EXPECT_TRUE(writer.Write(batch));
    EXPECT_TRUE(writer.Finish());
    return header.runId;
}

TEST(JournalStore, KeepsTheNewestRunsWithinTheLimits)
{
    TempDir dir;
    journal::CStore store(dir / "state");
    ASSERT_TRUE(store.IsOpen());
    std::vector<std::string> ids;
    for (int i = 0; i < 13; ++i)
        ids.push_back(RecordRun(store, "/data", 10));
    store.MarkUndone(ids[0], ids[1]);
    store.Prune();
    std::vector<journal::RunInfo> runs = store.ListRuns();
    ASSERT_EQ(runs.size(), journal::kKeepRuns);
    EXPECT_EQ(runs.front().runId, ids[3]);
    EXPECT_EQ(runs.back().runId, ids[12]);
    EXPECT_EQ(runs.back().files, 10u);
    EXPECT_TRUE(runs.back().complete);
    // The mark of a pruned run goes with it.
    EXPECT_FALSE(store.GetFolder().OpenFile(journal::UndoneFileName(ids[0])).IsOpen());

    // Over the byte limit only the newest stays, however large it is.
    const std::string big = RecordRun(store, "/data", 200);
    store.Prune(std::string(), journal::kKeepRuns, 1000);
    runs = store.ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].runId, big);
    EXPECT_GT(runs[0].bytes, 1000u);
}

/// Gives the journal of `runId` in `stateDir` another start time in its header (same length), as if
/// the clock had stood elsewhere when it began.
void SetStart(const std::string& stateDir, const std::string& runId, int64_t sec)
{
    const std::string path = stateDir + "/" + journal::JournalFileName(runId);
    std::string bytes = ReadBytes(path);
    // Body: kind, times, then the start: 1 (present), svarint seconds, varint nanoseconds.
    size_t at = 18 + 3;
    size_t end = at;
    while (static_cast<unsigned char>(bytes[end]) & 0x80)
        ++end;
    std::string encoded;
    PutVarint(encoded, (static_cast<uint64_t>(sec) << 1) ^ static_cast<uint64_t>(sec >> 63));
    ASSERT_EQ(encoded.size(), end + 1 - at);
    bytes.replace(at, encoded.size(), encoded);
    SetU32(bytes, 14, journal::Crc32(bytes.data() + 18, GetU32(bytes, 10)));
    WriteBytes(path, bytes);
}

TEST(JournalStore, RunsAreOrderedByWhenTheyEndedNotByTheClock)
{
    // A long run that ends after ten short ones which started after it: it is the newest run, and the
    // pruning at its end keeps it.
    {
        TempDir dir;
        journal::CStore store(dir / "state");
        journal::CWriter longRun;
        journal::Header header;
        header.target = Time(1700000000, 0);
        ASSERT_TRUE(longRun.Create(store.GetFolder(), header));
        for (int i = 0; i < 10; ++i)
        {
            RecordRun(store, "/data/short", 1);
            store.Prune();
        }
        journal::CBatch batch;
        batch.Start(journal::FolderOfPath("/data/long"), 1);
        const platform::FileTime old[2] = {Time(1, 0), {}};
        batch.AddFile("f", Id(1, 1), platform::FileTime(), old, journal::kModification, nullptr);
        ASSERT_TRUE(longRun.Write(batch));
        ASSERT_TRUE(longRun.Finish());
        store.Prune(header.runId);
        const std::vector<journal::RunInfo> runs = store.ListRuns();
        ASSERT_EQ(runs.size(), journal::kKeepRuns);
        EXPECT_EQ(runs.back().runId, header.runId);
        journal::RunInfo chosen;
        wxString strError;
        ASSERT_TRUE(FindRunToUndo(store, "", chosen, strError)) << strError;
        EXPECT_EQ(chosen.runId, header.runId);
    }
    // The clock set back: the runs before started "later" than the new one. The new one is the newest
    // and is kept; the oldest of the others goes.
    {
        TempDir dir;
        journal::CStore store(dir / "state");
        std::vector<std::string> ids;
        for (int i = 0; i < 10; ++i)
        {
            ids.push_back(RecordRun(store, "/data/before", 1));
            SetStart(dir / "state", ids.back(), 4000000000 + i); // 2096
        }
        const std::string now = RecordRun(store, "/data/after", 1);
        store.Prune(now);
        const std::vector<journal::RunInfo> runs = store.ListRuns();
        ASSERT_EQ(runs.size(), journal::kKeepRuns);
        EXPECT_EQ(runs.back().runId, now);
        EXPECT_EQ(runs.front().runId, ids[1]);
        journal::RunInfo chosen;
        wxString strError;
        ASSERT_TRUE(FindRunToUndo(store, "", chosen, strError)) << strError;
        EXPECT_EQ(chosen.runId, now);
    }
}

TEST(JournalStore, JournalsThatCannotBeReadAreListed)
{
    TempDir dir;
    journal::CStore store(dir / "state");
    const std::string good = RecordRun(store, "/data", 3);
    const std::string damaged = RecordRun(store, "/data", 3);
    const std::string later = RecordRun(store, "/data", 3);
    const std::string cut = RecordRun(store, "/data", 3);
    std::string bytes = ReadBytes(dir / ("state/" + journal::JournalFileName(damaged)));
    bytes[22] ^= 0x40;
    WriteBytes(dir / ("state/" + journal::JournalFileName(damaged)), bytes);
    bytes = ReadBytes(dir / ("state/" + journal::JournalFileName(later)));
    bytes[8] = static_cast<char>(journal::kFormatVersion + 1);
    WriteBytes(dir / ("state/" + journal::JournalFileName(later)), bytes);
    bytes = ReadBytes(dir / ("state/" + journal::JournalFileName(cut)));
    const std::vector<size_t> batches = BatchOffsets(bytes);
    bytes[batches[0] + 20] ^= 1;
    WriteBytes(dir / ("state/" + journal::JournalFileName(cut)), bytes);

    const std::vector<journal::RunInfo> runs = store.ListRuns(true);
    ASSERT_EQ(runs.size(), 4u);
    const auto find = [&](const std::string& id) {
        return *std::find_if(runs.begin(), runs.end(),
                             [&](const journal::RunInfo& r) { return r.runId == id; });
    };
    EXPECT_TRUE(find(good).readable && !find(good).damaged);
    EXPECT_FALSE(find(damaged).readable);
    EXPECT_TRUE(find(damaged).damaged);
    EXPECT_FALSE(find(later).readable);
    EXPECT_TRUE(find(later).newer);
    EXPECT_EQ(find(later).header.version, journal::kFormatVersion + 1);
    EXPECT_TRUE(find(cut).readable);
    EXPECT_TRUE(find(cut).damaged);
    EXPECT_EQ(find(cut).damageBatch, 1u);
    EXPECT_EQ(find(cut).damageOffset, batches[0]);
}

// ---------------------------------------------------------------------------------------------------------
// Undo of real runs.

void SetMtime(const std::string& path, int64_t sec, long nsec)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(sec), nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

/// A modification time as seconds and nanoseconds.
using Stamp = std::pair<int64_t, long>;

Stamp Mtime(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Stamp{-1, -1};
    return Stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

/// A tree with a state folder beside it, and one journalled run over it.
class UndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mkdir((dir / "tree").c_str(), 0755);
        mkdir((dir / "tree/sub").c_str(), 0755);
        store = std::make_unique<journal::CStore>(dir / "state");
        ASSERT_TRUE(store->IsOpen());
    }

    std::string File(const std::string& name, int64_t sec, long nsec)
    {
        const std::string path = dir.MakeFile("tree/" + name);
        SetMtime(path, sec, nsec);
        return path;
    }

    /// Runs the unattended walk over the tree with a journal; offset 0 sets 2021-03-04 12:00 UTC.
    std::string Run(int32_t nOffset = 0, const std::string& rules = "*.*")
    {
        journal::CWriter writer;
        journal::Header header;
        header.kind = nOffset ? journal::RunKind::Shift : journal::RunKind::Set;
        header.offset = nOffset;
        CTreeTouchRequest request;
        request.folders.Add(dir.Wx("tree"));
        request.strRules = rules;
        request.bRecurse = true;
        request.dtTouch = wxDateTime(static_cast<time_t>(kWhen));
        request.nOffset = nOffset;
        request.pJournal = &writer;
        if (!nOffset)
            header.target = platform::FileTime::FromDateTime(request.dtTouch);
        EXPECT_TRUE(writer.Create(store->GetFolder(), header));
        EXPECT_EQ(RunTreeTouch(request), 0u);
        EXPECT_TRUE(writer.Finish());
        return header.runId;
    }

    UndoResult Undo(const std::string& runId = std::string(), bool bPartial = false)
    {
        journal::RunInfo run;
        wxString strError;
        EXPECT_TRUE(FindRunToUndo(*store, runId, run, strError)) << strError;
        return UndoRun(*store, run, true, UndoProgress(), bPartial);
    }

    std::string JournalPath(const std::string& runId) const
    {
        return dir / ("state/" + journal::JournalFileName(runId));
    }

    const journal::RunInfo* FindRun(const std::vector<journal::RunInfo>& runs, const std::string& runId)
    {
        for (const journal::RunInfo& run : runs)
            if (run.runId == runId)
                return &run;
        return nullptr;
    }

    static constexpr int64_t kWhen = 1614859200;
    TempDir dir;
    std::unique_ptr<journal::CStore> store;
};

TEST_F(UndoTest, GivesBackEveryNanosecondAndCanBeUndoneItself)
{
    const std::string a = File("a.txt", 1234567890, 123456789);
    const std::string b = File("sub/b.txt", -86400 * 365, 999999999); // before 1970
    const std::string runId = Run();
    EXPECT_EQ(Mtime(a), (Stamp{kWhen, 0}));
    const UndoResult result = Undo();
    EXPECT_TRUE(result.bRan);
    EXPECT_EQ(result.runId, runId);
    EXPECT_EQ(result.nRestored, 2u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1234567890, 123456789}));
    EXPECT_EQ(Mtime(b), (Stamp{-86400 * 365, 999999999}));

    // The run is marked; the newest run not undone is now the undo itself, which brings the run back.
    const std::vector<journal::RunInfo> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].undone);
    EXPECT_EQ(runs[0].undoneBy, result.undoRunId);
    EXPECT_EQ(runs[1].header.kind, journal::RunKind::Undo);
    EXPECT_EQ(Undo().nRestored, 2u);
    EXPECT_EQ(Mtime(a), (Stamp{kWhen, 0}));
}

TEST_F(UndoTest, ShiftIsUndoneAndRecordsAreLeftAsTheyWere)
{
    const std::string a = File("a.txt", 1500000000, 5);
    const std::string plain = File("plain.txt", 1500000000, 6);
    // A record Samba wrote, and a file with none: a times-only run and its undo keep both as they are.
    const std::string record("0x22\0", 5);
    const bool bXattr = setxattr(a.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) == 0;
    Run(-60);
    EXPECT_EQ(Mtime(a), (Stamp{1500000000 - 60, 5}));
    EXPECT_EQ(Undo().nRestored, 2u);
    EXPECT_EQ(Mtime(a), (Stamp{1500000000, 5}));
    EXPECT_EQ(Mtime(plain), (Stamp{1500000000, 6}));
    char value[16];
    if (bXattr)
    {
        EXPECT_EQ(getxattr(a.c_str(), "user.DOSATTRIB", value, sizeof value), 5);
        EXPECT_EQ(std::string(value, 5), record);
    }
    EXPECT_LT(getxattr(plain.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
}

TEST_F(UndoTest, LeavesAloneWhatChangedMovedOrWentAndSaysSo)
{
    const std::string changed = File("changed.txt", 1000000000, 1);
    const std::string linked = File("linked.txt", 1000000000, 2);
    const std::string moved = File("moved.txt", 1000000000, 3);
    const std::string gone = File("sub/gone.txt", 1000000000, 4);
    const std::string kept = File("kept.txt", 1000000000, 5);
    Run();
    SetMtime(changed, 1100000000, 0);
    // A link in a file's place is not followed: the file it points to keeps the run's time.
    ASSERT_EQ(unlink(linked.c_str()), 0);
    ASSERT_EQ(symlink(kept.c_str(), linked.c_str()), 0);
    // Another file under the moved one's name.
    ASSERT_EQ(rename(moved.c_str(), (dir / "tree/elsewhere.dat").c_str()), 0);
    dir.MakeFile("tree/moved.txt");
    SetMtime(moved, kWhen, 0);
    ASSERT_EQ(unlink(gone.c_str()), 0);

    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_EQ(Mtime(kept), (Stamp{1000000000, 5}));
    EXPECT_EQ(Mtime(changed), (Stamp{1100000000, 0}));
    EXPECT_EQ(Mtime(moved), (Stamp{kWhen, 0}));
    EXPECT_EQ(Mtime(dir / "tree/elsewhere.dat"), (Stamp{kWhen, 0}));
    std::vector<std::string> lines;
    for (const UndoProblem& problem : result.problems)
        lines.push_back(DescribeUndoProblem(problem, result.runId).utf8_string());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u);
    const std::string run = result.runId;
    EXPECT_EQ(lines[0], "'" + changed + "' was changed after the run " + run + ": left alone");
    EXPECT_EQ(lines[1], "'" + linked + "' is another file now (moved or replaced after the run " + run +
                            "): left alone");
    EXPECT_EQ(lines[2], "'" + moved + "' is another file now (moved or replaced after the run " + run +
                            "): left alone");
    EXPECT_EQ(lines[3].rfind("'" + gone + "' is gone since the run " + run + ": left alone (", 0), 0u)
        << lines[3];
}

TEST_F(UndoTest, HardLinkedFileIsRecordedOnceAndRestored)
{
    const std::string a = File("a.txt", 1300000000, 7);
    ASSERT_EQ(link(a.c_str(), (dir / "tree/sub/a-link.txt").c_str()), 0);
    Run(3600);
    EXPECT_EQ(Mtime(a), (Stamp{1300003600, 7})); // moved once, not twice
    const std::vector<journal::RunInfo> runs = store->ListRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].files, 1u);
    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1300000000, 7}));

    // A set may record the file under both names; undo gives it its old time once, and says nothing.
    Run();
    const UndoResult set = Undo();
    EXPECT_EQ(set.nRestored, 1u);
    EXPECT_TRUE(set.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1300000000, 7}));
}

TEST_F(UndoTest, RunStoppedAfterItsJournalBatchIsUndoneForTheFilesItChanged)
{
    // The journal has both files (written ahead), the run changed only the first before it ended.
    const std::string a = File("a.txt", 1200000000, 11);
    const std::string b = File("b.txt", 1200000000, 12);
    struct stat sa, sb;
    ASSERT_EQ(stat(a.c_str(), &sa), 0);
    ASSERT_EQ(stat(b.c_str(), &sb), 0);
    auto writer = std::make_unique<journal::CWriter>();
    journal::Header header;
    header.target = Time(kWhen, 0);
    ASSERT_TRUE(writer->Create(store->GetFolder(), header));
    journal::CBatch batch;
    char real[PATH_MAX];
    ASSERT_NE(realpath((dir / "tree").c_str(), real), nullptr);
    batch.Start(journal::FolderOfPath(real), sa.st_dev);
    const platform::FileTime oldA[2] = {Time(1200000000, 11), {}};
    const platform::FileTime oldB[2] = {Time(1200000000, 12), {}};
    batch.AddFile("a.txt", IdOf(sa), platform::FileTime(), oldA, journal::kModification, nullptr);
    batch.AddFile("b.txt", IdOf(sb), platform::FileTime(), oldB, journal::kModification, nullptr);
    ASSERT_TRUE(writer->Write(batch));
    SetMtime(a, kWhen, 0);
    // While its run holds the journal, it is not taken for undo.
    journal::RunInfo running;
    wxString strError;
    EXPECT_FALSE(FindRunToUndo(*store, "", running, strError));
    EXPECT_FALSE(FindRunToUndo(*store, header.runId, running, strError));
    EXPECT_EQ(strError, "The run " + header.runId + " is still going on.");
    // No end record: the run was killed here.
    writer.reset();

    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_EQ(result.nUntouched, 1u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime(a), (Stamp{1200000000, 11}));
    EXPECT_EQ(Mtime(b), (Stamp{1200000000, 12}));
}

TEST_F(UndoTest, AttributesComeBackWithTheRecordBytesAndTheMode)
{
    // A Samba record with more than the word in it, and a file with none: a window run sets read-only,
    // hidden and system on both and a new time; undo gives back the exact bytes, no record, the modes.
    const std::string a = File("a.txt", 1400000000, 21);
    const std::string b = File("b.txt", 1400000000, 22);
    std::string record;
    {
        std::ifstream in(std::string(TESTDATA_DIR) + "/dosattrib/samba-v4.bin", std::ios::binary);
        record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(record.empty());
    if (setxattr(a.c_str(), "user.DOSATTRIB", record.data(), record.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    chmod(a.c_str(), 0640);
    chmod(b.c_str(), 0604);

    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Window;
    header.times = journal::kModification | journal::kAttributes;
    ASSERT_TRUE(writer.Create(store->GetFolder(), header));
    {
        CTouchSession session;
        session.SetJournal(&writer);
        for (const std::string& path : {a, b})
        {
            CFileData data;
            ASSERT_TRUE(data.InitFromPath(wxString::FromUTF8(path)));
            wxDateTime when(static_cast<time_t>(kWhen));
            EXPECT_NE(session.Touch(data, &when, nullptr, nullptr, 0, 0, 1, 1, 1, true),
                      platform::kInvalidAttributes);
        }
    }
    ASSERT_TRUE(writer.Finish());
    char value[512];
    ASSERT_GT(getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    struct stat st;
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0404u);

    const UndoResult result = Undo();
    EXPECT_EQ(result.nRestored, 2u);
    EXPECT_TRUE(result.problems.empty());
    const ssize_t n = getxattr(a.c_str(), "user.DOSATTRIB", value, sizeof value);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(value, static_cast<size_t>(n)), record);
    EXPECT_LT(getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_EQ(errno, ENODATA);
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(Mtime(a), (Stamp{1400000000, 21}));
    EXPECT_EQ(Mtime(b), (Stamp{1400000000, 22}));

    // And the undo of the undo sets them again.
    EXPECT_EQ(Undo().nRestored, 2u);
    EXPECT_GT(getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    EXPECT_EQ(Mtime(b), (Stamp{kWhen, 0}));
}

TEST_F(UndoTest, NoRunAnUnknownRunAndAnUndoneRunAreRefused)
{
    journal::RunInfo run;
    wxString strError;
    EXPECT_FALSE(FindRunToUndo(*store, "", run, strError));
    EXPECT_EQ(strError, "There is no run to undo.");
    File("a.txt", 1, 0);
    const std::string runId = Run();
    EXPECT_FALSE(FindRunToUndo(*store, "19990101-000000-1", run, strError));
    Undo(runId);
    EXPECT_FALSE(FindRunToUndo(*store, runId, run, strError));
    EXPECT_EQ(strError, "The run " + runId + " has already been undone.");
}

TEST_F(UndoTest, FormatOneJournalIsUndoneAsBefore)
{
    // A journal the program wrote before format 2, over real files: undone to the nanosecond, listed by its
    // start among the runs, and marked.
    const std::string a = File("a.txt", 1000000000, 11);
    const std::string b = File("sub/b.txt", 1000000000, 12);
    struct stat sa, sb;
    ASSERT_EQ(stat(a.c_str(), &sa), 0);
    ASSERT_EQ(stat(b.c_str(), &sb), 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath((dir / "tree").c_str(), real), nullptr);
    const std::string runId = "20200101-000000-1";
    const std::string bytes =
        FormatOneJournal(runId, kWhen, sa.st_dev,
                         {{real, {{"a.txt", sa.st_ino, 1000000000, 11}}},
                          {std::string(real) + "/sub", {{"b.txt", sb.st_ino, 1000000000, 12}}}});
    platform::PrivateFile file = store->GetFolder().CreateNewFile(journal::JournalFileName(runId));
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
    file.Close();
    SetMtime(a, kWhen, 0);
    SetMtime(b, kWhen, 0);
    const std::string newer = Run(60); // a run of this format after it

    const std::vector<journal::RunInfo> runs = store->ListRuns(true);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runId, runId);
    EXPECT_TRUE(runs[0].readable && runs[0].complete && !runs[0].damaged);
    EXPECT_EQ(runs[0].files, 2u);
    EXPECT_EQ(runs[1].runId, newer);
    EXPECT_EQ(Undo(newer).nRestored, 2u);
    const UndoResult result = Undo(runId);
    EXPECT_EQ(result.nRestored, 2u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(result.bMarked);
    EXPECT_EQ(Mtime(a), (Stamp{1000000000, 11}));
    EXPECT_EQ(Mtime(b), (Stamp{1000000000, 12}));
}

TEST_F(UndoTest, DamagedJournalIsUndoneOnlyWhenAskedAndOnlyUpToTheDamage)
{
    // Five folders of two files: five batches. A byte of the third is flipped.
    for (int d = 0; d < 5; ++d)
    {
        ASSERT_EQ(mkdir((dir / ("tree/d" + std::to_string(d))).c_str(), 0755), 0);
        for (int f = 0; f < 2; ++f)
            File("d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt", 1300000000 + d, f);
    }
    const std::string runId = Run();
    std::string bytes = ReadBytes(JournalPath(runId));
    const std::vector<size_t> batches = BatchOffsets(bytes);
    ASSERT_EQ(batches.size(), 6u);
    bytes[batches[2] + 14] ^= 0x01;
    WriteBytes(JournalPath(runId), bytes);
    journal::Header header;
    CCollect before;
    journal::ReadJournal(bytes, header, &before);
    ASSERT_EQ(before.files.size(), 4u);

    // Asked plainly: nothing changes, and it says where the journal breaks.
    const UndoResult refused = Undo();
    EXPECT_FALSE(refused.bRan);
    EXPECT_TRUE(refused.bDamaged);
    EXPECT_EQ(refused.nRestored, 0u);
    EXPECT_EQ(refused.strError, "The journal of the run " + runId + " is damaged at byte " +
                                    std::to_string(batches[2]) + " (batch 3): nothing was undone.");
    for (int d = 0; d < 5; ++d)
        EXPECT_EQ(Mtime(dir / ("tree/d" + std::to_string(d) + "/f0.txt")), (Stamp{kWhen, 0}));
    EXPECT_FALSE(store->ListRuns()[0].undone);

    // Asked for: the files recorded before the damage come back, the run stays not undone.
    const UndoResult partial = Undo(runId, true);
    EXPECT_TRUE(partial.bRan);
    EXPECT_TRUE(partial.bDamaged);
    EXPECT_FALSE(partial.bMarked);
    EXPECT_EQ(partial.nRestored, 4u);
    EXPECT_NE(partial.strError.Find("only the files recorded before it were undone"), wxNOT_FOUND);
    std::vector<std::string> back;
    for (const journal::FileRecord& record : before.files)
        back.push_back(before.PathOf(record.folder) + "/" + record.name);
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 2; ++f)
        {
            const std::string path = dir / ("tree/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");
            char real[PATH_MAX];
            ASSERT_NE(realpath(path.c_str(), real), nullptr);
            const bool bBack = std::find(back.begin(), back.end(), real) != back.end();
            EXPECT_EQ(Mtime(path), bBack ? (Stamp{1300000000 + d, f}) : (Stamp{kWhen, 0})) << path;
        }
    const std::vector<journal::RunInfo> runs = store->ListRuns();
    const journal::RunInfo* pRun = FindRun(runs, runId);
    ASSERT_NE(pRun, nullptr);
    EXPECT_FALSE(pRun->undone);
}

TEST_F(UndoTest, NewestRunThatCannotBeReadIsNeverPassedOver)
{
    struct UnreadableCase
    {
        const char* what;
        size_t at;  // the byte changed
        char value; // its new value (0: flipped)
        const char* message;
    };
    const UnreadableCase cases[] = {
        {"a damaged header", 20, 0, " is damaged in its header: it cannot be undone."},
        {"a newer format", 8, static_cast<char>(journal::kFormatVersion + 1),
         " was written by a newer version of this program and cannot be undone by this one."},
    };
    File("a.txt", 1000000000, 1);
    for (const UnreadableCase& c : cases)
    {
        const std::string older = Run();
        const std::string newest = Run();
        std::string bytes = ReadBytes(JournalPath(newest));
        bytes[c.at] = c.value ? c.value : static_cast<char>(bytes[c.at] ^ 0x20);
        WriteBytes(JournalPath(newest), bytes);
        journal::RunInfo run;
        wxString strError;
        EXPECT_FALSE(FindRunToUndo(*store, "", run, strError)) << c.what << ": took " << run.runId;
        EXPECT_TRUE(strError.EndsWith(c.message)) << strError;
        EXPECT_NE(strError.Find(newest), wxNOT_FOUND) << strError;
        EXPECT_FALSE(FindRunToUndo(*store, newest, run, strError));
        EXPECT_TRUE(strError.EndsWith(c.message)) << strError;
        // The older run is still there to be named.
        EXPECT_TRUE(FindRunToUndo(*store, older, run, strError)) << strError;
        for (const std::string& id : {older, newest})
        {
            store->GetFolder().RemoveFile(journal::JournalFileName(id));
            store->GetFolder().RemoveFile(journal::UndoneFileName(id));
        }
    }
}

TEST_F(UndoTest, OneUndoOfARunAtATime)
{
    const std::string a = File("a.txt", 1100000000, 3);
    const std::string runId = Run();
    journal::CStore other(dir / "state");
    bool bTried = false;
    wxString strSecond;
    wxString strFind;
    const UndoResult first = UndoRun(*store, store->ListRuns()[0], true,
                                     [&](uint64_t)
                                     {
                                         if (bTried)
                                             return true;
                                         bTried = true;
                                         journal::RunInfo run;
                                         FindRunToUndo(other, runId, run, strFind);
                                         const UndoResult second = UndoRun(other, store->ListRuns()[0], true);
                                         EXPECT_FALSE(second.bRan);
                                         EXPECT_EQ(second.nRestored, 0u);
                                         strSecond = second.strError;
                                         return true;
                                     });
    ASSERT_TRUE(bTried);
    const std::string expected =
        "The run " + runId + " is being undone by another Touch at this moment: it is not undone twice.";
    EXPECT_EQ(strSecond, expected);
    EXPECT_EQ(strFind, expected);
    EXPECT_EQ(first.nRestored, 1u);
    EXPECT_TRUE(first.bMarked);
    EXPECT_EQ(Mtime(a), (Stamp{1100000000, 3}));
    // The undo's lock goes with it.
    EXPECT_FALSE(store->GetFolder().OpenFile(journal::UndoingFileName(runId)).IsOpen());
}

TEST_F(UndoTest, UndoThatDidNotEndIsFinishedByThePlainUndo)
{
    const std::string a = File("a.txt", 1000000000, 1);
    const std::string b = File("sub/b.txt", 1000000000, 2);
    const std::string runId = Run();
    // An undo of the run that gave a.txt its time back and was stopped before b.txt.
    struct stat st;
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    journal::CWriter writer;
    journal::Header header;
    header.kind = journal::RunKind::Undo;
    header.undoneRun = runId;
    ASSERT_TRUE(writer.Create(store->GetFolder(), header));
    journal::CBatch batch;
    char real[PATH_MAX];
    ASSERT_NE(realpath((dir / "tree").c_str(), real), nullptr);
    batch.Start(journal::FolderOfPath(real), st.st_dev);
    const platform::FileTime now[2] = {Time(kWhen, 0), {}};
    const platform::FileTime old[2] = {Time(1000000000, 1), {}};
    batch.AddFile("a.txt", IdOf(st), platform::FileTime(), now, journal::kModification, old);
    ASSERT_TRUE(writer.Write(batch));
    SetMtime(a, 1000000000, 1);
    ASSERT_TRUE(writer.Finish());

    // The plain undo finishes that undo: the run is undone, b.txt comes back, a.txt stays back.
    journal::RunInfo run;
    wxString strError;
    std::string interrupted;
    ASSERT_TRUE(FindRunToUndo(*store, "", run, strError, &interrupted)) << strError;
    EXPECT_EQ(run.runId, runId);
    EXPECT_EQ(interrupted, header.runId);
    EXPECT_EQ(DescribeFinishedUndo(interrupted, runId), "The undo " + header.runId + " of the run " + runId +
                                                            " did not end: the rest of the run " + runId +
                                                            " is undone now.");
    const UndoResult result = UndoRun(*store, run, true);
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_EQ(result.nUntouched, 1u);
    EXPECT_TRUE(result.bMarked);
    EXPECT_EQ(Mtime(a), (Stamp{1000000000, 1}));
    EXPECT_EQ(Mtime(b), (Stamp{1000000000, 2}));
    // Named, the stopped undo is undone itself: a.txt gets the run's time again.
    interrupted.clear();
    ASSERT_TRUE(FindRunToUndo(*store, header.runId, run, strError, &interrupted)) << strError;
    EXPECT_TRUE(interrupted.empty());
    EXPECT_EQ(UndoRun(*store, run, true).nRestored, 1u);
    EXPECT_EQ(Mtime(a), (Stamp{kWhen, 0}));
}

TEST_F(UndoTest, AFileOnAReusedInodeIsAnotherFile)
{
    // The run's record of each file carries its birth time; a file with the recorded device and inode but
    // another birth time is another file that got the number of one removed.
    struct BirthCase
    {
        const char* name;
        int64_t shift; // nanoseconds added to the file's real birth time in its record
        bool bRecorded;
        bool bRestored;
    };
    const BirthCase cases[] = {
        {"same.txt", 0, true, true},
        {"newer.txt", 1, true, false},
        {"older.txt", -1000000000, true, false},
        {"unrecorded.txt", 0, false, true},
    };
    journal::CWriter writer;
    journal::Header header;
    header.target = Time(kWhen, 0);
    ASSERT_TRUE(writer.Create(store->GetFolder(), header));
    journal::CBatch batch;
    char real[PATH_MAX];
    ASSERT_NE(realpath((dir / "tree").c_str(), real), nullptr);
    bool bStarted = false;
    for (const BirthCase& c : cases)
    {
        const std::string path = File(c.name, 1000000000, 7);
        platform::FileStamp stamp;
        ASSERT_TRUE(platform::GetFileStampAt(platform::FileAt{nullptr, path.c_str(), false}, stamp));
        if (!stamp.birth.valid)
            GTEST_SKIP() << "no birth times on this file system";
        if (!bStarted)
            batch.Start(journal::FolderOfPath(real), stamp.id.volume);
        bStarted = true;
        platform::FileTime birth;
        if (c.bRecorded)
        {
            const int64_t ns = stamp.birth.nsec + c.shift;
            birth = Time(stamp.birth.sec + ns / 1000000000 - (ns < 0 ? 1 : 0),
                         static_cast<int32_t>(((ns % 1000000000) + 1000000000) % 1000000000));
        }
        batch.AddFile(c.name, stamp.id, birth, &stamp.modification, journal::kModification, nullptr);
        SetMtime(path, kWhen, 0);
    }
    ASSERT_TRUE(writer.Write(batch));
    ASSERT_TRUE(writer.Finish());
    const UndoResult result = Undo();
    for (const BirthCase& c : cases)
        EXPECT_EQ(Mtime(dir / ("tree/" + std::string(c.name))),
                  c.bRestored ? (Stamp{1000000000, 7}) : (Stamp{kWhen, 0}))
            << c.name;
    std::vector<std::string> lines;
    for (const UndoProblem& problem : result.problems)
        lines.push_back(DescribeUndoProblem(problem, result.runId).utf8_string());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "'" + std::string(real) +
                            "/newer.txt' is another file now (moved or replaced after the run " +
                            result.runId + "): left alone");
}

/// Makes `depth` nested folders named `name` below `top`, each holding the file "f" with the
/// modification time `sec`; paths of any length (each level is reached from the one above).
void MakeDeepTree(const std::string& top, const std::string& name, int depth, int64_t sec)
{
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < depth; ++level)
    {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(fd = next, 0);
        const int file = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(sec), level}};
        ASSERT_EQ(futimens(file, times), 0);
        close(file);
    }
    close(fd);
}

/// The modification times of the files "f" of MakeDeepTree, from the top down.
std::vector<Stamp> DeepTimes(const std::string& top, const std::string& name, int depth)
{
    std::vector<Stamp> stamps;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && fd >= 0; ++level)
    {
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        struct stat st;
        if (fd < 0 || fstatat(fd, "f", &st, 0) != 0)
            break;
        stamps.push_back(Stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    }
    if (fd >= 0)
        close(fd);
    return stamps;
}

TEST_F(UndoTest, DeepTreeGrowsTheJournalByItsNamesAndComesBack)
{
    // 100 nested folders of 255-byte names, one file in each: paths up to 25,600 bytes.
    const std::string name(255, 'x');
    constexpr int kDepth = 100;
    MakeDeepTree(dir / "tree", name, kDepth, 1000000000);
    const std::string runId = Run();
    const std::vector<Stamp> touched = DeepTimes(dir / "tree", name, kDepth);
    ASSERT_EQ(touched.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(touched.back(), (Stamp{kWhen, 0}));
    // Each name once (25,600 bytes), not each path (about 1.3 MB).
    const uint64_t size = store->ListRuns()[0].bytes;
    EXPECT_LT(size, 2u * kDepth * 256) << size;

    const UndoResult result = Undo(runId);
    EXPECT_EQ(result.nRestored, static_cast<size_t>(kDepth));
    EXPECT_TRUE(result.problems.empty());
    const std::vector<Stamp> back = DeepTimes(dir / "tree", name, kDepth);
    ASSERT_EQ(back.size(), static_cast<size_t>(kDepth));
    for (int level = 0; level < kDepth; ++level)
        EXPECT_EQ(back[level], (Stamp{1000000000, level})) << level;
}

TEST_F(UndoTest, StartFolderDeeperThanAPathCanBeIsJournalled)
{
    // The start folder lies 24 levels of 255-byte names down (6,144 bytes): the kernel hands out no path
    // that long, the journal names it all the same.
    const std::string name(255, 'y');
    MakeDeepTree(dir / "tree", name, 24, 1000000000);
    const int cwd = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(cwd, 0);
    int fd = open((dir / "tree").c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 24; ++level)
    {
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchdir(fd), 0);
    close(fd);
    struct Back
    {
        int fd;
        ~Back()
        {
            EXPECT_EQ(fchdir(fd), 0);
            close(fd);
        }
    } back{cwd};
    ASSERT_TRUE(platform::GetFolderRealPath(platform::Tree(wxS(".")).GetFolder()).size() > 6144);

    journal::CWriter writer;
    journal::Header header;
    header.target = Time(kWhen, 0);
    CTreeTouchRequest request;
    request.folders.Add(wxS("."));
    request.strRules = wxS("*.*");
    request.dtTouch = wxDateTime(static_cast<time_t>(kWhen));
    request.pJournal = &writer;
    ASSERT_TRUE(writer.Create(store->GetFolder(), header));
    EXPECT_EQ(RunTreeTouch(request), 0u);
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(Mtime("f"), (Stamp{kWhen, 0}));
    const UndoResult result = Undo(header.runId);
    EXPECT_EQ(result.nRestored, 1u);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(Mtime("f"), (Stamp{1000000000, 23}));
}

TEST_F(UndoTest, AStateNamingAnyOtherAttributeIsNeverWritten)
{
    // A window journal whose state names a capability: the reader takes it for damage, and the platform
    // writes no value its file system does not keep attributes in, whoever asks.
    const std::string a = File("a.txt", 1000000000, 1);
    platform::FileInfo info;
    const platform::FileAt at{nullptr, a.c_str(), false};
    ASSERT_TRUE(platform::GetFileInfoAt(at, info, platform::kInfoBasic));
    platform::AttributeState state;
    state.word = 0644;
    state.values.push_back(platform::StoredValue{"user.DOSATTRIB", false, ""});
    state.values.push_back(platform::StoredValue{"user.planted", true, "x"});
    errno = 0;
    EXPECT_FALSE(platform::WriteAttributeState(at, info, state));
    EXPECT_EQ(errno, EINVAL);
    char value[8];
    EXPECT_LT(getxattr(a.c_str(), "user.planted", value, sizeof value), 0);

    const struct
    {
        const char* name;
        bool known;
    } names[] = {
        {"user.DOSATTRIB", true},       {"system.ntfs_attrib", true},     {"system.ntfs_crtime", true},
        {"user.cifs.dosattrib", true},  {"user.cifs.creationtime", true}, {"fat.attributes", true},
        {"security.capability", false}, {"user.DOSATTRIB2", false},       {"", false}};
    for (const auto& n : names)
        EXPECT_EQ(platform::IsAttributeValueName(n.name), n.known) << n.name;
}

TEST_F(UndoTest, AFailedJournalWriteIsNeverSaidToBeASuccess)
{
    // The state folder fills up: writes fail with EFBIG past a small size limit. Every message names that
    // error, also one made long after the write failed.
    for (int i = 0; i < 300; ++i)
        File("f" + std::to_string(i) + ".txt", 1000000000, i);
    const std::string runId = Run();
    struct Limit
    {
        rlimit old{};
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        Limit(rlim_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit limited = old;
            limited.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        ~Limit()
        {
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, oldHandler);
        }
    };
    {
        Limit limit(2000);
        journal::CWriter writer;
        journal::Header header;
        header.target = Time(kWhen, 0);
        ASSERT_TRUE(writer.Create(store->GetFolder(), header));
        journal::CBatch batch;
        batch.Start(journal::FolderOfPath("/data"), 1);
        const platform::FileTime old[2] = {Time(1, 0), {}};
        for (int i = 0; i < 200; ++i)
            batch.AddFile(("file" + std::to_string(i)).c_str(), Id(1, i + 1), platform::FileTime(), old,
                          journal::kModification, nullptr);
        EXPECT_FALSE(writer.Write(batch));
        EXPECT_EQ(errno, EFBIG);
        errno = 0;
        EXPECT_FALSE(writer.Write(batch));
        EXPECT_EQ(errno, EFBIG);
        errno = 0;
        EXPECT_FALSE(writer.Finish());
        EXPECT_EQ(errno, EFBIG);
        store->GetFolder().RemoveFile(journal::JournalFileName(header.runId));

        journal::RunInfo run;
        wxString strError;
        ASSERT_TRUE(FindRunToUndo(*store, runId, run, strError)) << strError;
        const UndoResult result = UndoRun(*store, run, true);
        EXPECT_NE(result.strError.Find("File too large"), wxNOT_FOUND) << result.strError;
        EXPECT_EQ(result.strError.Find("Success"), wxNOT_FOUND) << result.strError;
        EXPECT_FALSE(result.bMarked);
    }
    EXPECT_EQ(
        DescribeUndoProblem(UndoProblem{UndoProblem::Kind::Failed, 0, wxS("/x")}, runId).Find("Success"),
        wxNOT_FOUND);
    // Not marked: the undo can be tried again, and then goes to the end.
    errno = 0;
    EXPECT_TRUE(Undo(runId).bMarked);
    EXPECT_EQ(Mtime(dir / "tree/f7.txt"), (Stamp{1000000000, 7}));
}

} // namespace
