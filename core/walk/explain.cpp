#include "core/walk/explain.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/translation.h>

#include "core/rules/rules.h"
#include "core/walk/walk.h"
#include "platform/platform.h"

namespace
{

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

/// One decision of the walk about the file explained, or about a folder on the way to it.
struct Decision
{
    bool bFound = false;
    walk::Step step = walk::Step::FileNotSelected;
    RuleDecision rule;
    wxString strWalkPath;           // the entry as the run names it
    platform::NativeString strReal; // the entry's canonical path
    wxString strRulesDir; // the rules' folder of the decision ("\a\b\", or the subfolder's for folders)
};

/// Retraces the walk: hears every decision of the very walk the run makes (same engine, same rules), and
/// keeps those about the file explained, known by its identity whatever its name, and those about the
/// folders on the way to its canonical path.
class CRetraceSink : public walk::CSink
{
public:
    explicit CRetraceSink(const platform::PathTarget& target) : m_target(target) {}

    bool WantsSteps() const override { return true; }

    bool OnStartFolder(walk::CEngine& engine, size_t nTree, const platform::Tree& tree,
                       walk::FolderTagPtr& tag) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_realStarts.size() <= nTree)
            m_realStarts.resize(nTree + 1);
        m_realStarts[nTree] = tree.GetRealPath();
        // The start folder itself (by its canonical path: the same folder bound below itself is not).
        if (tree.GetId() == m_target.id && tree.GetRealPath() == m_target.realPath && !m_start.bFound)
        {
            m_start.bFound = true;
            m_start.strWalkPath = tree.GetPath();
        }
        return true;
    }

    void OnFile(walk::CEngine&, walk::CWorkerState*, const walk::Folder&,
                const platform::NativeChar*) override
    {
    }

    void OnStep(walk::CEngine& engine, walk::CWorkerState*, const walk::Folder& folder,
                const platform::NativeChar* name, walk::Step step, const RuleDecision& decision) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        platform::NativeString strReal = platform::JoinNativePath(m_realStarts[folder.nTree], folder.rel);
        if (*name)
            strReal = platform::JoinNativePath(strReal, name);

        const bool bFileStep = step == walk::Step::FileSelected || step == walk::Step::FileNotSelected;
        const bool bFolderStep = step == walk::Step::FolderEntered || step == walk::Step::FolderExcluded ||
                                 step == walk::Step::FolderNotSearched;
        const bool bWanted =
            (bFileStep && m_target.kind == platform::PathTarget::Kind::File) ||
            (bFolderStep && m_target.kind == platform::PathTarget::Kind::Folder) ||
            (step == walk::Step::FolderAgain && m_target.kind == platform::PathTarget::Kind::Folder);
        if (bWanted && IsTarget(folder, name, step))
        {
            // The first decision in the walk's fixed order speaks, unless a later name of the file is
            // selected: a file selected under any name is changed.
            Decision& kept = m_match;
            // and a folder met again below itself is said as that, not as the folder entered there.
            const bool bBetter =
                !kept.bFound || (step == walk::Step::FileSelected && kept.step != walk::Step::FileSelected) ||
                (step == walk::Step::FolderAgain && strReal == m_target.realPath);
            if (bBetter)
                Keep(kept, folder, name, step, decision, strReal);
        }
        // A folder on the way to the file's canonical path: the deepest one that stops the walk speaks.
        if (*name && step != walk::Step::FolderEntered && !bFileStep && IsOnTheWay(strReal) &&
            (!m_way.bFound || strReal.size() > m_way.strReal.size()))
            Keep(m_way, folder, name, step, decision, strReal);
        if (!*name && step == walk::Step::FolderUnreadable && IsOnTheWay(strReal) &&
            (!m_way.bFound || strReal.size() > m_way.strReal.size()))
            Keep(m_way, folder, name, step, decision, strReal);
    }

    const Decision& GetMatch() const { return m_match; }
    const Decision& GetWay() const { return m_way; }
    const Decision& GetStart() const { return m_start; }
    const std::vector<platform::NativeString>& GetRealStarts() const { return m_realStarts; }

private:
    /// True when the entry `name` of `folder` (the folder itself for an empty name) is the file explained.
    bool IsTarget(const walk::Folder& folder, const platform::NativeChar* name, walk::Step step) const
    {
        if (!*name)
            return folder.cursor.GetId() == m_target.id;
        platform::FileStamp stamp;
        return platform::GetFileStampAt(platform::FileAt{&folder.cursor.GetFolder(), name, false}, stamp) &&
               stamp.id == m_target.id;
    }

    /// True when `strReal` is a folder above the file's canonical path.
    bool IsOnTheWay(const platform::NativeString& strReal) const
    {
        return platform::NativePathLiesBelow(m_target.realPath, strReal);
    }

    static void Keep(Decision& kept, const walk::Folder& folder, const platform::NativeChar* name,
                     walk::Step step, const RuleDecision& decision, const platform::NativeString& strReal)
    {
        kept.bFound = true;
        kept.step = step;
        kept.rule = decision;
        kept.strReal = strReal;
        kept.strWalkPath = *name ? walk::CEngine::PathOf(folder, name) : folder.path;
        kept.strRulesDir = folder.rulesDir;
        if (*name && step != walk::Step::FileSelected && step != walk::Step::FileNotSelected)
            kept.strRulesDir += platform::FromNative(name, platform::NativeLength(name)) + wxS("\\");
    }

    const platform::PathTarget& m_target;
    std::mutex m_lock;
    std::vector<platform::NativeString> m_realStarts;
    Decision m_match;
    Decision m_way;
    Decision m_start;
};

/// The verdict about the target once the walk was retraced.
wxString Verdict(const CRetraceSink& sink, const platform::PathTarget& target, const wxArrayString& folders,
                 const wxString& strRules, const wxString& strPath)
{
    const wxArrayString items = SplitRuleList(strRules);
    if (target.kind == platform::PathTarget::Kind::Other)
        return _("not selected: a link, device, FIFO or socket is never touched (links are not followed)");
    if (sink.GetStart().bFound)
        return _("a start folder: the walk lists the files in it; folders themselves are never touched");

    const Decision& match = sink.GetMatch();
    if (match.bFound)
    {
        wxString strVerdict;
        switch (match.step)
        {
        case walk::Step::FileSelected:
            strVerdict =
                wxString::Format(_("selected by %s"), DescribeRule(match.rule, items, match.strRulesDir));
            break;
        case walk::Step::FileNotSelected:
            strVerdict = match.rule.nRule == RuleDecision::kNone
                             ? wxString(_("not selected: no rule matches it"))
                             : wxString::Format(_("excluded by %s"),
                                                DescribeRule(match.rule, items, match.strRulesDir));
            break;
        case walk::Step::FolderExcluded:
            strVerdict = wxString::Format(_("a folder the walk does not enter: excluded by %s"),
                                          DescribeRule(match.rule, items, match.strRulesDir));
            break;
        case walk::Step::FolderNotSearched:
            strVerdict = _("a folder the walk does not enter: subfolders are searched only with -s");
            break;
        case walk::Step::FolderAgain:
            strVerdict = _("a folder the walk meets again below itself (a bind mount): it is walked once, "
                           "not again there");
            break;
        default:
            strVerdict = _("a folder the walk enters (no rule excludes it as a whole); folders themselves "
                           "are never touched");
            break;
        }
        // The run reaches the file by another name (a hard link, a bind mount): say which.
        if (match.strReal != target.realPath)
            strVerdict = wxString::Format(_("%s, where the run reaches this file by another name: %s"),
                                          strVerdict, match.strWalkPath);
        return strVerdict;
    }

    const Decision& way = sink.GetWay();
    if (way.bFound)
    {
        switch (way.step)
        {
        case walk::Step::FolderExcluded:
            return wxString::Format(_("not reached: the walk does not enter the folder %s, excluded by %s"),
                                    way.strRulesDir, DescribeRule(way.rule, items, way.strRulesDir));
        case walk::Step::FolderNotSearched:
            return _("not reached: it lies in a subfolder of the start folder, and subfolders are searched "
                     "only with -s");
        case walk::Step::FolderUnreadable:
            return wxString::Format(_("not reached: the folder %s cannot be read"), way.strWalkPath);
        default:
            return wxString::Format(_("not reached: %s is a link or no folder, and the walk follows no link"),
                                    way.strRulesDir);
        }
    }

    // Below no start folder by its canonical path: perhaps the path as written is, through a link or "..".
    const platform::NativeString strText = platform::LexicallyAbsolutePath(strPath);
    for (const wxString& folder : folders)
    {
        if (folder.empty() || target.isLink)
            continue;
        if (platform::NativePathLiesBelow(strText, platform::LexicallyAbsolutePath(folder)))
            return wxString::Format(
                _("not reached: the path leads through a link or \"..\" to %s, which lies "
                  "outside every start folder, and the walk follows no link"),
                platform::FromNative(target.realPath));
    }
    for (const platform::NativeString& strStart : sink.GetRealStarts())
        if (!strStart.empty() && platform::NativePathLiesBelow(target.realPath, strStart))
            return _("not reached: the walk does not come to it (it was not found where its path says)");
    return _("not reached: it lies outside every start folder");
}

} // namespace

bool ExplainSelection(const wxArrayString& folders, const wxString& strRules, bool bRecurse,
                      const wxString& strPath, wxString& strVerdict)
{
    platform::PathTarget target;
    if (!platform::LookUpPath(strPath, target))
    {
        if (!target.isLink)
            return false;
        strVerdict = _("a link to nothing, which the walk neither follows nor touches");
        return true;
    }

    // The very walk of the run, on one thread in its fixed order, with every decision heard. Its failures
    // (a folder that cannot be read) are the run's business, not this answer's: they are not logged.
    walk::Request request;
    request.folders = folders;
    request.strRules = strRules;
    request.bRecurse = bRecurse;
    request.nThreads = 1;
    request.bSorted = true;
    CRetraceSink sink(target);
    walk::CEngine engine(request, sink);
    engine.Start();
    while (!engine.Wait(1000))
    {
    }
    const wxString strCore = Verdict(sink, target, folders, strRules, strPath);
    strVerdict =
        target.isLink
            ? wxString::Format(_("a link, which the walk neither follows nor touches; the file it points "
                                 "to (%s): %s"),
                               platform::FromNative(target.realPath), strCore)
            : strCore;
    return true;
}
