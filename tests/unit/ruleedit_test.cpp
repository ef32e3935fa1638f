// Taking a rule apart into the file mask dialog's parts and putting it together again, and splitting a
// rule list into the list dialog's rows and joining them again.
#include <gtest/gtest.h>

#include "core/rules/ruleedit.h"

namespace
{
struct RuleCase
{
    const char* rule;     // rule at opening
    bool exclude;         // Type
    const char* fileMask; // file mask field
    const char* dirMask;  // directory field
    bool useMatch;        // Use match rather than All
    bool anyLevels;
    bool subdirs;
    const char* composed; // the rule put together again from the unchanged parts
};

const RuleCase kRuleCases[] = {
    {"*.txt", false, "*.txt", "", false, false, false, "*.txt"},
    {"~*.bak", true, "*.bak", "", false, false, false, "~*.bak"},
    {"\\temp\\*.log", false, "*.log", "\\temp\\", true, false, false, "\\temp\\*.log"},
    {"temp\\*.log", false, "*.log", "temp\\", true, false, false, "\\temp\\*.log"},
    {"\\*\\temp\\*.log", false, "*.log", "temp\\", true, true, false, "\\*\\temp\\*.log"},
    {"\\temp\\*\\*.log", false, "*.log", "\\temp", true, false, true, "\\temp\\*\\*.log"},
    {"~\\*\\obj\\*\\*.*", true, "*.*", "obj", true, true, true, "~\\*\\obj\\*\\*.*"},
    {"\\temp\\", false, "", "\\temp\\", true, false, false, "\\temp\\*"},
    {"\\*\\*.txt", false, "*.txt", "\\*\\", true, false, false, "\\*\\*.txt"},
    {"", false, "", "", false, false, false, ""},
    {"~", true, "", "", false, false, false, ""},
    {"\\*.ini", false, "*.ini", "\\", true, false, false, "\\*.ini"},
    {"\\*\\*\\*.o", false, "*.o", "*\\", true, true, false, "\\*\\*\\*.o"},
    // "/" is read as "\"; the rule comes back written with "\".
    {"temp/*.log", false, "*.log", "temp\\", true, false, false, "\\temp\\*.log"},
    {"~/*/obj/*/*.*", true, "*.*", "obj", true, true, true, "~\\*\\obj\\*\\*.*"},
    {"~*/obj/*/*.*", true, "*.*", "*\\obj", true, false, true, "~\\*\\obj\\*\\*.*"},
};

TEST(DecomposeRule, TakesRulesApartIntoDialogPartsAndComposesThemBack)
{
    for (const RuleCase& c : kRuleCases)
    {
        SCOPED_TRACE(c.rule);
        const CRuleParts parts = DecomposeRule(c.rule);
        EXPECT_EQ(parts.exclude, c.exclude);
        EXPECT_EQ(parts.fileMask, c.fileMask);
        EXPECT_EQ(parts.dirMask, c.dirMask);
        EXPECT_EQ(parts.useMatch, c.useMatch);
        EXPECT_EQ(parts.anyLevels, c.anyLevels);
        EXPECT_EQ(parts.subdirs, c.subdirs);
        EXPECT_EQ(ComposeRule(parts), c.composed);
    }
}

struct ComposeCase
{
    CRuleParts parts;
    const char* rule;
};

CRuleParts Parts(bool exclude, const char* fileMask, const char* dirMask, bool useMatch, bool anyLevels,
                 bool subdirs)
{
    CRuleParts parts;
    parts.exclude = exclude;
    parts.fileMask = fileMask;
    parts.dirMask = dirMask;
    parts.useMatch = useMatch;
    parts.anyLevels = anyLevels;
    parts.subdirs = subdirs;
    return parts;
}

TEST(ComposeRule, BuildsRulesFromParts)
{
    const ComposeCase cases[] = {
        {Parts(true, "", "obj", true, true, true), "~\\*\\obj\\*\\*"},
        {Parts(false, "*.cpp", "src\\util", true, false, false), "\\src\\util\\*.cpp"},
        // All selected by hand: the directory and both options are ignored.
        {Parts(false, "*.cpp", "src\\util", false, true, true), "*.cpp"},
        {Parts(true, "*.cpp", "src\\util", false, false, false), "~*.cpp"},
        // Use match with an empty directory text is the file mask alone.
        {Parts(false, "*.h", "", true, true, true), "*.h"},
        // No "~" on an empty rule.
        {Parts(true, "", "", false, false, false), ""},
        {Parts(true, "", "", true, true, true), ""},
        // A directory typed with "/" is written with "\".
        {Parts(false, "*.o", "/build/out/", true, false, false), "\\build\\out\\*.o"},
        {Parts(false, "*.o", "build/out", true, false, true), "\\build\\out\\*\\*.o"},
    };
    for (const ComposeCase& c : cases)
        EXPECT_EQ(ComposeRule(c.parts), c.rule) << "directory " << c.parts.dirMask;
}

struct RowsCase
{
    const char* rules;
    std::vector<const char*> rows;
    const char* joined;
};

TEST(RuleRows, SplitKeepsEmptyPiecesAndJoinDropsThem)
{
    const RowsCase cases[] = {
        {"*.txt;~*.bak", {"*.txt", "~*.bak"}, "*.txt;~*.bak"},
        {";*.txt", {"", "*.txt"}, "*.txt"},
        {"*.txt;", {"*.txt"}, "*.txt"},
        {"a;;b", {"a", "", "b"}, "a;b"},
        {"", {}, ""},
        {";", {""}, ""},
        {";;", {"", ""}, ""},
        {"\\*\\obj\\*\\*.*", {"\\*\\obj\\*\\*.*"}, "\\*\\obj\\*\\*.*"},
    };
    for (const RowsCase& c : cases)
    {
        const wxArrayString rows = SplitRuleRows(c.rules);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.rules;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], c.rows[i]) << c.rules << " row " << i;
        EXPECT_EQ(JoinRuleRows(rows), c.joined) << c.rules;
    }
}
} // namespace
