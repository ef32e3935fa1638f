#include "core/walk/explain.h"

#include <cerrno>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/translation.h>

#include "core/rules/rules.h"
#include "platform/platform.h"

namespace
{

/// The path made absolute from the current folder, with "." and empty pieces dropped and ".." taking
/// away the piece before it: the names below "/", in order.
bool AbsolutePieces(const std::string& path, std::vector<std::string>& pieces)
{
    std::string full = path;
    if (full.empty() || full[0] != '/')
    {
        const std::string cwd = platform::ToNative(platform::GetCurrentDir());
        if (cwd.empty())
            return false;
        full = cwd + '/' + full;
    }
    pieces.clear();
    size_t pos = 0;
    while (pos <= full.size())
    {
        size_t end = full.find('/', pos);
        if (end == std::string::npos)
            end = full.size();
        const std::string piece = full.substr(pos, end - pos);
        if (piece == "..")
        {
            if (!pieces.empty())
                pieces.pop_back();
        }
        else if (!piece.empty() && piece != ".")
            pieces.push_back(piece);
        pos = end + 1;
    }
    return true;
}

/// The pieces of a folder's path with every link resolved, or those of the path itself when it cannot be
/// resolved.
std::vector<std::string> RealPieces(const std::vector<std::string>& pieces)
{
    std::string path;
    for (const std::string& piece : pieces)
        path += '/' + piece;
    wxString real;
    std::vector<std::string> resolved;
    if (!platform::ResolveDir(platform::FromNative(path.empty() ? std::string("/") : path), real) ||
        !AbsolutePieces(platform::ToNative(real), resolved))
        return pieces;
    return resolved;
}

/// True when `pieces` lies in or below `start`; `below` gets the names after the start folder's.
bool LiesBelow(const std::vector<std::string>& pieces, const std::vector<std::string>& start,
               std::vector<std::string>& below)
{
    if (pieces.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i)
        if (pieces[i] != start[i])
            return false;
    below.assign(pieces.begin() + static_cast<std::ptrdiff_t>(start.size()), pieces.end());
    return true;
}

enum class Kind
{
    Missing,
    File,
    Folder,
    Other
};

/// What the walk's listing of the cursor's folder says the entry `name` is. Returns false with errno when
/// the folder cannot be read.
bool KindOf(platform::TreeCursor& cursor, const std::string& name, Kind& kind)
{
    platform::DirSearch search(cursor);
    if (!search.IsOpen())
    {
        errno = search.GetError();
        return false;
    }
    kind = Kind::Missing;
    while (search.Next())
    {
        if (name != search.GetNativeName())
            continue;
        switch (search.GetType())
        {
        case platform::DirSearch::EntryType::File:
            kind = Kind::File;
            break;
        case platform::DirSearch::EntryType::Directory:
            kind = Kind::Folder;
            break;
        case platform::DirSearch::EntryType::Other:
            kind = Kind::Other;
            break;
        }
        break;
    }
    return true;
}

/// `by rule 3 "~*\obj\*\*.*" (folder \src\obj\ at any depth)`, the part every decision shares.
wxString DescribeRule(const RuleDecision& decision, const wxArrayString& items, const wxString& strRelDir)
{
    wxString strPlace;
    switch (decision.place)
    {
    case RuleDecision::Place::AnyFolder:
        strPlace = _("in any folder");
        break;
    case RuleDecision::Place::StartFolder:
        strPlace = _("in the start folder only");
        break;
    case RuleDecision::Place::Folder:
        strPlace = wxString::Format(_("folder %s"), strRelDir);
        break;
    case RuleDecision::Place::FolderAnyDepth:
        strPlace = wxString::Format(_("folder %s at any depth"), strRelDir);
        break;
    }
    const wxString strRule = decision.nRule < items.size() ? items[decision.nRule] : wxString();
    return wxString::Format(_("rule %lu \"%s\" (%s)"), static_cast<unsigned long>(decision.nRule + 1),
                            strRule, strPlace);
}

/// The verdict for one start folder that holds the path: `below` are the names from the start folder to
/// the path. Returns false with errno when something on the way cannot be looked at.
bool ExplainBelow(const wxString& strStart, const std::vector<std::string>& below, const wxString& strRules,
                  bool bRecurse, wxString& strVerdict, bool& bSelected)
{
    bSelected = false;
    if (below.empty())
    {
        strVerdict =
            _("a start folder: the walk lists the files in it; folders themselves are never touched");
        return true;
    }
    if (below.size() > 1 && !bRecurse)
    {
        strVerdict = _("not reached: it lies in a subfolder of the start folder, and subfolders are searched "
                       "only with -s");
        return true;
    }

    platform::Tree tree(strStart);
    if (!tree.IsOpen())
    {
        errno = tree.GetError();
        return false;
    }
    wxArrayString arrMasks, arrDirs;
    wxArrayShort arrAnyLevel;
    ParseRules(strRules, arrMasks, arrDirs, arrAnyLevel);
    const wxArrayString items = SplitRuleList(strRules);
    const size_t nStartLen = strStart == wxS("/") ? 0 : strStart.length();

    // The folders on the way, as the walk meets them: each must be a folder it enters.
    platform::TreeCursor cursor(tree);
    wxString strDirPath = strStart;
    wxString strRelDir = wxS("\\");
    for (size_t i = 0; i < below.size(); ++i)
    {
        const bool bLast = i + 1 == below.size();
        Kind kind;
        if (!KindOf(cursor, below[i], kind))
            return false;
        const wxString strName = platform::FromNative(below[i]);
        if (kind == Kind::Missing)
        {
            errno = ENOENT;
            return false;
        }
        if (kind == Kind::Other)
        {
            strVerdict = bLast
                             ? _("not selected: a link, device, FIFO or socket is never touched (links are "
                                 "not followed)")
                             : wxString::Format(
                                   _("not reached: %s is a link or no folder, and the walk follows no link"),
                                   strRelDir + strName);
            return true;
        }
        if (kind == Kind::File)
        {
            if (!bLast)
            {
                errno = ENOTDIR;
                return false;
            }
            // The rules see a name without "." with one appended, as the walk offers it.
            wxString strRuleName = strName;
            if (strRuleName.find('.') == wxString::npos)
                strRuleName += '.';
            const RuleDecision decision =
                FindDecidingRule(strRuleName, strRelDir, arrMasks, arrDirs, arrAnyLevel);
            if (decision.nRule == RuleDecision::kNone)
                strVerdict = _("not selected: no rule matches it");
            else if (decision.bExclusion)
                strVerdict = wxString::Format(_("excluded by %s"), DescribeRule(decision, items, strRelDir));
            else
            {
                strVerdict = wxString::Format(_("selected by %s"), DescribeRule(decision, items, strRelDir));
                bSelected = true;
            }
            return true;
        }

        // A folder.
        if (!bRecurse)
        {
            strVerdict = _("a folder the walk does not enter: subfolders are searched only with -s");
            return true;
        }
        if (strDirPath.empty() || strDirPath.Last() != '/')
            strDirPath += '/';
        strDirPath += strName;
        const wxString strFolderRel = strRelDir + strName + wxS("\\");
        const RuleDecision decision =
            FindExcludingDirRule(strDirPath, nStartLen, arrMasks, arrDirs, arrAnyLevel);
        if (decision.nRule != RuleDecision::kNone)
        {
            const wxString strRule = DescribeRule(decision, items, strFolderRel);
            strVerdict =
                bLast ? wxString::Format(_("a folder the walk does not enter: excluded by %s"), strRule)
                      : wxString::Format(_("not reached: the walk does not enter the folder %s, "
                                           "excluded by %s"),
                                         strFolderRel, strRule);
            return true;
        }
        if (bLast)
        {
            strVerdict =
                _("a folder the walk enters (no rule excludes it as a whole); folders themselves are "
                  "never touched");
            return true;
        }
        if (!cursor.Enter(below[i].c_str()))
            return false;
        strRelDir = strFolderRel;
    }
    return true;
}

} // namespace

bool ExplainSelection(const wxArrayString& folders, const wxString& strRules, bool bRecurse,
                      const wxString& strPath, wxString& strVerdict)
{
    std::vector<std::string> pieces;
    if (!AbsolutePieces(platform::ToNative(strPath), pieces))
        return false;
    // The path's folder with its links resolved, for a start folder named through a link.
    std::vector<std::string> realPieces;
    if (!pieces.empty())
    {
        std::vector<std::string> parent(pieces.begin(), pieces.end() - 1);
        realPieces = RealPieces(parent);
        realPieces.push_back(pieces.back());
    }

    bool bFound = false;
    wxString strFirst;
    for (const wxString& folder : folders)
    {
        if (folder.empty())
            continue;
        wxString strStart(folder);
        while (strStart.length() > 1 && strStart.Last() == '/')
            strStart.RemoveLast();
        std::vector<std::string> start, below;
        if (!AbsolutePieces(platform::ToNative(strStart), start))
            return false;
        if (!LiesBelow(pieces, start, below) && !LiesBelow(realPieces, RealPieces(start), below))
            continue;
        wxString strHere;
        bool bSelected = false;
        if (!ExplainBelow(strStart, below, strRules, bRecurse, strHere, bSelected))
            return false;
        // A file selected under any start folder is touched; otherwise the first start folder speaks.
        if (bSelected)
        {
            strVerdict = strHere;
            return true;
        }
        if (!bFound)
            strFirst = strHere;
        bFound = true;
    }
    strVerdict = bFound ? strFirst : wxString(_("not reached: it lies outside every start folder"));
    return true;
}
