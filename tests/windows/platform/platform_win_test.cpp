// The Windows platform layer against the real system (or Wine): attributes, times to 100 ns, listings,
// name surrogates never entered, identities, path forms and long paths.
#include "platform/platform.h"
#include "platform/windows/internal.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using platform::ErrorKind;
using platform::FileAt;
using platform::FileId;
using platform::FileInfo;
using platform::FileTime;
using platform::NativeString;

namespace
{

// Wine's ntdll.dll exports wine_get_version and the one of Windows does not, so looking the name
// up tells them apart. ntdll.dll is loaded in every process, so GetModuleHandleW finds it and
// there is nothing to free. Tests ask this where Wine stores or reports less than Windows does.
bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

/// Removes a tree without following any reparse point in it (a link or junction is removed itself).
void RemoveTree(const std::wstring& path)
{
    // The prefix goes on once: the recursive call below passes a child path that already carries
    // it, and a second one would make the path invalid. With it the removal also reaches trees
    // longer than MAX_PATH, such as the one the long path test builds.
    const std::wstring prefixed = path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW((prefixed + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::wstring name = data.cFileName;
            // Following "." would walk the same folder again without end, and ".." would climb out
            // and delete what lies beside the tree.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = prefixed + L"\\" + name;
            // A file with the read-only bit cannot be deleted, and several tests set that bit, so
            // the word is reset before the entry is removed.
            SetFileAttributesW(child.c_str(),
                               FILE_ATTRIBUTE_NORMAL | (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY));
            // A real folder is emptied by recursion. A folder that is a reparse point goes through
            // RemoveDirectoryW, which takes the link away and leaves its target as it was.
            // Anything else is deleted as a file. The order matters because a link carries the
            // directory bit too, and recursing into it would empty the target.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(child);
            else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        // The search handle holds the folder open, so it is closed before the folder itself is
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(prefixed.c_str());
}

/// A fresh folder under the temporary folder for one test, removed with everything in it at the end.
class TempDir
{
public:
    // The process id keeps test programs running at the same time apart, and the counter keeps the
    // folders of one process apart. A test with two of these gets names ending in, say, "-1" and
    // "-2".
    TempDir()
    {
        wchar_t base[MAX_PATH + 1];
        // The path returned ends in a backslash, so the folder name is added to it directly.
        GetTempPathW(MAX_PATH + 1, base);
        static unsigned counter = 0;
        m_path = std::wstring(base) + L"platwin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~TempDir() { RemoveTree(m_path); }
    // A copy would remove the same tree a second time, possibly while the other object is still in
    // use.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    // The result carries no long path prefix, so the platform layer is given paths as users write
    // them. The name may hold several parts, as in dir / L"a\\b".
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// The helpers below build their files through this, so they work at any depth. Under the prefix
// Windows takes the text literally, so the path must be absolute, with backslashes and without "."
// or ".." parts.
std::wstring Long(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

// CREATE_NEW makes a name that is already taken fail instead of overwriting the file. The default
// content is one byte, which the UNC test relies on when it expects a size of 1. ASSERT_NE leaves
// only this helper, so the calling test runs on after a failure here, already marked as failed.
void MakeFile(const std::wstring& path, const std::string& content = "x")
{
    const HANDLE file = CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a file: " << GetLastError();
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

void MakeDir(const std::wstring& path)
{
    ASSERT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr)) << GetLastError();
}

// Reads the word straight from the system, so what the platform layer wrote is not checked with
// the platform layer's own reading. A missing file gives INVALID_FILE_ATTRIBUTES.
DWORD Attributes(const std::wstring& path)
{
    return GetFileAttributesW(Long(path).c_str());
}

/// Makes `link` a symbolic link to the folder `target`, else a junction to it. False when the system
/// makes neither (Wine may not).
bool MakeFolderLink(const std::wstring& link, const std::wstring& target)
{
    // Wine 8 reports success and makes nothing: the link counts only when it is there.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // A junction: an empty folder with a mount-point reparse point.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    const std::wstring substitute = L"\\??\\" + target;
    // The layout is 8 bytes of header (tag, data length, reserved word), 8 bytes holding four
    // 16-bit offsets and lengths, then the names. The two extra characters are the terminators of
    // both names. They and the reserved word are never written, so they depend on the buffer
    // starting as zeros.
    std::vector<BYTE> buffer(8 + 8 + (substitute.size() + 2) * sizeof(wchar_t) + 64, 0);
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    auto* fields = reinterpret_cast<WORD*>(buffer.data() + 8);
    const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    fields[0] = 0;                                 // substitute offset
    fields[1] = substituteBytes;                   // substitute length
    fields[2] = substituteBytes + sizeof(wchar_t); // print offset
    fields[3] = 0;                                 // print length
    std::memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
    // Counts what follows the 8-byte header: the four fields, the substitute name and both
    // terminators. In the example with 16 bytes of name it is 8 + 16 + 4 = 28.
    const WORD dataLength = static_cast<WORD>(8 + substituteBytes + 2 * sizeof(wchar_t));
    // The length sits at byte 4, right behind the 4-byte tag. The call below passes 8 more than
    // this value, because the size it takes includes the header.
    reinterpret_cast<WORD*>(buffer.data() + 4)[0] = dataLength;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The other flag addresses
    // the reparse point itself instead of whatever it leads to.
    const HANDLE dir = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool ok =
        dir != INVALID_HANDLE_VALUE && DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                                       8 + dataLength, nullptr, 0, &returned, nullptr);
    if (dir != INVALID_HANDLE_VALUE)
        CloseHandle(dir);
    // The empty folder made for the junction is taken away again, so a false result leaves nothing
    // at the name. The handle is closed first so that it does not hold the folder.
    if (!ok)
        RemoveDirectoryW(link.c_str());
    return ok;
}

// The nanoseconds count forward from the second, also before 1970: At(-1, 999999900) is 100 ns
// before the start of 1970. The last member marks the time as present.
FileTime At(int64_t sec, int32_t nsec)
{
    return FileTime{sec, nsec, true};
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and do not compile in a
// function that returns one. When the look-up fails, the test is marked as failed and still gets
// the info object.
FileInfo InfoOf(const std::wstring& path)
{
    FileInfo info;
    EXPECT_TRUE(platform::GetFileInfo(path, info)) << platform::DescribeError(platform::LastError());
    return info;
}

/// The entries of the cursor's current folder: name and type.
std::vector<std::pair<std::wstring, platform::DirSearch::EntryType>> List(platform::TreeCursor& cursor)
{
    std::vector<std::pair<std::wstring, platform::DirSearch::EntryType>> entries;
    platform::DirSearch search(cursor);
    EXPECT_TRUE(search.IsOpen()) << search.GetError();
    while (search.Next())
        entries.emplace_back(search.GetNativeName(), search.GetType());
    // The order of a listing depends on the file system, so the entries are sorted before they are
    // compared. Names sort by their 16-bit units, and expected lists have to be written in that
    // order.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// ---------------------------------------------------------------------------------------------------------
// Text and errors

TEST(WinText, StoredNamesRoundTripEveryName)
{
    // A Windows name is a row of 16-bit units that need not be valid UTF-16, so the stored form
    // has to carry lone surrogates without loss. The lone ones are joined in as separate strings
    // because a hex escape takes every hex digit after it: "\xDC01b" would read the b as part of
    // the number.
    const NativeString names[] = {
        L"plain.txt",
        L"\u00E4rger \u00DF",
        L"\U0001F600 smile",                      // a surrogate pair: four bytes
        std::wstring(1, L'\xD800'),               // an unpaired high surrogate
        L"a" + std::wstring(1, L'\xDC01') + L"b", // an unpaired low surrogate between others
        L"end" + std::wstring(1, L'\xDBFF'),
    };
    for (const NativeString& name : names)
        EXPECT_EQ(platform::FromStoredName(platform::ToStoredName(name)), name);
    // U+1F600 is a pair of two units and must come out as one four-byte UTF-8 sequence, not as two
    // sequences of three bytes. A lone surrogate has no valid UTF-8 form and takes the three-byte
    // pattern: 0xD800 becomes ED A0 80.
    EXPECT_EQ(platform::ToStoredName(L"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(platform::ToStoredName(std::wstring(1, L'\xD800')), "\xED\xA0\x80");
}

TEST(WinText, BytesNoNameGivesAreNoName)
{
    // In turn: a byte that starts no sequence, a continuation byte without a start, an overlong
    // spelling of "/", a sequence cut short, and a code point past U+10FFFF. An empty result is
    // how FromStoredName reports them. Accepting the overlong form would let a separator into a
    // name.
    for (const char* bytes : {"\xFF", "a\x80", "\xC0\xAF", "\xE2\x82", "\xF5\x80\x80\x80"})
        EXPECT_TRUE(platform::FromStoredName(bytes).empty()) << bytes;
}

TEST(WinText, UpperCharIsInvariant)
{
    // The pair U+00FF to U+0178 rules out case mapping by a fixed distance: 0x20 lower would be
    // 0xDF, a different letter. Digits, letters already in upper case and lone surrogates must map
    // to themselves.
    const std::pair<wchar_t, wchar_t> cases[] = {
        {L'a', L'A'},           {L'z', L'Z'},           {L'1', L'1'},           {L'\u00E4', L'\u00C4'},
        {L'\u00FF', L'\u0178'}, {L'\u044F', L'\u042F'}, {L'\u03C3', L'\u03A3'}, {L'\uFF41', L'\uFF21'},
        {L'\u00C4', L'\u00C4'}, {L'\xD800', L'\xD800'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::UpperChar(c.first), c.second) << std::hex << static_cast<unsigned>(c.first);
}

TEST(WinErrors, KindsOfWin32Codes)
{
    // Several codes may share a kind, as the two "not found" codes do. Codes that look alike may
    // also differ: a lock violation is WouldBlock, while a sharing violation stays Other.
    const std::pair<DWORD, ErrorKind> cases[] = {
        {ERROR_SUCCESS, ErrorKind::None},
        {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound},
        {ERROR_ALREADY_EXISTS, ErrorKind::Exists},
        {ERROR_ACCESS_DENIED, ErrorKind::AccessDenied},
        {ERROR_SHARING_VIOLATION, ErrorKind::Other},
        {ERROR_TOO_MANY_OPEN_FILES, ErrorKind::OutOfHandles},
        {ERROR_FILE_INVALID, ErrorKind::Replaced},
        {ERROR_INVALID_TIME, ErrorKind::TimeOutOfRange},
        {ERROR_NOT_SUPPORTED, ErrorKind::NotSupported},
        {ERROR_LOCK_VIOLATION, ErrorKind::WouldBlock},
        {ERROR_INVALID_HANDLE, ErrorKind::BadHandle},
        {ERROR_INVALID_PARAMETER, ErrorKind::Invalid},
        {4395 /* ERROR_REPARSE_POINT_ENCOUNTERED */, ErrorKind::Invalid},
        {ERROR_CRC, ErrorKind::Io},
        {ERROR_DISK_FULL, ErrorKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::KindOf(static_cast<int>(c.first)), c.second) << c.first;
    // The round trip is tested from kind to code and back, since the other direction loses which
    // code it was. Other is left out because it gathers codes that have no kind of their own, such
    // as ERROR_DISK_FULL.
    for (ErrorKind kind :
         {ErrorKind::NotFound, ErrorKind::Exists, ErrorKind::AccessDenied, ErrorKind::OutOfHandles,
          ErrorKind::Replaced, ErrorKind::TimeOutOfRange, ErrorKind::NotSupported, ErrorKind::WouldBlock,
          ErrorKind::BadHandle, ErrorKind::Invalid, ErrorKind::Io})
        EXPECT_EQ(platform::KindOf(platform::CodeFor(kind)), kind);
}

TEST(WinErrors, RuntimeErrorsAndMessages)
{
    // The code itself is compared here because the kind would prove little: ERROR_DISK_FULL has
    // the kind Other, as many unrelated codes may.
    EXPECT_EQ(platform::FromRuntimeError(ENOSPC), static_cast<int>(ERROR_DISK_FULL));
    EXPECT_EQ(platform::FromRuntimeError(EPIPE), static_cast<int>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(platform::KindOf(platform::FromRuntimeError(ENOENT)), ErrorKind::NotFound);
    EXPECT_EQ(platform::KindOf(platform::FromRuntimeError(EACCES)), ErrorKind::AccessDenied);
    EXPECT_EQ(platform::KindOf(platform::FromRuntimeError(EBADF)), ErrorKind::BadHandle);
    EXPECT_EQ(platform::KindOf(platform::FromRuntimeError(EIO)), ErrorKind::Io);
    for (int code : {static_cast<int>(ERROR_FILE_NOT_FOUND), static_cast<int>(ERROR_FILE_INVALID),
                     static_cast<int>(ERROR_INVALID_TIME), 4395 /* ERROR_REPARSE_POINT_ENCOUNTERED */})
    {
        const wxString message = platform::DescribeError(code);
        EXPECT_FALSE(message.empty()) << code;
        // Message texts from Windows end in a line break, which would split a line that a message
        // is put into, so DescribeError has to return them trimmed.
        EXPECT_FALSE(message.EndsWith("\n") || message.EndsWith("\r") || message.EndsWith(" ")) << message;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Attributes

/// Wine reports every regular file as archive, whatever was stored: a cleared archive bit reads as set.
DWORD ArchiveRead()
{
    return UnderWine() ? FILE_ATTRIBUTE_ARCHIVE : 0;
}

TEST(WinAttributes, EachDosBitSetAndClearedAlone)
{
    TempDir dir;
    const std::wstring path = dir / L"f.txt";
    MakeFile(path);
    // Starts from a known word with the archive bit alone. Keeping that bit in the loop gives the
    // same expected values on Windows and on Wine.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE));
    for (uint32_t bit : {platform::kAttrReadOnly, platform::kAttrHidden, platform::kAttrSystem})
    {
        // Hidden, for example, takes the word from 0x20 to 0x22 and back to 0x20. It is read both
        // from the system and through GetAttributeWord, so a mistake that writing and reading
        // share would still show.
        ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrArchive | bit));
        EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_ARCHIVE | bit);
        EXPECT_EQ(platform::GetAttributeWord(path), FILE_ATTRIBUTE_ARCHIVE | bit);
        ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrArchive));
        EXPECT_EQ(Attributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    }
    // FILE_ATTRIBUTE_NORMAL is reported only when no other bit is set, so on Windows it stands for
    // a word with all four bits cleared.
    ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrNormal));
    EXPECT_EQ(Attributes(path), UnderWine() ? ArchiveRead() : FILE_ATTRIBUTE_NORMAL);
    // Leaves the archive bit out of the request, which must clear it instead of adding the system
    // bit to what was there. Wine still shows it, hence ArchiveRead.
    ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrSystem));
    EXPECT_EQ(Attributes(path), FILE_ATTRIBUTE_SYSTEM | ArchiveRead());
    ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrArchive | platform::kAttrHidden));
    EXPECT_EQ(Attributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
}

TEST(WinAttributes, OtherBitsKept)
{
    TempDir dir;
    const std::wstring path = dir / L"f.txt";
    MakeFile(path);
    // A bit outside the four that the system keeps (Wine keeps it in its DOS attribute record too).
    const DWORD other = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // The bit is set by a direct system call and read back first, because a file system that drops
    // it would make the checks below fail for a reason outside the platform layer.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), other | FILE_ATTRIBUTE_HIDDEN));
    if (Attributes(path) != (other | FILE_ATTRIBUTE_HIDDEN))
        GTEST_SKIP() << "this file system does not keep FILE_ATTRIBUTE_NOT_CONTENT_INDEXED";
    // The hidden bit goes because the request does not name it, while the bit outside the four
    // stays. So the given word replaces the four DOS bits and is merged with the rest of the
    // stored word.
    ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrReadOnly | platform::kAttrSystem));
    EXPECT_EQ(Attributes(path), other | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    // The kept bit remains, so the expected word does not contain FILE_ATTRIBUTE_NORMAL even
    // though kAttrNormal was asked for.
    ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrNormal));
    EXPECT_EQ(Attributes(path), other | ArchiveRead());
}

TEST(WinAttributes, FolderKeepsItsDirectoryBit)
{
    TempDir dir;
    const std::wstring sub = dir / L"sub";
    MakeDir(sub);
    // The request does not name the directory bit, yet the word read back must hold it. The
    // expected values need no ArchiveRead, which concerns regular files only.
    ASSERT_TRUE(platform::SetAttributeWord(sub, platform::kAttrHidden));
    EXPECT_EQ(Attributes(sub), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(platform::SetAttributeWord(sub, platform::kAttrNormal));
    EXPECT_EQ(Attributes(sub), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(platform::DirExists(sub));
    EXPECT_FALSE(platform::FileExists(sub));
    EXPECT_EQ(platform::GetAttributeWord(dir / L"missing"), platform::kInvalidAttributes);
}

TEST(WinAttributes, StateWrittenBackRestoresTheWord)
{
    TempDir dir;
    const std::wstring path = dir / L"f.txt";
    MakeFile(path);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const NativeString native = path;
    // A file is addressed in one of two ways in these tests: a full path with a null folder and
    // true, as here, or a name inside an open folder with false. The calls below take both forms.
    const FileAt at{nullptr, native.c_str(), true};
    const FileInfo known = InfoOf(path);
    platform::AttributeState state;
    // The word read is 0x22, hidden and archive. The list of named values stays empty because the
    // whole attribute state of a file is in that word here.
    ASSERT_TRUE(platform::ReadAttributeState(at, known, state));
    EXPECT_EQ(state.word, static_cast<uint32_t>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(state.values.empty());
    // Changes the word to something else first, so that the write below has to restore both bits
    // and also clear the read-only bit.
    ASSERT_TRUE(platform::SetAttributeWord(path, platform::kAttrReadOnly));
    ASSERT_TRUE(platform::WriteAttributeState(at, known, state));
    EXPECT_EQ(Attributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    platform::AttributeState foreign = state;
    // A state that carries a named value has no place to be written to on this platform. It must
    // be refused as Invalid, since a true result would claim that the value was restored.
    foreign.values.push_back(platform::StoredValue{"user.DOSATTRIB", true, "0x2"});
    EXPECT_FALSE(platform::WriteAttributeState(at, known, foreign));
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Invalid);
    EXPECT_FALSE(platform::IsAttributeValueName("user.DOSATTRIB"));
}

// ---------------------------------------------------------------------------------------------------------
// Times

TEST(WinTimes, AccessAndModificationTo100Nanoseconds)
{
    TempDir dir;
    MakeFile(dir / L"f.txt");
    platform::Tree tree(dir.Path());
    ASSERT_TRUE(tree.IsOpen());
    const FileAt at{&tree.GetFolder(), L"f.txt", false};
    FileInfo known;
    ASSERT_TRUE(platform::GetFileInfoAt(at, known, platform::kInfoAttributes));
    // Before 1970, in the everyday range, and far beyond 2038.
    const FileTime cases[][2] = {
        {At(1700000000, 123456700), At(1600000000, 987654300)},
        {At(-2000000000, 100), At(-1, 999999900)},
        {At(13000000000ll, 500), At(5000000000ll, 0)},
    };
    // A FILETIME counts steps of 100 ns, so the nanoseconds in the cases are multiples of 100 and
    // must come back exactly, without rounding.
    for (const auto& c : cases)
    {
        FileTime access = c[0];
        FileTime modification = c[1];
        ASSERT_TRUE(platform::SetFileTimesAt(at, &access, &modification, nullptr, known))
            << platform::DescribeError(platform::LastError());
        // The times are passed by pointer and may be changed by the call, so they are compared
        // with the request as well as with what a fresh read returns.
        EXPECT_EQ(access, c[0]);
        EXPECT_EQ(modification, c[1]);
        FileInfo read;
        ASSERT_TRUE(platform::GetFileInfoAt(at, read, platform::kInfoAttributes));
        EXPECT_EQ(read.exactAccess, c[0]);
        EXPECT_EQ(read.exactModification, c[1]);
    }
    // Only the present time changes.
    FileTime modification = At(1500000000, 0);
    // A null pointer leaves that time alone, so the access time must still be the one from the
    // last case of the loop.
    ASSERT_TRUE(platform::SetFileTimesAt(at, nullptr, &modification, nullptr, known));
    FileInfo read;
    ASSERT_TRUE(platform::GetFileInfoAt(at, read, platform::kInfoBasic));
    EXPECT_EQ(read.exactModification, modification);
    EXPECT_EQ(read.exactAccess, cases[2][0]);
    // The creation time is reported in exactCreation, as a later test reads it, and birth stays
    // unset.
    EXPECT_FALSE(read.birth.valid);
}

TEST(WinTimes, TimeBeyondWhatTheFileSystemKeepsIsKeptOrRefusedNeverClamped)
{
    TempDir dir;
    const std::wstring path = dir / L"f.txt";
    MakeFile(path);
    const NativeString native = path;
    const FileAt at{nullptr, native.c_str(), true};
    const FileInfo known = InfoOf(path);
    // Year 2603: NTFS keeps it; a file system behind the volume that stops earlier (ext4 under Wine or a
    // file server) must not leave it clamped.
    const FileTime wanted = At(20000000000ll, 500);
    FileTime modification = wanted;
    // Both outcomes are accepted because the file system below the volume decides. What must not
    // happen is success with a different time.
    if (platform::SetFileTimesAt(at, nullptr, &modification, nullptr, known))
    {
        EXPECT_EQ(modification, wanted);
        EXPECT_EQ(InfoOf(path).exactModification, wanted);
    }
    else
    {
        EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::TimeOutOfRange);
        // Whether a time was clamped shows only once it has been written, so the refusal also has
        // to leave the file with the modification time it had before.
        EXPECT_EQ(InfoOf(path).exactModification, known.exactModification) << "the old time is back";
    }
}

TEST(WinTimes, CreationTimeWritten)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine 8 does not store creation times";
    TempDir dir;
    const std::wstring path = dir / L"f.txt";
    MakeFile(path);
    const NativeString native = path;
    const FileAt at{nullptr, native.c_str(), true};
    const FileInfo known = InfoOf(path);
    FileTime creation = At(1234567890, 123456700);
    // Access and modification are null, so this writes the creation time by itself.
    ASSERT_TRUE(platform::SetFileTimesAt(at, nullptr, nullptr, &creation, known));
    EXPECT_EQ(InfoOf(path).exactCreation, At(1234567890, 123456700));
}

TEST(WinTimes, TimesOnlyChangeOfAReadOnlyFileKeepsItsWord)
{
    TempDir dir;
    const std::wstring path = dir / L"ro.txt";
    MakeFile(path);
    // The read-only bit forbids opening the file for writing data, but changing times needs only
    // the right to write attributes. The whole word is compared afterwards, so clearing the bit
    // for the write and not putting it back would show.
    const DWORD word = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), word));
    // wxDateTime holds milliseconds, so the values end in 123 and 456 to show that the part below
    // a second survives the conversion both ways.
    wxDateTime modification(wxLongLong(1000000000123ll));
    wxDateTime access(wxLongLong(1100000000456ll));
    ASSERT_TRUE(platform::SetFileTimes(path, &access, &modification, nullptr))
        << platform::DescribeError(platform::LastError());
    EXPECT_EQ(access.GetValue(), wxLongLong(1100000000456ll));
    EXPECT_EQ(Attributes(path), word);
    wxDateTime readAccess;
    wxDateTime readModification;
    ASSERT_TRUE(platform::GetFileTimes(path, &readAccess, &readModification, nullptr));
    EXPECT_EQ(readModification.GetValue(), wxLongLong(1000000000123ll));
    EXPECT_EQ(readAccess.GetValue(), wxLongLong(1100000000456ll));
}

TEST(WinTimes, TimeFileTimeCannotHoldRefusedBeforeWriting)
{
    TempDir dir;
    const std::wstring path = dir / L"f.txt";
    MakeFile(path);
    const NativeString native = path;
    const FileAt at{nullptr, native.c_str(), true};
    const FileInfo known = InfoOf(path);
    // Before 1601, 1601-01-01 00:00:00.0000000 itself (the value that means "leave it"), past FILETIME.
    for (const FileTime& bad : {At(-11644473601ll, 0), At(-11644473600ll, 0), At(910692730086ll, 0)})
    {
        // The access time is good and only the modification time is bad. Both must be checked
        // before either is written, or the call would fail after changing half of what it was
        // given.
        FileTime access = At(1600000000, 0);
        FileTime modification = bad;
        EXPECT_FALSE(platform::SetFileTimesAt(at, &access, &modification, nullptr, known));
        EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::TimeOutOfRange);
        EXPECT_EQ(InfoOf(path).exactAccess, known.exactAccess) << "nothing is written";
    }
    FileTime first;
    FileTime last;
    // The range may be unknown, and then there is nothing to compare. When it is known it starts
    // one step of 100 ns after 1601, since the zero value cannot be written.
    if (platform::GetStorableTimes(at, first, last))
    {
        EXPECT_EQ(first, At(-11644473600ll, 100));
        EXPECT_GT(last.sec, 900000000000ll);
    }
}

TEST(WinTimes, HeldFileWritesTheFileItHolds)
{
    TempDir dir;
    MakeFile(dir / L"a.txt", "first");
    platform::Tree tree(dir.Path());
    ASSERT_TRUE(tree.IsOpen());
    platform::HeldFile held;
    platform::FileStamp stamp;
    ASSERT_TRUE(held.Open(FileAt{&tree.GetFolder(), L"a.txt", false}, stamp));
    EXPECT_TRUE(stamp.regular);
    // Another file takes the name; the held one is the one written.
    ASSERT_TRUE(MoveFileExW((dir / L"a.txt").c_str(), (dir / L"old.txt").c_str(), 0));
    MakeFile(dir / L"a.txt", "second");
    const FileInfo before = InfoOf(dir / L"a.txt");
    FileTime modification = At(1400000000, 100);
    // An open handle stays with its file through a rename, so the time lands on old.txt. The new
    // a.txt is read before and after to show that the name was not looked up again.
    ASSERT_TRUE(held.SetTimes(nullptr, &modification));
    EXPECT_EQ(InfoOf(dir / L"old.txt").exactModification, At(1400000000, 100));
    EXPECT_EQ(InfoOf(dir / L"a.txt").exactModification, before.exactModification);

    platform::HeldFile folder;
    // "." names the tree's own folder. It can be opened and stamped, but the stamp says it is no
    // regular file, and SetTimes must refuse it.
    ASSERT_TRUE(folder.Open(FileAt{&tree.GetFolder(), L".", false}, stamp));
    EXPECT_FALSE(stamp.regular);
    EXPECT_FALSE(folder.SetTimes(nullptr, &modification));
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Invalid);
}

TEST(WinTimes, AnotherFileAtTheNameIsReplacedAndNotWritten)
{
    TempDir dir;
    MakeFile(dir / L"a.txt", "first");
    platform::Tree tree(dir.Path());
    const FileAt at{&tree.GetFolder(), L"a.txt", false};
    FileInfo known;
    ASSERT_TRUE(platform::GetFileInfoAt(at, known, platform::kInfoAttributes));
    // The old file stays, so the new one cannot get its file number.
    ASSERT_TRUE(MoveFileExW((dir / L"a.txt").c_str(), (dir / L"old.txt").c_str(), 0));
    // The second file is made under its own name and then moved to a.txt, so the name now leads to
    // a file with another identity than the one in known.
    MakeFile(dir / L"b.txt", "second");
    ASSERT_TRUE(MoveFileExW((dir / L"b.txt").c_str(), (dir / L"a.txt").c_str(), 0));
    const FileInfo now = InfoOf(dir / L"a.txt");
    ASSERT_NE(now.id, known.id);
    FileTime modification = At(1300000000, 0);
    // Each of these calls is given the earlier info and has to compare its identity with the file
    // now at the name before acting. Reading the state is refused too, because the attributes of
    // one file would otherwise be recorded as those of another.
    EXPECT_FALSE(platform::SetFileTimesAt(at, nullptr, &modification, nullptr, known));
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Replaced);
    EXPECT_FALSE(platform::SetAttributeWordAt(at, known, platform::kAttrHidden));
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Replaced);
    platform::AttributeState state;
    EXPECT_FALSE(platform::ReadAttributeState(at, known, state));
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Replaced);
    // Compared with the state just before the three calls, so a call that wrote first and reported
    // Replaced afterwards would still fail the test.
    const FileInfo after = InfoOf(dir / L"a.txt");
    EXPECT_EQ(after.exactModification, now.exactModification);
    EXPECT_EQ(after.attributes, now.attributes);
}

// ---------------------------------------------------------------------------------------------------------
// Identity, listings and the walk

TEST(WinIdentity, HardLinksAreOneFileEverywhere)
{
    TempDir dir;
    MakeFile(dir / L"a.txt");
    // Gives the file a second name, so a.txt and b.txt share one identity while c.txt has its own.
    ASSERT_TRUE(CreateHardLinkW((dir / L"b.txt").c_str(), (dir / L"a.txt").c_str(), nullptr));
    MakeFile(dir / L"c.txt");
    const FileId a = InfoOf(dir / L"a.txt").id;
    EXPECT_TRUE(a.IsSet());
    EXPECT_EQ(InfoOf(dir / L"b.txt").id, a);
    EXPECT_NE(InfoOf(dir / L"c.txt").id, a);

    // The listing, a look through the folder and a path look-up give the same identity.
    platform::Tree tree(dir.Path());
    platform::TreeCursor cursor(tree);
    platform::DirSearch search(cursor);
    ASSERT_TRUE(search.IsOpen());
    // Collects an identity for each listed name. Three names over two files must leave two
    // elements.
    std::set<FileId> ids;
    while (search.Next())
    {
        FileInfo info;
        // This info comes from the listing and the next one from looking at the file through the
        // folder. They must agree, since callers may compare one against the other to notice a
        // replaced file.
        ASSERT_TRUE(search.GetInfo(info));
        FileInfo opened;
        ASSERT_TRUE(platform::GetFileInfoAt(FileAt{&tree.GetFolder(), search.GetNativeName(), false}, opened,
                                            platform::kInfoAttributes));
        EXPECT_EQ(info.id, opened.id) << search.GetName();
        EXPECT_EQ(info.exactModification, opened.exactModification);
        EXPECT_EQ(info.attributes, opened.attributes);
        EXPECT_EQ(info.size, opened.size);
        ids.insert(info.id);
    }
    EXPECT_EQ(ids.size(), 2u);
    platform::PathTarget target;
    ASSERT_TRUE(platform::LookUpPath(dir / L"b.txt", target));
    EXPECT_EQ(target.id, a);
    EXPECT_EQ(target.kind, platform::PathTarget::Kind::File);
    EXPECT_FALSE(target.isLink);
}

TEST(WinWalk, ListingGivesNamesAndTypes)
{
    TempDir dir;
    MakeFile(dir / L"file.txt", "12345");
    MakeFile(dir / L"\u00E4\U0001F600.txt");
    MakeDir(dir / L"sub");
    platform::Tree tree(dir.Path());
    ASSERT_TRUE(tree.IsOpen());
    platform::TreeCursor cursor(tree);
    using Type = platform::DirSearch::EntryType;
    // Written in the order List sorts in: U+00E4 is greater than every ASCII letter, so that name
    // comes last although it starts with a letter like a.
    const std::vector<std::pair<std::wstring, Type>> expected = {
        {L"file.txt", Type::File}, {L"sub", Type::Directory}, {L"\u00E4\U0001F600.txt", Type::File}};
    EXPECT_EQ(List(cursor), expected);
    ASSERT_TRUE(cursor.Enter(L"sub"));
    EXPECT_TRUE(List(cursor).empty());
    // The tree's own folder is depth 0, and each folder entered adds one.
    EXPECT_EQ(cursor.GetDepth(), 1u);
    EXPECT_FALSE(cursor.Enter(L"file.txt")) << "a file is not entered";
    // The path leads to the very folder the cursor stands in, so it is refused for its form and
    // not because the target is missing. Enter takes one name, which keeps ".." from leading out
    // of the tree.
    EXPECT_FALSE(cursor.Enter(L"..\\sub")) << "a path is not a name";
}

TEST(WinWalk, LinkListedAsLinkAndNeverEntered)
{
    TempDir dir;
    // Declared after dir, so it is destroyed first. The link in dir then points to nothing, which
    // does not matter because RemoveTree removes the link itself.
    TempDir outside;
    MakeFile(outside / L"secret.txt");
    MakeDir(dir / L"real");
    if (!MakeFolderLink(dir / L"link", outside.Path()))
        GTEST_SKIP() << "this system makes neither a symbolic link nor a junction (" << GetLastError() << ")";
    platform::Tree tree(dir.Path());
    platform::TreeCursor cursor(tree);
    using Type = platform::DirSearch::EntryType;
    const std::vector<std::pair<std::wstring, Type>> expected = {{L"link", Type::Link},
                                                                 {L"real", Type::Directory}};
    EXPECT_EQ(List(cursor), expected);
    // The refusal must leave the cursor where it was, so the depth is checked as well as the
    // error.
    EXPECT_FALSE(cursor.Enter(L"link"));
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Invalid);
    EXPECT_EQ(cursor.GetDepth(), 0u);
    FileInfo info;
    // The look-up itself succeeds and describes the link, but gives no attribute word. A caller
    // therefore has to test for kInvalidAttributes as well as for failure.
    ASSERT_TRUE(platform::GetFileInfoAt(FileAt{&tree.GetFolder(), L"link", false}, info, 0));
    EXPECT_EQ(info.attributes, platform::kInvalidAttributes);
    platform::FileStamp stamp;
    ASSERT_TRUE(platform::GetFileStampAt(FileAt{&tree.GetFolder(), L"link", false}, stamp));
    EXPECT_FALSE(stamp.regular);
    // The user's own path through the link is followed.
    platform::PathTarget target;
    ASSERT_TRUE(platform::LookUpPath(dir / L"link", target));
    EXPECT_TRUE(target.isLink);
    EXPECT_EQ(target.kind, platform::PathTarget::Kind::Folder);
}

TEST(WinWalk, FolderSwappedForALinkAfterListingIsNotEntered)
{
    TempDir dir;
    TempDir outside;
    MakeFile(outside / L"secret.txt");
    MakeDir(dir / L"sub");
    platform::Tree tree(dir.Path());
    platform::TreeCursor cursor(tree);
    using Type = platform::DirSearch::EntryType;
    // The expected value stands in its own parentheses because the preprocessor splits macro
    // arguments at commas inside angle brackets and braces, but not inside parentheses.
    ASSERT_EQ(List(cursor), (std::vector<std::pair<std::wstring, Type>>{{L"sub", Type::Directory}}));
    ASSERT_TRUE(RemoveDirectoryW((dir / L"sub").c_str()));
    if (!MakeFolderLink(dir / L"sub", outside.Path()))
        GTEST_SKIP() << "this system makes neither a symbolic link nor a junction (" << GetLastError() << ")";
    // The listing reported a folder, and a link has taken its name since. Enter must therefore
    // judge what it opens and not rely on the type from the listing.
    EXPECT_FALSE(cursor.Enter(L"sub"));
    EXPECT_EQ(cursor.GetDepth(), 0u);
    FileInfo info;
    // The same way out tried as a path in place of a name: a look-up relative to the folder must
    // not pass through the link either.
    EXPECT_FALSE(platform::GetFileInfoAt(FileAt{&tree.GetFolder(), L"sub\\secret.txt", false}, info, 0));
}

TEST(WinWalk, CursorWithOneHandleReopensByNameAndChecksEachFolder)
{
    TempDir dir;
    std::wstring path = dir.Path();
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
    {
        path += L"\\";
        path += name;
        MakeDir(path);
    }
    MakeFile(dir / L"a\\b\\top.txt");
    platform::Tree tree(dir.Path());
    // The second argument limits how many folder handles the cursor keeps. With one, going back up
    // cannot rely on a handle still open for each folder above, so those are opened again by name.
    platform::TreeCursor cursor(tree, 1);
    ASSERT_TRUE(cursor.GoTo(L"a\\b\\c\\d"));
    EXPECT_EQ(cursor.GetDepth(), 4u);
    // Goes from depth 4 back to depth 2, and the listing proves that the cursor really stands in
    // the folder b.
    ASSERT_TRUE(cursor.GoTo(L"a\\b"));
    using Type = platform::DirSearch::EntryType;
    EXPECT_EQ(List(cursor), (std::vector<std::pair<std::wstring, Type>>{{L"c", Type::Directory},
                                                                        {L"top.txt", Type::File}}));
    // A folder above replaced by another of the same name: going back up is refused.
    ASSERT_TRUE(cursor.GoTo(L"a\\b\\c\\d"));
    if (!MoveFileExW((dir / L"a\\b").c_str(), (dir / L"a\\old").c_str(), 0))
        GTEST_SKIP() << "the system renames no folder above an open one (" << GetLastError() << ")";
    // The new folders repeat the names b and c, so a check by name alone would accept them. Only
    // their identity differs from the folders the cursor came through.
    MakeDir(dir / L"a\\b");
    MakeDir(dir / L"a\\b\\c");
    // The cursor stands in d, so the first step leads to c and the second to b. The test accepts a
    // refusal at either step but not success of both.
    EXPECT_FALSE(cursor.Leave() && cursor.Leave());
    EXPECT_EQ(platform::KindOf(platform::LastError()), ErrorKind::Replaced);
    // After the refusal the cursor is back at the tree's own folder, the one place it does not
    // have to find again by name.
    EXPECT_EQ(cursor.GetDepth(), 0u);
}

TEST(WinWalk, NamedFileReachesTheFileInItsFolder)
{
    TempDir dir;
    MakeDir(dir / L"sub");
    MakeFile(dir / L"sub\\f.txt", "abc");
    // The ".." in the given path is worked out before the file is reached, and GetAt then supplies
    // the address that the other calls take.
    platform::NamedFile named(dir / L"sub\\..\\sub\\f.txt");
    ASSERT_TRUE(named.IsOpen()) << named.GetError();
    FileInfo info;
    ASSERT_TRUE(platform::GetFileInfoAt(named.GetAt(), info, platform::kInfoAttributes));
    EXPECT_EQ(info.size, 3u);
    EXPECT_EQ(info.id, InfoOf(dir / L"sub\\f.txt").id);
    platform::NamedFile missing(dir / L"nope.txt");
    // The constructor reports no failure itself: the object is made, IsOpen is false and the error
    // code is kept in it.
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(platform::KindOf(missing.GetError()), ErrorKind::NotFound);
}

// ---------------------------------------------------------------------------------------------------------
// Paths

/// Restores the process's current folder at its end.
class CurrentDirGuard
{
public:
    // The current folder belongs to the whole process, so a test that changed it without restoring
    // it would alter how relative paths resolve in the tests after it.
    CurrentDirGuard() : m_saved(platform::GetCurrentDir()) {}
    ~CurrentDirGuard() { SetCurrentDirectoryW(m_saved.wc_str()); }

private:
    wxString m_saved;
};

TEST(WinPaths, FormsUsersWrite)
{
    TempDir dir;
    MakeDir(dir / L"sub");
    MakeFile(dir / L"sub\\f.txt", "abcd");
    const FileId id = InfoOf(dir / L"sub\\f.txt").id;
    // Declared after dir so that it is destroyed first. Windows does not remove a folder that is a
    // process's current folder, so the old one has to be back before the tree is deleted.
    CurrentDirGuard guard;
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    EXPECT_EQ(platform::GetCurrentDir(), wxString(dir.Path()));
    std::wstring slashed = dir.Path() + L"/sub/f.txt";
    const std::wstring drive = dir.Path().substr(0, 2); // "C:"
    const std::wstring forms[] = {
        L"sub\\f.txt",                             // relative to the current folder
        drive + L"sub\\f.txt",                     // relative to the drive's own current folder
        slashed,                                   // "/" as separator
        L"\\\\?\\" + dir.Path() + L"\\sub\\f.txt", // the prefix
        dir.Path() + L"\\sub\\.\\..\\sub\\f.txt",  // "." and ".." as text
    };
    // All forms must lead to the same identity, which shows more than success would: a form
    // resolved against the wrong folder could still find some file.
    for (const std::wstring& form : forms)
    {
        FileInfo info;
        EXPECT_TRUE(platform::GetFileInfo(form, info)) << wxString(form);
        EXPECT_EQ(info.id, id) << wxString(form);
        EXPECT_TRUE(platform::FileExists(form)) << wxString(form);
    }
    wxString resolved;
    ASSERT_TRUE(platform::ResolveDir(L"sub", resolved));
    EXPECT_EQ(resolved, wxString(dir.Path() + L"\\sub"));
    // "C:sub" without a backslash after the colon counts from the current folder of that drive,
    // which is dir here, and not from the root of the drive.
    ASSERT_TRUE(platform::ResolveDir(drive + L"sub", resolved));
    EXPECT_EQ(resolved, wxString(dir.Path() + L"\\sub"));
    EXPECT_FALSE(platform::ResolveDir(L"sub\\f.txt", resolved)) << "a file is no folder";
    EXPECT_TRUE(platform::IsReadable(L"sub"));
    EXPECT_TRUE(platform::IsReadable(L"sub\\f.txt"));
    EXPECT_FALSE(platform::IsReadable(L"sub\\none.txt"));
    // A device is there, but never a file.
    for (const wchar_t* device : {L"NUL", L"\\\\.\\NUL", L"sub\\con"})
    {
        EXPECT_EQ(platform::GetAttributeWord(device), platform::kInvalidAttributes) << wxString(device);
        EXPECT_FALSE(platform::FileExists(device)) << wxString(device);
        EXPECT_FALSE(platform::DirExists(device)) << wxString(device);
        FileInfo info;
        // The look-up of a device may succeed or fail. If it succeeds, the missing attribute word
        // is what keeps the device from passing as a file.
        if (platform::GetFileInfo(device, info))
        {
            EXPECT_EQ(info.attributes, platform::kInvalidAttributes) << wxString(device);
        }
    }
}

TEST(WinPaths, PathsGetThePrefixThatLiftsTheLengthLimit)
{
    struct Case
    {
        const wchar_t* given;
        const wchar_t* system;  // what the calls by path are given
        const wchar_t* display; // the system's form shown as users write it
    };
    const Case cases[] = {
        {L"C:\\a\\b.txt", L"\\\\?\\C:\\a\\b.txt", L"C:\\a\\b.txt"},
        {L"C:/a/./x/../b.txt", L"\\\\?\\C:\\a\\b.txt", L"C:\\a\\b.txt"},
        {L"\\\\server\\share\\d\\f", L"\\\\?\\UNC\\server\\share\\d\\f", L"\\\\server\\share\\d\\f"},
        {L"//server/share/d/f", L"\\\\?\\UNC\\server\\share\\d\\f", L"\\\\server\\share\\d\\f"},
        {L"\\\\?\\C:\\a/b", L"\\\\?\\C:\\a/b", nullptr}, // taken literally
        {L"\\\\.\\COM1", L"\\\\.\\COM1", nullptr},
        {L"C:\\dir\\name. ", L"\\\\?\\C:\\dir\\name", nullptr}, // Win32 drops trailing dots and spaces
    };
    for (const Case& c : cases)
    {
        const NativeString system = platform::windows::LongPath(c.given);
        EXPECT_EQ(system, c.system) << wxString(c.given);
        // A null display form means that the way back is not tested for that case.
        if (c.display)
        {
            EXPECT_EQ(platform::windows::DisplayPath(system), c.display) << wxString(c.given);
        }
    }
}

TEST(WinPaths, PathTextJoinsAndComparesAsWindowsDoes)
{
    // A drive root already ends in a backslash and must not get a second one. An empty name gives
    // the folder back without a trailing separator.
    EXPECT_EQ(platform::JoinNativePath(L"C:\\", L"a"), L"C:\\a");
    EXPECT_EQ(platform::JoinNativePath(L"C:\\d", L"a\\b"), L"C:\\d\\a\\b");
    EXPECT_EQ(platform::JoinNativePath(L"\\\\s\\share", L""), L"\\\\s\\share");
    const struct
    {
        const wchar_t* path;
        const wchar_t* folder;
        bool below;
    } cases[] = {
        {L"C:\\data\\x", L"C:\\data", true},
        {L"c:\\DATA\\x", L"C:\\data", true}, // names without regard to case
        {L"C:\\database", L"C:\\data", false},
        {L"C:\\data", L"C:\\data", false},
        {L"C:\\x", L"C:\\", true},
        {L"D:\\x", L"C:\\", false},
        {L"\\\\s\\share\\x", L"\\\\s\\share", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::NativePathLiesBelow(c.path, c.folder), c.below) << wxString(c.path);

    TempDir dir;
    CurrentDirGuard guard;
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    // As text: the folder "gone" need not exist, ".." takes away the name before it.
    EXPECT_EQ(platform::LexicallyAbsolutePath(L"gone\\..\\x/y"), dir / L"x\\y");
    EXPECT_EQ(platform::LexicallyAbsolutePath(dir.Path().substr(0, 2) + L"z"), dir / L"z");
}

TEST(WinSystem, LocalCalendarOfEveryYearAFileSystemKeeps)
{
    std::tm local;
    // The time zone of the machine is unknown, so this loop checks only that each second can be
    // broken down and that the fields lie in range. The largest tm_yday is 365, reached in leap
    // years.
    for (int64_t sec : {-11644473600ll, 0ll, 951782400ll /* 2000-02-29 */, 4354819198ll, 20000000000ll})
    {
        ASSERT_TRUE(platform::BreakDownLocalTime(sec, local)) << sec;
        EXPECT_GE(local.tm_yday, 0);
        EXPECT_LE(local.tm_yday, 365);
        EXPECT_GE(local.tm_mday, 1);
    }
    // Noon UTC is still 29 February in zones from twelve hours behind to less than twelve ahead.
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 1 mean February 2000, and 31 days of
    // January plus 28 give the day index 59.
    ASSERT_TRUE(platform::BreakDownLocalTime(951782400ll + 12 * 3600, local));
    EXPECT_EQ(local.tm_year, 100);
    EXPECT_EQ(local.tm_mon, 1);
    EXPECT_EQ(local.tm_mday, 29);
    EXPECT_EQ(local.tm_yday, 59);
    EXPECT_EQ(local.tm_wday, 2); // a Tuesday
    EXPECT_FALSE(platform::BreakDownLocalTime(-11644473601ll, local)) << "before 1601";
}

TEST(WinPaths, UncPath)
{
    TempDir dir;
    MakeFile(dir / L"f.txt");
    // Turns a drive path into one through the drive's administrative share: C:\t becomes
    // \\localhost\C$\t. The second substr starts behind the colon and so brings its own backslash.
    const std::wstring unc =
        L"\\\\localhost\\" + dir.Path().substr(0, 1) + L"$" + dir.Path().substr(2) + L"\\f.txt";
    FileInfo info;
    if (!platform::GetFileInfo(unc, info))
        GTEST_SKIP() << "no administrative share reachable here (" << platform::LastError() << ")";
    EXPECT_EQ(info.size, 1u);
    EXPECT_TRUE(platform::FileExists(unc));
}

TEST(WinPaths, TreeAndRealPaths)
{
    TempDir dir;
    MakeDir(dir / L"sub");
    platform::Tree tree(dir / L"sub\\..\\sub");
    ASSERT_TRUE(tree.IsOpen());
    // The real path is the resolved one, without the ".." it was opened through. A look-up by path
    // must give the same text and the same identity as the open tree.
    EXPECT_EQ(tree.GetRealPath(), dir / L"sub");
    platform::PathTarget target;
    ASSERT_TRUE(platform::LookUpPath(dir / L"sub", target));
    EXPECT_EQ(target.kind, platform::PathTarget::Kind::Folder);
    EXPECT_EQ(target.realPath, dir / L"sub");
    EXPECT_EQ(target.id, tree.GetId());
    platform::Tree file(dir / L"missing");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(platform::KindOf(file.GetError()), ErrorKind::NotFound);
}

TEST(WinPaths, LongPathsByPathAndByTheWalk)
{
    TempDir dir;
    // Each folder name has 61 characters, within the limit for one name, and adds 62 with its
    // separator. Six levels and \deep.txt come to 381 characters on top of the temporary folder,
    // well past MAX_PATH.
    const std::wstring part(60, L'p');
    std::wstring path = dir.Path();
    NativeString rel;
    for (int i = 0; i < 6; ++i)
    {
        path += L"\\" + part + std::to_wstring(i);
        MakeDir(path);
        if (!rel.empty())
            rel += L"\\";
        // The same names are gathered relative to the tree, without a leading separator, for the
        // walk further down.
        rel += part + std::to_wstring(i);
    }
    const std::wstring file = path + L"\\deep.txt";
    // Guards the test itself: with a shorter path everything below would pass without the long
    // path handling being used.
    ASSERT_GT(file.size(), 360u);
    MakeFile(file, "deep");

    // By path, without the prefix.
    EXPECT_TRUE(platform::FileExists(file));
    const FileInfo info = InfoOf(file);
    EXPECT_EQ(info.size, 4u);
    ASSERT_TRUE(platform::SetAttributeWord(file, platform::kAttrHidden));
    EXPECT_EQ(Attributes(file), FILE_ATTRIBUTE_HIDDEN | ArchiveRead());
    wxDateTime modification(wxLongLong(1200000000000ll));
    ASSERT_TRUE(platform::SetFileTimes(file, nullptr, &modification, nullptr));
    EXPECT_EQ(InfoOf(file).modification.GetValue(), wxLongLong(1200000000000ll));
    wxString resolved;
    ASSERT_TRUE(platform::ResolveDir(path, resolved));
    EXPECT_EQ(resolved, wxString(path));

    // By the walk, a name at a time.
    platform::Tree tree(dir.Path());
    // Fewer handles than the six levels, so the walk also has to let go of folders on its way
    // down.
    platform::TreeCursor cursor(tree, 2);
    ASSERT_TRUE(cursor.GoTo(rel));
    EXPECT_EQ(cursor.GetDepth(), 6u);
    using Type = platform::DirSearch::EntryType;
    EXPECT_EQ(List(cursor), (std::vector<std::pair<std::wstring, Type>>{{L"deep.txt", Type::File}}));
    FileInfo walked;
    ASSERT_TRUE(platform::GetFileInfoAt(FileAt{&cursor.GetFolder(), L"deep.txt", false}, walked, 0));
    // The file reached name by name must be the one reached by its full path. The folder's real
    // path below comes back in the form users write, without the prefix.
    EXPECT_EQ(walked.id, info.id);
    EXPECT_EQ(platform::GetFolderRealPath(cursor.GetFolder()), path);
    // An empty path means the tree's own folder, so this climbs all six levels at once.
    ASSERT_TRUE(cursor.GoTo(L""));
    EXPECT_EQ(cursor.GetDepth(), 0u);
}

TEST(WinSystem, CoresAndLimits)
{
    EXPECT_GE(platform::GetUsableCores(), 1u);
    EXPECT_GE(platform::RaiseOpenFileLimit(), 65536u);
    // Raising the limit again must return the same value, so repeated calls are harmless to
    // callers that remember the first result.
    EXPECT_EQ(platform::GetOpenFileLimit(), platform::RaiseOpenFileLimit());
    EXPECT_TRUE(platform::IsDisplayReachable());
    // Present on the system (Wine included), not only declared.
    platform::ShareOneHeap();
    platform::ReturnFreeMemory();
}

} // namespace
