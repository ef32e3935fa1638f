// Paths the user named: the current folder, canonical folders, what a path reaches, and the real path
// of an open folder.
#pragma once

#include <cstdint>
#include <string>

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
