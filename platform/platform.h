// The program's one window onto the operating system: file attributes, file times, directory search,
// path resolution and locale-independent upper-casing. Everything else calls only what is declared here;
// posix.cpp implements it for Linux.
#pragma once

#include <cstdint>
#include <string>

#include <wx/datetime.h>
#include <wx/string.h>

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
};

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
/// record (NTTIME: 1601 onwards). On success each present value is replaced by what the file system
/// really stored (it may clamp out-of-range values). Returns false, with errno set, when any present time
/// could not be written (EINVAL for an invalid time or a creation time before 1601); the values are then
/// left as they were, though access and modification may already have been written.
/// A modification-only write costs one utimensat and one statx.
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

/// Upper-cases one character with the Unicode rules, whatever the user's locale (also under LANG=C).
wchar_t UpperChar(wchar_t c);

/// A search of one directory: opened by the constructor, closed by the destructor (on every path).
/// Each entry's name and type come from the listing; attributes, times and size are fetched only when
/// GetInfo is called, so a walk pays only for the entries it asks about. "." and ".." are never reported.
class DirSearch
{
public:
    enum class EntryType
    {
        File,      ///< a regular file, or a link to one
        Directory, ///< a folder, or a link to one
        Other      ///< a device, FIFO, socket or dangling link: never a file to touch
    };

    /// Opens the directory `dir` (with or without a trailing "/"). IsOpen tells whether it worked.
    explicit DirSearch(const wxString& dir);
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    /// False when the directory could not be opened (missing, unreadable, not a folder).
    bool IsOpen() const;

    /// Moves to the next entry. Returns false at the end of the listing or on a read error.
    bool Next();

    /// The current entry's name (valid after Next returned true).
    wxString GetName() const;
    /// The current entry's name in the kernel's bytes.
    const char* GetNativeName() const;
    EntryType GetType() const;

    /// The current entry's attribute word, times and size (one statx, one record read).
    /// Returns false when the entry vanished since it was listed.
    bool GetInfo(FileInfo& info) const;

    /// The device and inode of the opened directory itself, to recognise a folder seen before.
    bool GetIdentity(uint64_t& device, uint64_t& inode) const;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace platform
