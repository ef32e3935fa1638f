// Paths the user named: the current folder, canonical folders, what a path reaches, and the real path
// of an open folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "platform/files.h"
#include "platform/text.h"

namespace platform
{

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
    FileId id;
    /// The target's canonical path: absolute, no link, no "." or "..".
    NativeString realPath;
};

/// Fills `target` for `path` (absolute, or relative to the current folder). Returns false with LastError when
/// the path reaches nothing (a link to nothing: NotFound with `target.isLink` set) or cannot be looked at.
bool LookUpPath(const wxString& path, PathTarget& target);

/// The absolute path of the open folder `fd`, links resolved, in the kernel's bytes (as the kernel knows
/// it now), also where it is longer than the kernel hands out in one piece or /proc is not mounted (it is
/// then found folder by folder up to the root). Empty, with LastError, when it cannot be told (the folder was
/// removed, a folder above it cannot be read).
NativeString GetFolderRealPath(const FolderHandle& folder);

/// True for a character that separates the names of a path: "/" on Linux; "\\" and "/" on Windows.
bool IsPathSeparator(wxUniChar c);

/// The length of the root at the start of `path`, which a separator at its end belongs to: "/" on Linux;
/// C:\, \\server\share\ or a lone \ on Windows. 0 for a path that starts with a name.
size_t PathRootLength(const wxString& path);

/// True when `path` names the same file whatever the current folder (on Windows also whatever the current
/// drive: "\\data" and "C:data" are not).
bool IsAbsolutePath(const wxString& path);

/// The start folders the name "Local Hard Drives" stands for: the root of every fixed drive on Windows;
/// none on Linux, which has no drives (the name is then an ordinary folder name).
std::vector<wxString> GetLocalHardDrives();

/// The absolute native path `absolute` in the undo journal's form, as stored text: each name after a "/",
/// the root's first ("/a/b" on Linux; "/C:/a/b", or "/\\\\server\\share/a" for a share, on Windows).
std::string ToJournalPath(const NativeString& absolute);

/// The root to open (with its separator) and the folders below it (joined by kNativeSeparator) of a path
/// in the journal's form. False for a path not in that form.
bool SplitJournalPath(const std::string& path, wxString& root, NativeString& below);

/// `path` without separators at its end, its root kept as it is: "/data/" is "/data", "/" stays; on
/// Windows the roots C:\ and \\server\share\ stay.
wxString TrimTrailingSeparators(const wxString& path);

/// `name` (one name or a relative path) below the folder `folder` (absolute): joined by the platform's
/// separator, the root's own kept as it is ("/" + "a" is "/a"); `folder` itself when `name` is empty.
NativeString JoinNativePath(const NativeString& folder, const NativeString& name);

/// True when the absolute path `path` lies below the folder `folder` (also absolute, in the same form), as
/// text: "/a/b" lies below "/a" and "/", "/ab" does not lie below "/a".
bool NativePathLiesBelow(const NativeString& path, const NativeString& folder);

/// The path made absolute from the current folder as text, "." and ".." taken as written and no link
/// resolved: for saying that a path the user wrote below a start folder leads elsewhere.
NativeString LexicallyAbsolutePath(const wxString& path);

} // namespace platform
