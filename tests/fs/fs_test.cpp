// Acceptance tests of the platform layer on file systems that keep DOS attributes themselves: vfat, exfat,
// ntfs3, ntfs-3g and cifs. They run inside the virtual machine of tests/fs/vm.sh (tests/fs/guest_fs.sh
// mounts each file system), never on the build machine, and read their setting from the environment:
//   QVTOUCH_FS_TYPE         vfat | exfat | ntfs3 | ntfs-3g | cifs: picks the expectations below
//   QVTOUCH_FS_DIR          a folder on that file system; each test works in a fresh folder below it
//   QVTOUCH_FS_REMOUNT      a shell command that unmounts and mounts the file system again
//   QVTOUCH_FS_SERVER_DIR   cifs only: the server's own folder that QVTOUCH_FS_DIR shows
// Every attribute and creation time is also checked in the file system's own store (the FAT ioctl, the
// NTFS and SMB extended attributes), so that the platform layer cannot pass by reading back its own
// record.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "platform/platform.h"
#include "core/touch/touchfile.h"
#include "../unit/logrecords.h"

namespace platform
{
// gtest prints a time as seconds and nanoseconds since 1970.
void PrintTo(const FileTime& t, std::ostream* os)
{
    *os << (t.valid ? "" : "invalid ") << t.sec << " s + " << t.nsec << " ns";
}
} // namespace platform

namespace
{

constexpr unsigned long kFatGetAttributes = 0x80047210; // FAT_IOCTL_GET_ATTRIBUTES
constexpr unsigned long kFatSetAttributes = 0x40047211; // FAT_IOCTL_SET_ATTRIBUTES
constexpr uint32_t kFourBits =
    platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive;
// Nanoseconds since 1970: 64 bits do not reach back to 1601, so instants are computed in 128.
using Ns = __int128;
constexpr Ns kNs = 1000000000;
constexpr Ns kNoLimit = static_cast<Ns>(1) << 100;
// Seconds from 1601-01-01 (the start of NT time) to 1970-01-01.
constexpr int64_t kNtEpochOffset = 11644473600;

enum class Store
{
    Fat,  ///< FAT_IOCTL_GET/SET_ATTRIBUTES; creation is the birth time, not settable
    Ntfs, ///< system.ntfs_attrib (u32 LE); creation in system.ntfs_crtime where settable
    Smb   ///< user.cifs.dosattrib (u32 LE); creation in user.cifs.creationtime
};

/// How one file system stores a written time: steps (rounded down), range (the program refuses a time
/// beyond it, rather than let the file system clamp it).
struct TimeRule
{
    Ns stepNs;
    Ns minNs; ///< -kNoLimit: no lower limit
    Ns maxNs;
};

/// What each file system does, as measured on the real drivers (kernel 6.12, ntfs-3g 2022.10, Samba 4.17).
struct FsFacts
{
    const char* type;
    Store store;
    bool creationSettable;
    TimeRule modification;
    TimeRule access;
    /// ntfs-3g hands back whole seconds (towards 1970) for instants before 1970.
    bool wholeSecondsBefore1970;
    /// A server ignores an access or modification time at or before 1601-01-01 (the old one stays).
    bool ignoresAtOrBefore1601;
};

constexpr Ns kDay = 86400 * kNs;
constexpr Ns kFatMin = 315532800 * kNs;      // 1980-01-01 00:00:00
constexpr Ns kVfatMax = 4354819198LL * kNs;  // 2107-12-31 23:59:58
constexpr Ns kExfatMax = 4354819199LL * kNs; // 2107-12-31 23:59:59
constexpr TimeRule kNtTime{100, -kNtEpochOffset* kNs, kNoLimit};

const FsFacts kFacts[] = {
    {"vfat", Store::Fat, false, {2 * kNs, kFatMin, kVfatMax}, {kDay, kFatMin, kVfatMax}, false, false},
    {"exfat",
     Store::Fat,
     false,
     {kNs / 100, kFatMin, kExfatMax},
     {2 * kNs, kFatMin, kExfatMax},
     false,
     false},
    {"ntfs3", Store::Ntfs, false, kNtTime, kNtTime, false, false},
    {"ntfs-3g", Store::Ntfs, true, kNtTime, kNtTime, true, false},
    {"cifs", Store::Smb, true, kNtTime, kNtTime, false, true},
};

const FsFacts* g_facts = nullptr;
std::string g_root;
std::string g_remount;
std::string g_serverRoot;

Ns FloorDiv(Ns a, Ns b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

/// The instant `ns` as file system `facts` stores it by `rule` (`before`: what was stored already).
Ns Stored(const TimeRule& rule, Ns ns, Ns before)
{
    if (g_facts->ignoresAtOrBefore1601 && ns <= -kNtEpochOffset * kNs)
        return before;
    if (g_facts->wholeSecondsBefore1970 && ns < 0)
        return -(-ns / kNs) * kNs;
    ns = std::clamp(ns, rule.minNs, rule.maxNs);
    return FloorDiv(ns, rule.stepNs) * rule.stepNs;
}

platform::FileTime FromNs(Ns ns)
{
    platform::FileTime t;
    t.sec = static_cast<int64_t>(FloorDiv(ns, kNs));
    t.nsec = static_cast<int32_t>(ns - static_cast<Ns>(t.sec) * kNs);
    t.valid = true;
    return t;
}

/// A UTC instant from its calendar fields, in nanoseconds since 1970.
Ns Utc(int year, int month, int day, int hour, int minute, int second, int64_t ns = 0)
{
    // Days from civil (proleptic Gregorian), valid for every year used here.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const Ns days = static_cast<Ns>(era) * 146097 + doe - 719468;
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * kNs + ns;
}

/// Whole milliseconds (rounded towards the past), as wxDateTime takes them.
wxLongLong Ms(Ns ns)
{
    return wxLongLong(static_cast<wxLongLong_t>(FloorDiv(ns, 1000000)));
}

std::string Describe(const platform::FileTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%09d s", static_cast<long long>(t.sec), t.nsec);
    return text;
}

uint32_t LoadLe32(const unsigned char* b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

/// The attribute word in the file system's own store (its four DOS bits and whatever else it keeps).
std::optional<uint32_t> NativeAttributes(const std::string& path)
{
    if (g_facts->store == Store::Fat)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        uint32_t word = 0;
        const int rc = ioctl(fd, kFatGetAttributes, &word);
        close(fd);
        return rc == 0 ? std::optional<uint32_t>(word) : std::nullopt;
    }
    const char* name = g_facts->store == Store::Ntfs ? "system.ntfs_attrib" : "user.cifs.dosattrib";
    unsigned char b[4];
    if (getxattr(path.c_str(), name, b, sizeof b) != sizeof b)
        return std::nullopt;
    return LoadLe32(b);
}

/// Gives a file read-only, hidden, system and archive in the file system's own store.
bool SetNativeAttributes(const std::string& path, uint32_t bits)
{
    if (g_facts->store == Store::Fat)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const int rc = ioctl(fd, kFatSetAttributes, &bits);
        close(fd);
        return rc == 0;
    }
    // SMB takes 0 as "no change": the word with no bit at all is platform::kAttrNormal there.
    if (g_facts->store == Store::Smb && bits == 0)
        bits = platform::kAttrNormal;
    const unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                static_cast<unsigned char>(bits >> 16),
                                static_cast<unsigned char>(bits >> 24)};
    const char* name = g_facts->store == Store::Ntfs ? "system.ntfs_attrib" : "user.cifs.dosattrib";
    return setxattr(path.c_str(), name, b, sizeof b, 0) == 0;
}

/// A FILETIME extended attribute (100 ns since 1601) as an instant in nanoseconds since 1970.
std::optional<platform::FileTime> FiletimeXattr(const std::string& path, const char* name)
{
    unsigned char b[8];
    if (getxattr(path.c_str(), name, b, sizeof b) != sizeof b)
        return std::nullopt;
    uint64_t ft = 0;
    for (int i = 7; i >= 0; --i)
        ft = (ft << 8) | b[i];
    return FromNs((static_cast<Ns>(ft) - static_cast<Ns>(kNtEpochOffset) * 10000000) * 100);
}

/// The creation time in the file system's own store: the settable one, else the birth time.
std::optional<platform::FileTime> NativeCreation(const std::string& path)
{
    if (g_facts->type == std::string("ntfs-3g"))
        return FiletimeXattr(path, "system.ntfs_crtime");
    if (g_facts->store == Store::Smb)
        return FiletimeXattr(path, "user.cifs.creationtime");
    struct statx stx;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME))
        return std::nullopt;
    return FromNs(static_cast<Ns>(stx.stx_btime.tv_sec) * kNs + stx.stx_btime.tv_nsec);
}

std::vector<std::string> XattrNames(const std::string& path)
{
    std::vector<std::string> names;
    char buffer[4096];
    const ssize_t n = listxattr(path.c_str(), buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(buffer + i)) + 1)
        names.emplace_back(buffer + i);
    return names;
}

/// Extended attribute names that the platform layer must never leave on these file systems: its own record
/// anywhere, the bogus creation record ntfs3 keeps when asked to set one, and on ntfs-3g any user.* name
/// (each becomes an alternate data stream of the file).
std::vector<std::string> ForeignXattrs(const std::string& path)
{
    std::vector<std::string> foreign;
    for (const std::string& name : XattrNames(path))
    {
        const bool isUser = name.compare(0, 5, "user.") == 0;
        if (name == "user.DOSATTRIB" ||
            (g_facts->type == std::string("ntfs3") && name == "system.ntfs_crtime") ||
            (g_facts->type == std::string("ntfs-3g") && isUser))
            foreign.push_back(name);
    }
    return foreign;
}

bool Remount()
{
    const int rc = std::system(g_remount.c_str());
    return rc == 0;
}

int ClearForRemoval(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_F || type == FTW_D || type == FTW_DP)
    {
        SetNativeAttributes(path, 0);
        chmod(path, type == FTW_F ? 0644 : 0755);
    }
    return 0;
}

/// A fresh folder on the file system under test for one test, removed with its contents afterwards.
class FsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = g_root + "/t-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << g_root << ": " << std::strerror(errno);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        if (m_dir.empty())
            return;
        nftw(m_dir.c_str(), ClearForRemoval, 16, FTW_PHYS);
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    /// Creates an empty file in the test's folder; returns its path.
    /// A new file with a few bytes in it (ntfs-3g shows an empty or one-byte file with the system bit as a
    /// FIFO or socket, see SystemBitNeverTurnsAFileIntoAnotherKind).
    std::string MakeFile(const std::string& name, const std::string& contents = "data\n") const
    {
        const std::string path = m_dir + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
        if (fd >= 0)
        {
            EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
            close(fd);
        }
        return path;
    }
    /// The same file as the server sees it in its own folder (cifs only).
    std::string OnServer(const std::string& path) const { return g_serverRoot + path.substr(g_root.size()); }

    static wxString Wx(const std::string& path) { return wxString::FromUTF8(path); }

    std::string m_dir;
};

struct AttributeCase
{
    uint32_t before; ///< the four bits the file has natively first
    uint32_t write;  ///< the word handed to SetAttributeWord
    uint32_t after;  ///< the four bits expected then
};
const AttributeCase kAttributeCases[] = {
    {platform::kAttrArchive, kFourBits, kFourBits}, // all four set
    {kFourBits, platform::kAttrNormal, 0},          // all four cleared
    {kFourBits, 0, 0},                              // an empty word clears them too
    {platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem,
     platform::kAttrHidden | platform::kAttrArchive,
     platform::kAttrHidden | platform::kAttrArchive}, // kept, set and cleared at once
    {platform::kAttrReadOnly | platform::kAttrArchive, platform::kAttrSystem,
     platform::kAttrSystem},                               // read-only cleared alone
    {0, platform::kAttrReadOnly, platform::kAttrReadOnly}, // read-only alone
};

TEST_F(FsTest, AttributesAreStoredNativelyAndSurviveARemount)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(kAttributeCases); ++i)
    {
        const AttributeCase& c = kAttributeCases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string path = MakeFile("f" + std::to_string(i) + ".txt");
        paths.push_back(path);
        ASSERT_TRUE(SetNativeAttributes(path, c.before));
        ASSERT_EQ(platform::GetAttributeWord(Wx(path)) & kFourBits, c.before) << "read before the write";

        EXPECT_TRUE(platform::SetAttributeWord(Wx(path), c.write)) << std::strerror(errno);
        const uint32_t word = platform::GetAttributeWord(Wx(path));
        ASSERT_NE(word, platform::kInvalidAttributes);
        EXPECT_EQ(word & platform::kAttrDirectory, 0u);
        EXPECT_EQ(word & kFourBits, c.after);
        const std::optional<uint32_t> native = NativeAttributes(path);
        ASSERT_TRUE(native.has_value()) << std::strerror(errno);
        EXPECT_EQ(*native & kFourBits, c.after) << "native word 0x" << std::hex << *native;
        EXPECT_EQ(ForeignXattrs(path), std::vector<std::string>{});
    }
    ASSERT_TRUE(Remount());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i) + " after the remount");
        EXPECT_EQ(platform::GetAttributeWord(Wx(paths[i])) & kFourBits, kAttributeCases[i].after);
        EXPECT_EQ(NativeAttributes(paths[i]).value_or(platform::kInvalidAttributes) & kFourBits,
                  kAttributeCases[i].after);
    }
}

TEST_F(FsTest, WritingBackTheWordReadChangesNothing)
{
    const std::string path = MakeFile("same.txt");
    ASSERT_TRUE(SetNativeAttributes(path, platform::kAttrHidden | platform::kAttrSystem));
    const std::optional<uint32_t> before = NativeAttributes(path);
    ASSERT_TRUE(before.has_value());
    const std::vector<std::string> namesBefore = XattrNames(path);

    const uint32_t word = platform::GetAttributeWord(Wx(path));
    ASSERT_NE(word, platform::kInvalidAttributes);
    EXPECT_EQ(word & kFourBits, platform::kAttrHidden | platform::kAttrSystem);
    EXPECT_TRUE(platform::SetAttributeWord(Wx(path), word)) << std::strerror(errno);
    EXPECT_EQ(NativeAttributes(path), before);
    EXPECT_EQ(XattrNames(path), namesBefore);
}

TEST_F(FsTest, FolderAttributesAreStoredNatively)
{
    const std::string dir = m_dir + "/folder";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    EXPECT_TRUE(platform::SetAttributeWord(Wx(dir), platform::kAttrHidden | platform::kAttrSystem))
        << std::strerror(errno);
    const uint32_t word = platform::GetAttributeWord(Wx(dir));
    EXPECT_EQ(word & platform::kAttrDirectory, platform::kAttrDirectory);
    EXPECT_EQ(word & (platform::kAttrHidden | platform::kAttrSystem),
              platform::kAttrHidden | platform::kAttrSystem);
    EXPECT_EQ(NativeAttributes(dir).value_or(0) & (platform::kAttrHidden | platform::kAttrSystem),
              platform::kAttrHidden | platform::kAttrSystem);
    EXPECT_EQ(ForeignXattrs(dir), std::vector<std::string>{});
}

TEST_F(FsTest, DotNameIsHiddenOnlyWhenTheFileSystemSaysSo)
{
    const std::string path = MakeFile(".profile");
    ASSERT_TRUE(SetNativeAttributes(path, platform::kAttrArchive));
    EXPECT_EQ(platform::GetAttributeWord(Wx(path)) & kFourBits, platform::kAttrArchive);

    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(Wx(path), info));
    EXPECT_EQ(info.attributes & kFourBits, platform::kAttrArchive);

    ASSERT_TRUE(platform::SetAttributeWord(Wx(path), platform::kAttrHidden)) << std::strerror(errno);
    EXPECT_EQ(NativeAttributes(path).value_or(0) & kFourBits, platform::kAttrHidden);
    ASSERT_TRUE(platform::SetAttributeWord(Wx(path), platform::kAttrNormal)) << std::strerror(errno);
    EXPECT_EQ(platform::GetAttributeWord(Wx(path)) & kFourBits, 0u);
    EXPECT_EQ(NativeAttributes(path).value_or(platform::kInvalidAttributes) & kFourBits, 0u);
    EXPECT_EQ(ForeignXattrs(path), std::vector<std::string>{});
}

TEST_F(FsTest, AttributeWordOfADirectorySearchIsTheNativeOne)
{
    const std::string path = MakeFile("listed.txt");
    ASSERT_TRUE(SetNativeAttributes(path, platform::kAttrReadOnly | platform::kAttrSystem));
    platform::Tree tree(Wx(m_dir));
    ASSERT_TRUE(tree.IsOpen());
    platform::TreeCursor cursor(tree);
    platform::DirSearch search(cursor);
    ASSERT_TRUE(search.IsOpen());
    bool found = false;
    while (search.Next())
    {
        if (search.GetName() != wxS("listed.txt"))
            continue;
        found = true;
        platform::FileInfo info;
        ASSERT_TRUE(search.GetInfo(info));
        EXPECT_EQ(info.attributes & kFourBits, platform::kAttrReadOnly | platform::kAttrSystem);
    }
    EXPECT_TRUE(found);
}

TEST_F(FsTest, SystemBitNeverTurnsAFileIntoAnotherKind)
{
    if (g_facts->type != std::string("ntfs-3g"))
        GTEST_SKIP() << "only ntfs-3g reads system files as FIFOs, sockets, devices and links";
    struct Case
    {
        std::string contents;
        bool systemSet;
    };
    const Case cases[] = {
        {"", false},                                                           // would read as a FIFO
        {"x", false},                                                          // as a socket
        {std::string("IntxLNK\1/\0e\0t\0c\0", 16), false},                     // as a link to /etc
        {std::string("IntxCHR\0\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\3", 24), false}, // as a device
        {"ordinary text", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string path = MakeFile("s" + std::to_string(i) + ".txt", cases[i].contents);
        errno = 0;
        const bool ok = platform::SetAttributeWord(Wx(path), platform::kAttrSystem | platform::kAttrHidden);
        EXPECT_EQ(ok, cases[i].systemSet);
        if (!ok)
        {
            EXPECT_EQ(errno, EINVAL);
        }
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "mode 0" << std::oct << st.st_mode;
        const std::optional<uint32_t> native = NativeAttributes(path);
        ASSERT_TRUE(native.has_value());
        EXPECT_EQ(*native & kFourBits,
                  platform::kAttrHidden | (cases[i].systemSet ? platform::kAttrSystem : 0u));
    }
}

TEST_F(FsTest, TouchWritesTheOtherTimesAndReportsACreationTimeItCannotSet)
{

    const std::string path = MakeFile("touched.txt");
    const wxDateTime when(static_cast<time_t>(1700000000)); // 2023-11-14, a whole even second
    wxDateTime modification = when;
    wxDateTime creation = when;
    std::vector<std::string> lines;
    uint32_t word;
    {
        LogRecords log;
        word = TouchFile(Wx(path), &modification, &creation, nullptr, 0, 2, 2, 2, 2, false);
        for (const wxString& message : log.Messages())
            lines.push_back(message.utf8_string());
    }
    EXPECT_NE(word, platform::kInvalidAttributes);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000) << "the modification time is written either way";
    if (g_facts->creationSettable)
    {
        EXPECT_TRUE(lines.empty()) << lines.front();
        EXPECT_EQ(creation, when);
    }
    else
    {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Cannot set the creation time of '" + path + "'"), std::string::npos)
            << lines[0];
        EXPECT_NE(creation, when) << "the creation time handed back is the file's own";
    }
}

/// Creation times that a file system which keeps them must store to the 100 ns.
const Ns kCreationCases[] = {
    Utc(2001, 2, 3, 4, 5, 6, 789123400), // after 1970, with 100 ns steps
    Utc(1712, 6, 1, 12, 0, 0, 1000000),  // before 1970
    Utc(2200, 1, 1, 0, 0, 0),            // after 2107 (beyond FAT) and 2038
};

TEST_F(FsTest, CreationTimeIsStoredWhereTheFileSystemCan)
{
    for (size_t i = 0; i < std::size(kCreationCases); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string path = MakeFile("c" + std::to_string(i) + ".txt");
        const std::optional<platform::FileTime> birthBefore = NativeCreation(path);
        platform::FileInfo known;
        const platform::FileAt at{nullptr, path.c_str(), true};
        ASSERT_TRUE(platform::GetFileInfoAt(at, known, platform::kInfoAttributes | platform::kInfoCreation));

        platform::FileTime creation = FromNs(kCreationCases[i]);
        platform::FileTime modification = FromNs(Utc(2020, 5, 6, 7, 8, 10));
        errno = 0;
        const bool ok = platform::SetFileTimesAt(at, nullptr, &modification, &creation, known);
        if (!g_facts->creationSettable)
        {
            EXPECT_FALSE(ok);
            EXPECT_EQ(errno, EOPNOTSUPP);
            EXPECT_EQ(NativeCreation(path), birthBefore) << "the birth time cannot change";
            EXPECT_EQ(ForeignXattrs(path), std::vector<std::string>{});
            continue;
        }
        ASSERT_TRUE(ok) << std::strerror(errno);
        EXPECT_EQ(creation, FromNs(kCreationCases[i]));
        EXPECT_EQ(NativeCreation(path), FromNs(kCreationCases[i]));
        platform::FileInfo fresh;
        ASSERT_TRUE(platform::GetFileInfoAt(at, fresh, platform::kInfoAttributes | platform::kInfoCreation));
        EXPECT_EQ(fresh.exactCreation, creation);
        EXPECT_EQ(fresh.exactModification, modification);
        EXPECT_EQ(ForeignXattrs(path), std::vector<std::string>{});
    }
    ASSERT_TRUE(Remount());
    if (!g_facts->creationSettable)
        return;
    // Written together, both survive: on ntfs-3g a time written after the creation time would be lost.
    for (size_t i = 0; i < std::size(kCreationCases); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i) + " after the remount");
        const std::string path = m_dir + "/c" + std::to_string(i) + ".txt";
        EXPECT_EQ(NativeCreation(path), FromNs(kCreationCases[i]));
        platform::FileInfo info;
        ASSERT_TRUE(platform::GetFileInfoAt({nullptr, path.c_str(), true}, info, platform::kInfoCreation));
        EXPECT_EQ(info.exactCreation, FromNs(kCreationCases[i]));
        EXPECT_EQ(info.exactModification, FromNs(Utc(2020, 5, 6, 7, 8, 10)));
    }
}

TEST_F(FsTest, CreationTimeThroughThePathInterface)
{
    const std::string path = MakeFile("byname.txt");
    wxDateTime creationBefore;
    ASSERT_TRUE(platform::GetFileTimes(Wx(path), nullptr, nullptr, &creationBefore));

    // 1999-12-31 23:59:58.250 UTC
    const wxDateTime wanted(Ms(Utc(1999, 12, 31, 23, 59, 58, 250000000)));
    wxDateTime creation = wanted;
    wxDateTime modification(Ms(Utc(2010, 1, 1, 0, 0, 0)));
    errno = 0;
    const bool ok = platform::SetFileTimes(Wx(path), nullptr, &modification, &creation);
    wxDateTime creationAfter;
    ASSERT_TRUE(platform::GetFileTimes(Wx(path), nullptr, nullptr, &creationAfter));
    if (!g_facts->creationSettable)
    {
        EXPECT_FALSE(ok);
        EXPECT_EQ(errno, EOPNOTSUPP);
        EXPECT_EQ(creationAfter, creationBefore);
        EXPECT_EQ(ForeignXattrs(path), std::vector<std::string>{});
        return;
    }
    ASSERT_TRUE(ok) << std::strerror(errno);
    EXPECT_EQ(creation, wanted);
    EXPECT_EQ(creationAfter, wanted);
    EXPECT_EQ(NativeCreation(path), FromNs(Utc(1999, 12, 31, 23, 59, 58, 250000000)));
}

/// Instants written as access and modification time; what is stored follows the file system's TimeRule.
/// Before 1970 ntfs3 and cifs report a fresh inode's time with negative nanoseconds (statx tv_nsec
/// -500000000 for x.5 s before 1970); a FileTime always has 0 to 999,999,999.
const Ns kTimeCases[] = {
    Utc(2021, 3, 4, 14, 30, 1, 987654321), // odd second, every digit of the nanoseconds
    Utc(2021, 3, 4, 14, 30, 0),            // an instant every file system keeps
    Utc(1980, 1, 1, 0, 0, 0),              // the first instant of FAT
    Utc(1979, 12, 31, 23, 59, 59),         // one second before it
    Utc(1970, 1, 1, 0, 0, 0),
    Utc(1969, 7, 20, 20, 17, 40, 500000000),  // before 1970, with a fraction
    Utc(1900, 1, 1, 0, 0, 0),                 // before 1901 (32-bit range)
    Utc(1600, 6, 1, 0, 0, 0),                 // before NT time
    Utc(2038, 1, 19, 3, 14, 8),               // after 32-bit time
    Utc(2107, 12, 31, 23, 59, 59, 500000000), // the last second of FAT
    Utc(2200, 1, 1, 0, 0, 0, 100),            // after FAT
};

/// True when the file system would keep `ns` no nearer than a step's rounding: the program then refuses
/// it (a FAT access time keeps the day only, so it may lie a day off).
bool Refused(const TimeRule& rule, Ns ns, Ns tolerance)
{
    if (g_facts->ignoresAtOrBefore1601 && ns <= -kNtEpochOffset * kNs)
        return true;
    const Ns kept = std::clamp(ns, rule.minNs, rule.maxNs);
    return (kept > ns ? kept - ns : ns - kept) > tolerance;
}

TEST_F(FsTest, TimesAreRoundedOrRefusedAndHandedBackAsStored)
{
    const Ns start = Utc(2000, 1, 1, 0, 0, 0);
    std::vector<std::pair<platform::FileTime, platform::FileTime>> stored; // modification, access
    for (size_t i = 0; i < std::size(kTimeCases); ++i)
    {
        const Ns when = kTimeCases[i];
        SCOPED_TRACE("case " + std::to_string(i) + ": " + Describe(FromNs(when)));
        const std::string path = MakeFile("t" + std::to_string(i) + ".txt");
        const struct timespec first[2] = {{static_cast<time_t>(start / kNs), 0},
                                          {static_cast<time_t>(start / kNs), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), first, 0), 0);

        const platform::FileAt at{nullptr, path.c_str(), true};
        platform::FileInfo known;
        ASSERT_TRUE(platform::GetFileInfoAt(at, known, platform::kInfoBasic));
        const platform::FileTime kept[2] = {known.exactModification, known.exactAccess};
        platform::FileTime access = FromNs(when);
        platform::FileTime modification = FromNs(when);
        const bool refused =
            Refused(g_facts->modification, when, 2 * kNs) || Refused(g_facts->access, when, kDay + 2 * kNs);
        errno = 0;
        const bool ok = platform::SetFileTimesAt(at, &access, &modification, nullptr, known);
        if (refused)
        {
            // Beyond the file system's range: nothing is written (or a clamped write is undone).
            EXPECT_FALSE(ok);
            EXPECT_EQ(errno, EOVERFLOW);
            EXPECT_EQ(modification, FromNs(when)) << "values are left as they were";
            stored.emplace_back(kept[0], kept[1]);
        }
        else
        {
            ASSERT_TRUE(ok) << std::strerror(errno);
            EXPECT_EQ(modification, FromNs(Stored(g_facts->modification, when, start)));
            EXPECT_EQ(access, FromNs(Stored(g_facts->access, when, start)));
            stored.emplace_back(modification, access);
        }
        platform::FileInfo fresh;
        ASSERT_TRUE(platform::GetFileInfoAt(at, fresh, platform::kInfoBasic));
        EXPECT_EQ(fresh.exactModification, stored.back().first);
        EXPECT_EQ(fresh.exactAccess, stored.back().second);
    }
    ASSERT_TRUE(Remount());
    for (size_t i = 0; i < stored.size(); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i) + " after the remount");
        platform::FileInfo info;
        const std::string path = m_dir + "/t" + std::to_string(i) + ".txt";
        ASSERT_TRUE(platform::GetFileInfoAt({nullptr, path.c_str(), true}, info, platform::kInfoBasic));
        EXPECT_EQ(info.exactModification, stored[i].first);
        EXPECT_EQ(info.exactAccess, stored[i].second);
    }
}

TEST_F(FsTest, PathInterfaceHandsBackWhatAFreshReadGives)
{
    // Milliseconds in, as the window and the unattended mode hand them over.
    const Ns cases[] = {Utc(2021, 3, 4, 14, 30, 1, 999000000), Utc(1985, 5, 5, 5, 5, 5, 5000000),
                        Utc(2100, 1, 1, 0, 0, 1, 1000000)};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string path = MakeFile("p" + std::to_string(i) + ".txt");
        wxDateTime access(Ms(cases[i]));
        wxDateTime modification = access;
        ASSERT_TRUE(platform::SetFileTimes(Wx(path), &access, &modification, nullptr))
            << std::strerror(errno);
        EXPECT_EQ(modification, wxDateTime(Ms(Stored(g_facts->modification, cases[i], 0))));
        wxDateTime freshAccess, freshModification;
        ASSERT_TRUE(platform::GetFileTimes(Wx(path), &freshAccess, &freshModification, nullptr));
        EXPECT_EQ(freshModification, modification);
        EXPECT_EQ(freshAccess, access);

        platform::FileInfo info;
        ASSERT_TRUE(platform::GetFileInfo(Wx(path), info));
        EXPECT_EQ(info.modification, modification);
    }
}

TEST_F(FsTest, TimeChangeLeavesAttributesAlone)
{
    const std::string path = MakeFile("ro.txt");
    ASSERT_TRUE(SetNativeAttributes(path, kFourBits));
    const std::optional<uint32_t> before = NativeAttributes(path);
    const std::vector<std::string> namesBefore = XattrNames(path);
    wxDateTime modification(Ms(Utc(2012, 12, 12, 12, 12, 12)));
    EXPECT_TRUE(platform::SetFileTimes(Wx(path), nullptr, &modification, nullptr)) << std::strerror(errno);
    EXPECT_EQ(NativeAttributes(path), before);
    EXPECT_EQ(XattrNames(path), namesBefore);
}

/// cifs only: the server's own files, where the platform layer keeps attributes and creation in
/// user.DOSATTRIB, and the client's view of them through the mount.
class CifsInterop : public FsTest
{
protected:
    void SetUp() override
    {
        if (g_facts->store != Store::Smb)
            GTEST_SKIP() << "only on cifs";
        FsTest::SetUp();
    }
};

TEST_F(CifsInterop, WhatTheServerSideStoresTheClientSees)
{
    // The file is made on the server and first looked at by the client after it is set up.
    const std::string client = m_dir + "/from-server.txt";
    const std::string server = OnServer(client);
    const int fd = open(server.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << server << ": " << std::strerror(errno);
    close(fd);
    ASSERT_TRUE(platform::SetAttributeWord(Wx(server), platform::kAttrHidden | platform::kAttrSystem |
                                                           platform::kAttrReadOnly))
        << std::strerror(errno);
    wxDateTime creation(Ms(Utc(2003, 4, 5, 6, 7, 8, 900000000)));
    ASSERT_TRUE(platform::SetFileTimes(Wx(server), nullptr, nullptr, &creation)) << std::strerror(errno);

    EXPECT_EQ(NativeAttributes(client).value_or(0) & kFourBits,
              platform::kAttrHidden | platform::kAttrSystem | platform::kAttrReadOnly);
    EXPECT_EQ(FiletimeXattr(client, "user.cifs.creationtime"), FromNs(Utc(2003, 4, 5, 6, 7, 8, 900000000)));
    EXPECT_EQ(platform::GetAttributeWord(Wx(client)) & kFourBits,
              platform::kAttrHidden | platform::kAttrSystem | platform::kAttrReadOnly);
}

TEST_F(CifsInterop, WhatTheClientStoresTheServerSideReads)
{
    const std::string client = MakeFile("from-client.txt");
    const std::string server = OnServer(client);
    const uint32_t natively = platform::kAttrHidden | platform::kAttrArchive;
    ASSERT_TRUE(SetNativeAttributes(client, natively));
    EXPECT_EQ(platform::GetAttributeWord(Wx(server)) & kFourBits, natively);

    // And through the platform layer on both sides, creation time included.
    ASSERT_TRUE(platform::SetAttributeWord(Wx(client), platform::kAttrSystem)) << std::strerror(errno);
    EXPECT_EQ(platform::GetAttributeWord(Wx(server)) & kFourBits, platform::kAttrSystem);
    wxDateTime creation(Ms(Utc(1990, 9, 9, 9, 9, 9, 90000000)));
    ASSERT_TRUE(platform::SetFileTimes(Wx(client), nullptr, nullptr, &creation)) << std::strerror(errno);
    wxDateTime onServer;
    ASSERT_TRUE(platform::GetFileTimes(Wx(server), nullptr, nullptr, &onServer));
    EXPECT_EQ(onServer, creation);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer wx;
    const char* type = std::getenv("QVTOUCH_FS_TYPE");
    const char* dir = std::getenv("QVTOUCH_FS_DIR");
    const char* remount = std::getenv("QVTOUCH_FS_REMOUNT");
    for (const FsFacts& facts : kFacts)
        if (type && facts.type == std::string(type))
            g_facts = &facts;
    if (!g_facts || !dir || !remount)
    {
        std::cerr << "fs_test runs inside the virtual machine of tests/fs/vm.sh: it needs QVTOUCH_FS_TYPE "
                     "(vfat, exfat, ntfs3, ntfs-3g or cifs), QVTOUCH_FS_DIR and QVTOUCH_FS_REMOUNT\n";
        return 2;
    }
    g_root = dir;
    g_remount = remount;
    if (g_facts->store == Store::Smb)
    {
        const char* server = std::getenv("QVTOUCH_FS_SERVER_DIR");
        if (!server)
        {
            std::cerr << "fs_test on cifs needs QVTOUCH_FS_SERVER_DIR\n";
            return 2;
        }
        g_serverRoot = server;
    }
    return RUN_ALL_TESTS();
}
