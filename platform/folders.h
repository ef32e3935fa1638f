// The walk's folders: a start folder opened once (Tree), a position below it that moves one folder at a
// time without following links (TreeCursor), and a folder's listing (DirSearch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <deque>
#include <vector>

#include <wx/string.h>

#include "platform/files.h"
#include "platform/text.h"

namespace platform
{

/// A start folder, opened once: links in the path the user gave are followed here and nowhere else.
/// Everything below it is reached from its descriptor without following any link, so replacing a folder
/// of the tree by a link cannot lead a walk or a write out of it.
class Tree
{
public:
    /// Opens the folder `path`. IsOpen tells whether that worked, GetError why not.
    explicit Tree(const wxString& path);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    bool IsOpen() const { return m_folder.IsOpen(); }
    ErrorCode GetError() const { return m_error; }
    /// The open folder (not open when the tree is not).
    const FolderHandle& GetFolder() const { return m_folder; }
    /// The path as given, which the paths of the files below it start with.
    const wxString& GetPath() const { return m_path; }
    const FileId& GetId() const { return m_id; }
    /// The unique identity of the folder's mount (0 where the system gives none).
    uint64_t GetMount() const { return m_mount; }
    /// The absolute path of the folder opened, links resolved (as the system knows it now); empty when it
    /// cannot be told.
    NativeString GetRealPath() const;

private:
    wxString m_path;
    FolderHandle m_folder;
    ErrorCode m_error = 0;
    FileId m_id;
    uint64_t m_mount = 0;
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
    /// folder, is not entered: false with LastError (on Linux ELOOP for a link, ENOTDIR, EACCES, ENOENT),
    /// position unchanged.
    bool Enter(const NativeChar* name);
    /// Goes back to the parent folder. Returns false with a failure of kind Replaced when the parent cannot
    /// be reached as the same folder any more (moved or replaced meanwhile); the cursor is then back at the
    /// tree.
    bool Leave();
    /// Goes to the folder `relDir` below the tree (its names joined by kNativeSeparator, "" for the tree
    /// itself) by way of the folders both paths share. Returns false with LastError when a folder on the way
    /// cannot be entered.
    bool GoTo(const NativeString& relDir);

    /// The current folder, opened again if it had to be closed (not open when that failed). The reference
    /// stays valid while the cursor stands on this folder or below it.
    const FolderHandle& GetFolder();
    /// Folders entered below the tree.
    size_t GetDepth() const { return m_levels.size() - 1; }
    const FileId& GetId() const { return m_levels.back().id; }
    /// How the file system of the current folder keeps written times (FileInfo::timeStorage's code), for
    /// files written in it without a look at them first. 0 (always read back) when not known.
    uint32_t GetTimeStorage();

    /// Descriptors a cursor keeps open at most besides the tree's own.
    static constexpr size_t kMaxOpen = 32;

private:
    struct Level
    {
        NativeString name;   // the folder's name in its parent
        FolderHandle folder; // not open when closed to stay within m_nMaxOpen
        FileId id;
        uint64_t mount; // the mount's unique identity, 0 when the kernel gives none
        bool listed;    // the descriptor's listing was read (a new listing starts over)
    };
    friend class DirSearch;
    bool Reopen(size_t index, const FolderHandle& child);
    const FolderHandle& FolderOf(size_t index) const;
    /// Closes the open folder nearest the tree's own among the levels before `below`; false when none is.
    bool CloseShallowest(size_t below);
    void CloseLevel(size_t index);
    void Reset();

    const Tree& m_tree;
    std::deque<Level> m_levels; // [0] is the tree itself, its descriptor the tree's
    size_t m_open;              // descriptors of ours open
    size_t m_firstOpen;         // levels below this index have their descriptor closed (except [0])
    size_t m_nMaxOpen;          // folders kept open at most besides the tree's own
    NativeString m_relDir;      // the names of m_levels[1..] joined with kNativeSeparator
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
        Link,      ///< a symbolic link (on Windows any name surrogate: link, junction, mount point): never
                   ///< followed, so neither a file to touch nor a folder to enter
        Other      ///< a device, FIFO or socket: never a file
    };

    /// Reads the listing of the cursor's current folder. IsOpen tells whether it worked.
    explicit DirSearch(TreeCursor& cursor);
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    /// False when the folder could not be read; GetError tells why.
    bool IsOpen() const;
    int GetError() const;

    /// Moves to the next entry. Returns false at the end of the listing.
    bool Next();

    /// The current entry's name (valid after Next returned true).
    wxString GetName() const;
    /// The current entry's name into `name`, reusing its storage (AssignFromNative).
    void GetName(wxString& name) const;
    /// The current entry's name in the kernel's bytes.
    const NativeChar* GetNativeName() const;
    EntryType GetType() const;

    /// The current entry's attribute word, times and size (one statx, one record read), links not
    /// followed. The cursor must stand on this listing's folder. Returns false when the entry vanished.
    bool GetInfo(FileInfo& info) const;

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace platform
