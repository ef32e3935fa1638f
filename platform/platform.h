// The program's one window onto the operating system: file attributes, file times, directory search,
// path resolution and locale-independent upper-casing, and the private folder (privatefolder.h, included
// here). Everything else calls only what is declared here and in the other headers of platform/;
// platform/posix/ implements it for Linux.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "platform/error.h"
#include "platform/privatefolder.h"

// The attribute word as Windows reports it.
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

namespace platform
{

/// Converts a path to the bytes the kernel takes: UTF-8 whatever the locale. Characters that stand for
/// bytes which were not valid UTF-8 (see FromNative) become those bytes again.
std::string ToNative(const wxString& path);

/// Converts a file name or path from the kernel to text: UTF-8 whatever the locale; bytes that are not
/// valid UTF-8 are kept as private-use characters so that ToNative gives the same bytes back.
wxString FromNative(const char* bytes, size_t length);
inline wxString FromNative(const std::string& bytes)
{
    return FromNative(bytes.data(), bytes.size());
}
/// FromNative into `text`, reusing its storage: a walk that converts every name it meets allocates nothing
/// once its string has grown to the longest name.
void AssignFromNative(wxString& text, const char* bytes, size_t length);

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

/// One file's attribute word, times and size, as a directory search or a path reports them.
/// A time the file system does not report is invalid (wxInvalidDateTime).
struct FileInfo
{
    uint32_t attributes = INVALID_FILE_ATTRIBUTES;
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
    /// The file's identity: the same pair for every path that reaches the same file.
    uint64_t device = 0;
    uint64_t inode = 0;
    /// The mount the file was read through, never reused while the system runs (0 where the kernel gives
    /// mounts no such identity).
    uint64_t mount = 0;
    /// The file's type and permission bits (st_mode) and its owner.
    uint32_t mode = 0;
    uint32_t owner = 0;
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

/// A file reached from an open folder: the folder's descriptor and one name in it, never a path with "/".
/// `follow` false (a file found by the walk) means a link at `name` is not followed: it is not a file. A
/// path the user named is reached with dirFd AT_FDCWD, the path as name and `follow` true.
struct FileAt
{
    int dirFd;
    const char* name;
    bool follow;
};

/// GetFileInfo for a file reached from an open folder. A link that is not followed, a FIFO, socket or
/// device reads as INVALID_FILE_ATTRIBUTES; a folder has FILE_ATTRIBUTE_DIRECTORY. Costs one statx, plus
/// one record read when `parts` asks for attributes or creation. Returns false with errno when nothing is
/// there.
bool GetFileInfoAt(const FileAt& at, FileInfo& info, unsigned parts);

/// Writes the present times (null: left as it is) of the regular file at `at`, which the caller has just
/// looked at into `known` (GetFileInfoAt, or at least its device and inode). The times are written through
/// a handle of exactly that file: when another file has the name by now (a hard link put in its place), it
/// fails with ESTALE and writes nothing. Only a caller that looked at nothing (`known` without identity)
/// writes by name, with one call, for times every file system keeps.
/// The access and modification times keep every nanosecond given where the file system can; the creation
/// time goes where the file system keeps it, else into the DOS attribute record (100 ns steps, 1601
/// onwards), and is written last (after it, some file systems would lose a time write). Where the creation
/// time cannot be set (CanSetCreationTime), nothing is written and errno is EOPNOTSUPP.
/// A time the file's file system cannot keep (GetStorableTimes; a creation time outside NTTIME) fails with
/// EOVERFLOW before anything is written; where the file system's range is not known beforehand, a time
/// found clamped when read back is undone (the file gets its times back) and fails the same way. Rounding
/// to the file system's step is not a failure.
/// On success each present value holds what the file system really stored, read back unless the file
/// system is known to keep the value exactly (see SetFileTimes). Returns false with errno when any present
/// time could not be written; the values are then left as they were.
bool SetFileTimesAt(const FileAt& at, FileTime* access, FileTime* modification, FileTime* creation,
                    const FileInfo& known);

/// The first and last access or modification time the file system of the regular file at `at` keeps (for
/// ext4, per file: an inode too small for a birth time stops at 2038). False when the file system is not
/// one whose range is known, or the file cannot be looked at.
bool GetStorableTimes(const FileAt& at, FileTime& first, FileTime& last);

/// False where the file system of the file at `at`, read into `known`, keeps a creation time of its own
/// that cannot be set (vfat, exfat, the kernel's ntfs driver): SetFileTimesAt then fails with EOPNOTSUPP
/// for any creation time, before it writes anything. True elsewhere (the time goes where the file system
/// keeps it, or into the DOS attribute record).
bool CanSetCreationTime(const FileAt& at, const FileInfo& known);

/// SetFileAttributes for the regular file or folder at `at`, read into `known` just before (identity
/// checked). Returns false with errno as SetFileAttributes does (ESTALE when another file now has the name).
bool SetFileAttributesAt(const FileAt& at, const FileInfo& known, uint32_t attributes);

/// What a run needs to know of a file before it changes its times: its type, identity and the two times
/// utimensat writes.
struct FileStamp
{
    bool regular = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    FileTime access;
    FileTime modification;
    /// When the file was made, where the file system reports it (else invalid); see FileInfo::birth.
    FileTime birth;
};

/// Reads the stamp of the file at `at` with one statx that asks for nothing more (no creation time from a
/// record, no mount; the birth time comes with the same call) and does not wait for a network file system
/// to sync. Returns false with errno when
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
    /// the handle into `stamp`: one open and one statx. Returns false with errno when nothing is there
    /// (EMFILE when the process has no descriptor left). A link, folder or device opens, and its stamp says
    /// it is not regular.
    bool Open(const FileAt& at, FileStamp& stamp);
    /// SetFileTimesAt's access and modification part, through the handle: a time the file system cannot
    /// keep is refused (EOVERFLOW), what it may have changed is read back (each present value then holds
    /// what was stored). EINVAL when what was opened is not a regular file.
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
/// its attributes and creation time in (per kind of file system; see SetFileAttributes).
struct AttributeState
{
    uint32_t mode = 0;
    std::vector<StoredValue> values;

    bool operator==(const AttributeState& other) const
    {
        return mode == other.mode && values == other.values;
    }
    bool operator!=(const AttributeState& other) const { return !(*this == other); }
};

/// Reads the attribute state of the regular file at `at`, read into `known` just before (identity
/// checked). Returns false with errno.
bool ReadAttributeState(const FileAt& at, const FileInfo& known, AttributeState& state);

/// Gives the regular file at `at`, read into `known` just before (identity checked), exactly the attribute
/// state `state`: each value written byte for byte or removed where it was absent, then the permission
/// bits. Values that are already so are not written. A value that is not one of those the file's own file
/// system keeps its attributes in is refused before anything is written (EINVAL). Returns false with errno.
bool WriteAttributeState(const FileAt& at, const FileInfo& known, const AttributeState& state);

/// True for the name of a value that ReadAttributeState gives on some kind of file system (the DOS
/// attribute record, the file systems' own attribute and creation-time values); false for any other.
bool IsAttributeValueName(const std::string& name);

/// Reads a file's attribute word as Windows would report it: directory 0x10 from the type, read-only
/// when the mode has no write bit, hidden/system/archive (and read-only) from the file's DOS attribute
/// record, hidden also for a name that begins with ".". Links are followed. One statx, one record read.
/// Returns INVALID_FILE_ATTRIBUTES when the path does not exist, and also for a FIFO, socket or device:
/// those are never files here. So a word that is valid and lacks FILE_ATTRIBUTE_DIRECTORY means "an
/// existing regular file", and this call alone answers FileExists as well. Never throws.
uint32_t GetFileAttributes(const wxString& path);

/// Gives a file or folder the read-only, hidden, system and archive bits of `attributes`
/// (FILE_ATTRIBUTE_NORMAL alone means none of them); other bits are ignored. Only bits whose reading
/// changes are written, so writing back the word GetFileAttributes gave changes nothing on disk.
/// Read-only goes into the write bits (and into the DOS attribute record when the file has one or gets
/// one); hidden, system and archive go into the record. A dot-file always reads hidden: clearing hidden
/// there clears only the record's bit.
/// Returns false when a bit could not be stored (errno tells why: ENOTSUP where the file system keeps no
/// extended attributes, EPERM for read-only on another user's file, ENOENT, EINVAL for a FIFO, socket or
/// device or a record of a form this program does not understand); what could not be stored is left as
/// it was, the other bits are stored (read-only still changes where hidden cannot be set).
bool SetFileAttributes(const wxString& path, uint32_t attributes);

/// Fills `info` for the file or folder at `path` with one statx and one record read (links followed);
/// creation as GetFileTimes reads it. A FIFO, socket or device gets INVALID_FILE_ATTRIBUTES (and no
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
/// Returns false on failure (errno set) and leaves every value as it was.
bool GetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);

/// Writes the present times of a file; a null pointer leaves that time unchanged (it is not even read).
/// Whole milliseconds are kept. Creation goes where the file system keeps it, else into the DOS attribute
/// record (NTTIME: 1601 onwards). The file is looked at first and written through a handle, as
/// SetFileTimesAt does. On success each present value is replaced by what the file system really stored
/// (rounded to its step). Returns false, with errno set, when any present time could not be written
/// (EINVAL for an invalid time, EOVERFLOW for one the file system cannot keep: then nothing is written);
/// the values are then left as they were.
bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation);

/// SetFileTimes for a file that GetFileInfo has just read into `known`. Where that file's file system is
/// known to store every present access and modification time exactly (tmpfs and btrfs always; ext2/3/4
/// whole seconds, xfs whole milliseconds, in 1901-2038) and no creation time is given, nothing is read
/// back: the values already are what was stored, and the write costs one utimensat. Otherwise as above.
bool SetFileTimes(const wxString& path, wxDateTime* access, wxDateTime* modification, wxDateTime* creation,
                  const FileInfo& known);

/// The process's current directory, without a trailing separator (except for "/").
wxString GetCurrentDir();

/// Makes `dir` absolute and canonical (links resolved) with realpath, relative to the current directory,
/// without changing it. Returns false when `dir` does not name an existing folder.
bool ResolveDir(const wxString& dir, wxString& resolved);

/// What a path the user named reaches, as any program that opens it would: every link (the last one too)
/// and every ".." resolved by the kernel, never as text.
struct PathTarget
{
    enum class Kind
    {
        File,   ///< a regular file
        Folder, ///< a folder
        Other   ///< a device, FIFO or socket
    };
    Kind kind = Kind::Other;
    /// The path itself names a link: what follows describes the link's target.
    bool isLink = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    /// The target's canonical path: absolute, no link, no "." or "..".
    std::string realPath;
};

/// Fills `target` for `path` (absolute, or relative to the current folder). Returns false with errno when
/// the path reaches nothing (a link to nothing: ENOENT with `target.isLink` set) or cannot be looked at.
bool LookUpPath(const wxString& path, PathTarget& target);

/// The number of processor cores this process may run on (its CPU affinity); at least 1.
unsigned GetUsableCores();

/// Raises the number of descriptors this process may hold to the most the system allows it (at most about a
/// million) and returns that number.
unsigned RaiseOpenFileLimit();
/// The number of descriptors this process may hold now (its soft limit), without raising it.
unsigned GetOpenFileLimit();
/// Gives the memory freed since (a big list's scaffolding, freed by several threads) back to the system,
/// so that the process's resident size follows what it holds.
void ReturnFreeMemory();
/// Lets every thread of the process allocate from one heap, before any thread is started: a process
/// that keeps what its worker threads made (the window's records) then holds no free memory in heaps of
/// threads long gone.
void ShareOneHeap();

/// Ends the process with `code` once the C streams are flushed, without running the destructors of
/// static objects or the exit handlers of the libraries: for a process that has closed and synced
/// everything it opened, that is work it need not do (a third of a millisecond or more). A build with the
/// address sanitizer calls exit instead, so that its leak check still runs.
[[noreturn]] void ExitNow(int code);

/// The displays the environment names for a window, as the user would write them ("DISPLAY=':0'",
/// "WAYLAND_DISPLAY='wayland-0'", joined by ", "); empty when it names none.
wxString DescribeDisplay();

/// False when a window certainly cannot be shown: the environment names no display, or every display it
/// names is on this machine and does not answer (its socket is missing or refuses: a stale DISPLAY
/// forwarded by a session that has ended, a compositor that has gone). One connect per display named, no
/// window library. A display on another host, or one written in a form not recognised, counts as
/// reachable: the window toolkit finds out. On Windows there is always a desktop.
bool IsDisplayReachable();

/// Upper-cases one character with the Unicode rules, whatever the user's locale (also under LANG=C).
wchar_t UpperChar(wchar_t c);

/// A start folder, opened once: links in the path the user gave are followed here and nowhere else.
/// Everything below it is reached from its descriptor without following any link, so replacing a folder
/// of the tree by a link cannot lead a walk or a write out of it.
class Tree
{
public:
    /// Opens the folder `path`. IsOpen tells whether that worked, GetError why not (errno).
    explicit Tree(const wxString& path);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int GetError() const { return m_error; }
    /// The folder's descriptor (-1 when not open).
    int GetFd() const { return m_fd; }
    /// The path as given, which the paths of the files below it start with.
    const wxString& GetPath() const { return m_path; }
    uint64_t GetDevice() const { return m_device; }
    uint64_t GetInode() const { return m_inode; }
    /// The unique identity of the folder's mount (0 where the kernel gives none).
    uint64_t GetMount() const { return m_mount; }
    /// The absolute path of the folder opened, links resolved, in the kernel's bytes (as the kernel knows
    /// it now); empty when it cannot be told.
    std::string GetRealPath() const;

private:
    wxString m_path;
    int m_fd;
    int m_error;
    uint64_t m_device;
    uint64_t m_inode;
    uint64_t m_mount;
};

/// The absolute path of the open folder `fd`, links resolved, in the kernel's bytes (as the kernel knows
/// it now), also where it is longer than the kernel hands out in one piece or /proc is not mounted (it is
/// then found folder by folder up to the root). Empty, with errno, when it cannot be told (the folder was
/// removed, a folder above it cannot be read).
std::string GetFolderRealPath(int fd);

/// A file the user named by a path (a dropped name): resolved once, links followed, then reached like a
/// file of a Tree, as a name in its opened folder that is not followed again.
class NamedFile
{
public:
    explicit NamedFile(const wxString& path);
    ~NamedFile();
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    /// False when the path could not be resolved; GetError tells why (errno).
    bool IsOpen() const { return m_dirFd >= 0; }
    int GetError() const { return m_error; }
    /// Where the file is (valid while this object lives).
    FileAt GetAt() const { return FileAt{m_dirFd, m_name.c_str(), false}; }

private:
    int m_dirFd;
    int m_error;
    std::string m_name;
};

/// A position in the folders below a Tree. Moves one folder at a time without following links and keeps
/// only a few descriptors open however deep it goes: a folder it had to close is opened again through
/// ".." from its child and accepted only when it is still the same folder (device and inode). Depth is
/// limited by memory alone; no path is ever handed to the kernel whole.
class TreeCursor
{
public:
    /// Starts at the tree's own folder; the tree must outlive the cursor. It keeps at most `nMaxOpen`
    /// (from 1 to kMaxOpen) folders open besides the tree's own.
    explicit TreeCursor(const Tree& tree, size_t nMaxOpen = kMaxOpen);
    ~TreeCursor();
    TreeCursor(const TreeCursor&) = delete;
    TreeCursor& operator=(const TreeCursor&) = delete;

    /// Enters the subfolder `name` (bytes, no "/") of the current folder. A link, or anything but a
    /// folder, is not entered: false with errno (ELOOP, ENOTDIR, EACCES, ENOENT...), position unchanged.
    bool Enter(const char* name);
    /// Goes back to the parent folder. Returns false with errno ESTALE when the parent cannot be reached
    /// as the same folder any more (moved or replaced meanwhile); the cursor is then back at the tree.
    bool Leave();
    /// Goes to the folder `relDir` below the tree ("a/b", "" for the tree itself) by way of the folders
    /// both paths share. Returns false with errno when a folder on the way cannot be entered.
    bool GoTo(const std::string& relDir);

    /// The current folder's descriptor.
    int GetFd();
    /// Folders entered below the tree.
    size_t GetDepth() const { return m_levels.size() - 1; }
    uint64_t GetDevice() const { return m_levels.back().device; }
    uint64_t GetInode() const { return m_levels.back().inode; }
    /// How the file system of the current folder keeps written times (FileInfo::timeStorage's code), for
    /// files written in it without a look at them first. 0 (always read back) when not known.
    uint32_t GetTimeStorage();

    /// Descriptors a cursor keeps open at most besides the tree's own.
    static constexpr size_t kMaxOpen = 32;

private:
    struct Level
    {
        std::string name; // bytes of the folder's name in its parent
        int fd;           // -1 when closed to stay within m_nMaxOpen
        uint64_t device;
        uint64_t inode;
        uint64_t mount; // the mount's unique identity, 0 when the kernel gives none
        bool listed;    // the descriptor's listing was read (a new listing starts over)
    };
    friend class DirSearch;
    bool Reopen(size_t index, int childFd);
    /// Closes the open folder nearest the tree's own among the levels before `below`; false when none is.
    bool CloseShallowest(size_t below);
    void CloseLevel(size_t index);
    void Reset();

    const Tree& m_tree;
    std::vector<Level> m_levels; // [0] is the tree itself, its descriptor the tree's
    size_t m_open;               // descriptors of ours open
    size_t m_firstOpen;          // levels below this index have their descriptor closed (except [0])
    size_t m_nMaxOpen;           // folders kept open at most besides the tree's own
    std::string m_relDir;        // the names of m_levels[1..] joined with "/"
};

/// The listing of the folder a TreeCursor stands on, read whole when it is made, so that no descriptor
/// stays open for it while the walk is below it. Each entry's name and type come from the listing;
/// attributes, times and size are fetched only when GetInfo is called, so a walk pays only for the
/// entries it asks about. "." and ".." are never reported.
class DirSearch
{
public:
    enum class EntryType
    {
        File,      ///< a regular file
        Directory, ///< a folder
        Other      ///< a link, device, FIFO or socket: never a file to touch nor a folder to enter
    };

    /// Reads the listing of the cursor's current folder. IsOpen tells whether it worked.
    explicit DirSearch(TreeCursor& cursor);
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    /// False when the folder could not be read; GetError tells why (errno).
    bool IsOpen() const;
    int GetError() const;

    /// Moves to the next entry. Returns false at the end of the listing.
    bool Next();

    /// The current entry's name (valid after Next returned true).
    wxString GetName() const;
    /// The current entry's name into `name`, reusing its storage (AssignFromNative).
    void GetName(wxString& name) const;
    /// The current entry's name in the kernel's bytes.
    const char* GetNativeName() const;
    EntryType GetType() const;

    /// The current entry's attribute word, times and size (one statx, one record read), links not
    /// followed. The cursor must stand on this listing's folder. Returns false when the entry vanished.
    bool GetInfo(FileInfo& info) const;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace platform
