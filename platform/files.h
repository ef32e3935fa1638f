// One file: its times, attribute word, size and identity, read and changed through the folder it was
// found in (FileAt) or by a path the user gave, and held from a look at it to its change (HeldFile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "platform/attributes.h"
#include "platform/error.h"
#include "platform/text.h"

namespace platform
{

/// An instant as the file system keeps it: seconds since 1970 UTC and nanoseconds (0 to 999,999,999).
struct FileTime
{
    int64_t sec = 0;
    int32_t nsec = 0;
    bool valid = false;

    bool operator==(const FileTime& other) const
    {
        return valid == other.valid && (!valid || (sec == other.sec && nsec == other.nsec));
    }
    bool operator!=(const FileTime& other) const { return !(*this == other); }

    /// The instant in whole milliseconds (rounded towards the past); invalid when this is not valid.
    wxDateTime ToDateTime() const;
    /// The instant of a valid wxDateTime; not valid for an invalid one.
    static FileTime FromDateTime(const wxDateTime& time);
    /// This instant moved by `seconds`, saturated at the ends of the 64-bit range instead of wrapping.
    FileTime Shifted(int64_t seconds) const;
};

/// A file's identity: the same for every name and path that reaches the same file while it exists. On
/// Linux the device and inode number; on Windows the volume's serial number and the 128-bit file id.
struct FileId
{
    uint64_t volume = 0;
    uint64_t high = 0;
    uint64_t low = 0;

    bool IsSet() const { return volume != 0 || high != 0 || low != 0; }
    bool operator==(const FileId& other) const
    {
        return volume == other.volume && high == other.high && low == other.low;
    }
    bool operator!=(const FileId& other) const { return !(*this == other); }
    bool operator<(const FileId& other) const
    {
        if (volume != other.volume)
            return volume < other.volume;
        return high != other.high ? high < other.high : low < other.low;
    }
};

/// A hash of a FileId for unordered containers.
struct FileIdHash
{
    size_t operator()(const FileId& id) const
    {
        uint64_t h = id.low * 0x9E3779B97F4A7C15ull;
        h ^= (id.volume + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2));
        h ^= (id.high + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2));
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

/// See FileInfo::note.
struct FileNote
{
    uint32_t type = 0;
    uint32_t owner = 0;
};

/// One file's attribute word, times and size, as a directory search or a path reports them.
/// A time the file system does not report is invalid (wxInvalidDateTime).
struct FileInfo
{
    uint32_t attributes = platform::kInvalidAttributes;
    wxDateTime creation;
    wxDateTime access;
    wxDateTime modification;
    uint64_t size = 0;
    /// How the file system the file was read on keeps written times, for SetFileTimes (implementation's
    /// own code; 0 when not known, as on kernels that give mounts no unique identity).
    uint32_t timeStorage = 0;
    /// The same three times with every nanosecond the file system keeps (creation: where it is kept).
    FileTime exactCreation;
    FileTime exactAccess;
    FileTime exactModification;
    /// The file's identity: the same for every path that reaches the same file.
    FileId id;
    /// The mount the file was read through, never reused while the system runs (0 where the system gives
    /// mounts no such identity).
    uint64_t mount = 0;
    /// What the platform layer notes of the file for its own later checks of it (on Linux its type and
    /// permission bits and its owner); only passed back.
    FileNote note;
    /// When the file was made, as the file system reports it (invalid where it reports none): unlike the
    /// creation time above, never one written by a program, so a new file on a reused inode number differs.
    FileTime birth;
};

/// What GetFileInfoAt reads besides type, times, size and identity.
enum InfoParts : unsigned
{
    kInfoBasic = 0,            ///< no attribute word beyond the directory bit and read-only from the mode
    kInfoAttributes = 1u << 0, ///< the whole attribute word (one read of the DOS attribute record)
    kInfoCreation = 1u << 1,   ///< the creation time kept in the record where there is one
};

/// An open folder: a descriptor on Linux, a handle on Windows. Owns what it holds and closes it at its end;
/// moved, never copied.
class FolderHandle
{
public:
#ifdef _WIN32
    using Native = void*;
    static constexpr Native kNone = nullptr;
#else
    using Native = int;
    static constexpr Native kNone = -1;
#endif
    FolderHandle() = default;
    explicit FolderHandle(Native native) : m_native(native) {}
    ~FolderHandle()
    {
        Close();
    }
    FolderHandle(FolderHandle&& other) noexcept : m_native(other.Release()) {}
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    bool IsOpen() const
    {
        return m_native != kNone;
    }
    Native Get() const
    {
        return m_native;
    }
    /// Gives up what it holds without closing it.
    Native Release()
    {
        const Native native = m_native;
        m_native = kNone;
        return native;
    }
    /// Closes what it holds and holds `native` instead.
    void Reset(Native native = kNone)
    {
        Close();
        m_native = native;
    }
    void Close();

private:
    Native m_native = kNone;
};

/// A file reached from an open folder: the folder and one name in it, never a path with a separator.
/// `follow` false (a file found by the walk) means a link at `name` is not followed: it is not a file. A
/// path the user named is reached with no folder (null), the path as name (relative to the current
/// folder) and `follow` true.
struct FileAt
{
    const FolderHandle* folder;
    const NativeChar* name;
    bool follow;
};

/// GetFileInfo for a file reached from an open folder. A link that is not followed, a FIFO, socket or
/// device reads as platform::kInvalidAttributes; a folder has platform::kAttrDirectory. Costs one statx, plus
/// one record read when `parts` asks for attributes or creation. Returns false with LastError when nothing is
/// there.
bool GetFileInfoAt(const FileAt& at, FileInfo& info, unsigned parts);

/// Writes the present times (null: left as it is) of the regular file at `at`, which the caller has just
/// looked at into `known` (GetFileInfoAt, or at least its device and inode). The times are written through
/// a handle of exactly that file: when another file has the name by now (a hard link put in its place), it
/// fails with a failure of kind Replaced and writes nothing. Only a caller that looked at nothing (`known`
/// without identity) writes by name, with one call, for times every file system keeps. The access and
/// modification times keep every nanosecond given where the file system can; the creation time goes where the
/// file system keeps it, else into the DOS attribute record (100 ns steps, 1601 onwards), and is written last
/// (after it, some file systems would lose a time write). Where the creation time cannot be set
/// (CanSetCreationTime), nothing is written and the failure is of kind NotSupported. A time the file's file
/// system cannot keep (GetStorableTimes; a creation time outside NTTIME) fails with kind TimeOutOfRange
/// before anything is written; where the file system's range is not known beforehand, a time found clamped
/// when read back is undone (the file gets its times back) and fails the same way. Rounding to the file
/// system's step is not a failure. On success each present value holds what the file system really stored,
/// read back unless the file system is known to keep the value exactly (see SetFileTimes). Returns false with
/// LastError when any present time could not be written; the values are then left as they were.
bool SetFileTimesAt(const FileAt& at, FileTime* access, FileTime* modification, FileTime* creation,
                    const FileInfo& known);

/// SetFileTimesAt for the toolkit's date and time values (whole milliseconds; null: left as it is). On
/// success each present value holds what was stored; on failure they are left as they were.
bool SetDateTimesAt(const FileAt& at, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                    const FileInfo& known);

/// The first and last access or modification time the file system of the regular file at `at` keeps (for
/// ext4, per file: an inode too small for a birth time stops at 2038). False when the file system is not
/// one whose range is known, or the file cannot be looked at.
bool GetStorableTimes(const FileAt& at, FileTime& first, FileTime& last);

/// False where the file system of the file at `at`, read into `known`, keeps a creation time of its own
/// that cannot be set (vfat, exfat, the kernel's ntfs driver): SetFileTimesAt then fails with kind
/// NotSupported for any creation time, before it writes anything. True elsewhere (the time goes where the
/// file system keeps it, or into the DOS attribute record).
bool CanSetCreationTime(const FileAt& at, const FileInfo& known);

/// SetAttributeWord for the regular file or folder at `at`, read into `known` just before (identity
/// checked). Returns false with LastError as SetAttributeWord does (Replaced when another file now has the
/// name).
bool SetAttributeWordAt(const FileAt& at, const FileInfo& known, uint32_t attributes);

/// What a run needs to know of a file before it changes its times: its type, identity and the two times
/// utimensat writes.
struct FileStamp
{
    bool regular = false;
    FileId id;
    FileTime access;
    FileTime modification;
    /// When the file was made, where the file system reports it (else invalid); see FileInfo::birth.
    FileTime birth;
};

/// Reads the stamp of the file at `at` with one statx that asks for nothing more (no creation time from a
/// record, no mount; the birth time comes with the same call) and does not wait for a network file system
/// to sync. Returns false with LastError when
/// nothing is there; a link that is not followed, a folder or a device reads as not regular.
bool GetFileStampAt(const FileAt& at, FileStamp& stamp);

/// A regular file held from a look at it to the change of its times, so that the change reaches exactly the
/// file looked at, whatever is put in its name's place meanwhile (a hard link to another file). Holds one
/// descriptor (no right to the file's data) until Close or its end.
class HeldFile
{
public:
    HeldFile();
    ~HeldFile();
    HeldFile(HeldFile&&) noexcept;
    HeldFile& operator=(HeldFile&&) noexcept;

    /// Opens what is at `at` (a link at its end not followed unless `at.follow`) and looks at it through
    /// the handle into `stamp`: one open and one statx. Returns false with LastError when nothing is there
    /// (OutOfHandles when the process has no descriptor or handle left). A link, folder or device opens, and
    /// its stamp says it is not regular.
    bool Open(const FileAt& at, FileStamp& stamp);
    /// SetFileTimesAt's access and modification part, through the handle: a time the file system cannot
    /// keep is refused (TimeOutOfRange), what it may have changed is read back (each present value then holds
    /// what was stored). Invalid when what was opened is not a regular file.
    bool SetTimes(FileTime* access, FileTime* modification);
    void Close();
    bool IsOpen() const { return m_impl != nullptr; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// One value in which a file system keeps a file's attributes or creation time (an extended attribute such
/// as the DOS attribute record, or the FAT attribute byte), exactly as stored, or its absence.
struct StoredValue
{
    std::string name;
    bool present = false;
    std::string bytes;

    bool operator==(const StoredValue& other) const
    {
        return name == other.name && present == other.present && (!present || bytes == other.bytes);
    }
    bool operator!=(const StoredValue& other) const { return !(*this == other); }
};

/// A file's attribute state exactly as stored: its permission bits and every value its file system keeps
/// its attributes and creation time in (per kind of file system; see SetAttributeWord).
struct AttributeState
{
    /// The platform's own word: the permission bits on Linux, the attribute word on Windows.
    uint32_t word = 0;
    /// The named values (on Linux extended attributes; none on Windows, where the word says it all).
    std::vector<StoredValue> values;

    bool operator==(const AttributeState& other) const
    {
        return word == other.word && values == other.values;
    }
    bool operator!=(const AttributeState& other) const { return !(*this == other); }
};

/// Reads the attribute state of the regular file at `at`, read into `known` just before (identity
/// checked). Returns false with LastError.
bool ReadAttributeState(const FileAt& at, const FileInfo& known, AttributeState& state);

/// Gives the regular file at `at`, read into `known` just before (identity checked), exactly the attribute
/// state `state`: each value written byte for byte or removed where it was absent, then the permission
/// bits. Values that are already so are not written. A value that is not one of those the file's own file
/// system keeps its attributes in is refused before anything is written (Invalid). Returns false with
/// LastError.
bool WriteAttributeState(const FileAt& at, const FileInfo& known, const AttributeState& state);

/// True for the name of a value that ReadAttributeState gives on some kind of file system (the DOS
/// attribute record, the file systems' own attribute and creation-time values); false for any other.
bool IsAttributeValueName(const std::string& name);

/// Fills `info` for the file or folder at `path` with one statx and one record read (links followed);
/// creation as GetFileTimes reads it. A FIFO, socket or device gets platform::kInvalidAttributes (and no
/// record read). Returns false, leaving `info` as it was, when the path does not exist.
bool GetFileInfo(const wxString& path, FileInfo& info);

/// True when `path` names an existing regular file (or a link to one); false for folders, devices,
/// FIFOs, sockets and missing paths.
bool FileExists(const wxString& path);

/// True when `path` names an existing folder (or a link to one).
bool DirExists(const wxString& path);

/// True when the path exists and can be opened for reading (folders included).
bool IsReadable(const wxString& path);

/// Reads the present times of a file (a null pointer is not read) with one statx, plus one record read
/// when creation is asked for. Creation is the one stored in the DOS attribute record when the record
/// carries one (that is where SetFileTimes writes it, as the birth time cannot be set, and a file server
/// reports that one too), else the birth time where the file system reports it, else invalid.
/// Returns false on failure (LastError set) and leaves every value as it was.
bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);

/// Writes the present times of a file; a null pointer leaves that time unchanged (it is not even read).
/// Whole milliseconds are kept. Creation goes where the file system keeps it, else into the DOS attribute
/// record (NTTIME: 1601 onwards). The file is looked at first and written through a handle, as
/// SetFileTimesAt does. On success each present value is replaced by what the file system really stored
/// (rounded to its step). Returns false, with LastError set, when any present time could not be written
/// (Invalid for an invalid time, TimeOutOfRange for one the file system cannot keep: then nothing is
/// written); the values are then left as they were.
bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);

/// SetFileTimes for a file that GetFileInfo has just read into `known`. Where that file's file system is
/// known to store every present access and modification time exactly (tmpfs and btrfs always; ext2/3/4
/// whole seconds, xfs whole milliseconds, in 1901-2038) and no creation time is given, nothing is read
/// back: the values already are what was stored, and the write costs one utimensat. Otherwise as above.
bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                  const FileInfo& known);

/// A file the user named by a path (a dropped name): resolved once, links followed, then reached like a
/// file of a Tree, as a name in its opened folder that is not followed again.
class NamedFile
{
public:
    explicit NamedFile(const wxString& path);
    ~NamedFile();
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    /// False when the path could not be resolved; GetError tells why.
    bool IsOpen() const { return m_folder.IsOpen(); }
    ErrorCode GetError() const { return m_error; }
    /// Where the file is (valid while this object lives).
    FileAt GetAt() const { return FileAt{&m_folder, m_name.c_str(), false}; }

private:
    FolderHandle m_folder;
    ErrorCode m_error = 0;
    NativeString m_name;
};

} // namespace platform
