#include "core/rules/rules.h"

#include <type_traits>

#include <wx/tokenzr.h>

#include "platform/platform.h"

// The matcher works on the strings' own wide buffers; every call of the walk's per-file path goes through
// it, so it neither copies nor converts.
static_assert(std::is_same<wxStringCharType, wchar_t>::value, "the matcher expects wide-character strings");

namespace
{

constexpr wchar_t kDirMarker = L'\\';
constexpr wchar_t kExclusionMarker = L'~';

/// The string's characters, without conversion or copy.
inline const wchar_t* Chars(const wxString& str)
{
    return str.wx_str();
}

inline bool IsAsciiLetter(wchar_t c)
{
    return (c | 0x20) >= L'a' && (c | 0x20) <= L'z';
}

inline wchar_t AsciiUpper(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? wchar_t(c - (L'a' - L'A')) : c;
}

/// True when the two characters are equal after both have been upper-cased: ASCII pairs directly (the
/// same in every locale), anything else with the platform's locale-independent Unicode rules.
inline bool SameChar(wchar_t p, wchar_t s)
{
    if (p == s)
        return true;
    if (p < 0x80 && s < 0x80)
        return AsciiUpper(p) == AsciiUpper(s);
    // Only letters outside ASCII have an ASCII upper case (dotless i, long s): a digit or a "." never
    // equals a non-ASCII character.
    if ((p < 0x80 && !IsAsciiLetter(p)) || (s < 0x80 && !IsAsciiLetter(s)))
        return false;
    const wchar_t up = p < 0x80 ? AsciiUpper(p) : platform::UpperChar(p);
    const wchar_t us = s < 0x80 ? AsciiUpper(s) : platform::UpperChar(s);
    return up == us;
}

/// Matches a pattern piece without "*" (literals and "?") against a subject piece of the same length.
inline bool MatchFixed(const wchar_t* p, const wchar_t* s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != L'?' && !SameChar(p[i], s[i]))
            return false;
    return true;
}

/// Matches a pattern that begins with "*" against a subject. On a mismatch the last "*" takes one more
/// character and matching resumes right after it. Earlier stars never need to take more: each piece
/// between two stars is then matched at its leftmost place, which leaves the most subject for the rest.
/// Time O(pattern x subject) at worst, linear in the subject for the usual patterns.
bool MatchFromStar(const wchar_t* p, const wchar_t* pe, const wchar_t* s, const wchar_t* se)
{
    const wchar_t* pStar = p; // pattern position just after the last star
    const wchar_t* sStar = s; // subject position where that star's run ends
    while (s < se)
    {
        if (p < pe && *p == L'*')
        {
            do
                ++p;
            while (p < pe && *p == L'*');
            if (p == pe)
                return true; // a final star takes the rest
            pStar = p;
            sStar = s;
        }
        else if (p < pe && (*p == L'?' || SameChar(*p, *s)))
        {
            ++p;
            ++s;
        }
        else
        {
            p = pStar;
            s = ++sStar;
        }
    }
    while (p < pe && *p == L'*')
        ++p;
    return p == pe;
}

/// MatchMask on character ranges. The fixed pieces before the first and after the last star are
/// compared at the subject's two ends first, so `*.txt` costs at most four comparisons; only what lies
/// between is left to the star matcher.
bool MatchRange(const wchar_t* p, size_t pn, const wchar_t* s, size_t sn)
{
    size_t head = 0;
    while (head < pn && p[head] != L'*')
        ++head;
    if (head == pn)
        return pn == sn && MatchFixed(p, s, pn);
    if (sn < head || !MatchFixed(p, s, head))
        return false;

    size_t lastStar = pn - 1;
    while (p[lastStar] != L'*')
        --lastStar;
    const size_t tail = pn - 1 - lastStar;
    if (sn - head < tail || !MatchFixed(p + lastStar + 1, s + sn - tail, tail))
        return false;
    if (lastStar == head)
        return true; // one run of stars between the two fixed ends: it takes the rest
    return MatchFromStar(p + head, p + lastStar + 1, s + head, s + sn - tail);
}

inline bool MatchRange(const wxString& pattern, const wchar_t* s, size_t sn)
{
    return MatchRange(Chars(pattern), pattern.length(), s, sn);
}

inline bool IsExclusion(const wxString& strMask)
{
    return !strMask.empty() && Chars(strMask)[0] == kExclusionMarker;
}

/// Parses one item of a rule list (with "/" already read as "\") into its three parsed values.
void ParseItem(wxString item, wxString& mask, wxString& dir, short& anyLevel)
{
    anyLevel = 0;
    dir.clear();
    if (item.find(kDirMarker) == wxString::npos)
    {
        // The "~" stays in front while normalizing: "~readme" becomes "~readme.", "~.bak" stays as it is.
        mask = NormalizeMask(item);
        return;
    }

    const bool exclusion = IsExclusion(item);
    if (exclusion)
        item.erase(0, 1);
    if (!item.empty() && item[0] == kDirMarker)
        item.erase(0, 1);
    const wxString prefix = exclusion ? wxString(kExclusionMarker) : wxString();

    const size_t lastMarker = item.rfind(kDirMarker);
    if (lastMarker == wxString::npos)
    {
        // A lone "\" (all files) or "\mask": files directly in the start directory.
        mask = prefix + (item.empty() ? wxString(wxS("*")) : NormalizeMask(item));
        dir = kDirMarker;
        return;
    }

    wxString d;
    if (lastMarker + 1 == item.length())
    {
        mask = prefix + wxS("*");
        d = item;
    }
    else
    {
        mask = prefix + NormalizeMask(item.substr(lastMarker + 1));
        d = item.substr(0, lastMarker + 1);
    }

    if (d.StartsWith(wxS("*\\")))
    {
        d.erase(0, 2);
        anyLevel = 1;
    }
    bool subdirs = false;
    if (d.length() >= 3 && d.EndsWith(wxS("\\*\\")))
    {
        d.erase(d.length() - 2);
        subdirs = true;
    }
    if (!d.empty())
    {
        if (d[0] != kDirMarker)
            d.Prepend(kDirMarker);
        if (d.Last() != kDirMarker)
            d += kDirMarker;
    }
    if (subdirs)
        d += wxS('*');
    dir = d;
}

} // namespace

wxString NormalizeMask(const wxString& strMask)
{
    const size_t dot = strMask.find(wxS('.'));
    if (dot == wxString::npos)
        return strMask.find(wxS('*')) == wxString::npos ? strMask + wxS(".") : strMask;
    if (dot == 0)
        return wxS("*") + strMask;
    return strMask;
}

wxArrayString SplitRuleList(const wxString& strRules)
{
    // The same split as ParseRules: "/" and "\" are no separators, so reading "/" as "\" first changes
    // no item boundary.
    wxArrayString items;
    wxStringTokenizer tokenizer(strRules, wxS(";"));
    while (tokenizer.HasMoreTokens())
        items.Add(tokenizer.GetNextToken());
    return items;
}

void ParseRules(const wxString& strRules, wxArrayString& arrMasks, wxArrayString& arrDirs,
                wxArrayShort& arrAnyLevel)
{
    arrMasks.Clear();
    arrDirs.Clear();
    arrAnyLevel.Clear();

    wxString rules(strRules);
    rules.Replace(wxS("/"), wxS("\\"));

    // Default mode: an empty item in the middle or at the start counts, separators at the end give none.
    wxStringTokenizer tokenizer(rules, wxS(";"));
    wxString mask, dir;
    short anyLevel = 0;
    while (tokenizer.HasMoreTokens())
    {
        ParseItem(tokenizer.GetNextToken(), mask, dir, anyLevel);
        arrMasks.Add(mask);
        arrDirs.Add(dir);
        arrAnyLevel.Add(anyLevel);
    }
}

bool MatchMask(const wxString& strPattern, const wxString& strSubject)
{
    return MatchRange(Chars(strPattern), strPattern.length(), Chars(strSubject), strSubject.length());
}

bool MatchRule(const wxString& strMask, const wxString& strDir, short nAnyLevel, const wxString& strName,
               const wxString& strRelDir)
{
    const wchar_t* mask = Chars(strMask);
    size_t maskLen = strMask.length();
    if (maskLen > 0 && mask[0] == kExclusionMarker)
    {
        ++mask;
        --maskLen;
    }
    if (!MatchRange(mask, maskLen, Chars(strName), strName.length()))
        return false;
    if (strDir.empty())
        return true;

    const wchar_t* rel = Chars(strRelDir);
    const size_t relLen = strRelDir.length();
    if (MatchRange(strDir, rel, relLen))
        return true;
    if (nAnyLevel != 1)
        return false;

    // The tails of the relative directory, longest first: "\a\obj\" gives "\obj\" and "\".
    size_t i = 0;
    while (i < relLen && rel[i] != kDirMarker)
        ++i;
    for (++i; i < relLen; ++i)
        if (rel[i] == kDirMarker && MatchRange(strDir, rel + i, relLen - i))
            return true;
    return false;
}

namespace
{

/// The index of the rule that decides about the file, or RuleDecision::kNone. The last rule that matches
/// decides: an inclusion selects, an exclusion leaves the file deselected whatever came before. Searching
/// from the end stops at that rule.
inline size_t FindLastMatchingRule(const wxString& strName, const wxString& strRelDir,
                                   const wxArrayString& arrMasks, const wxArrayString& arrDirs,
                                   const wxArrayShort& arrAnyLevel)
{
    for (size_t i = arrMasks.size(); i-- > 0;)
        if (MatchRule(arrMasks[i], arrDirs[i], arrAnyLevel[i], strName, strRelDir))
            return i;
    return RuleDecision::kNone;
}

/// The index of the rule that excludes the folder as a whole, or RuleDecision::kNone.
inline size_t FindDirExclusion(const wxString& strDirPath, size_t nStartLen, const wxArrayString& arrMasks,
                               const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel)
{
    const wchar_t* path = Chars(strDirPath);
    const size_t pathLen = strDirPath.length();
    size_t nameStart = pathLen;
    while (nameStart > 0 && path[nameStart - 1] != L'/' && path[nameStart - 1] != kDirMarker)
        --nameStart;
    const wchar_t* name = path + nameStart;
    const size_t nameLen = pathLen - nameStart;
    // One separator lies between the start path and the name, unless the start path is the root and
    // keeps its own.
    const bool startEndsWithSeparator = nStartLen > 0 && nStartLen <= pathLen &&
                                        (path[nStartLen - 1] == L'/' || path[nStartLen - 1] == kDirMarker);
    const bool inStartDir = pathLen == nStartLen + nameLen + (startEndsWithSeparator ? 0 : 1);

    for (size_t i = arrMasks.size(); i-- > 0;)
    {
        const wxString& dir = arrDirs[i];
        if (dir.empty())
            return RuleDecision::kNone; // a rule for every directory may select files in this one
        const wxString& mask = arrMasks[i];
        if (mask != wxS("~*") && mask != wxS("~*.*"))
            continue;

        // Only "\name\*", the form that excludes a directory with all its subdirectories, counts.
        const wchar_t* d = Chars(dir);
        const size_t dirLen = dir.length();
        size_t lastMarker = dirLen;
        while (lastMarker > 0 && d[lastMarker - 1] != kDirMarker)
            --lastMarker;
        if (d[0] != kDirMarker || lastMarker < 2 || dirLen - lastMarker != 1 || d[dirLen - 1] != L'*')
            continue;
        // lastMarker is one past the last "\"; the name pattern lies between the first and the last "\".
        if ((arrAnyLevel[i] == 1 || inStartDir) && MatchRange(d + 1, lastMarker - 2, name, nameLen))
            return i;
    }
    return RuleDecision::kNone;
}

RuleDecision MakeDecision(size_t nRule, const wxArrayString& arrMasks, const wxArrayString& arrDirs,
                          const wxArrayShort& arrAnyLevel)
{
    RuleDecision decision;
    if (nRule == RuleDecision::kNone)
        return decision;
    decision.nRule = nRule;
    decision.bExclusion = IsExclusion(arrMasks[nRule]);
    const wxString& dir = arrDirs[nRule];
    if (dir.empty())
        decision.place = RuleDecision::Place::AnyFolder;
    else if (arrAnyLevel[nRule] == 1)
        decision.place = RuleDecision::Place::FolderAnyDepth;
    else if (dir.length() == 1)
        decision.place = RuleDecision::Place::StartFolder;
    else
        decision.place = RuleDecision::Place::Folder;
    return decision;
}

} // namespace

bool IsFileIncluded(const wxString& strName, const wxString& strRelDir, const wxArrayString& arrMasks,
                    const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel)
{
    const size_t i = FindLastMatchingRule(strName, strRelDir, arrMasks, arrDirs, arrAnyLevel);
    return i != RuleDecision::kNone && !IsExclusion(arrMasks[i]);
}

bool IsDirExcluded(const wxString& strDirPath, size_t nStartLen, const wxArrayString& arrMasks,
                   const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel)
{
    return FindDirExclusion(strDirPath, nStartLen, arrMasks, arrDirs, arrAnyLevel) != RuleDecision::kNone;
}

RuleDecision FindDecidingRule(const wxString& strName, const wxString& strRelDir,
                              const wxArrayString& arrMasks, const wxArrayString& arrDirs,
                              const wxArrayShort& arrAnyLevel)
{
    return MakeDecision(FindLastMatchingRule(strName, strRelDir, arrMasks, arrDirs, arrAnyLevel), arrMasks,
                        arrDirs, arrAnyLevel);
}

RuleDecision FindExcludingDirRule(const wxString& strDirPath, size_t nStartLen, const wxArrayString& arrMasks,
                                  const wxArrayString& arrDirs, const wxArrayShort& arrAnyLevel)
{
    return MakeDecision(FindDirExclusion(strDirPath, nStartLen, arrMasks, arrDirs, arrAnyLevel), arrMasks,
                        arrDirs, arrAnyLevel);
}
