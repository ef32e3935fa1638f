/*
 * Converts rule text to editable parts and back, and a ";"-separated list to rows and back.
 * DecomposeRule peels the text from the outside in, and ComposeRule rebuilds it in the reverse
 * order, so a change to one needs its counterpart in the other. No state is kept between calls.
 */
#include "core/rules/ruleedit.h"

namespace
{
// The marker pair that stands for "any directory" at either end of a directory part.
const wxString kAnyDir = "\\*\\";
} // namespace

CRuleParts DecomposeRule(const wxString& strRule)
{
    CRuleParts parts;
    wxString rule = strRule;
    rule.Replace("/", "\\");
    if (!rule.empty() && rule[0] == '~')
    {
        parts.exclude = true;
        rule.erase(0, 1);
    }

    const size_t nLast = rule.rfind('\\');
    if (nLast == wxString::npos)
    {
        parts.fileMask = rule;
        return parts;
    }

    parts.useMatch = true;
    parts.fileMask = rule.substr(nLast + 1);
    wxString dir = rule.substr(0, nLast + 1);
    // The strict comparison keeps a directory part that is just "\*\" as it is: "\*\*.txt" gives
    // dirMask "\*\", since an empty one would make ComposeRule drop the directory.
    if (dir.length() > kAnyDir.length() && dir.StartsWith(kAnyDir))
    {
        dir.erase(0, kAnyDir.length());
        parts.anyLevels = true;
    }
    // Measured again after the first cut: "\*\src\*\" is now "src\*\" and ends as "src".
    if (dir.length() > kAnyDir.length() && dir.EndsWith(kAnyDir))
    {
        dir.erase(dir.length() - kAnyDir.length());
        parts.subdirs = true;
    }
    parts.dirMask = dir;
    return parts;
}

wxString ComposeRule(const CRuleParts& parts)
{
    wxString rule;
    if (parts.dirMask.empty() || !parts.useMatch)
        rule = parts.fileMask;
    else
    {
        wxString dir = parts.dirMask;
        dir.Replace("/", "\\");
        if (parts.anyLevels)
            rule = "\\*";
        if (!dir.StartsWith("\\"))
            rule += '\\';
        rule += dir;
        if (!dir.EndsWith("\\"))
            rule += '\\';
        if (parts.subdirs)
            rule += "*\\";
        rule += parts.fileMask.empty() ? wxString("*") : parts.fileMask;
    }
    if (!rule.empty() && parts.exclude)
        rule.Prepend("~");
    return rule;
}

wxArrayString SplitRuleRows(const wxString& strRules)
{
    wxArrayString rows;
    size_t nStart = 0;
    // For "a;" nStart reaches 2, the length, so no empty last row is added.
    while (nStart < strRules.length())
    {
        const size_t nSep = strRules.find(';', nStart);
        if (nSep == wxString::npos)
        {
            rows.Add(strRules.substr(nStart));
            break;
        }
        rows.Add(strRules.substr(nStart, nSep - nStart));
        nStart = nSep + 1;
    }
    return rows;
}

wxString JoinRuleRows(const wxArrayString& arrRows)
{
    wxString rules;
    for (const wxString& row : arrRows)
    {
        if (row.empty())
            continue;
        // Tests the text built so far, not the row index, so skipped leading rows leave no stray
        // separator.
        if (!rules.empty())
            rules += ';';
        rules += row;
    }
    return rules;
}
