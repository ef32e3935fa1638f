// The rule language: mask shorthands, parsing, the wildcard matcher, the file test and the directory test.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/rules/rules.h"

namespace
{

/// The same text with every "\" written as "/".
wxString Slashed(const wxString& text)
{
    wxString out(text);
    // Replace changes each occurrence by default. The work is done on a copy, since callers use
    // the original text as well.
    out.Replace(wxS("\\"), wxS("/"));
    return out;
}

// The parsed form of a rule list. The three arrays run in parallel: index i in each of them
// belongs to the same rule, and the functions under test take them together in this order.
struct ParsedRules
{
    wxArrayString masks;
    wxArrayString dirs;
    wxArrayShort anyLevel;

    explicit ParsedRules(const wxString& rules) { ParseRules(rules, masks, dirs, anyLevel); }
};

// ---------------------------------------------------------------------------------------------------------
// Mask shorthands

struct NormalizeCase
{
    const wchar_t* mask;
    const wchar_t* normalized;
};

// A mask with neither a dot nor a star gets a dot at its end, so "readme" becomes "readme."; a "?"
// does not count as a star, so "a?c" becomes "a?c.". A mask that starts with a dot gets a star
// before it. Masks that already hold a star, or a dot further in, stay as they are.
const NormalizeCase kNormalizeCases[] = {
    {L"readme", L"readme."},   {L"", L"."},      {L".txt", L"*.txt"},
    {L".tar.gz", L"*.tar.gz"}, {L"a*", L"a*"},   {L"*", L"*"},
    {L"a.b", L"a.b"},          {L"*.*", L"*.*"}, {L"~readme", L"~readme."},
    {L"~.bak", L"~.bak"}, // the "~" counts as the first character
    {L"a?c", L"a?c."},
};

TEST(NormalizeMask, AppliesTheDotAndStarShorthands)
{
    for (const auto& c : kNormalizeCases)
        EXPECT_EQ(NormalizeMask(c.mask), wxString(c.normalized)) << "mask \"" << wxString(c.mask) << "\"";
}

// ---------------------------------------------------------------------------------------------------------
// Parsing

struct ParseCase
{
    const wchar_t* item;
    const wchar_t* mask;
    // Empty when the rule names no directory. Otherwise the pattern starts with "\" and ends
    // either with "\", for that directory alone, or with "\*", for the directory and what lies
    // below it.
    const wchar_t* dir;
    // 1 when the directory pattern may begin at a deeper level, 0 when it is fixed to the start
    // directory.
    short anyLevel;
};

// Take "~\*\obj\*\*.*": the "~" is set aside, the leading "\*" turns into level 1, and the last
// "\" divides the rest into the directory "\obj\*" and the mask "*.*", which gets its "~" back.
// The order shows in "~\.bak": the mask ".bak" is completed to "*.bak" before the "~" returns,
// whereas in "~.bak", without a directory, the "~" is still in front and no star is added. Nothing
// after the last "\" means the mask "*".
const ParseCase kParseCases[] = {
    {L"\\obj\\*.o", L"*.o", L"\\obj\\", 0},
    {L"obj\\*.o", L"*.o", L"\\obj\\", 0},
    {L"\\*\\obj\\*.o", L"*.o", L"\\obj\\", 1},
    {L"\\obj\\*\\*.o", L"*.o", L"\\obj\\*", 0},
    {L"~\\*\\obj\\*\\*.*", L"~*.*", L"\\obj\\*", 1},
    {L"\\obj\\", L"*", L"\\obj\\", 0},
    {L"\\*\\*.txt", L"*.txt", L"", 1},
    {L"~.bak", L"~.bak", L"", 0},
    {L"~\\.bak", L"~*.bak", L"\\", 0},
    {L"*.txt", L"*.txt", L"", 0},
    {L"~readme", L"~readme.", L"", 0},
    {L"\\", L"*", L"\\", 0},
    {L"~\\", L"~*", L"\\", 0},
    {L"\\*.ini", L"*.ini", L"\\", 0},
    {L"\\readme", L"readme.", L"\\", 0},
    {L"~\\obj\\*\\", L"~*", L"\\obj\\*", 0},
    {L"\\src\\obj\\*\\*.*", L"*.*", L"\\src\\obj\\*", 0},
    {L"*\\obj\\*.o", L"*.o", L"\\obj\\", 1},
    {L"\\*\\obj\\*\\*.o", L"*.o", L"\\obj\\*", 1},
    {L"\\\\*\\", L"*", L"\\*", 0}, // the three-character minimum keeps the lone "\" before the star
};

TEST(ParseRules, SplitsEachItemIntoMaskDirectoryPatternAndLevel)
{
    for (const auto& c : kParseCases)
    {
        const wxString item(c.item);
        // Each item is parsed as listed and again with "/", and both must give the same parts; the
        // expected directory is written with "\" in both cases.
        for (const wxString& text : {item, Slashed(item)})
        {
            ParsedRules parsed(text);
            // These checks stop the test on a wrong count, because the lines below read element 0
            // of each array.
            ASSERT_EQ(parsed.masks.size(), 1u) << text;
            ASSERT_EQ(parsed.dirs.size(), 1u) << text;
            ASSERT_EQ(parsed.anyLevel.size(), 1u) << text;
            EXPECT_EQ(parsed.masks[0], wxString(c.mask)) << "item " << text;
            EXPECT_EQ(parsed.dirs[0], wxString(c.dir)) << "item " << text;
            EXPECT_EQ(parsed.anyLevel[0], c.anyLevel) << "item " << text;
        }
    }
}

struct SplitCase
{
    const wchar_t* rules;
    std::vector<const wchar_t*> masks;
};

// Empty items at the front and in the middle are kept, since each still takes up a rule number.
// Separators after the last real item add nothing, however many there are, but a lone ";" still
// gives one empty item.
const SplitCase kSplitCases[] = {
    {L"", {}},
    {L"*.txt", {L"*.txt"}},
    {L";*.txt", {L".", L"*.txt"}}, // a leading separator gives an empty item, the mask "."
    {L"*.txt;", {L"*.txt"}},       // separators at the end give nothing
    {L"*.txt;;", {L"*.txt"}},
    {L"*.txt;;*.doc", {L"*.txt", L".", L"*.doc"}},
    {L";", {L"."}},
    {L"*.*;~*.bak;\\obj\\*.o", {L"*.*", L"~*.bak", L"*.o"}},
};

TEST(ParseRules, SplitsTheListAtSemicolonsKeepingInnerEmptyItems)
{
    for (const auto& c : kSplitCases)
    {
        ParsedRules parsed(c.rules);
        ASSERT_EQ(parsed.masks.size(), c.masks.size()) << "rules \"" << wxString(c.rules) << "\"";
        // The other two arrays need a checked length even though their contents are not compared
        // here: a rule without a directory must still put an entry in each.
        EXPECT_EQ(parsed.dirs.size(), c.masks.size());
        EXPECT_EQ(parsed.anyLevel.size(), c.masks.size());
        for (size_t i = 0; i < c.masks.size(); ++i)
            EXPECT_EQ(parsed.masks[i], wxString(c.masks[i]))
                << "rules \"" << wxString(c.rules) << "\" #" << i;
    }
}

TEST(ParseRules, EmptiesTheListsFirst)
{
    ParsedRules parsed(wxS("*.a;*.b;\\x\\*.c"));
    // The arrays already hold three rules. If parsing appended to them, there would be four
    // entries and the first mask would still be "*.a".
    ParseRules(wxS("~\\obj\\*\\*.*"), parsed.masks, parsed.dirs, parsed.anyLevel);
    ASSERT_EQ(parsed.masks.size(), 1u);
    ASSERT_EQ(parsed.dirs.size(), 1u);
    ASSERT_EQ(parsed.anyLevel.size(), 1u);
    EXPECT_EQ(parsed.masks[0], wxS("~*.*"));
}

TEST(ParseRules, SlashAndBackslashGiveTheSameRules)
{
    const ParsedRules back(wxS("*.*;~*\\obj\\*\\*.*;\\src\\*.c;~\\"));
    const ParsedRules slash(wxS("*.*;~*/obj/*/*.*;/src/*.c;~/"));
    EXPECT_EQ(back.masks, slash.masks);
    EXPECT_EQ(back.dirs, slash.dirs);
    // The level flags are compared one by one, so equal lengths are required before the loop.
    ASSERT_EQ(back.anyLevel.size(), slash.anyLevel.size());
    for (size_t i = 0; i < back.anyLevel.size(); ++i)
        EXPECT_EQ(back.anyLevel[i], slash.anyLevel[i]);
}

// ---------------------------------------------------------------------------------------------------------
// The matcher

struct MatchCase
{
    const wchar_t* pattern;
    const wchar_t* subject;
    bool match;
};

// Case is ignored and the whole subject has to be used up. In "*aa" against "xaaa" the star first
// takes "x", the two letters then match too early with one "a" left over, and the star has to grow
// to "xa". In "a*a" against "a" the two fixed letters need two characters, and there is one. "*.*"
// needs a real dot, which is why "README" fails and "README." matches.
const MatchCase kMatchCases[] = {
    {L"*.TXT", L"a.txt", true},
    {L"?", L"a", true},
    {L"?", L"ab", false},
    {L"?", L"", false},
    {L"abc*", L"abc", true},
    {L"abc**", L"abc", true}, // stars match an empty run, however many
    {L"*.?", L"a.b", true},
    {L"*.?", L"a.b.c", true}, // the "." is found again at its last occurrence
    {L"*aa", L"xaaa", true},  // the star backs up to take one more "a"
    {L"*.txt", L"a.txt.txt", true},
    {L"a?b*c", L"axbyc", true},
    {L"*?.txt", L"a", false},
    {L"*?.txt", L".txt", false},
    {L"*?.txt", L"a.txt", true},
    {L"", L"", true},
    {L"", L"a", false},
    {L"*", L"", true},
    {L"**", L"", true},
    {L"*", L"any\\thing", true}, // a star crosses directory markers
    {L"\\*\\", L"\\a\\b\\", true},
    {L"\\obj\\*", L"\\obj\\", true},
    {L"\\obj\\*", L"\\x\\obj\\", false},
    {L"a*b*c", L"abc", true},
    {L"a*b*c", L"acb", false},
    {L"*ab*ab", L"xabyabab", true},
    {L"*a?c*d", L"xabxabcd", true},
    {L"*.*", L"README.", true},
    {L"*.*", L"README", false},
    {L"readme.", L"README.", true},
    {L"a*a", L"a", false}, // the fixed ends must not overlap
    {L"ab*ba", L"aba", false},
    {L"ab*ba", L"abba", true},
    {L"[a]", L"[A]", true}, // no character classes: brackets are literal
    {L"*[*", L"x[y", true},
    // Non-ASCII letters compare by their Unicode upper case, whatever the user's locale.
    {L"ä", L"Ä", true},
    {L"Ä*", L"äpfel.txt", true},
    {L"*.TXT", L"Ärger.txt", true},
    {L"STRAßE", L"straße", true},
    {L"STRASSE", L"straße", false}, // one character never stands for two
    {L"?", L"ß", true},
    {L"é?ole", L"ÉCOLE", true},
    {L"ж*", L"ЖУК", true},
    {L"ä", L"a", false},
    {L"*.txt", L"файл.TXT", true},
    {L"?.TXT", L"ф.txt", true},
    {L"1?", L"1Ж", true},
    {L"1", L"Ж", false},
};

TEST(MatchMask, MatchesTheWholeSubjectWithPlainWildcards)
{
    for (const auto& c : kMatchCases)
        EXPECT_EQ(MatchMask(c.pattern, c.subject), c.match)
            << "pattern \"" << wxString(c.pattern) << "\" subject \"" << wxString(c.subject) << "\"";
}

// A plainly correct matcher to compare with: tries every way a star can go.
bool ReferenceMatch(const wchar_t* p, const wchar_t* s)
{
    // A used-up pattern matches just when the subject is used up as well; this is what makes the
    // match cover the whole subject.
    if (*p == 0)
        return *s == 0;
    // The star either ends here, taking nothing more, or takes one character and stays in force.
    // The test for the end of the subject keeps the second way from stepping past the terminator.
    if (*p == L'*')
        return ReferenceMatch(p + 1, s) || (*s != 0 && ReferenceMatch(p, s + 1));
    // This has to come after the star, which can still match when the subject is at its end; a
    // letter or "?" cannot.
    if (*s == 0)
        return false;
    // Folding with towupper depends on the C locale for letters outside ASCII. The words compared
    // below use ASCII letters alone, so that plays no part here.
    if (*p == L'?' || towupper(*p) == towupper(*s))
        return ReferenceMatch(p + 1, s + 1);
    return false;
}

/// Every word over `alphabet` with at most `maxLen` characters, the empty word included.
std::vector<std::wstring> AllWords(const std::wstring& alphabet, size_t maxLen)
{
    // The list grows by length: the words from begin to end are those of the previous length, and
    // each is extended by each letter. For "ab" and a limit of 2 it goes from the empty word to a,
    // b and then aa, ab, ba, bb: seven words.
    std::vector<std::wstring> words{L""};
    for (size_t begin = 0, len = 1; len <= maxLen; ++len)
    {
        // The end is fixed before the loop because push_back makes the list longer; testing
        // against the current size would keep extending the new words without end.
        const size_t end = words.size();
        for (size_t i = begin; i < end; ++i)
            for (wchar_t c : alphabet)
                words.push_back(words[i] + c);
        begin = end;
    }
    return words;
}

TEST(MatchMask, AgreesWithAReferenceMatcherOnEveryShortPattern)
{
    // Four characters in up to 6 places give 5461 patterns, three in up to 5 give 364 subjects:
    // close to two million pairs. The reference tries each split and its cost rises steeply with
    // length and stars, so raising either limit slows the test quickly. Upper and lower case are
    // mixed on both sides so that folding is covered too.
    const auto patterns = AllWords(L"aB*?", 6);
    const auto subjects = AllWords(L"abA", 5);
    // Converted once up front instead of again for each pattern.
    std::vector<wxString> wxSubjects(subjects.begin(), subjects.end());
    size_t failures = 0;
    for (const auto& pattern : patterns)
    {
        const wxString wxPattern(pattern);
        for (size_t i = 0; i < subjects.size(); ++i)
        {
            const bool expected = ReferenceMatch(pattern.c_str(), subjects[i].c_str());
            // The order of the conditions matters: failures is raised only on a mismatch, and a
            // message is written for the first 20 of them. Later ones are still counted, so the
            // final check reports the full number.
            if (MatchMask(wxPattern, wxSubjects[i]) != expected && ++failures <= 20)
                ADD_FAILURE() << "pattern \"" << wxPattern << "\" subject \"" << wxSubjects[i]
                              << "\": expected " << expected;
        }
    }
    EXPECT_EQ(failures, 0u);
}

// No time is measured. A matcher that went back to earlier stars after a failure would try a huge
// number of splits of the 10000 letters and seem to hang; going back to the latest star is enough
// for a right answer.
TEST(MatchMask, ManyStarsAgainstALongSubjectFinish)
{
    const wxString pattern(wxS("*a*a*a*a*a*a*b"));
    const wxString as(wxS('a'), 10000);
    // The subject holds no "b", so the match has to fail at the very end, the costliest place for
    // a matcher that backs up.
    EXPECT_FALSE(MatchMask(pattern, as));
    EXPECT_TRUE(MatchMask(pattern, as + wxS("b")));
    EXPECT_FALSE(MatchMask(wxS("*a*a*a*a*a*a*a*a*a*a*a*a*ab"), as));
}

// ---------------------------------------------------------------------------------------------------------
// The file test

struct FileCase
{
    const wchar_t* rules;
    // A name without an extension is given with a dot at its end, as "README.", so that "*.*"
    // selects it and the rule "readme", completed to "readme.", finds it.
    const wchar_t* name;
    // The file's folder relative to the start directory, written with "\" at both ends; the start
    // directory itself is "\".
    const wchar_t* relDir;
    bool selected;
};

// For "\*\obj\*\*.o" and the folder "\x\obj\y\", the directory pattern "\obj\*" is tried on the
// whole folder, where it fails, and then on the tail "\obj\y\", where it matches. The star may
// also stand for nothing, so "\obj\" itself belongs to the tree. When several rules match, the
// last one counts: in "\obj\keep\" the third rule brings a.txt back after the second has excluded
// it. A file that no rule matches is not selected.
const FileCase kFileCases[] = {
    {L"*.*;~*.bak", L"a.bak", L"\\", false},
    {L"*.*;~*.bak", L"a.txt", L"\\", true},
    {L"~*.bak;*.*", L"a.bak", L"\\", true},     // the later inclusion wins
    {L"~*.bak;*.txt", L"~x.bak", L"\\", false}, // an exclusion never selects
    {L"readme", L"README.", L"\\", true},
    {L"readme", L"readme.txt", L"\\", false},
    {L".txt", L"a.txt", L"\\", true},
    {L"*.*;~.bak", L"a.bak", L"\\", true}, // the exclusion ".bak" is about a file named exactly ".bak"
    {L"*.*;~.bak", L".bak", L"\\", false},
    {L"*.*;~\\.bak", L"a.bak", L"\\", false},
    {L"\\*.ini", L"a.ini", L"\\", true},
    {L"\\*.ini", L"a.ini", L"\\sub\\", false},
    {L"\\obj\\*.o", L"a.o", L"\\obj\\", true},
    {L"\\obj\\*.o", L"a.o", L"\\x\\obj\\", false},
    {L"\\obj\\*.o", L"a.o", L"\\obj\\y\\", false},
    {L"\\*\\obj\\*.o", L"a.o", L"\\obj\\", true},
    {L"\\*\\obj\\*.o", L"a.o", L"\\x\\obj\\", true},
    {L"\\*\\obj\\*.o", L"a.o", L"\\x\\y\\OBJ\\", true},
    {L"\\*\\obj\\*.o", L"a.o", L"\\obj\\y\\", false},
    {L"\\*\\obj\\*.o", L"a.o", L"\\xobj\\", false}, // a tail starts at a directory marker
    {L"\\obj\\*\\*.o", L"a.o", L"\\obj\\", true},
    {L"\\obj\\*\\*.o", L"a.o", L"\\obj\\y\\", true},
    {L"\\obj\\*\\*.o", L"a.o", L"\\x\\obj\\", false},
    {L"\\*\\obj\\*\\*.o", L"a.o", L"\\obj\\", true},
    {L"\\*\\obj\\*\\*.o", L"a.o", L"\\x\\obj\\", true},
    {L"\\*\\obj\\*\\*.o", L"a.o", L"\\obj\\y\\", true},
    {L"\\*\\obj\\*\\*.o", L"a.o", L"\\x\\obj\\y\\", true},
    {L"\\*\\obj\\*\\*.o", L"a.c", L"\\x\\obj\\y\\", false},
    {L"\\obj\\", L"README.", L"\\obj\\", true},
    {L"*.*;~\\", L"a.o", L"\\", false},
    {L"*.*;~\\", L"a.o", L"\\x\\", true},
    {L"", L"a.txt", L"\\", false},
    {L";*.txt", L"a.txt", L"\\", true},
    {L";", L"a.txt", L"\\", false}, // the empty item's mask "." matches no file
    {L"*.*;~*\\obj\\*\\*.*", L"main.c", L"\\src\\", true},
    {L"*.*;~*\\obj\\*\\*.*", L"main.o", L"\\src\\obj\\", false},
    {L"*.*;~*\\obj\\*\\*.*", L"main.o", L"\\src\\obj\\debug\\", false},
    {L"*.*;~*\\obj\\*\\*.*", L"README.", L"\\obj\\", false},
    {L"*.*;~\\*\\obj\\*\\*.*;\\obj\\keep\\*.txt", L"a.txt", L"\\obj\\keep\\", true},
    {L"\\src\\*\\obj\\*.o", L"a.o", L"\\src\\x\\y\\obj\\", true}, // a star in the middle crosses levels
    {L"*.TXT;~*.BAK", L"Ärger.bak", L"\\", false},
};

TEST(IsFileIncluded, TheLastMatchingRuleDecides)
{
    for (const auto& c : kFileCases)
    {
        const wxString rules(c.rules);
        // Just the rule text is rewritten with "/"; the file's folder keeps its "\" both times.
        for (const wxString& text : {rules, Slashed(rules)})
        {
            const ParsedRules parsed(text);
            EXPECT_EQ(IsFileIncluded(c.name, c.relDir, parsed.masks, parsed.dirs, parsed.anyLevel),
                      c.selected)
                << "rules \"" << text << "\" file \"" << wxString(c.name) << "\" in \"" << wxString(c.relDir)
                << "\"";
        }
    }
}

TEST(MatchRule, IgnoresTheExclusionMarkerAndTriesTailsOnlyAtAnyLevel)
{
    // True means that the rule applies to the file, not that the file is selected: the mask begins
    // with "~" and still matches. What an exclusion leads to is decided outside this function.
    EXPECT_TRUE(MatchRule(wxS("~*.o"), wxS("\\obj\\"), 0, wxS("a.o"), wxS("\\obj\\")));
    // With level 0 the pattern has to cover the whole folder "\a\obj\". The next check differs in
    // the level alone, and there the tail "\obj\" is enough.
    EXPECT_FALSE(MatchRule(wxS("~*.o"), wxS("\\obj\\"), 0, wxS("a.o"), wxS("\\a\\obj\\")));
    EXPECT_TRUE(MatchRule(wxS("~*.o"), wxS("\\obj\\"), 1, wxS("a.o"), wxS("\\a\\obj\\")));
    EXPECT_TRUE(MatchRule(wxS("*.o"), wxS("\\"), 1, wxS("a.o"), wxS("\\a\\b\\"))); // the last tail is "\"
    // An empty directory pattern fits each folder even at level 0, so the mask alone decides.
    EXPECT_TRUE(MatchRule(wxS("*.o"), wxS(""), 0, wxS("a.o"), wxS("\\a\\b\\")));
    EXPECT_FALSE(MatchRule(wxS("*.o"), wxS(""), 0, wxS("a.c"), wxS("\\")));
}

// ---------------------------------------------------------------------------------------------------------
// The directory test (start path "/s")

struct DirCase
{
    const wchar_t* rules;
    // The full path, with the start path in front and no separator at the end, unlike the relative
    // folder of the file test.
    const wchar_t* dirPath;
    bool excluded;
};

// A folder is excluded when an exclusion covers its whole tree: its mask takes all files ("*" or
// "*.*"), its directory pattern ends in "\*" and the name before that fits the folder. A later
// inclusion without a directory part cancels this, as "*.o" does. One with a directory part does
// not: after "~\obj\*\*.*" the rule "\obj\keep\*.txt" leaves obj excluded, so a walk that skips
// excluded folders does not reach the keep folder, whatever the file test says about files in it.
const DirCase kDirCases[] = {
    {L"*.*;~\\*\\obj\\*\\*.*", L"/s/a/obj", true},
    {L"*.*;~\\*\\obj\\*\\*.*", L"/s/obj", true},
    {L"*.*;~\\*\\obj\\*\\*.*", L"/s/a/objx", false},
    {L"*.*;~\\obj\\*\\*.*", L"/s/obj", true},
    {L"*.*;~\\obj\\*\\*.*", L"/s/a/obj", false},
    {L"*.*;~\\obj\\*\\", L"/s/obj", true},
    {L"*.*;~\\obj\\*\\*", L"/s/obj", true},
    {L"*.*;~\\OB?\\*\\*.*", L"/s/obj", true},
    {L"*.*;~\\obj\\*\\*.*;*.o", L"/s/obj", false}, // a later rule without a directory may select there
    {L"*.*;~\\obj\\*\\*.*;\\obj\\keep\\*.txt", L"/s/obj", true},
    {L"*.*;~\\obj\\*.*", L"/s/obj", false},      // only the files directly in obj are deselected
    {L"*.*;~\\a\\b\\*\\*.*", L"/s/a/b", false},  // only a directory's own name is compared
    {L"*.*;~\\obj\\*\\*.txt", L"/s/obj", false}, // excludes some files only
    {L"*.*;\\obj\\*\\*.*", L"/s/obj", false},    // an inclusion
    {L"~\\*\\obj\\*\\*.*;*.*", L"/s/obj", false},
    {L"~\\*\\obj\\*\\*.*;\\src\\*.c", L"/s/obj", true}, // rules with a directory part are passed over
    {L"~\\*\\obj\\*\\*.*", L"/s/a\\obj", true},         // "\" ends a name as well
    {L"", L"/s/obj", false},
};

TEST(IsDirExcluded, ExcludesATreeOnlyWhenNoLaterRuleCouldSelectInIt)
{
    // Must be the length of the start path used in the table. A folder lies directly in the start
    // directory when its last separator is at this index: 2 in "/s/obj", but 4 in "/s/a/obj".
    const size_t startLen = 2; // "/s"
    for (const auto& c : kDirCases)
    {
        const wxString rules(c.rules);
        for (const wxString& text : {rules, Slashed(rules)})
        {
            const ParsedRules parsed(text);
            EXPECT_EQ(IsDirExcluded(c.dirPath, startLen, parsed.masks, parsed.dirs, parsed.anyLevel),
                      c.excluded)
                << "rules \"" << text << "\" directory \"" << wxString(c.dirPath) << "\"";
        }
    }
}

TEST(IsDirExcluded, TellsTheStartDirectoryFromDeeperOnesByLength)
{
    const ParsedRules parsed(wxS("*.*;~\\obj\\*\\*.*"));
    // "/data/start" has 11 characters, so the separator before "obj" is at index 11 and the rule
    // of fixed depth applies. In the next path it is at 13, one level too deep.
    EXPECT_TRUE(IsDirExcluded(wxS("/data/start/obj"), 11, parsed.masks, parsed.dirs, parsed.anyLevel));
    EXPECT_FALSE(IsDirExcluded(wxS("/data/start/x/obj"), 11, parsed.masks, parsed.dirs, parsed.anyLevel));
    // The root keeps its separator: the start path "/" has length 1 and "/obj" lies directly in it.
    EXPECT_TRUE(IsDirExcluded(wxS("/obj"), 1, parsed.masks, parsed.dirs, parsed.anyLevel));
    // The last separator is at index 2, beyond the start length of 1, so this obj is not directly
    // in the root.
    EXPECT_FALSE(IsDirExcluded(wxS("/x/obj"), 1, parsed.masks, parsed.dirs, parsed.anyLevel));
    // The root may also be given with length 0; the separator at index 0 then still counts as
    // directly in the start directory.
    EXPECT_TRUE(IsDirExcluded(wxS("/obj"), 0, parsed.masks, parsed.dirs, parsed.anyLevel));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The deciding rule (rule numbers below count from 1; 0 means no rule decided)

using Place = RuleDecision::Place;

struct DecisionCase
{
    const wchar_t* rules;
    const wchar_t* name;
    const wchar_t* relDir;
    size_t rule;
    bool exclusion;
    Place place;
};

// The place follows from the directory pattern and level of the deciding rule: no pattern gives
// AnyFolder, "\" alone StartFolder, a named folder Folder at level 0 and FolderAnyDepth at level
// 1. In "\x\obj\" the second rule "~\obj\*\*.*" fails because its pattern has to fit from the
// start directory, so rule 1 decides and the file stays selected.
const DecisionCase kDecisionCases[] = {
    {L"*.txt", L"a.txt", L"\\src\\", 1, false, Place::AnyFolder},
    {L"*.*;~*.bak", L"a.bak", L"\\", 2, true, Place::AnyFolder},
    {L"*.*;~*.bak;*.bak", L"a.bak", L"\\", 3, false, Place::AnyFolder}, // the last matching rule wins
    {L"~*.bak;*.*", L"a.bak", L"\\", 2, false, Place::AnyFolder},
    {L"*.*;~*.bak;*.txt", L"a.bak", L"\\", 2, true, Place::AnyFolder}, // a later rule that does not match
    {L"\\*.ini", L"a.ini", L"\\", 1, false, Place::StartFolder},
    {L"*.txt;\\obj\\*.o", L"a.o", L"\\obj\\", 2, false, Place::Folder},
    {L"*.*;~\\obj\\*\\*.*", L"a.o", L"\\obj\\y\\", 2, true, Place::Folder},
    {L"*.*;~\\obj\\*\\*.*", L"a.o", L"\\x\\obj\\", 1, false, Place::AnyFolder}, // fixed depth: no match
    {L"*.*;~*\\obj\\*\\*.*", L"main.o", L"\\src\\obj\\", 2, true, Place::FolderAnyDepth},
    {L"*.*;~\\*\\obj\\*\\*.*", L"main.o", L"\\obj\\", 2, true, Place::FolderAnyDepth},
    {L"*.txt;*.doc", L"a.c", L"\\", 0, false, Place::AnyFolder},
    {L"", L"a.txt", L"\\", 0, false, Place::AnyFolder},
};

TEST(FindDecidingRule, NamesTheLastMatchingRuleAndWhereItApplies)
{
    for (const auto& c : kDecisionCases)
    {
        const ParsedRules parsed(c.rules);
        const RuleDecision d = FindDecidingRule(c.name, c.relDir, parsed.masks, parsed.dirs, parsed.anyLevel);
        SCOPED_TRACE(testing::Message() << "rules \"" << wxString(c.rules) << "\" file \"" << wxString(c.name)
                                        << "\" in \"" << wxString(c.relDir) << "\"");
        // The table counts rules from 1 and nRule counts from 0, so rule 2 is expected as 1. The 0
        // of the table has to be turned into kNone first, as subtracting from it would wrap
        // around.
        EXPECT_EQ(d.nRule, c.rule == 0 ? RuleDecision::kNone : c.rule - 1);
        // Without a deciding rule the exclusion flag and the place are not checked; the table's
        // values for them are fillers.
        if (c.rule == 0)
            continue;
        EXPECT_EQ(d.bExclusion, c.exclusion);
        EXPECT_EQ(d.place, c.place);
    }
}

TEST(FindDecidingRule, AgreesWithTheFileTestOnEveryCase)
{
    for (const auto& c : kFileCases)
    {
        const ParsedRules parsed(c.rules);
        const RuleDecision d = FindDecidingRule(c.name, c.relDir, parsed.masks, parsed.dirs, parsed.anyLevel);
        // Ties the explanation to the file test: a file is selected exactly when a rule decided
        // and that rule is no exclusion. A change to one of the two functions alone shows up here.
        EXPECT_EQ(d.nRule != RuleDecision::kNone && !d.bExclusion, c.selected)
            << "rules \"" << wxString(c.rules) << "\" file \"" << wxString(c.name) << "\"";
    }
}

struct DirDecisionCase
{
    const wchar_t* rules;
    const wchar_t* dirPath;
    // No exclusion column is needed, since a rule that prunes a folder has to be an exclusion.
    size_t rule;
    Place place;
};

// With both "~*\obj\*\*.*" and "~\build\*\" in the list, "/s/obj" is put down to rule 2 and
// "/s/build" to rule 3, so the answer names the rule that fits the folder, not simply the last
// exclusion. The later "*.o" leaves no rule to name, because files in obj could still be selected.
const DirDecisionCase kDirDecisionCases[] = {
    {L"*.*;~\\obj\\*\\*.*", L"/s/obj", 2, Place::Folder},              // fixed depth
    {L"*.*;~\\obj\\*\\*.*", L"/s/a/obj", 0, Place::AnyFolder},         // not at that depth
    {L"*.*;~*\\obj\\*\\*.*", L"/s/a/b/obj", 2, Place::FolderAnyDepth}, // any depth
    {L"*.*;~*\\obj\\*\\*.*;~\\build\\*\\", L"/s/obj", 2, Place::FolderAnyDepth},
    {L"*.*;~*\\obj\\*\\*.*;~\\build\\*\\", L"/s/build", 3, Place::Folder},
    {L"*.*;~\\obj\\*\\*.*;*.o", L"/s/obj", 0, Place::AnyFolder}, // a later rule for every folder
    {L"", L"/s/obj", 0, Place::AnyFolder},
};

TEST(FindExcludingDirRule, NamesTheRuleThatPrunesAFolder)
{
    for (const auto& c : kDirDecisionCases)
    {
        const ParsedRules parsed(c.rules);
        // The 2 is the length of the start path "/s", as in the directory test above.
        const RuleDecision d = FindExcludingDirRule(c.dirPath, 2, parsed.masks, parsed.dirs, parsed.anyLevel);
        SCOPED_TRACE(testing::Message()
                     << "rules \"" << wxString(c.rules) << "\" folder \"" << wxString(c.dirPath) << "\"");
        EXPECT_EQ(d.nRule, c.rule == 0 ? RuleDecision::kNone : c.rule - 1);
        // Compared before the rows without a rule are skipped, so that the two functions are also
        // held together where nothing is excluded.
        EXPECT_EQ(d.nRule != RuleDecision::kNone,
                  IsDirExcluded(c.dirPath, 2, parsed.masks, parsed.dirs, parsed.anyLevel));
        if (c.rule == 0)
            continue;
        EXPECT_TRUE(d.bExclusion);
        EXPECT_EQ(d.place, c.place);
    }
}

TEST(SplitRuleList, GivesEachItemAsWritten)
{
    const wxArrayString items = SplitRuleList(wxS(";*.txt;~*/obj/*/*.*;;"));
    // The empty item at the front stays and the two separators at the end give nothing: three
    // items.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], wxS(""));
    EXPECT_EQ(items[1], wxS("*.txt"));
    // The item comes back with its "/" and "~", neither translated to "\" nor taken apart as in
    // parsing.
    EXPECT_EQ(items[2], wxS("~*/obj/*/*.*"));
    const ParsedRules parsed(wxS(";*.txt;~*/obj/*/*.*;;"));
    // Both functions have to split alike, so that an index into the parsed arrays, such as nRule,
    // also picks the text of the same rule from this list.
    EXPECT_EQ(parsed.masks.size(), items.size());
}
