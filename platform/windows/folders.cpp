// Folders below a start folder, each opened relative to its parent's handle without following a name
// surrogate (symbolic link, junction, mount point): Tree, NamedFile, TreeCursor, DirSearch.
#include "platform/windows/internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{

using namespace windows;

namespace
{

/// Opens the subfolder `name` of the open `parent` for the walk: a name surrogate there is opened itself
/// and refused (ERROR_REPARSE_POINT_ENCOUNTERED), anything but a folder too (ERROR_DIRECTORY). Its
/// identity goes into `id`.
Handle OpenSubfolder(const FolderHandle& parent, const NativeChar* name, FileId& id)
{
    // Not following the last name is what lets the checks below see a link itself instead of its
    // target.
    Handle folder = OpenAt(FileAt{&parent, name, false}, kFolderAccess, FILE_DIRECTORY_FILE);
    if (!folder.IsOpen())
        return folder;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(folder.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        !Identify(folder.Get(), id))
        return Handle();
    // Only name surrogates are refused. A folder with another kind of reparse tag still holds its
    // own entries and is walked like a plain one.
    if (IsNameSurrogate(tag.FileAttributes, tag.ReparseTag))
    {
        SetLastError(ERROR_REPARSE_POINT_ENCOUNTERED);
        return Handle();
    }
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        SetLastError(ERROR_DIRECTORY);
        return Handle();
    }
    return folder;
}

/// Splits a final path ("C:\a\b", "\\server\share\a") into its folder and last name. False for a root
/// ("C:\", "\\server\share"), which has no folder above it.
bool SplitFinalPath(const NativeString& path, NativeString& folder, NativeString& name)
{
    // The length of the root with its separator: 3 for "C:\a", 15 for "\\server\share\a". A folder
    // that is the root must keep that separator, as "C:" alone means the drive's current folder.
    size_t rootEnd = 0;
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        rootEnd = 3;
    else if (path.compare(0, 2, L"\\\\") == 0)
    {
        // \\server\share and its separator
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == NativeString::npos ? server : path.find(L'\\', server + 1);
        if (share == NativeString::npos)
            return false;
        rootEnd = share + 1;
    }
    const size_t slash = path.rfind(L'\\');
    if (slash == NativeString::npos || slash + 1 >= path.size() || path.size() <= rootEnd)
        return false;
    // "C:\a\b" has its last separator at 4 and gives "C:\a" and "b"; "C:\a" has it at 2, inside
    // the root, and gives "C:\" and "a".
    folder = slash + 1 <= rootEnd ? path.substr(0, rootEnd) : path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

} // namespace

// Does not throw on failure: m_folder stays closed and m_error keeps the code. The identity is
// taken from the same handle that is kept, so it belongs to the folder the walk starts from even
// if the path is renamed later.
Tree::Tree(const wxString& path) : m_path(path)
{
    Handle folder = OpenFolderPath(ToNative(path), kFolderAccess);
    if (!folder.IsOpen() || !Identify(folder.Get(), m_id))
    {
        m_error = LastError();
        return;
    }
    m_folder.Reset(folder.Release());
}

Tree::~Tree() = default;

NativeString Tree::GetRealPath() const
{
    return m_folder.IsOpen() ? GetFolderRealPath(m_folder) : NativeString();
}

// Follows links to the file, asks the system for its final path, then opens the folder in that
// path. The name and folder are thus those of the target, not of a link that led there.
NamedFile::NamedFile(const wxString& path)
{
    const NativeString native = ToNative(path);
    NativeString real;
    {
        const Handle file = OpenAt(FileAt{nullptr, native.c_str(), true}, kLookAccess);
        if (!file.IsOpen() || !FinalPath(file.Get(), real))
        {
            m_error = LastError();
            return;
        }
    }
    NativeString folder;
    if (!SplitFinalPath(real, folder, m_name))
    {
        // A root: a folder, never a file to touch.
        folder = real;
        // Relative to the root's own handle, "." names the root itself.
        m_name = L".";
    }
    Handle opened = OpenFolderPath(folder, kFolderAccess);
    if (!opened.IsOpen())
    {
        m_error = LastError();
        return;
    }
    m_folder.Reset(opened.Release());
}

NamedFile::~NamedFile() = default;

// Opens one name below the deepest level and makes it the new deepest. On failure the levels and
// m_relDir stay as they were, though shallower folders may have been closed to free handles.
bool TreeCursor::Enter(const NativeChar* name)
{
    const FolderHandle& parent = GetFolder();
    if (!parent.IsOpen())
        return false;
    FileId id;
    Handle folder = OpenSubfolder(parent, name, id);
    // Each round gives up one handle, the shallowest first, and the loop ends when none is left to
    // give. The bound spares the deepest level, which is the parent being opened from.
    while (!folder.IsOpen() && KindOf(LastError()) == ErrorKind::OutOfHandles &&
           CloseShallowest(m_levels.size() - 1))
        folder = OpenSubfolder(parent, name, id);
    if (!folder.IsOpen())
        return false;
    // The push may move the levels in memory, so `parent` must not be used from here on.
    m_levels.push_back(Level{name, FolderHandle(folder.Release()), id, 0, false});
    ++m_open;
    if (!m_relDir.empty())
        m_relDir += kNativeSeparator;
    m_relDir += name;
    // Keep the deepest folders open: the walk comes back to them first.
    while (m_open > m_nMaxOpen)
    {
        // m_firstOpen is never above the shallowest open level, so searching upward from it finds
        // one. With a limit of 2, entering a\b\c has three open and closes "a". The limit is at
        // least 1, so the level just entered stays open.
        while (!m_levels[m_firstOpen].folder.IsOpen())
            ++m_firstOpen;
        CloseLevel(m_firstOpen);
    }
    return true;
}

// Called by Leave for the level it goes up to, when that one was closed to save handles. The
// child's handle, the second parameter, is not needed here.
bool TreeCursor::Reopen(size_t index, const FolderHandle&)
{
    // Down again from the nearest open folder above, by name, each folder checked to be the one it was.
    size_t from = index;
    // With level 1 open and 2 closed, reopening 3 gives from = 2: level 2 is opened from 1, then 3
    // from 2. If none is open, from ends at 1 and the tree's own folder is the parent.
    while (from > 1 && !m_levels[from - 1].folder.IsOpen())
        --from;
    FolderHandle at;
    for (size_t i = from; i <= index; ++i)
    {
        const FolderHandle& parent = i == from ? FolderOf(from - 1) : at;
        FileId id;
        Handle next = OpenSubfolder(parent, m_levels[i].name.c_str(), id);
        while (!next.IsOpen() && KindOf(LastError()) == ErrorKind::OutOfHandles && CloseShallowest(from))
            next = OpenSubfolder(parent, m_levels[i].name.c_str(), id);
        // A folder of the same name with another identity has taken the old one's place, and going
        // on would walk somewhere else. Failure of any kind is reported as Replaced, on which
        // Leave resets the cursor.
        if (!next.IsOpen() || id != m_levels[i].id)
        {
            SetLastError(ERROR_FILE_INVALID);
            return false;
        }
        // Lets go of the folder above once its child is open, so the levels passed on the way stay
        // closed and only the wanted one gains a handle.
        at.Reset(next.Release());
    }
    Level& level = m_levels[index];
    level.folder = std::move(at);
    level.listed = false;
    ++m_open;
    // Enter searches for handles to close from m_firstOpen upward and would miss this one
    // otherwise.
    if (index < m_firstOpen)
        m_firstOpen = index;
    return true;
}

uint32_t TreeCursor::GetTimeStorage()
{
    // The same value FillInfo puts into timeStorage.
    return 0;
}

namespace
{

/// One entry of a listing, as the listing itself reports it.
struct Entry
{
    // An offset into Impl::names, not a pointer: the string moves in memory as names are added.
    uint32_t nameOffset;
    uint32_t nameLength;
    DWORD attributes;
    DWORD reparseTag;
    int64_t creation;
    int64_t access;
    int64_t modification;
    uint64_t size;
    uint64_t idLow;
    uint64_t idHigh;
};

/// Volumes whose file system lists no 128-bit file ids (FileIdExtdDirectoryInfo): their listings are read
/// with the 64-bit ones, which is what Identify then gives for their files too.
class NarrowIdVolumes
{
public:
    bool Has(uint64_t volume)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::find(m_volumes.begin(), m_volumes.end(), volume) != m_volumes.end();
    }
    void Add(uint64_t volume)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Checked again under the lock, since two threads may both have found the volume missing
        // before either adds it.
        if (std::find(m_volumes.begin(), m_volumes.end(), volume) == m_volumes.end())
            m_volumes.push_back(volume);
    }

private:
    std::mutex m_lock;
    std::vector<uint64_t> m_volumes;
};

NarrowIdVolumes& NarrowIds()
{
    // One list for the whole process, so that later searches on such a volume skip the attempt
    // that is bound to fail.
    static NarrowIdVolumes volumes;
    return volumes;
}

bool IsDotOrDotDot(const wchar_t* name, size_t length)
{
    // Goes by the length, as names in a listing have no NUL. "..." and ".a" are ordinary names and
    // pass.
    return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

uint64_t Bytes8(const BYTE* bytes)
{
    // Copied in the same byte order as Identify does it, so that an id from a listing equals the
    // one from a handle.
    uint64_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

} // namespace

// The whole listing is read by the constructor; Next then only steps through memory. Names and
// entries do not change after that, which keeps `current` and the pointers GetNativeName gives
// valid while the search lives.
struct DirSearch::Impl
{
    TreeCursor* cursor = nullptr;
    DWORD error = 0;
    bool open = false;
    uint64_t volume = 0;
    NativeString names; // every name with its NUL
    std::vector<Entry> entries;
    size_t next = 0;
    const Entry* current = nullptr;
    EntryType type = EntryType::Other;

    void Add(const wchar_t* name, size_t length, Entry entry)
    {
        if (IsDotOrDotDot(name, length))
            return;
        entry.nameOffset = static_cast<uint32_t>(names.size());
        entry.nameLength = static_cast<uint32_t>(length);
        names.append(name, length);
        names += L'\0';
        entries.push_back(entry);
    }

    /// Reads the whole listing of `folder` with the information class pair `restart`/`more`. False with
    /// `error` set when the folder cannot be read so.
    template <class Info, class Fill>
    bool Read(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS restart, FILE_INFO_BY_HANDLE_CLASS more, Fill fill)
    {
        // Shared by the searches of a thread, which works because Read copies everything out
        // before it returns. The alignment suits the 64-bit fields of the entries.
        alignas(8) static thread_local BYTE buffer[64 * 1024];
        // The first call starts the listing over, wherever the handle's position was; the
        // following ones continue it.
        for (FILE_INFO_BY_HANDLE_CLASS cls = restart;; cls = more)
        {
            if (!GetFileInformationByHandleEx(folder, cls, buffer, sizeof buffer))
            {
                const DWORD last = GetLastError();
                // ERROR_FILE_NOT_FOUND on the first call means a folder without any entry; later
                // on it counts as a failure.
                if (last == ERROR_NO_MORE_FILES || (last == ERROR_FILE_NOT_FOUND && cls == restart))
                    return true;
                error = last;
                return false;
            }
            for (size_t at = 0;;)
            {
                const auto* info = reinterpret_cast<const Info*>(buffer + at);
                Entry entry = {};
                entry.attributes = info->FileAttributes;
                entry.creation = info->CreationTime.QuadPart;
                entry.access = info->LastAccessTime.QuadPart;
                entry.modification = info->LastWriteTime.QuadPart;
                entry.size = static_cast<uint64_t>(info->EndOfFile.QuadPart);
                fill(*info, entry);
                // FileNameLength is in bytes: 6 for "abc", which makes 3 characters.
                Add(info->FileName, info->FileNameLength / sizeof(wchar_t), entry);
                if (info->NextEntryOffset == 0)
                    break;
                at += info->NextEntryOffset;
            }
        }
    }
};

DirSearch::DirSearch(TreeCursor& cursor) : m_impl(new Impl)
{
    m_impl->cursor = &cursor;
    const FolderHandle& folder = cursor.GetFolder();
    if (!folder.IsOpen())
    {
        // GetFolder has just set this code, the one for Replaced.
        m_impl->error = GetLastError();
        return;
    }
    cursor.m_levels.back().listed = true;
    m_impl->volume = cursor.GetId().volume;
    bool read = false;
    if (!NarrowIds().Has(m_impl->volume))
    {
        read = m_impl->Read<FILE_ID_EXTD_DIR_INFO>(folder.Get(), FileIdExtdDirectoryRestartInfo,
                                                   FileIdExtdDirectoryInfo,
                                                   [](const FILE_ID_EXTD_DIR_INFO& info, Entry& entry)
                                                   {
                                                       entry.reparseTag = info.ReparsePointTag;
                                                       entry.idLow = Bytes8(info.FileId.Identifier);
                                                       entry.idHigh = Bytes8(info.FileId.Identifier + 8);
                                                   });
        // Falls back only when the system rejects the information class and nothing was read yet;
        // entries already taken would otherwise be listed twice. Any other error ends the search
        // with its code kept.
        if (!read && m_impl->entries.empty() &&
            (m_impl->error == ERROR_INVALID_PARAMETER || m_impl->error == ERROR_NOT_SUPPORTED ||
             m_impl->error == ERROR_INVALID_FUNCTION || m_impl->error == ERROR_INVALID_LEVEL))
            NarrowIds().Add(m_impl->volume);
        else if (!read)
            return;
    }
    if (!read)
    {
        // Forgets the rejected first attempt, so that GetError is 0 after a good second one.
        m_impl->error = 0;
        read = m_impl->Read<FILE_ID_BOTH_DIR_INFO>(
            folder.Get(), FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo,
            [](const FILE_ID_BOTH_DIR_INFO& info, Entry& entry)
            {
                // For a reparse point the EA size holds its tag.
                entry.reparseTag = info.EaSize;
                entry.idLow = static_cast<uint64_t>(info.FileId.QuadPart);
                // Identify also sets the high half to 0 when it has only the 64-bit index.
                entry.idHigh = 0;
            });
        if (!read)
            return;
    }
    // Set only after a complete listing. Next does not look at it, so a caller asks IsOpen to know
    // that nothing is cut off.
    m_impl->open = true;
}

DirSearch::~DirSearch()
{
    delete m_impl;
}

bool DirSearch::IsOpen() const
{
    return m_impl->open;
}

int DirSearch::GetError() const
{
    return static_cast<int>(m_impl->error);
}

bool DirSearch::Next()
{
    if (m_impl->next >= m_impl->entries.size())
    {
        m_impl->current = nullptr;
        return false;
    }
    const Entry& entry = m_impl->entries[m_impl->next++];
    m_impl->current = &entry;
    // Tested before the directory bit because a junction or folder link carries both, and Enter
    // would refuse it as a folder.
    if (IsNameSurrogate(entry.attributes, entry.reparseTag))
        m_impl->type = EntryType::Link;
    else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
        m_impl->type = EntryType::Directory;
    else
        m_impl->type = EntryType::File;
    return true;
}

wxString DirSearch::GetName() const
{
    if (!m_impl->current)
        return wxString();
    // After Next has returned false, or before its first call, there is no current entry and the
    // name is empty.
    return FromNative(m_impl->names.data() + m_impl->current->nameOffset, m_impl->current->nameLength);
}

void DirSearch::GetName(wxString& name) const
{
    if (!m_impl->current)
        name.clear();
    else
        AssignFromNative(name, m_impl->names.data() + m_impl->current->nameOffset,
                         m_impl->current->nameLength);
}

const NativeChar* DirSearch::GetNativeName() const
{
    // Add put a NUL behind each name, so the pointer can go straight to TreeCursor::Enter.
    return m_impl->current ? m_impl->names.data() + m_impl->current->nameOffset : L"";
}

DirSearch::EntryType DirSearch::GetType() const
{
    return m_impl->type;
}

bool DirSearch::GetInfo(FileInfo& info) const
{
    const Entry* entry = m_impl->current;
    if (!entry)
        return false;
    // The listing says it all: the file is not opened.
    Look look;
    look.attributes = entry->attributes;
    look.reparseTag = entry->reparseTag;
    look.creation = entry->creation;
    look.access = entry->access;
    look.modification = entry->modification;
    look.size = entry->size;
    // A listing names no volume; its entries are given that of the folder.
    look.id.volume = m_impl->volume;
    look.id.low = entry->idLow;
    look.id.high = entry->idHigh;
    // Describes the entry itself: a link is reported as the link, not as its target.
    FillInfo(look, false, info);
    return true;
}

} // namespace platform
