// Text for a line: every character that would act on a terminal or on the reader is shown as an escape,
// everything else is kept; names that are not UTF-8 keep their bytes.
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "core/support/printable.h"

namespace
{

struct PrintableCase
{
    std::string name;  // a file name as the file system has it
    std::string shown; // PrintableText of it, back in the file system's bytes
};

const PrintableCase kPrintableCases[] = {
    {"plain.txt", "plain.txt"},
    {"", ""},
    {"a b\\c", "a b\\c"},              // blanks and backslashes are themselves
    {"esc\x1b[2Jx", "esc\\x1b[2Jx"},   // escape: would clear the screen
    {"bell\a", "bell\\x07"},           // would ring
    {"line\nforged", "line\\nforged"}, // would start a new line
    {"cr\rover", "cr\\rover"},         // would go back to the start of the line
    {"tab\there", "tab\\there"},       // would move the cursor
    {"bs\b\x0b\x0c\x1f", "bs\\x08\\x0b\\x0c\\x1f"},
    {"del\x7f", "del\\x7f"},
    {"c1\xc2\x9b"
     "2J",
     "c1\\u009b2J"},               // U+009B, the one-character control sequence start
    {"nel\xc2\x85", "nel\\u0085"}, // next line
    {"raw\x9b"
     "2J",
     "raw\\x9b2J"}, // a byte that is not UTF-8 but a C1 control to a terminal
    {"raw\x80\x9f", "raw\\x80\\x9f"},
    {"latin\xe9.txt", "latin\xe9.txt"}, // a Latin-1 name keeps its bytes
    {"\xff\xfe", "\xff\xfe"},
    {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},                                // U+00A0 is shown, not acted on
    {"r\xe2\x80\xaetxt.exe", "r\\u202etxt.exe"},                     // right-to-left override
    {"i\xe2\x81\xa6x\xe2\x81\xa9", "i\\u2066x\\u2069"},              // isolates
    {"m\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "m\\u200e\\u200f\\u061c"}, // marks
    {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u2028ps\\u2029"},          // line and paragraph separators
    {"gr\xc3\xbc\xc3\x9f"
     "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
     "gr\xc3\xbc\xc3\x9f"
     "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
};

std::string Shown(const std::string& name)
{
    return platform::ToNative(PrintableText(platform::FromNative(name)));
}

TEST(PrintableText, ShowsWhatWouldActAndKeepsTheRest)
{
    for (const PrintableCase& c : kPrintableCases)
    {
        EXPECT_EQ(Shown(c.name), c.shown) << "name '" << c.name << "'";
        EXPECT_EQ(IsPrintable(c.name.data(), c.name.size()), c.shown == c.name) << "name '" << c.name << "'";
    }
}

TEST(PrintableText, WhatItShowsIsPrintedAsItIs)
{
    for (const PrintableCase& c : kPrintableCases)
    {
        const std::string shown = Shown(c.name);
        EXPECT_TRUE(IsPrintable(shown.data(), shown.size())) << "name '" << c.name << "'";
        EXPECT_EQ(Shown(shown), shown) << "name '" << c.name << "'";
    }
}

} // namespace
