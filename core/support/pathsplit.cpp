#include "core/support/pathsplit.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "core/touch/touchfailure.h"
#include "platform/platform.h"

namespace
{

/// The position of the last separator in `text` (platform::IsPathSeparator), or wxString::npos.
size_t FindLastSeparator(const wxString& text)
{
    for (size_t i = text.length(); i-- > 0;)
        if (platform::IsPathSeparator(text[i]))
            return i;
    return wxString::npos;
}

bool HasWildcard(const wxString& text)
{
    return text.find_first_of(wxS("*?")) != wxString::npos;
}

/// The folder part of `value` (everything before its last "/", with trailing "/" removed but the root kept)
/// or an empty text when the value has no "/".
wxString FolderPart(const wxString& value)
{
    const size_t sep = FindLastSeparator(value);
    if (sep == wxString::npos)
        return wxString();
    // The root keeps its separator ("/" of "/a", C:\ of C:\a).
    return platform::TrimTrailingSeparators(value.substr(0, std::max(sep, platform::PathRootLength(value))));
}

/// Puts `element` in front of the masks collected so far, keeping their order.
void PrependMask(wxString& mask, const wxString& element)
{
    mask = mask.empty() ? element : element + ';' + mask;
}

/// Moves the ";"-separated masks at the end of `path` into `mask`, keeping their order. When no ";" is
/// left, a remaining piece that contains a wildcard or names an existing file is a mask too: from its last
/// "/" on, or all of it when it has no "/" (the start folder is then the current directory).
void SplitMaskList(wxString& path, wxString& mask)
{
    mask.clear();
    for (;;)
    {
        size_t pos = path.rfind(';');
        size_t cut = pos;
        if (pos == wxString::npos)
        {
            if (path.empty() || !(HasWildcard(path) || platform::FileExists(path)))
                break;
            pos = FindLastSeparator(path);
            if (pos == wxString::npos)
            {
                PrependMask(mask, path);
                path.clear();
                break;
            }
            cut = std::max(pos, platform::PathRootLength(path)); // "/*.txt" keeps the root as start folder
        }
        PrependMask(mask, path.substr(pos + 1));
        path.erase(cut);
    }
}

/// Splits a value without ";" at its last "/": the start folder keeps the "/", the rest is the mask.
/// A value without "/" is all mask, with the current directory as start folder.
void SplitSingle(wxString& path, wxString& mask)
{
    const size_t sep = FindLastSeparator(path);
    if (sep == wxString::npos)
    {
        mask = path;
        path.clear();
        return;
    }
    // With a wildcard, or naming a file, or naming nothing: the folder part stays the start folder, so a
    // name in a folder that does not exist matches nothing instead of files of that name elsewhere.
    mask = path.substr(sep + 1);
    path.erase(sep + 1);
}

/// The start folder as the walk takes it: with one "/" at the end (the root stays "/").
wxString AsStartFolder(const wxString& folder)
{
    return platform::IsPathSeparator(folder.Last()) ? folder : folder + wxUniChar(platform::kNativeSeparator);
}

} // namespace

bool IsLocalHardDrivesName(const wxString& name)
{
    const wxString trimmed = platform::TrimTrailingSeparators(name);
    return trimmed.CmpNoCase(wxS("Local Hard Drives")) == 0 || trimmed.CmpNoCase(_("Local Hard Drives")) == 0;
}

bool IsMissingPlainPath(const wxString& value)
{
    const size_t sep = FindLastSeparator(value);
    if (HasWildcard(sep == wxString::npos ? value : value.substr(sep + 1)) || platform::DirExists(value))
        return false;
    // A file, and also a FIFO, socket or device: the name is there.
    platform::FileInfo info;
    return !platform::GetFileInfo(value, info);
}

void SplitPathAndMask(const wxString& value, wxArrayString& folders, wxString& mask)
{
    folders.clear();

    // A value that names a folder is that folder, whatever it looks like (";" and "\" included).
    if (!value.empty() && platform::DirExists(value))
    {
        folders.push_back(AsStartFolder(value));
        mask = wxS("*");
        return;
    }

    // A folder followed by one name or pattern (no ";"): split at the last "/" as it stands. With ";" the
    // first piece is the start folder (`/data;*.txt`), never its parent.
    wxString path = value;
    if (path.find(';') == wxString::npos)
    {
        const wxString folder = FolderPart(path);
        if (!folder.empty() && platform::DirExists(folder))
        {
            mask = path.substr(FindLastSeparator(path) + 1);
            folders.push_back(AsStartFolder(folder));
            return;
        }
        SplitSingle(path, mask);
    }
    else
    {
        SplitMaskList(path, mask);
    }
    if (mask.StartsWith(wxS(";")))
        mask.erase(0, 1);

    if (path.empty())
    {
        path = platform::GetCurrentDir();
    }
    else if (!IsLocalHardDrivesName(path) && !platform::IsAbsolutePath(path))
    {
        // A relative folder: made absolute and canonical. One that does not exist gives no start folder at
        // all rather than a lone "/", which would walk the whole system, and is said like any start folder
        // that cannot be read.
        wxString resolved;
        if (!platform::ResolveDir(path, resolved))
        {
            LogTouchFailure({TouchFailure::Kind::Folder, platform::LastError(), path, {}, {}});
            return;
        }
        path = resolved;
    }
    folders.push_back(AsStartFolder(path));
}

wxArrayString SplitStartFolders(const wxString& list)
{
    const wxArrayString pieces = wxSplit(list, ';', '\0');
    wxArrayString folders;
    for (size_t i = 0; i < pieces.size();)
    {
        // The longest run of pieces from here that names a folder: "/srv/a;b" before "/srv/a".
        size_t nTaken = 1;
        wxString strJoined = pieces[i];
        for (size_t j = i + 1; j < pieces.size(); ++j)
        {
            strJoined += ';';
            strJoined += pieces[j];
            if (platform::DirExists(strJoined))
                nTaken = j - i + 1;
        }
        wxString strFolder = pieces[i];
        for (size_t j = i + 1; j < i + nTaken; ++j)
            strFolder += ';' + pieces[j];
        if (!strFolder.empty())
            folders.Add(strFolder);
        i += nTaken;
    }
    return folders;
}
