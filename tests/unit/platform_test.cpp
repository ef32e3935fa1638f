// The platform layer on real files: attribute words and DOS attribute records, times, directory search,
// path text and upper-casing.
#include "platform/platform.h"

#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "testutil.h"

namespace platform::detail
{
// Declared here so that the last test can call the fallback by itself and compare it character by
// character with the C library's mapping.
wchar_t UpperCharWithoutLocale(wchar_t c);
}

using namespace platform;

namespace
{

// The tests read and write this attribute directly, so what platform stores is checked as raw
// bytes and not through platform's own reader.
const char kRecord[] = "user.DOSATTRIB";
// 2021-03-04 14:30:00.125 UTC, the creation time in the sample records (NTTIME 132593418001250000).
constexpr int64_t kSampleCreationMs = 1614868200125;

// Short names for the tables below. The text records show the values: H is stored as "0x2", RO | S
// as "0x5" and RO | H | A as "0x23", so the bits add up as 1, 2, 4 and 0x20.
constexpr uint32_t RO = platform::kAttrReadOnly;
constexpr uint32_t H = platform::kAttrHidden;
constexpr uint32_t S = platform::kAttrSystem;
constexpr uint32_t A = platform::kAttrArchive;
constexpr uint32_t D = platform::kAttrDirectory;

// Reads a stored record byte for byte; binary mode matters because the versioned forms hold NUL
// and control bytes. A file that cannot be opened is a non-fatal failure and gives an empty
// string, so the calling test carries on with that.
std::string Sample(const std::string& name)
{
    std::ifstream in(std::string(TESTDATA_DIR) + "/dosattrib/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the record with its exact length, so a trailing NUL is kept and an empty record stays
// distinct from no record. Every failure of getxattr becomes nullopt, including a missing file and
// a record longer than the 512-byte buffer, not just an absent attribute.
std::optional<std::string> GetRecord(const std::string& path)
{
    char buffer[512];
    const ssize_t n = getxattr(path.c_str(), kRecord, buffer, sizeof buffer);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

// Creates or replaces the record, since the flags are 0. The length comes from the string, so
// "0x21" is stored as four bytes without a NUL. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void PutRecord(const std::string& path, const std::string& value)
{
    ASSERT_EQ(setxattr(path.c_str(), kRecord, value.data(), value.size(), 0), 0) << strerror(errno);
}

// Follows links, as the flags are 0. The birth time is requested but not every file system has
// one, so stx_btime counts only if STATX_BTIME is set in the returned stx_mask. After a failure
// the result is the zeroed structure.
struct statx Stat(const std::string& path)
{
    struct statx st
    {
    };
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st), 0) << path;
    return st;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so
// results compare directly with values such as 0644.
unsigned Mode(const std::string& path)
{
    return Stat(path).stx_mode & 07777;
}

// wxDateTime counts milliseconds from 1970 in UTC; the first GetValue gives the wxLongLong, the
// second its plain integer. The date must be valid, so tests check IsValid where it may not be.
int64_t Ms(const wxDateTime& t)
{
    return t.GetValue().GetValue();
}
// Works before 1970 too, because tv_nsec always counts forward from tv_sec: one millisecond before
// 1970 is second -1 with 999000000 ns, and -1000 + 999 gives -1. Parts below a millisecond are
// dropped.
int64_t Ms(const struct statx_timestamp& t)
{
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}
wxDateTime At(int64_t ms)
{
    return wxDateTime(wxLongLong(ms));
}

// The umask can only be read by setting it, so a value is put in place for a moment and the old
// one restored at once. The setting belongs to the whole process.
mode_t CurrentUmask()
{
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// Makes records with NUL bytes readable in failure messages. The loop variable is unsigned so that
// 0xff prints as "ff" and is not sign-extended to eight digits; the buffer holds two digits, a
// space and the terminator.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (unsigned char c : bytes)
    {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

/// Everything a change of attributes could leave behind: record, mode and change time.
struct Footprint
{
    // nullopt when there is no record, so removing a record and storing an empty one count as
    // different footprints.
    std::optional<std::string> record;
    unsigned mode;
    // The change time moves even when a chmod or setxattr stores the value already there.
    // Comparing it therefore shows that nothing was written, where record and mode alone would
    // only show the same end result.
    int64_t ctimeSec;
    uint32_t ctimeNsec;
    bool operator==(const Footprint& o) const
    {
        return record == o.record && mode == o.mode && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
    }
};

Footprint FootprintOf(const std::string& path)
{
    const struct statx st = Stat(path);
    return {GetRecord(path), st.stx_mode & 07777u, st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec};
}

// ---------------------------------------------------------------------------------------------------------
// Reading every form of the record

struct SampleCase
{
    const char* file;
    uint32_t word;
    // Whether the record itself carries a creation time. Where it does not, the birth time is
    // expected, or an invalid date if the file system reports none.
    bool creation;
};

// The text forms hold 0x22, the versioned forms 0x23, so a reader that mixed up the two families
// would give the wrong read-only bit.
const SampleCase kSamples[] = {
    {"legacy-hex-nonul.bin", H | A, false}, {"legacy-hex-nul.bin", H | A, false},
    {"samba-v3.bin", RO | H | A, true},     {"samba-v3-nocreate.bin", RO | H | A, false},
    {"samba-v4.bin", RO | H | A, true},     {"samba-v4-nocreate.bin", RO | H | A, false},
    {"samba-v5.bin", RO | H | A, true},     {"samba-v5-nocreate.bin", RO | H | A, false},
};

// Plants each sample as raw bytes and reads it back by three routes, GetAttributeWord,
// GetFileTimes and GetFileInfo, which must agree with each other. The creation time is looked for
// in the record first and only then in the birth time.
TEST(DosRecord, EveryFormReadsItsWordAndCreationTime)
{
    for (const SampleCase& c : kSamples)
    {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string f = dir.MakeFile("f");
        PutRecord(f, Sample(c.file));
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), c.word);

        wxDateTime creation, access, modification;
        ASSERT_TRUE(GetFileTimes(dir.Wx("f"), &access, &modification, &creation));
        const struct statx st = Stat(f);
        if (c.creation)
            EXPECT_EQ(Ms(creation), kSampleCreationMs);
        else if (st.stx_mask & STATX_BTIME)
            EXPECT_EQ(Ms(creation), Ms(st.stx_btime));
        else
            EXPECT_FALSE(creation.IsValid());
        // Modification and access times come from the file itself; a record that holds a creation
        // time must not influence them.
        EXPECT_EQ(Ms(modification), Ms(st.stx_mtime));
        EXPECT_EQ(Ms(access), Ms(st.stx_atime));

        FileInfo info;
        ASSERT_TRUE(GetFileInfo(dir.Wx("f"), info));
        EXPECT_EQ(info.attributes, c.word);
        EXPECT_EQ(Ms(info.creation), Ms(creation));
        // MakeFile without a content argument is expected to write a single byte.
        EXPECT_EQ(info.size, 1u);
    }
}

// The binary value is built with an explicit length of 16, because constructing the string from
// the literal alone would stop at its first NUL and leave it empty. Reading such records is no
// error: the word is simply 0.
TEST(DosRecord, RecordsThatAreNotUnderstoodAddNoBits)
{
    for (const std::string& value : {std::string(""), std::string("junk"), std::string("0x"),
                                     std::string("\0\0\x09\0\x09\0\0\0\x01\0\0\0\x02\0\0\0", 16)})
    {
        SCOPED_TRACE(Hex(value));
        TempDir dir;
        const std::string f = dir.MakeFile("f");
        PutRecord(f, value);
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), 0u);
        // A record whose form is not understood is never overwritten.
        errno = 0;
        // The system bit has no place in the file mode, so this request would need the record. It
        // must be refused with EINVAL, and the bytes checked below must be the ones planted above.
        EXPECT_FALSE(SetAttributeWord(dir.Wx("f"), S));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(GetRecord(f), value);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Changing attributes

struct VersionedCase
{
    const char* file;
    size_t attrib; // offset of the attribute word
};

// Version 3 starts with the text "0x23", five bytes with its NUL, padded to 8. That puts its
// attribute word at 16, four bytes further on than in versions 4 and 5.
const VersionedCase kVersioned[] = {
    {"samba-v3.bin", 16},          {"samba-v3-nocreate.bin", 16}, {"samba-v4.bin", 12},
    {"samba-v4-nocreate.bin", 12}, {"samba-v5.bin", 12},          {"samba-v5-nocreate.bin", 12},
};

// Builds the expected bytes by editing a copy of the sample at the one known offset and compares
// whole records, so a change to a neighbouring field shows up as well.
TEST(DosRecord, VersionedRecordChangesOnlyItsAttributeWord)
{
    for (const VersionedCase& c : kVersioned)
    {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string f = dir.MakeFile("f");
        const std::string original = Sample(c.file);
        PutRecord(f, original);

        ASSERT_TRUE(SetAttributeWord(dir.Wx("f"), RO | H | S | A));
        std::string expected = original;
        // 0x27 is RO 1 + H 2 + S 4 + A 0x20. The samples hold 0x23 with the low byte first, so
        // this single byte is all that differs in the word.
        expected[c.attrib] = 0x27;
        // Only version 3 begins with readable text, so a leading '0' picks it out. Its text
        // repeats the word and must change together with it: "0x23" becomes "0x27".
        if (original[0] == '0')
            expected[3] = '7'; // version 3's text "0x23" follows the word
        EXPECT_EQ(Hex(*GetRecord(f)), Hex(expected));
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), RO | H | S | A);
        EXPECT_EQ(Mode(f), 0644u) << "read-only was already set by the record";

        // All bits cleared: the versioned record stays, with an empty word.
        ASSERT_TRUE(SetAttributeWord(dir.Wx("f"), platform::kAttrNormal));
        expected = original;
        expected[c.attrib] = 0;
        if (original[0] == '0')
        {
            // "0x0" is one character shorter: the fields move up to the next 4-byte boundary.
            expected = std::string("0x0\0\x03\0\x03\0", 8) + original.substr(12);
            // substr(12) skipped the 8 bytes of padded text and 4 bytes of version fields. The
            // rest begins with the 4-byte flags, so after the new 8-byte head the word lies at 12
            // and no longer at 16.
            expected[8 + 4] = 0;
        }
        EXPECT_EQ(Hex(*GetRecord(f)), Hex(expected));
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), 0u);
        wxDateTime creation;
        ASSERT_TRUE(GetFileTimes(dir.Wx("f"), nullptr, nullptr, &creation));
        // Clearing the attributes must not lose a stored creation time. The "nocreate" samples
        // have none, and what the file system reports for them is no fixed value.
        if (std::strstr(c.file, "nocreate") == nullptr)
        {
            EXPECT_EQ(Ms(creation), kSampleCreationMs);
        }
    }
}

TEST(DosRecord, TextRecordStaysTextAndGoesWhenEmpty)
{
    for (const char* file : {"legacy-hex-nonul.bin", "legacy-hex-nul.bin"})
    {
        SCOPED_TRACE(file);
        TempDir dir;
        const std::string f = dir.MakeFile("f");
        const std::string original = Sample(file);
        PutRecord(f, original);
        ASSERT_TRUE(SetAttributeWord(dir.Wx("f"), H | S | A));
        // A terminating NUL is kept if the record had one and not added if it had none: five bytes
        // or four for 0x26, which is H 2 + S 4 + A 0x20. The explicit length 5 keeps the NUL in
        // the expected string.
        EXPECT_EQ(GetRecord(f), original.back() == '\0' ? std::string("0x26\0", 5) : std::string("0x26"));
        ASSERT_TRUE(SetAttributeWord(dir.Wx("f"), platform::kAttrNormal));
        // A text record holds nothing but the word, so with no bits left it is removed. The
        // versioned records in the previous test stay because they can hold other fields.
        EXPECT_FALSE(GetRecord(f).has_value());
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), 0u);
    }
}

struct SetCase
{
    // The name is part of the case because a leading dot makes the file hidden without a record.
    const char* name;
    unsigned mode;
    const char* record; // null: none
    uint32_t request;
    // Null means that no record may be left, either because none was needed or because the old one
    // was removed.
    const char* recordAfter;
    unsigned modeAfter; // before the umask is applied to the given-back group/other write bits
    // Can differ from the request: bits that cannot be stored are dropped, and a dot-name still
    // reads as hidden after a request of 0.
    uint32_t wordAfter;
};

// Read-only is read from the mode or from the record. Setting it on a 0644 file with RO | H writes
// both, mode 0444 and "0x3". Where the record alone already says read-only, as with "0x21", the
// mode stays 0644 and only the record changes.
const SetCase kSetCases[] = {
    {"f", 0644, nullptr, H, "0x2", 0644, H},
    {"f", 0644, "0x2", 0, nullptr, 0644, 0},
    {"f", 0644, nullptr, RO, nullptr, 0444, RO}, // read-only alone makes no record
    {"f", 0444, nullptr, 0, nullptr, 0666, 0},   // write bits back where reading is allowed
    {"f", 0400, nullptr, 0, nullptr, 0600, 0},
    {"f", 0444, nullptr, RO | S, "0x5", 0444, RO | S},
    {"f", 0644, nullptr, RO | H, "0x3", 0444, RO | H},
    {"f", 0444, "0x3", H, "0x2", 0666, H},
    {"f", 0644, "0x21", RO, "0x1", 0644, RO}, // read-only kept by the record alone
    {"f", 0644, "0x21", 0, nullptr, 0644, 0},
    {"f", 0644, nullptr, platform::kAttrNormal, nullptr, 0644, 0},
    {"f", 0644, nullptr, H | D | 0x100, "0x2", 0644, H}, // bits other than R, H, S, A are ignored
    {".f", 0644, nullptr, H, nullptr, 0644, H},          // the name already hides it
    {".f", 0644, nullptr, H | A, "0x22", 0644, H | A},
    {".f", 0644, "0x2", 0, nullptr, 0644, H}, // a dot-file cannot be shown
    {".f", 0644, "0x4", H, nullptr, 0644, H},
};

TEST(SetAttributeWord, WritesModeAndRecordAsNeeded)
{
    // Read before the loop because write bits given back to group and others are limited by the
    // umask, so the expected mode depends on the environment of the run.
    const mode_t mask = CurrentUmask();
    for (const SetCase& c : kSetCases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode) + " " + (c.record ? c.record : "-") +
                     " request " + std::to_string(c.request));
        TempDir dir;
        const std::string f = dir.MakeFile(c.name);
        ASSERT_EQ(chmod(f.c_str(), c.mode), 0);
        if (c.record)
            PutRecord(f, c.record);
        EXPECT_TRUE(SetAttributeWord(dir.Wx(c.name), c.request));
        EXPECT_EQ(GetRecord(f), c.recordAfter ? std::optional<std::string>(c.recordAfter) : std::nullopt);
        // Picks out the group and other write bits that the call adds; only these pass through the
        // umask. For 0444 turning into 0666 they are 0022, and with a umask of 022 the expected
        // mode is 0644. For 0644 staying 0644 they are 0, so existing bits are not filtered.
        const unsigned given = c.modeAfter & ~c.mode & 0022;
        EXPECT_EQ(Mode(f), (c.modeAfter & ~given) | (given & ~mask));
        EXPECT_EQ(GetAttributeWord(dir.Wx(c.name)), c.wordAfter);
    }
}

// The directory bit comes from the file type: it may be passed in, but the record holds only
// "0x2". A trailing slash must not change the answer.
TEST(SetAttributeWord, FolderTakesHiddenInItsRecord)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    EXPECT_EQ(GetAttributeWord(dir.Wx("d")), D);
    ASSERT_TRUE(SetAttributeWord(dir.Wx("d"), D | H));
    EXPECT_EQ(GetRecord(dir / "d"), "0x2");
    EXPECT_EQ(GetAttributeWord(dir.Wx("d")), D | H);
    EXPECT_EQ(GetAttributeWord(dir.Wx("d/")), D | H);

    // The last component names the file: "." and ".." are not dot-names.
    ASSERT_EQ(mkdir((dir / ".h").c_str(), 0755), 0);
    // Trailing slashes are ignored when the last component is looked for, so ".h//" is hidden,
    // while ".h/." and ".h/.." end in names that do not count. ".h/../d" is hidden because of the
    // record written to "d" above, not because of the ".h" in its path.
    const std::pair<const char*, uint32_t> paths[] = {
        {".h", D | H}, {".h//", D | H}, {".h/.", D}, {".h/..", D}, {"d/../.h", D | H}, {".h/../d", D | H},
    };
    for (const auto& p : paths)
        EXPECT_EQ(GetAttributeWord(dir.Wx(p.first)), p.second) << p.first;
}

// A caller that reads a word and writes the same word back, as a copy or an undo may do, must
// cause no write at all. The setups cover each source of a bit: mode, name, text record and
// versioned record, also in combination.
TEST(SetAttributeWord, WritingBackTheWordReadLeavesNoTrace)
{
    TempDir dir;
    struct Setup
    {
        const char* name;
        unsigned mode;
        std::string record; // empty: none
    };
    std::vector<Setup> setups = {
        {"plain", 0644, ""},    {"ro", 0444, ""},          {".dot", 0644, ""},      {".dotro", 0444, ""},
        {"text", 0644, "0x21"}, {".dottext", 0644, "0x4"}, {"rotext", 0444, "0x2"},
    };
    for (const SampleCase& c : kSamples)
    {
        setups.push_back({c.file, 0644, Sample(c.file)});
        // The sample is used twice in one folder, and its file name is already taken by the
        // writable variant. A null name asks the loop below for a numbered one, "ro-1", "ro-2" and
        // so on.
        setups.push_back({nullptr, 0444, Sample(c.file)});
    }
    int n = 0;
    for (Setup& s : setups)
    {
        const std::string name = s.name ? s.name : "ro-" + std::to_string(++n);
        SCOPED_TRACE(name);
        const std::string f = dir.MakeFile(name);
        ASSERT_EQ(chmod(f.c_str(), s.mode), 0);
        if (!s.record.empty())
            PutRecord(f, s.record);
        // Taken after chmod and PutRecord, since both move the change time. From here on only the
        // calls under test touch the file.
        const Footprint before = FootprintOf(f);
        const uint32_t word = GetAttributeWord(dir.Wx(name));
        ASSERT_NE(word, platform::kInvalidAttributes);
        EXPECT_TRUE(SetAttributeWord(dir.Wx(name), word));
        EXPECT_TRUE(FootprintOf(f) == before);
        EXPECT_EQ(GetAttributeWord(dir.Wx(name)), word);
    }
    // The folder is hidden by its name alone, so writing D | H back must not create a record to
    // say so again.
    ASSERT_EQ(mkdir((dir / ".dotdir").c_str(), 0755), 0);
    const Footprint before = FootprintOf(dir / ".dotdir");
    EXPECT_EQ(GetAttributeWord(dir.Wx(".dotdir")), D | H);
    EXPECT_TRUE(SetAttributeWord(dir.Wx(".dotdir"), D | H));
    EXPECT_TRUE(FootprintOf(dir / ".dotdir") == before);
}

TEST(SetAttributeWord, MissingPathsAndSpecialFiles)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(GetAttributeWord(dir.Wx("missing")), platform::kInvalidAttributes);
    EXPECT_EQ(GetAttributeWord(dir.Wx("fifo")), platform::kInvalidAttributes);
    EXPECT_EQ(GetAttributeWord(wxString("/dev/null")), platform::kInvalidAttributes);
    errno = 0;
    EXPECT_FALSE(SetAttributeWord(dir.Wx("missing"), H));
    EXPECT_EQ(errno, ENOENT);
    // Read-only could be expressed in a fifo's mode, but special files are refused as a whole; the
    // mode checked next must be untouched.
    EXPECT_FALSE(SetAttributeWord(dir.Wx("fifo"), RO));
    EXPECT_EQ(Mode(dir / "fifo"), 0644u);
    FileInfo info;
    // A marker value: a failed GetFileInfo must leave the caller's structure as it was, so 77 has
    // to survive.
    info.size = 77;
    EXPECT_FALSE(GetFileInfo(dir.Wx("missing"), info));
    EXPECT_EQ(info.size, 77u);
    // For a special file the call succeeds although there is no attribute word. Success therefore
    // does not mean that the attributes can be used; they must be compared with
    // kInvalidAttributes.
    ASSERT_TRUE(GetFileInfo(dir.Wx("fifo"), info));
    EXPECT_EQ(info.attributes, platform::kInvalidAttributes);
}

// ---------------------------------------------------------------------------------------------------------
// Creation times in the record

TEST(DosRecord, CreationTimeGoesIntoTheRecord)
{
    // Each record form gains the creation time; versioned ones keep every other byte.
    const struct
    {
        const char* from;
        const char* to;
    } cases[] = {
        {"samba-v3-nocreate.bin", "samba-v3.bin"},
        {"samba-v4-nocreate.bin", "samba-v4.bin"},
        {"samba-v5-nocreate.bin", "samba-v5.bin"},
        {"samba-v5.bin", "samba-v5.bin"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        TempDir dir;
        const std::string f = dir.MakeFile("f");
        PutRecord(f, Sample(c.from));
        wxDateTime creation = At(kSampleCreationMs);
        ASSERT_TRUE(SetFileTimes(dir.Wx("f"), nullptr, nullptr, &creation));
        // The paired samples differ only by the creation time, so the result must equal the second
        // sample byte for byte. For the last pair the time is already stored and the record must
        // come out unchanged.
        EXPECT_EQ(Hex(*GetRecord(f)), Hex(Sample(c.to)));
        EXPECT_EQ(Ms(creation), kSampleCreationMs);
    }

    // A word not marked valid is not read, and a creation time leaves it as stored.
    const struct
    {
        const char* from;
        const char* to;
        size_t flags; // offset of valid_flags
    } invalidWord[] = {{"samba-v3-nocreate.bin", "samba-v3.bin", 12},
                       {"samba-v5-nocreate.bin", "samba-v5.bin", 8}};
    for (const auto& c : invalidWord)
    {
        SCOPED_TRACE(c.from);
        TempDir dir;
        const std::string f = dir.MakeFile("f");
        std::string value = Sample(c.from);
        // With the flags cleared the stored word no longer counts. In version 3 the leading text
        // still says 0x23, and even so the word has to read as 0.
        value[c.flags] = 0;
        PutRecord(f, value);
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), 0u);
        wxDateTime creation = At(kSampleCreationMs);
        ASSERT_TRUE(SetFileTimes(dir.Wx("f"), nullptr, nullptr, &creation));
        std::string expected = Sample(c.to);
        // Writing the creation time sets its own flag, 0x10, and no other. If the word's flag came
        // back too, the stored bits that were just ignored would take effect.
        expected[c.flags] = 0x10;
        EXPECT_EQ(Hex(*GetRecord(f)), Hex(expected));
        EXPECT_EQ(GetAttributeWord(dir.Wx("f")), 0u);
    }

    // A text record becomes version 3, whose text still gives the word.
    TempDir dir;
    const std::string f = dir.MakeFile("f");
    PutRecord(f, "0x23");
    wxDateTime creation = At(kSampleCreationMs);
    ASSERT_TRUE(SetFileTimes(dir.Wx("f"), nullptr, nullptr, &creation));
    EXPECT_EQ(Hex(*GetRecord(f)), Hex(Sample("samba-v3.bin")));

    // The same time again writes nothing.
    const Footprint before = FootprintOf(f);
    ASSERT_TRUE(SetFileTimes(dir.Wx("f"), nullptr, nullptr, &creation));
    EXPECT_TRUE(FootprintOf(f) == before);
}

// No record exists at first, so the new one must take over what was read from elsewhere: read-only
// from mode 0444 and hidden from the dot in the name, together 0x3.
TEST(DosRecord, NewRecordForCreationIsVersion3WithTheWordRead)
{
    TempDir dir;
    const std::string f = dir.MakeFile(".f");
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    wxDateTime creation = At(kSampleCreationMs);
    ASSERT_TRUE(SetFileTimes(dir.Wx(".f"), nullptr, nullptr, &creation));
    std::string expected = Sample("samba-v3.bin");
    // The text "0x3" with its NUL fills 4 bytes where "0x23" needed 8 with padding. The remaining
    // fields move up by 4, which puts the attribute word at 12.
    expected = std::string("0x3\0\x03\0\x03\0", 8) + expected.substr(12);
    expected[8 + 4] = 0x3;
    EXPECT_EQ(Hex(*GetRecord(f)), Hex(expected));
    EXPECT_EQ(GetAttributeWord(dir.Wx(".f")), RO | H);
    EXPECT_EQ(Mode(f), 0444u);
    // The record is there for the creation time: read-only now goes into it as well.
    ASSERT_TRUE(SetAttributeWord(dir.Wx(".f"), H));
    EXPECT_EQ(GetAttributeWord(dir.Wx(".f")), H);
    // Clearing read-only has to act in both places, the record and the mode. Only the owner's
    // write bit is compared because the umask decides about the others.
    EXPECT_EQ(Mode(f) & 0200, 0200u);
}

// ---------------------------------------------------------------------------------------------------------
// Times

TEST(FileTimes, WholeMillisecondsAreKeptBeforeAndAfter1970)
{
    // -1, 0 and 1 lie around the point where seconds and nanoseconds are easily split wrongly: -1
    // ms must become second -1 plus 999 ms, not second 0 with a negative rest.
    const int64_t values[] = {1614868200125, -304707110999, -1, 0, 1, 4102444799999};
    for (int64_t ms : values)
    {
        SCOPED_TRACE(ms);
        TempDir dir;
        dir.MakeFile("f");
        // Three different offsets, so that a mix-up of access, modification and creation time
        // cannot pass unnoticed.
        wxDateTime access = At(ms + 7), modification = At(ms), creation = At(ms - 3);
        ASSERT_TRUE(SetFileTimes(dir.Wx("f"), &access, &modification, &creation));
        EXPECT_EQ(Ms(access), ms + 7);
        EXPECT_EQ(Ms(modification), ms);
        EXPECT_EQ(Ms(creation), ms - 3);
        wxDateTime a, m, c;
        ASSERT_TRUE(GetFileTimes(dir.Wx("f"), &a, &m, &c));
        EXPECT_EQ(Ms(a), ms + 7);
        EXPECT_EQ(Ms(m), ms);
        EXPECT_EQ(Ms(c), ms - 3);
        const struct statx st = Stat(dir / "f");
        // The milliseconds must arrive as whole multiples of 1000000 ns, with no stray nanoseconds
        // from the conversion.
        EXPECT_EQ(st.stx_mtime.tv_nsec % 1000000, 0u);
    }
}

// A null pointer in SetFileTimes means leave this time alone, and in GetFileTimes that it is not
// wanted. The steps change one time after the other and check that the others still hold their
// earlier values.
TEST(FileTimes, AbsentTimesAreLeftAlone)
{
    TempDir dir;
    dir.MakeFile("f");
    wxDateTime access = At(1000000000000), modification = At(1100000000000);
    ASSERT_TRUE(SetFileTimes(dir.Wx("f"), &access, &modification, nullptr));
    wxDateTime creationBefore;
    ASSERT_TRUE(GetFileTimes(dir.Wx("f"), nullptr, nullptr, &creationBefore));

    wxDateTime newModification = At(1200000000123);
    ASSERT_TRUE(SetFileTimes(dir.Wx("f"), nullptr, &newModification, nullptr));
    wxDateTime a, m, c;
    ASSERT_TRUE(GetFileTimes(dir.Wx("f"), &a, &m, &c));
    EXPECT_EQ(Ms(a), 1000000000000);
    EXPECT_EQ(Ms(m), 1200000000123);
    EXPECT_EQ(Ms(c), Ms(creationBefore));
    EXPECT_FALSE(GetRecord(dir / "f").has_value()) << "no creation time written, no record";

    wxDateTime newAccess = At(900000000000);
    ASSERT_TRUE(SetFileTimes(dir.Wx("f"), &newAccess, nullptr, nullptr));
    ASSERT_TRUE(GetFileTimes(dir.Wx("f"), &a, &m, nullptr));
    EXPECT_EQ(Ms(a), 900000000000);
    EXPECT_EQ(Ms(m), 1200000000123);
}

// The record takes precedence over the birth time. A date long before the file was made is used so
// that the two cannot be confused.
TEST(FileTimes, WrittenCreationTimeIsReadEvenWhereBirthTimeIsReported)
{
    TempDir dir;
    const std::string f = dir.MakeFile("f");
    const struct statx st = Stat(f);
    wxDateTime creation = At(946684800000); // 2000-01-01, before the file was born
    ASSERT_TRUE(SetFileTimes(dir.Wx("f"), nullptr, nullptr, &creation));
    if (st.stx_mask & STATX_BTIME)
    {
        EXPECT_EQ(Ms(Stat(f).stx_btime), Ms(st.stx_btime)) << "the birth time itself cannot be set";
    }
    wxDateTime read;
    ASSERT_TRUE(GetFileTimes(dir.Wx("f"), nullptr, nullptr, &read));
    EXPECT_EQ(Ms(read), 946684800000);
    FileInfo info;
    ASSERT_TRUE(GetFileInfo(dir.Wx("f"), info));
    EXPECT_EQ(Ms(info.creation), 946684800000);
    EXPECT_EQ(info.attributes, 0u) << "the record adds no attribute";
}

// A time the file system cannot keep is refused before anything is written; where it keeps it, it is
// stored exactly (tmpfs) or read back. Years 3000 and 1000 lie beyond ext4's 1901 to 2446.
TEST(FileTimes, TimesTheFileSystemCannotKeepAreRefusedBeforeAnythingIsWritten)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array. If the
    // folder cannot be made, the tmpfs cases are passed over and the ext4 ones can still run.
    char tmpl[] = "/dev/shm/qvtouch-test-XXXXXX";
    const bool bShm = mkdtemp(tmpl) != nullptr;
    struct RemoveShm
    {
        std::string path;
        // Removes the folder even when a failed ASSERT leaves the test early. The path is empty if
        // no folder was made, and then there is nothing to remove.
        ~RemoveShm()
        {
            if (!path.empty())
                std::system(("rm -rf '" + path + "'").c_str());
        }
    } removeShm{bShm ? tmpl : ""};
    TempDir dir;
    dir.MakeFile("f");
    struct statfs fs;
    ASSERT_EQ(statfs((dir / "f").c_str(), &fs), 0);
    const bool ext4 = fs.f_type == 0xEF53;
    if (!ext4 && !bShm)
        GTEST_SKIP() << "neither ext4 nor tmpfs here";

    const int64_t kYear3000 = 32503680000000, kYear1000 = -30610224000000, k2300 = 10413792000000;
    struct Case
    {
        const char* what;
        bool onExt4; // else on tmpfs
        int64_t ms;
        bool kept;
    };
    const Case cases[] = {
        {"ext4, year 3000", true, kYear3000, false},  {"ext4, year 1000", true, kYear1000, false},
        {"ext4, year 2300", true, k2300, true},       {"tmpfs, year 3000", false, kYear3000, true},
        {"tmpfs, year 1000", false, kYear1000, true},
    };
    for (const Case& c : cases)
    {
        // Skips a case whose file system is not available here; the check further up made sure
        // that at least one of the two is.
        if (c.onExt4 ? !ext4 : !bShm)
            continue;
        SCOPED_TRACE(c.what);
        const std::string path = c.onExt4 ? dir / "f" : std::string(tmpl) + "/f";
        // Opening for append creates the file on tmpfs the first time round and otherwise just
        // adds a byte.
        std::ofstream(path, std::ios::app).put('x');
        wxDateTime old = At(1614868200000);
        // Gives the file known times first. The state in "before" is taken after this write, so a
        // later move of the change time can only come from the call under test.
        ASSERT_TRUE(SetFileTimes(wxString::FromUTF8(path), &old, &old, nullptr));
        struct stat before;
        ASSERT_EQ(stat(path.c_str(), &before), 0);
        wxDateTime modification = At(c.ms), access = At(c.ms);
        errno = 0;
        EXPECT_EQ(SetFileTimes(wxString::FromUTF8(path), &access, &modification, nullptr), c.kept);
        wxDateTime read;
        ASSERT_TRUE(GetFileTimes(wxString::FromUTF8(path), nullptr, &read, nullptr));
        if (c.kept)
        {
            EXPECT_EQ(Ms(read), c.ms);
            EXPECT_EQ(Ms(modification), c.ms);
            continue;
        }
        EXPECT_EQ(errno, EOVERFLOW);
        EXPECT_EQ(Ms(modification), c.ms) << "the value is left as it was";
        struct stat after;
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "nothing was written";
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(Ms(read), 1614868200000);
    }
    if (ext4)
    {
        FileTime first, last;
        const std::string native = dir / "f";
        ASSERT_TRUE(GetStorableTimes(FileAt{nullptr, native.c_str(), false}, first, last));
        // Seconds here start as a signed 32-bit value, which reaches back to December 1901. The
        // upper end is 2^34 - 2^31 - 1: two further bits extend the range to four spans of 2^32
        // seconds.
        EXPECT_EQ(first.sec, INT32_MIN);
        EXPECT_EQ(last.sec, 15032385535) << "a large inode keeps times up to 2446";
    }
}

// SetFileTimes with a fresh read of the file skips the read-back only where the file system keeps the
// value exactly. A read of a tmpfs file handed in for a file elsewhere shows the skip: the value then
// stays as written even where the file system clamped it.
TEST(FileTimes, ReadBackOnlyWhereTheFileSystemMayChangeTheValue)
{
    char tmpl[] = "/dev/shm/qvtouch-test-XXXXXX";
    if (!mkdtemp(tmpl))
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    const std::string shm = tmpl;
    struct RemoveShm
    {
        std::string path;
        ~RemoveShm() { std::system(("rm -rf '" + path + "'").c_str()); }
    } removeShm{shm};
    std::ofstream(shm + "/f").put('x');
    FileInfo tmpfs;
    ASSERT_TRUE(GetFileInfo(wxString::FromUTF8(shm + "/f"), tmpfs));
    if (tmpfs.timeStorage == 0)
        GTEST_SKIP() << "the kernel gives mounts no unique identity: every write is read back";

    TempDir dir;
    dir.MakeFile("f");
    FileInfo own;
    ASSERT_TRUE(GetFileInfo(dir.Wx("f"), own));

    // The odd milliseconds 123 and 456 make sure that not just whole seconds are kept, while k2021
    // is deliberately a whole second.
    const int64_t kYear3000 = 32503680000123, kBefore1970 = -1000000000456, k2021 = 1614868200000,
                  k2300 = 10413792000123;
    struct Case
    {
        const char* what;
        std::string path;
        const FileInfo* known;
        int64_t ms;
        bool valueIsWritten; // else: the value is what the file holds
    };
    // The first three cases can do without a read-back, so the values must come back as given.
    // Year 2300 and the milliseconds may be changed by the file system that holds the test folder,
    // so there the values are compared with what is stored.
    const Case cases[] = {
        {"tmpfs keeps any instant", shm + "/f", &tmpfs, kYear3000, true},
        {"tmpfs before 1970", shm + "/f", &tmpfs, kBefore1970, true},
        {"own file, whole second of 2021", dir / "f", &own, k2021, true},
        {"own file, year 2300", dir / "f", &own, k2300, false},
        {"own file, milliseconds", dir / "f", &own, k2021 + 123, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The access time is one second earlier, so that swapped times would be noticed.
        wxDateTime modification = At(c.ms), access = At(c.ms - 1000);
        ASSERT_TRUE(SetFileTimes(wxString::FromUTF8(c.path), &access, &modification, nullptr, *c.known));
        wxDateTime stored, storedAccess;
        ASSERT_TRUE(GetFileTimes(wxString::FromUTF8(c.path), &storedAccess, &stored, nullptr));
        if (c.valueIsWritten)
        {
            EXPECT_EQ(Ms(modification), c.ms);
            EXPECT_EQ(Ms(access), c.ms - 1000);
        }
        else
        {
            // Compared with the stored time and not with c.ms, since this file system may clamp or
            // round. What matters is that the caller learns what the file really holds.
            EXPECT_EQ(Ms(modification), Ms(stored));
            EXPECT_EQ(Ms(access), Ms(storedAccess));
        }
        if (c.known == &tmpfs && c.path == shm + "/f")
        {
            EXPECT_EQ(Ms(stored), c.ms) << "stored exactly";
        }
    }
    // A look at another file is no look at this one: another file has the name, nothing is written.
    {
        wxDateTime before;
        ASSERT_TRUE(GetFileTimes(dir.Wx("f"), nullptr, &before, nullptr));
        wxDateTime modification = At(k2021 - 5000);
        errno = 0;
        // "tmpfs" describes a different file from the one at this path. The call has to notice
        // that and fail with ESTALE before it writes, which the times read before and after
        // confirm.
        EXPECT_FALSE(SetFileTimes(dir.Wx("f"), nullptr, &modification, nullptr, tmpfs));
        EXPECT_EQ(errno, ESTALE);
        wxDateTime after;
        ASSERT_TRUE(GetFileTimes(dir.Wx("f"), nullptr, &after, nullptr));
        EXPECT_EQ(Ms(after), Ms(before));
    }

    // A creation time is always written the general way, and a missing file still fails.
    wxDateTime modification = At(k2021), creation = At(k2021);
    EXPECT_TRUE(SetFileTimes(wxString::FromUTF8(shm + "/f"), nullptr, &modification, &creation, tmpfs));
    wxDateTime storedCreation;
    ASSERT_TRUE(GetFileTimes(wxString::FromUTF8(shm + "/f"), nullptr, nullptr, &storedCreation));
    EXPECT_EQ(Ms(storedCreation), k2021);
    errno = 0;
    EXPECT_FALSE(SetFileTimes(wxString::FromUTF8(shm + "/missing"), nullptr, &modification, nullptr, tmpfs));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileTimes, FailuresLeaveTheValues)
{
    TempDir dir;
    dir.MakeFile("f");
    wxDateTime m = At(1000), c = At(2000);
    errno = 0;
    EXPECT_FALSE(GetFileTimes(dir.Wx("missing"), nullptr, &m, &c));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Ms(m), 1000);
    EXPECT_FALSE(SetFileTimes(dir.Wx("missing"), nullptr, &m, nullptr));
    EXPECT_EQ(errno, ENOENT);

    // Before 1601 a creation time has no NTTIME.
    wxDateTime early = At(-11644473600001);
    errno = 0;
    EXPECT_FALSE(SetFileTimes(dir.Wx("f"), nullptr, nullptr, &early));
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_FALSE(GetRecord(dir / "f").has_value());
    // A default-constructed wxDateTime holds no date. It must be refused with EINVAL, which
    // differs from the EOVERFLOW left over from the call before.
    wxDateTime invalid;
    EXPECT_FALSE(SetFileTimes(dir.Wx("f"), nullptr, &invalid, nullptr));
    EXPECT_EQ(errno, EINVAL);
}

// ---------------------------------------------------------------------------------------------------------
// Ownership and file systems without extended attributes

/// Runs `body` in a child process as user and group 65534; returns its exit code (0: all checks passed,
/// else the number of the first failed check).
int RunAsNobody(const std::function<int()>& body)
{
    // The checks run in the child and report through the exit code, because failures recorded by
    // gtest there would stay in the child's copy of memory and never reach the parent.
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The order matters: supplementary groups and group id go first, since the process has no
        // right to change them once setuid has given up root. Exit code 100 stands for a failure
        // of this step.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // _exit ends the child without running exit handlers or flushing stdio buffers inherited
        // from the parent, and without the destructors that would remove the parent's temporary
        // folder.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 200 marks a child that did not exit normally, for instance one ended by a signal, so it
    // cannot be taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Ownership, OtherUsersFileAndOwnReadOnlyFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    // The other user must be able to enter the folder and reach the files in it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const std::string theirs = dir.MakeFile("theirs");
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    const std::string mine = dir.MakeFile("mine");
    ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(mine.c_str(), 0444), 0);
    const std::string recordOnly = dir.MakeFile("record-only");
    ASSERT_EQ(chmod(recordOnly.c_str(), 0666), 0);
    PutRecord(recordOnly, "0x21");
    const mode_t mask = CurrentUmask();

    const int result = RunAsNobody(
        [&]
        {
            // Someone else's writable file: the record can be written, the mode and times cannot.
            if (GetAttributeWord(wxString(theirs)) != 0)
                return 1;
            // Writing a user attribute needs only write permission on the file, which 0666 grants,
            // whereas chmod and setting explicit times are reserved for the owner. That is why
            // this call succeeds and the next two must fail with EPERM.
            if (!SetAttributeWord(wxString(theirs), H))
                return 2;
            errno = 0;
            if (SetAttributeWord(wxString(theirs), H | RO) || errno != EPERM)
                return 3;
            wxDateTime m = At(1000000000000);
            errno = 0;
            if (SetFileTimes(wxString(theirs), nullptr, &m, nullptr) || errno != EPERM)
                return 4;
            // Read-only kept only by the record needs no mode change: it can be cleared.
            if (!SetAttributeWord(wxString(recordOnly), A) || GetAttributeWord(wxString(recordOnly)) != A)
                return 8;
            // One's own read-only file: the write bit is lifted around the record's write.
            if (!SetAttributeWord(wxString(mine), RO | S))
                return 5;
            wxDateTime c = At(kSampleCreationMs);
            // Sets a modification time and a creation time in one call on a file with mode 0444.
            // The first needs ownership, the second a record, so both routes are used; the value
            // in m must come back unchanged.
            if (!SetFileTimes(wxString(mine), nullptr, &m, &c) || Ms(m) != 1000000000000)
                return 6;
            wxDateTime read;
            if (!GetFileTimes(wxString(mine), nullptr, nullptr, &read) || Ms(read) != kSampleCreationMs)
                return 7;
            return 0;
        });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetRecord(theirs), "0x2") << "read-only, refused, is not put into the record";
    EXPECT_EQ(Mode(theirs), 0666u);
    EXPECT_EQ(Mode(mine), 0444u);
    EXPECT_EQ(GetAttributeWord(wxString(mine)), RO | S);

    // A second child clears everything. It starts from the parent's umask, so 0444 must turn into
    // 0666 less the bits that mask takes away.
    EXPECT_EQ(RunAsNobody([&] { return SetAttributeWord(wxString(mine), 0) ? 0 : 1; }), 0);
    EXPECT_EQ(Mode(mine), 0666u & ~mask);
    EXPECT_EQ(GetAttributeWord(wxString(mine)), 0u);
}

/// A ramfs mounted in a temporary folder: a file system without user extended attributes.
class RamFs
{
public:
    explicit RamFs(const std::string& path) : m_path(path)
    {
        // mount is tried only if mkdir worked. The error number is saved straight away, before
        // another call can replace it, and means something only if m_mounted is false.
        m_mounted =
            mkdir(path.c_str(), 0755) == 0 && mount("none", path.c_str(), "ramfs", 0, "mode=755") == 0;
        m_error = errno;
    }
    ~RamFs()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if something still has a file
        // on it open.
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    int Error() const { return m_error; }

private:
    std::string m_path;
    bool m_mounted = false;
    int m_error = 0;
};

TEST(NoExtendedAttributes, ReadOnlyWorksHiddenFailsCleanly)
{
    TempDir dir;
    // Declared after the TempDir and so destroyed before it: the ramfs is unmounted by the time
    // the temporary folder goes.
    RamFs ram(dir / "ram");
    if (!ram.Mounted())
        GTEST_SKIP() << "cannot mount a ramfs here: " << strerror(ram.Error());
    const std::string f = dir.MakeFile("ram/f");
    const wxString path = dir.Wx("ram/f");
    EXPECT_EQ(GetAttributeWord(path), 0u);

    errno = 0;
    // Hidden needs a record, which this file system cannot hold. The request contains nothing
    // else, so the mode must stay as it was.
    EXPECT_FALSE(SetAttributeWord(path, H));
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_EQ(Mode(f), 0644u);
    EXPECT_EQ(GetAttributeWord(path), 0u);

    EXPECT_TRUE(SetAttributeWord(path, RO)) << "read-only needs no record";
    EXPECT_EQ(Mode(f), 0444u);
    EXPECT_TRUE(SetAttributeWord(path, 0));
    EXPECT_EQ(Mode(f) & 0200, 0200u);

    // Read-only is applied even when hidden cannot be.
    errno = 0;
    EXPECT_FALSE(SetAttributeWord(path, RO | H));
    EXPECT_EQ(errno, ENOTSUP);
    EXPECT_EQ(GetAttributeWord(path), RO);

    wxDateTime m = At(1000000000000), c = At(kSampleCreationMs);
    errno = 0;
    // The result is false because the creation time has nowhere to go, yet the modification time
    // is set. A caller must not read false as "nothing was changed".
    EXPECT_FALSE(SetFileTimes(path, nullptr, &m, &c));
    EXPECT_EQ(errno, ENOTSUP);
    wxDateTime read;
    ASSERT_TRUE(GetFileTimes(path, nullptr, &read, nullptr));
    EXPECT_EQ(Ms(read), 1000000000000) << "the modification time is still written";
}

// ---------------------------------------------------------------------------------------------------------
// Directory search

TEST(DirSearch, ListsNamesAndTypesAndFollowsNoLink)
{
    TempDir dir;
    dir.MakeFile("a");
    dir.MakeFile(".dot");
    // These bytes are not valid UTF-8. The search has to report such a name so that it leads back
    // to the same file.
    const std::string odd = "odd\xff\xfe.txt";
    dir.MakeFile(odd);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (dir / "lsub").c_str()), 0);
    ASSERT_EQ(symlink("a", (dir / "lfile").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir / "ldead").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);

    using T = DirSearch::EntryType;
    const std::map<std::string, T> expected = {
        {"a", T::File},    {".dot", T::File},  {odd, T::File},     {"sub", T::Directory},
        {"lsub", T::Link}, {"lfile", T::Link}, {"ldead", T::Link}, {"fifo", T::Other},
    };
    std::map<std::string, T> seen;
    // The three types build on each other: the Tree holds the start folder open, the TreeCursor
    // stands on a folder inside it, and the DirSearch lists the folder on which the cursor stands.
    Tree tree(dir.Wx() + "/");
    ASSERT_TRUE(tree.IsOpen());
    TreeCursor cursor(tree);
    DirSearch search(cursor);
    ASSERT_TRUE(search.IsOpen());
    while (search.Next())
    {
        const std::string name = search.GetNativeName();
        // The text form must convert back to the same bytes, also for the name that is not UTF-8.
        EXPECT_EQ(ToNative(search.GetName()), name);
        seen[name] = search.GetType();
        FileInfo listed;
        ASSERT_TRUE(search.GetInfo(listed));
        if (name == "a" || name == ".dot" || name == "sub")
        {
            // The same file looked at by its path. Entry information obtained during the search
            // must agree with it in each of these fields, including the identity.
            FileInfo direct;
            ASSERT_TRUE(GetFileInfo(dir.Wx(name), direct));
            EXPECT_EQ(listed.attributes, direct.attributes);
            EXPECT_EQ(Ms(listed.modification), Ms(direct.modification));
            EXPECT_EQ(Ms(listed.access), Ms(direct.access));
            EXPECT_EQ(Ms(listed.creation), Ms(direct.creation));
            EXPECT_EQ(listed.size, direct.size);
            EXPECT_EQ(listed.id, direct.id);
        }
        else if (name[0] == 'l')
        {
            EXPECT_EQ(listed.attributes, platform::kInvalidAttributes)
                << name << ": a link is read as itself";
        }
    }
    // Comparing whole maps catches missing entries, wrong types and extra ones; "." and ".." are
    // not expected, so the search must leave them out.
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(search.Next());
}

TEST(DirSearch, EntryInfoCarriesRecordAndName)
{
    TempDir dir;
    PutRecord(dir.MakeFile("f", "12345"), Sample("samba-v5.bin"));
    dir.MakeFile(".h");
    Tree tree(dir.Wx());
    TreeCursor cursor(tree);
    DirSearch search(cursor);
    std::map<std::string, FileInfo> infos;
    while (search.Next())
        ASSERT_TRUE(search.GetInfo(infos[search.GetNativeName()]));
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos["f"].attributes, RO | H | A);
    EXPECT_EQ(Ms(infos["f"].creation), kSampleCreationMs);
    EXPECT_EQ(infos["f"].size, 5u);
    // Hidden comes from the leading dot, so GetInfo has to consider the entry's name and not only
    // its record.
    EXPECT_EQ(infos[".h"].attributes, H);
}

// Root reads folders without changing their access times: a walk over other users' trees changes none of
// their folders (on a relatime mount an access time older than a day would move).
TEST(DirSearch, RootReadsFoldersWithoutChangingTheirAccessTimes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root opens folders with O_NOATIME";
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    dir.MakeFile("sub/f");
    // On a relatime mount an access time older than the modification time or than a day is updated
    // on reading. With the year 2000 an ordinary read would therefore leave a trace.
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
    for (const std::string& folder : {dir.Path(), dir / "sub"})
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);

    Tree tree(dir.Wx());
    ASSERT_TRUE(tree.IsOpen());
    TreeCursor cursor(tree);
    size_t nEntries = 0;
    {
        DirSearch search(cursor);
        while (search.Next())
            ++nEntries;
    }
    ASSERT_TRUE(cursor.Enter("sub"));
    {
        DirSearch search(cursor);
        while (search.Next())
            ++nEntries;
    }
    // The two entries are "sub" and "f". The count proves that both folders were really read,
    // without which unchanged access times would say nothing.
    EXPECT_EQ(nEntries, 2u);
    for (const std::string& folder : {dir.Path(), dir / "sub"})
    {
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, 946684800) << folder;
    }
}

TEST(Tree, StartFolderIsOpenedOnceFollowingALinkButNothingBelowFollowsOne)
{
    TempDir dir;
    dir.MakeFile("file");
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "real/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir / "real/lsub").c_str()), 0);
    ASSERT_EQ(symlink("/", (dir / "real/root").c_str()), 0);

    for (const char* name : {"missing", "file"})
    {
        Tree tree(dir.Wx(name));
        EXPECT_FALSE(tree.IsOpen()) << name;
        // The error is kept in the Tree, so it can be asked for after construction: ENOENT for
        // "missing", ENOTDIR for "file".
        EXPECT_EQ(tree.GetError(), *name == 'm' ? ENOENT : ENOTDIR);
    }

    Tree tree(dir.Wx("link"));
    ASSERT_TRUE(tree.IsOpen()) << "a start folder named by a link is that link's folder";
    TreeCursor cursor(tree);
    EXPECT_TRUE(cursor.Enter("sub"));
    EXPECT_TRUE(cursor.Leave());
    // "lsub" points inside the tree and "root" outside it, and both are refused: a link below the
    // start folder is not entered wherever it leads. After a failure the cursor stands where it
    // was, at depth 0.
    for (const char* name : {"lsub", "root", "missing"})
    {
        errno = 0;
        EXPECT_FALSE(cursor.Enter(name)) << name;
        EXPECT_NE(errno, 0);
        EXPECT_EQ(cursor.GetDepth(), 0u);
    }
    EXPECT_FALSE(cursor.GoTo("lsub"));
    EXPECT_TRUE(cursor.GoTo("sub"));
    EXPECT_EQ(cursor.GetDepth(), 1u);
}

// A chain of folders deeper than PATH_MAX allows and deeper than the descriptors a process may hold: the
// cursor goes down and back up again, and GoTo moves between far-apart folders of it.
TEST(Tree, DepthIsLimitedByMemoryOnly)
{
    TempDir dir;
    const int kDepth = 1500; // "d123456789/" x 1500 = 16,500 bytes of path, four times PATH_MAX
    const std::string name = "d123456789";
    {
        // The chain is built with mkdirat and openat from one folder to the next because its full
        // path would be too long for a system call. Just one descriptor is carried along.
        int fd = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < kDepth; ++i)
        {
            ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
            const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = next;
        }
        const int f = openat(fd, "leaf.txt", O_CREAT | O_WRONLY, 0644);
        close(f);
        close(fd);
    }
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    // Far fewer descriptors than the 1500 levels, so a cursor that kept each folder open would
    // fail on the way down. Only the soft limit is lowered, which allows it to be raised again
    // afterwards.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    Tree tree(dir.Wx());
    TreeCursor cursor(tree);
    std::string deep;
    for (int i = 0; i < kDepth; ++i)
    {
        ASSERT_TRUE(cursor.Enter(name.c_str())) << "level " << i << ": " << strerror(errno);
        deep += (i ? "/" : "") + name;
    }
    struct statx st;
    // The file is looked up relative to the cursor's folder, which shows that the cursor really
    // stands at the bottom without needing the long path.
    EXPECT_EQ(statx(cursor.GetFolder().Get(), "leaf.txt", AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st), 0);
    for (int i = 0; i < kDepth; ++i)
        ASSERT_TRUE(cursor.Leave()) << "level " << i << ": " << strerror(errno);
    EXPECT_EQ(cursor.GetDepth(), 0u);
    ASSERT_TRUE(cursor.GoTo(deep));
    EXPECT_EQ(cursor.GetDepth(), size_t(kDepth));
    // Each level takes 11 bytes with its slash, so 11 * 700 - 1 = 7699 bytes name exactly the
    // first 700 levels without a trailing slash.
    ASSERT_TRUE(cursor.GoTo(deep.substr(0, 11 * 700 - 1)));
    EXPECT_EQ(cursor.GetDepth(), 700u);
    ASSERT_TRUE(cursor.GoTo(deep));
    EXPECT_EQ(statx(cursor.GetFolder().Get(), "leaf.txt", AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st), 0);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
}

// A cursor that meets the end of the process's descriptors (several cursors at once, a low limit) gives up
// the folders it keeps open above the one it stands on and goes on; a cursor told to keep one folder open
// goes as deep and comes back the same way.
TEST(Tree, ACursorOutOfDescriptorsGivesUpItsUpperFoldersAndGoesOn)
{
    TempDir dir;
    const int kDepth = 40;
    std::string rel;
    for (int i = 0; i < kDepth; ++i)
    {
        rel += i ? "/d" : "d";
        ASSERT_EQ(mkdir((dir / rel).c_str(), 0755), 0);
    }
    dir.MakeFile(rel + "/leaf.txt");
    Tree tree(dir.Wx());
    // The smallest allowance and the default one: both have to manage the 40 levels under the same
    // shortage.
    for (size_t nMaxOpen : {size_t(1), TreeCursor::kMaxOpen})
    {
        SCOPED_TRACE(nMaxOpen);
        // Room for four descriptors more than this process holds now.
        size_t nOpen = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            (void)entry, ++nOpen;
        struct rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
        struct rlimit low = old;
        low.rlim_cur = nOpen + 4;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        TreeCursor cursor(tree, nMaxOpen);
        // Results are collected in variables and checked only after the old limit is back, so that
        // reporting a failure does not itself run out of descriptors.
        const bool down = cursor.GoTo(rel);
        // Saved now because the statx and the way back up may overwrite errno before the message
        // is printed.
        const int error = errno;
        struct statx st;
        const bool leaf =
            down && statx(cursor.GetFolder().Get(), "leaf.txt", AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) == 0;
        bool up = true;
        while (up && cursor.GetDepth() > 0)
            up = cursor.Leave();
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
        EXPECT_TRUE(down) << strerror(error);
        EXPECT_TRUE(leaf);
        EXPECT_TRUE(up) << "the way back up through \"..\"";
    }
}

// Folders above the cursor are moved and a link put in their place while the cursor is below them: the
// way back up never leads through the link, nor to any folder but the ones it came down through.
TEST(Tree, FoldersSwappedForLinksAboveTheCursorAreNotFollowed)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "t").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "outside").c_str(), 0755), 0);
    // "outside" gets a folder "d" of its own, so that a cursor which wrongly followed the link
    // could go on and the mistake would show.
    ASSERT_EQ(mkdir((dir / "outside/d").c_str(), 0755), 0);
    std::string path = dir / "t";
    std::string rel;
    // More levels than a cursor keeps open, so the uppermost folders are closed by the time it
    // reaches the bottom and have to be found again on the way up.
    for (size_t i = 0; i < TreeCursor::kMaxOpen + 5; ++i)
    {
        path += "/d";
        rel += i ? "/d" : "d";
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    Tree tree(dir.Wx("t"));
    {
        // The whole chain moves away: the cursor's folders are still the same ones, so it comes back up
        // through them, but it cannot go down again through the link that now has their name.
        TreeCursor cursor(tree);
        ASSERT_TRUE(cursor.GoTo(rel));
        ASSERT_EQ(rename((dir / "t/d").c_str(), (dir / "moved").c_str()), 0);
        ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "t/d").c_str()), 0);
        while (cursor.GetDepth() > 0)
            ASSERT_TRUE(cursor.Leave());
        errno = 0;
        EXPECT_FALSE(cursor.GoTo(rel));
        // Opening a link without following it gives ELOOP or, when a folder is asked for, ENOTDIR;
        // either shows that the link was refused.
        EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << strerror(errno);
        EXPECT_EQ(cursor.GetDepth(), 0u);
        // Puts the tree back into its first shape for the second part: the link goes before the
        // rename so that the name is free.
        ASSERT_EQ(unlink((dir / "t/d").c_str()), 0);
        ASSERT_EQ(rename((dir / "moved").c_str(), (dir / "t/d").c_str()), 0);
    }
    {
        // A closed folder is replaced by a link and its child moved out from under it: ".." from the child
        // leads elsewhere, and the way down by name meets the link. The cursor gives up (ESTALE) and stands
        // at the tree; it never reaches "outside".
        TreeCursor cursor(tree);
        ASSERT_TRUE(cursor.GoTo(rel));
        // The inner folder is moved first, while its path is still valid. After the second rename
        // "t/d/d" is free for the link.
        ASSERT_EQ(rename((dir / "t/d/d/d").c_str(), (dir / "x").c_str()), 0);
        ASSERT_EQ(rename((dir / "t/d/d").c_str(), (dir / "y").c_str()), 0);
        ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "t/d/d").c_str()), 0);
        bool lost = false;
        while (cursor.GetDepth() > 0 && !lost)
            if (!cursor.Leave())
            {
                lost = true;
                EXPECT_EQ(errno, ESTALE);
            }
        EXPECT_TRUE(lost);
        EXPECT_EQ(cursor.GetDepth(), 0u);
        // Depth 0 alone could hide a wrong folder; the identity shows that the cursor is back at
        // the folder where the tree starts.
        EXPECT_EQ(cursor.GetId(), tree.GetId());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Paths, tests of existence, text

TEST(Paths, ExistenceAndReadability)
{
    TempDir dir;
    dir.MakeFile("f");
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f", (dir / "lf").c_str()), 0);
    ASSERT_EQ(symlink("d", (dir / "ld").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (dir / "dead").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    const struct
    {
        // The fifo shows that readable does not mean regular file: it is neither file nor folder.
        // Links are judged by their target, so "dead" fails all three tests though the link itself
        // exists.
        const char* name;
        bool file, folder, readable;
    } cases[] = {
        {"f", true, false, true},         {"d", false, true, true},      {"lf", true, false, true},
        {"ld", false, true, true},        {"dead", false, false, false}, {"fifo", false, false, true},
        {"missing", false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileExists(dir.Wx(c.name)), c.file);
        EXPECT_EQ(DirExists(dir.Wx(c.name)), c.folder);
        EXPECT_EQ(IsReadable(dir.Wx(c.name)), c.readable);
    }
    EXPECT_EQ(GetAttributeWord(dir.Wx("ld")), D);
}

TEST(Paths, ResolveDirAndCurrentDir)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("sub", (dir / "link").c_str()), 0);
    dir.MakeFile("f");
    // The temporary folder's own path may contain links, so the expected results are built from
    // its canonical form.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
    const wxString root = wxString::FromUTF8(real);

    wxString resolved;
    // One path with "..", a link and a trailing slash; the result must be the real folder without
    // any of them.
    ASSERT_TRUE(ResolveDir(dir.Wx("sub/../link/"), resolved));
    EXPECT_EQ(resolved, root + "/sub");
    EXPECT_FALSE(ResolveDir(dir.Wx("f"), resolved));
    EXPECT_FALSE(ResolveDir(dir.Wx("missing"), resolved));
    EXPECT_EQ(resolved, root + "/sub") << "left as it was";

    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(GetCurrentDir(), wxString::FromUTF8(cwd));
    // The current folder belongs to the whole process. It is changed only for the two calls that
    // depend on it and restored before their results are checked.
    ASSERT_EQ(chdir(real), 0);
    const bool relativeOk = ResolveDir("sub", resolved);
    const wxString current = GetCurrentDir();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(relativeOk);
    EXPECT_EQ(resolved, root + "/sub");
    EXPECT_EQ(current, root);
    ASSERT_TRUE(ResolveDir("/", resolved));
    EXPECT_EQ(resolved, "/");
}

TEST(Paths, NativeBytesRoundTripWhateverTheLocale)
{
    // File names are bytes, not necessarily UTF-8. Converting them to text and back must return
    // exactly the same bytes, otherwise a listed file could not be opened again.
    const std::string names[] = {
        "plain",   "\xc3\xa4rger", // valid UTF-8: "ärger"
        "bad\xff", "\xfe\xff",     "cut\xc3", "\xed\xa0\x80surrogate", "\xc0\xaf", "\xf4\x8f\xb1\x81pua", "",
    };
    for (const std::string& name : names)
    {
        SCOPED_TRACE(Hex(name));
        EXPECT_EQ(ToNative(FromNative(name)), name);
    }
    EXPECT_EQ(FromNative(std::string("\xc3\xa4rger")), wxString(L"\u00e4rger"));
    EXPECT_EQ(ToNative(wxString(L"\u00c4\u20ac")), "\xc3\x84\xe2\x82\xac");

    // The reusing form gives the same text, whatever the string held before (longer, shorter, not ASCII),
    // also past its piece of 128 characters.
    std::vector<std::string> more(std::begin(names), std::end(names));
    // The lengths lie around the piece size: 301 bytes need several pieces, 128 fill one exactly,
    // and the last has its only non-ASCII character after 200 plain ones, beyond the first piece.
    more.push_back(std::string(300, 'x') + "y");
    more.push_back(std::string(128, 'a'));
    more.push_back(std::string(200, 'b') + "\xc3\xa4");
    // Deliberately declared outside the loop: each name is assigned over what the previous one
    // left, so remains of a longer text would be seen.
    wxString reused(L"\u00e4 something longer than most names here, left from before");
    for (const std::string& name : more)
    {
        SCOPED_TRACE(Hex(name.substr(0, 16)));
        AssignFromNative(reused, name.data(), name.size());
        EXPECT_EQ(reused, FromNative(name));
    }
}

TEST(UpperChar, UnicodeRulesUnderTheCLocale)
{
    // A null argument only asks for the locale. Under "C" the results below cannot come from a
    // Unicode locale of the process, which is the condition this test is about.
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C") << "the tests run with LANG=C";
    // Besides ordinary pairs there are exceptions: U+00FF maps outside Latin-1 to U+0178, U+00DF
    // has no single upper-case character, and U+00F7 is a sign among letters, so subtracting 0x20
    // as for its neighbours would wrongly give U+00D7.
    const std::pair<wchar_t, wchar_t> cases[] = {
        {L'a', L'A'},           {L'z', L'Z'},           {L'A', L'A'},           {L'1', L'1'},
        {L'\u00e4', L'\u00c4'}, {L'\u00e9', L'\u00c9'}, {L'\u00ff', L'\u0178'}, {L'\u00df', L'\u00df'},
        {L'\u03c9', L'\u03a9'}, {L'\u044f', L'\u042f'}, {L'\u0151', L'\u0150'}, {L'\u00f7', L'\u00f7'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpperChar(c.first), c.second) << std::hex << int(c.first);
}

TEST(UpperChar, FallbackAgreesWithTheUnicodeLocale)
{
    // A separate locale object for towupper_l, so the process itself stays in the "C" locale.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8)
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    for (wchar_t c = 0; c < 0x10000; ++c)
    {
        const wchar_t fallback = detail::UpperCharWithoutLocale(c);
        const wchar_t unicode = static_cast<wchar_t>(towupper_l(c, utf8));
        // In these ranges the fallback must agree with the locale for each character. Elsewhere it
        // may return the character unchanged, but if it does change one, the result must be right.
        const bool covered = c < 0x180 || (c >= 0x386 && c <= 0x3CE) || (c >= 0x400 && c <= 0x45F) ||
                             (c >= 0xFF21 && c <= 0xFF5A);
        if (covered || fallback != c)
        {
            EXPECT_EQ(fallback, unicode) << std::hex << int(c);
        }
    }
    freelocale(utf8);
}

} // namespace
