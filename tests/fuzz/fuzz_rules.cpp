// Fuzz target: the rule-list parser and the questions the walk asks (IsFileIncluded, IsDirExcluded,
// MatchRule) with their deciding-rule forms, and the wildcard matcher checked against a plain backtracking
// matcher on short inputs.
//
// Input: rule list, file name, relative directory and directory path separated by newlines; the last
// byte of the input also picks the start length for IsDirExcluded.
#include <cstdio>
#include <cstdlib>

#include "core/rules/rules.h"
#include "fuzzinput.h"
#include "platform/platform.h"

namespace
{

/// The plain wildcard result by exhaustive backtracking: exponential, so only for short inputs.
bool ReferenceMatch(const wchar_t* p, size_t pn, const wchar_t* s, size_t sn)
{
    if (pn == 0)
        return sn == 0;
    if (*p == L'*')
        return ReferenceMatch(p + 1, pn - 1, s, sn) || (sn > 0 && ReferenceMatch(p, pn, s + 1, sn - 1));
    if (sn == 0)
        return false;
    if (*p != L'?' && platform::UpperChar(*p) != platform::UpperChar(*s))
        return false;
    return ReferenceMatch(p + 1, pn - 1, s + 1, sn - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = SplitInput(data, size, '\n', 4);
    const wxString rules = TextOf(pieces[0]);
    const wxString name = TextOf(pieces[1]);
    const wxString relDir = wxS("\\") + TextOf(pieces[2]) + wxS("\\");
    const wxString dirPath = TextOf(pieces[3]);

    wxArrayString masks, dirs;
    wxArrayShort anyLevel;
    ParseRules(rules, masks, dirs, anyLevel);
    FUZZ_CHECK(masks.size() == dirs.size() && dirs.size() == anyLevel.size());
    for (size_t i = 0; i < masks.size(); ++i)
    {
        // A directory pattern is empty or runs from "\" to "\" (or "\*"), with "\" as its only separator.
        const wxString& dir = dirs[i];
        FUZZ_CHECK(dir.empty() || (dir[0] == L'\\' && (dir.Last() == L'\\' || dir.EndsWith(wxS("\\*")))));
        FUZZ_CHECK(dir.Find(L'/') == wxNOT_FOUND);
        MatchRule(masks[i], dirs[i], anyLevel[i], name, relDir);
    }

    const bool included = IsFileIncluded(name, relDir, masks, dirs, anyLevel);
    // The last rule that matches decides; no match means not selected.
    bool expected = false;
    size_t last = RuleDecision::kNone;
    for (size_t i = 0; i < masks.size(); ++i)
        if (MatchRule(masks[i], dirs[i], anyLevel[i], name, relDir))
        {
            expected = !masks[i].StartsWith(wxS("~"));
            last = i;
        }
    FUZZ_CHECK(included == expected);
    // The deciding rule is that last match, and the explanation agrees with the test.
    const RuleDecision decision = FindDecidingRule(name, relDir, masks, dirs, anyLevel);
    FUZZ_CHECK(decision.nRule == last);
    FUZZ_CHECK(included == (decision.nRule != RuleDecision::kNone && !decision.bExclusion));
    FUZZ_CHECK(SplitRuleList(rules).size() == masks.size());

    const size_t startLen = size > 0 ? data[size - 1] % (dirPath.length() + 1) : 0;
    const bool excluded = IsDirExcluded(dirPath, startLen, masks, dirs, anyLevel);
    const RuleDecision pruning = FindExcludingDirRule(dirPath, startLen, masks, dirs, anyLevel);
    FUZZ_CHECK(excluded == (pruning.nRule != RuleDecision::kNone));
    FUZZ_CHECK(!excluded || pruning.bExclusion);

    // The matcher against the reference: the rule text as the pattern, the name as the subject.
    const bool matched = MatchMask(rules, name);
    if (rules.length() <= 12 && name.length() <= 12)
        FUZZ_CHECK(matched == ReferenceMatch(rules.wc_str(), rules.length(), name.wc_str(), name.length()));
    // A "*" alone matches everything, a pattern matches itself when it has no wildcard.
    FUZZ_CHECK(MatchMask(wxS("*"), name));
    if (name.find_first_of(wxS("*?")) == wxString::npos)
        FUZZ_CHECK(MatchMask(name, name));
    return 0;
}
