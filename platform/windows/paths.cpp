// Paths as Windows users write them (drive letters, each drive's current folder, UNC, "/" and "\", no
// length limit), the opening of files by path or by name in an open folder, and what a path reaches.
#include "platform/windows/internal.h"

#include <vector>

namespace platform
{
namespace windows
{
namespace
{

// compare() clamps the count to the text's length, so a text shorter than the prefix just compares
// unequal.
bool StartsWith(const NativeString& text, const wchar_t* prefix)
{
    return text.compare(0, NativeLength(prefix), prefix) == 0;
}

} // namespace

NativeString LongPath(const NativeChar* path)
{
    NativeString given(path);
    // A path with the prefix is taken literally by the system: no "/" is turned, nothing made absolute.
    if (StartsWith(given, L"\\\\?\\"))
        return given;
    // With no buffer the call returns the size needed, terminator included; with a large enough
    // one it returns the length without the terminator. "C:\a" gives 5, then 4. A result that is
    // not below `size` means the answer grew between the calls, for example through a change of
    // the current folder, so the loop tries again with the new size.
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    NativeString full;
    while (size > 0)
    {
        full.resize(size);
        const DWORD n = GetFullPathNameW(given.c_str(), size, &full[0], nullptr);
        if (n == 0)
            size = 0;
        else if (n < size)
        {
            full.resize(n);
            break;
        }
        else
            size = n;
    }
    if (size == 0)
        return given; // the call by path fails with the system's own reason
    // GetFullPathNameW can itself yield a device path, as "NUL" becomes "\\.\NUL". This test must
    // come before the UNC test, which would match those two backslashes as well.
    if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\"))
        return full;
    // The two leading backslashes give way to the prefix: "\\server\share\x" becomes
    // "\\?\UNC\server\share\x".
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 2 && full[1] == L':')
        return L"\\\\?\\" + full;
    return full;
}

NativeString DisplayPath(const NativeString& path)
{
    // The UNC form is tested first because it begins with "\\?\" too. Its prefix is 8 characters
    // long, and the two backslashes of a share are put back in front of the rest.
    if (StartsWith(path, L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    // In "\\?\C:\x" the colon is at index 5. Other forms, such as "\\?\Volume{...}\", keep the
    // prefix, for they mean nothing without it.
    if (StartsWith(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        return path.substr(4);
    return path;
}

namespace
{

/// The object name of the open `handle` where the system gives it in the DOS form ("\??\C:\..."), as
/// systems do whose GetFinalPathNameByHandleW stops at MAX_PATH (Wine). False elsewhere ("\Device\...").
bool DosObjectName(HANDLE handle, NativeString& path)
{
    // A UNICODE_STRING holds at most 65535 bytes, so this buffer has room for the longest name and
    // one call is enough.
    std::vector<BYTE> buffer(sizeof(OBJECT_NAME_INFORMATION) + 65536 * sizeof(wchar_t));
    ULONG length = 0;
    const NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                                          static_cast<ULONG>(buffer.size()), &length);
    if (!NT_SUCCESS(status))
    {
        SetLastNtStatus(status);
        return false;
    }
    const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
    // Name.Length counts bytes, hence the division; the text is taken by length and not up to a
    // terminator.
    const NativeString name(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
    if (!StartsWith(name, L"\\??\\"))
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    path = L"\\\\?\\" + name.substr(4);
    return true;
}

} // namespace

bool FinalPath(HANDLE handle, NativeString& path)
{
    NativeString buffer(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
        {
            const DWORD error = GetLastError();
            // Only errors that speak of a buffer too small or a lack of memory lead to the object
            // name; any other is the caller's answer as it stands.
            if (error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER &&
                error != ERROR_NOT_ENOUGH_MEMORY)
                return false;
            if (!DosObjectName(handle, buffer))
            {
                // DosObjectName has set an error of its own, so the one from
                // GetFinalPathNameByHandleW is put back for the caller.
                SetLastError(error);
                return false;
            }
            break;
        }
        // On success n leaves out the terminator and is below the buffer size. Otherwise it is the
        // size needed, and the loop asks again with a larger buffer.
        if (n < buffer.size())
        {
            buffer.resize(n);
            break;
        }
        buffer.resize(n + 1);
    }
    path = DisplayPath(buffer);
    // A root keeps its separator ("C:\"); no other folder ends in one.
    if (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return true;
}

void SetLastNtStatus(NTSTATUS status)
{
    SetLastError(RtlNtStatusToDosError(status));
}

// A null `at.folder` means a path the user named, opened by CreateFileW; otherwise the name is
// opened relative to the folder's handle, so a later rename of the folder's parents does not
// matter. `options` is used only in the second case.
Handle OpenAt(const FileAt& at, ACCESS_MASK access, ULONG options)
{
    if (!at.folder)
    {
        // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
        DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_NO_RECALL;
        if (!at.follow)
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        const NativeString path = LongPath(at.name);
        return Handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    }
    if (!at.folder->IsOpen())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return Handle();
    }
    const size_t length = NativeLength(at.name);
    // The native call does not treat "." as the folder itself. An empty name relative to the root
    // handle does that, so "." is turned into one below, while an empty name from the caller is
    // refused.
    const bool self = length == 1 && at.name[0] == L'.';
    // One name in the folder, never a path that the system would resolve further.
    if (length == 0 || length > 32767 || wcspbrk(at.name, L"\\/") != nullptr ||
        (length == 2 && at.name[0] == L'.' && at.name[1] == L'.'))
    {
        SetLastError(ERROR_INVALID_NAME);
        return Handle();
    }
    UNICODE_STRING name;
    name.Buffer = self ? nullptr : const_cast<PWSTR>(at.name);
    name.Length = self ? 0 : static_cast<USHORT>(length * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, at.folder->Get(), nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = INVALID_HANDLE_VALUE;
    ULONG createOptions =
        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_OPEN_NO_RECALL;
    if (!at.follow)
        createOptions |= FILE_OPEN_REPARSE_POINT;
    // FILE_OPEN opens only what exists and never creates a file. SYNCHRONIZE is added because
    // synchronous I/O requires it.
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0,
                                         kShareAll, FILE_OPEN, createOptions, nullptr, 0);
    if (!NT_SUCCESS(status))
    {
        SetLastNtStatus(status);
        return Handle();
    }
    return Handle(handle);
}

Handle OpenFolderPath(const NativeString& path, ACCESS_MASK access)
{
    // An empty path stands for the current folder.
    const NativeString full = LongPath(path.empty() ? L"." : path.c_str());
    Handle folder(CreateFileW(full.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.IsOpen())
        return folder;
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders but does not refuse plain files, so
    // the directory bit is checked on the opened handle. Asking the handle rather than the path
    // leaves no gap in which the name could change.
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(folder.Get(), FileBasicInfo, &basic, sizeof basic))
        return Handle();
    if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        SetLastError(ERROR_DIRECTORY);
        return Handle();
    }
    return folder;
}

} // namespace windows

using namespace windows;

wxString GetCurrentDir()
{
    NativeString dir(MAX_PATH, L'\0');
    for (;;)
    {
        // When the buffer is too small, n includes the terminator, so resizing to n is enough for
        // the next try; on success it does not.
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), &dir[0]);
        if (n == 0)
            return wxString();
        if (n < dir.size())
        {
            dir.resize(n);
            break;
        }
        dir.resize(n);
    }
    // "C:\" has 3 characters and keeps its separator, since "C:" alone would mean the current
    // folder of that drive.
    if (dir.size() > 3 && dir.back() == L'\\')
        dir.pop_back();
    return FromNative(dir);
}

bool ResolveDir(const wxString& dir, wxString& resolved)
{
    // The folder is opened with links followed, so the path read back from the handle is the
    // resolved one. `resolved` is left alone on failure.
    const Handle folder = OpenFolderPath(ToNative(dir), kLookAccess);
    NativeString path;
    if (!folder.IsOpen() || !FinalPath(folder.Get(), path))
        return false;
    resolved = FromNative(path);
    return true;
}

// Opens the path twice: first the name itself, to tell whether it is a link, then what it leads
// to, for kind, identity and real path. For a link whose target is gone the result is false, but
// `target.isLink` is already set.
bool LookUpPath(const wxString& path, PathTarget& target)
{
    target = PathTarget();
    const NativeString native = ToNative(path);
    {
        const Handle itself = OpenAt(FileAt{nullptr, native.c_str(), false}, kLookAccess);
        if (!itself.IsOpen())
            return false;
        FILE_ATTRIBUTE_TAG_INFO tag;
        if (!GetFileInformationByHandleEx(itself.Get(), FileAttributeTagInfo, &tag, sizeof tag))
            return false;
        target.isLink = IsNameSurrogate(tag.FileAttributes, tag.ReparseTag);
    }
    const Handle file = OpenAt(FileAt{nullptr, native.c_str(), true}, kLookAccess);
    Look look;
    if (!file.IsOpen() || !LookAt(file.Get(), look, true))
        return false;
    // The disk test comes first, because a device, pipe or console is neither file nor folder
    // whatever its attributes say.
    target.kind = !look.disk                                     ? PathTarget::Kind::Other
                  : (look.attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathTarget::Kind::Folder
                                                                 : PathTarget::Kind::File;
    target.id = look.id;
    // When the real path cannot be told the result is false, though kind and id have been filled
    // in.
    return FinalPath(file.Get(), target.realPath);
}

namespace
{

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

/// The length of the root of `path` that a trailing separator belongs to: "C:\", "\\server\share\",
/// "\\?\C:\", a lone "\"; 0 for a path without one.
size_t RootLength(const NativeString& path)
{
    // `start` is the number of characters to skip before looking for a drive: 0 without a prefix
    // and 4 after "\\?\" or "\\.\". The value 6 marks the UNC form; index 7 is then a backslash,
    // so the drive test below cannot match.
    size_t start = 0;
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
    {
        start = 4;
        if (path.compare(4, 4, L"UNC\\") == 0)
            start = 6; // then \\?\UNC\server\share\ as \\server\share\ from here on
    }
    // "C:\x" gives 3 and "\\?\C:\x" gives 7. "C:foo" has no separator after the colon, so it ends
    // up with 0.
    if (path.size() >= start + 3 && path[start + 1] == L':' && IsSeparator(path[start + 2]))
        return start + 3;
    if (start == 6 || (start == 0 && path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])))
    {
        // The server name begins at index 2, or at 8 after "\\?\UNC\". For "\\server\share\dir"
        // the scans stop at 8 and 14, and the root is 15 characters with its separator.
        const size_t from = start == 6 ? 8 : 2;
        size_t server = from;
        while (server < path.size() && !IsSeparator(path[server]))
            ++server;
        size_t share = server + 1;
        while (share < path.size() && !IsSeparator(path[share]))
            ++share;
        // With no separator after the share, or no share at all, the whole path is the root.
        return share < path.size() ? share + 1 : path.size();
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

} // namespace

// Makes the form SplitJournalPath takes apart: "C:\a\b" becomes "/C:/a/b", and "\\server\share\x"
// becomes "/\\server\share/x". The path must have a drive or share root; without one the first
// name is empty and SplitJournalPath refuses the result.
std::string ToJournalPath(const NativeString& absolute)
{
    // The display form (no \\?\ prefix): the root as the first name, the rest with "/".
    const NativeString path = DisplayPath(absolute);
    size_t root = RootLength(path);
    NativeString first = path.substr(0, root);
    // The root loses its trailing separator here and SplitJournalPath adds it again. Backslashes
    // inside a share's root stay, so that the first "/" after the leading one marks the end of the
    // root.
    while (!first.empty() && IsSeparator(first.back()))
        first.pop_back();
    NativeString rest = path.substr(root);
    for (wchar_t& c : rest)
        if (c == L'\\')
            c = L'/';
    std::string journal = "/" + ToStoredName(first);
    if (!rest.empty())
        journal += "/" + ToStoredName(rest);
    return journal;
}

// Undoes ToJournalPath: "/C:/a/b" gives root "C:\" and below "a\b", while "/C:" gives an empty
// `below`. False, with both outputs untouched, for a path without a leading "/" or with an empty
// first name.
bool SplitJournalPath(const std::string& path, wxString& root, NativeString& below)
{
    if (path.size() < 2 || path[0] != '/')
        return false;
    const size_t end = path.find('/', 1);
    const NativeString first =
        FromStoredName(path.substr(1, end == std::string::npos ? std::string::npos : end - 1));
    if (first.empty())
        return false;
    root = wxString(first) + wxS("\\");
    below = end == std::string::npos ? NativeString() : FromStoredName(path.substr(end + 1));
    for (wchar_t& c : below)
        if (c == L'/')
            c = L'\\';
    return true;
}

bool IsPathSeparator(wxUniChar c)
{
    return c == '\\' || c == '/';
}

size_t PathRootLength(const wxString& path)
{
    return RootLength(ToNative(path));
}

bool IsAbsolutePath(const wxString& path)
{
    const NativeString native = ToNative(path);
    const size_t root = RootLength(native);
    // C:\ and \\server\share\ (and the \\?\ forms), not a lone \ of the current drive.
    return root > 1;
}

std::vector<wxString> GetLocalHardDrives()
{
    std::vector<wxString> drives;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
    {
        // Bit 0 is drive A, bit 25 is drive Z. Should GetLogicalDrives fail, the mask is 0 and the
        // list stays empty.
        if (!(mask & (1u << i)))
            continue;
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
        // GetDriveTypeW wants the root with its trailing backslash. DRIVE_FIXED leaves out
        // network, optical and removable drives.
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            drives.push_back(wxString(root));
    }
    return drives;
}

wxString TrimTrailingSeparators(const wxString& path)
{
    NativeString trimmed = ToNative(path);
    // The root is measured once and never cut into: "C:\a\\" becomes "C:\a", while "C:\" stays
    // whole.
    const size_t root = RootLength(trimmed);
    while (trimmed.size() > root && trimmed.size() > 1 && IsSeparator(trimmed.back()))
        trimmed.pop_back();
    return FromNative(trimmed);
}

NativeString JoinNativePath(const NativeString& folder, const NativeString& name)
{
    if (name.empty())
        return folder;
    // A folder such as "C:\" already ends in a separator, so none is added and the result is
    // "C:\a", not "C:\\a".
    if (!folder.empty() && IsSeparator(folder.back()))
        return folder + name;
    return folder + kNativeSeparator + name;
}

// Compares text only: links, "." and ".." are not resolved, so both paths should be in the same
// absolute form. A folder does not lie below itself.
bool NativePathLiesBelow(const NativeString& path, const NativeString& folder)
{
    // Names are compared as the file system compares them: without regard to case.
    const auto same = [](const wchar_t* a, const wchar_t* b, size_t length)
    {
        return length == 0 || CompareStringOrdinal(a, static_cast<int>(length), b, static_cast<int>(length),
                                                   TRUE) == CSTR_EQUAL;
    };
    // The length test must precede the comparison, which reads folder.size() characters of `path`;
    // it also makes the index in the return below valid.
    if (folder.empty() || path.size() <= folder.size() || !same(path.data(), folder.data(), folder.size()))
        return false;
    // The match must end at a name boundary: "C:\foobar" begins with "C:\foo" but has "b" at index
    // 6, so it is not below it. A folder like "C:\" brings the boundary itself.
    return IsSeparator(folder.back()) || IsSeparator(path[folder.size()]);
}

// Makes the path absolute as text, without opening anything or resolving links, and unlike
// LongPath adds no "\\?\" prefix. When the system cannot do it, the path comes back as given.
NativeString LexicallyAbsolutePath(const wxString& path)
{
    const NativeString given = ToNative(path);
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    NativeString full;
    while (size > 0)
    {
        full.resize(size);
        const DWORD n = GetFullPathNameW(given.c_str(), size, &full[0], nullptr);
        if (n == 0)
            return given;
        if (n < size)
        {
            full.resize(n);
            return full;
        }
        size = n;
    }
    return given;
}

// An empty result means failure, with the last error set.
NativeString GetFolderRealPath(const FolderHandle& folder)
{
    NativeString path;
    if (!folder.IsOpen())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return path;
    }
    if (!FinalPath(folder.Get(), path))
        path.clear();
    return path;
}

} // namespace platform
