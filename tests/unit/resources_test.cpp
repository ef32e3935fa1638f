// Where the program looks for its catalogs and its help book: beside the executable, then in the
// installation the executable belongs to.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/support/resources.h"
#include "testutil.h"

namespace
{
// The ASSERT inside this helper returns from the helper only: a failed mkdir is recorded as a
// failure, but the calling test goes on. With -p the missing parents are made as well and an
// existing folder is no error, so "bin/de" needs no earlier call for "bin".
void MakeDirs(const std::string& path) { ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0); }
} // namespace

TEST(CatalogPrefixes, BuildTreeFolderIsTheOnlyPrefix)
{
    // The last folder name is neither "bin" nor the program's folder below "libexec", so no share
    // folder is derived from it.
    const wxArrayString prefixes = GetCatalogPrefixes("/work/build");
    ASSERT_EQ(prefixes.size(), 1u);
    EXPECT_EQ(prefixes[0], "/work/build");
}

TEST(CatalogPrefixes, InstalledExecutableAlsoSearchesShareLocale)
{
    // The last part is taken off and "share/locale" put in its place: "/opt/touch/bin" gives
    // "/opt/touch" and then "/opt/touch/share/locale".
    const wxArrayString prefixes = GetCatalogPrefixes("/opt/touch/bin");
    ASSERT_EQ(prefixes.size(), 2u);
    EXPECT_EQ(prefixes[0], "/opt/touch/bin"); // the executable's own folder comes first
    EXPECT_EQ(prefixes[1], "/opt/touch/share/locale");
    // A separator at the end must not hide the "bin" before it.
    EXPECT_EQ(GetCatalogPrefixes("/usr/bin/")[1], "/usr/share/locale");
    // The parent of "/bin" is the root, and joining must not double its separator.
    EXPECT_EQ(GetCatalogPrefixes("/bin")[1], "/share/locale");
}

TEST(CatalogPrefixes, InstalledWindowPartSearchesTheSameShareLocale)
{
    // Two parts come off here instead of one: "/opt/touch/libexec/qvtouch" leads back to
    // "/opt/touch".
    const wxArrayString prefixes = GetCatalogPrefixes("/opt/touch/libexec/qvtouch");
    ASSERT_EQ(prefixes.size(), 2u);
    EXPECT_EQ(prefixes[1], "/opt/touch/share/locale");
    EXPECT_EQ(GetCatalogPrefixes("/libexec/qvtouch")[1], "/share/locale");
    // Only the program's own folder below libexec marks an installation.
    EXPECT_EQ(GetCatalogPrefixes("/opt/touch/libexec").size(), 1u);
    // The parent folder's name counts too: "lib" in place of "libexec" gives no second prefix.
    EXPECT_EQ(GetCatalogPrefixes("/opt/touch/lib/qvtouch").size(), 1u);
}

TEST(CatalogPrefixes, NoExecutableFolderGivesNoPrefix) { EXPECT_TRUE(GetCatalogPrefixes("").empty()); }

TEST(HelpBook, FoundBesideTheExecutableFirst)
{
    TempDir dir;
    MakeDirs(dir / "bin");
    MakeDirs(dir / "share/qvtouch");
    dir.MakeFile("share/qvtouch/qvtouch.htb");
    // The book beside the executable does not exist yet, so this lookup has to fall through to the
    // share folder. The file made next then takes precedence, which also shows that an earlier
    // answer is not kept.
    EXPECT_EQ(FindHelpBook(dir.Wx("bin")), dir.Wx("share/qvtouch/qvtouch.htb"));
    dir.MakeFile("bin/qvtouch.htb");
    EXPECT_EQ(FindHelpBook(dir.Wx("bin")), dir.Wx("bin/qvtouch.htb"));
}

TEST(HelpBook, ShareFolderCountsOnlyForAnExecutableInBin)
{
    TempDir dir;
    MakeDirs(dir / "build");
    MakeDirs(dir / "share/qvtouch");
    dir.MakeFile("share/qvtouch/qvtouch.htb");
    // The book does lie in the share folder next to "build"; the lookup must still come back
    // empty, because the folder's name is not "bin".
    EXPECT_EQ(FindHelpBook(dir.Wx("build")), "");
}

TEST(HelpBook, MissingBookGivesEmptyPath)
{
    TempDir dir;
    MakeDirs(dir / "bin");
    EXPECT_EQ(FindHelpBook(dir.Wx("bin")), "");
    // An empty folder name gives an empty path too, rather than a search from the current folder
    // or the root.
    EXPECT_EQ(FindHelpBook(wxString()), "");
}

TEST(HelpBook, BookOfTheLanguageBeforeTheDefaultBook)
{
    TempDir dir;
    MakeDirs(dir / "bin/de");
    dir.MakeFile("bin/qvtouch.htb");
    dir.MakeFile("bin/de/qvtouch.htb");
    const struct
    {
        const char* lang;
        const char* book;
    } cases[] = {
        {"de", "bin/de/qvtouch.htb"},
        {"de_DE", "bin/de/qvtouch.htb"},     // the language without its region
        {"de_AT.UTF-8", "bin/de/qvtouch.htb"}, // and without the character set
        {"fr", "bin/qvtouch.htb"},           // no French book: the default one
        {"", "bin/qvtouch.htb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindHelpBook(dir.Wx("bin"), c.lang), dir.Wx(c.book)) << c.lang;
}

// The name asked for is part of each step of the search, so a file of the other kind never ends
// it. For "de_DE" and the book name, bin/de holds just the .chm file, and the search goes on to
// bin/qvtouch.htb.
TEST(HelpBook, CompiledHelpFileFoundInTheBooksPlacesByItsOwnName)
{
    TempDir dir;
    MakeDirs(dir / "bin/de");
    MakeDirs(dir / "share/qvtouch");
    dir.MakeFile("bin/qvtouch.htb");
    dir.MakeFile("bin/de/qvtouch.chm");
    dir.MakeFile("share/qvtouch/qvtouch.chm");
    const struct
    {
        const char* lang;
        const char* name;
        const char* found;
    } cases[] = {
        {"de_DE", COMPILED_HELP_NAME, "bin/de/qvtouch.chm"},
        {"fr", COMPILED_HELP_NAME, "share/qvtouch/qvtouch.chm"}, // no bin/qvtouch.chm: the installed one
        {"de_DE", HELP_BOOK_NAME, "bin/qvtouch.htb"},            // a compiled file is no help book
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindHelpBook(dir.Wx("bin"), c.lang, c.name), dir.Wx(c.found)) << c.lang << " " << c.name;
}

TEST(HelpBook, InstalledBookOfTheLanguage)
{
    TempDir dir;
    MakeDirs(dir / "bin");
    MakeDirs(dir / "share/qvtouch/de");
    dir.MakeFile("share/qvtouch/qvtouch.htb");
    dir.MakeFile("share/qvtouch/de/qvtouch.htb");
    EXPECT_EQ(FindHelpBook(dir.Wx("bin"), "de_DE"), dir.Wx("share/qvtouch/de/qvtouch.htb"));
    // There is no folder for "en_US" or "en", so the installed default book is the answer.
    EXPECT_EQ(FindHelpBook(dir.Wx("bin"), "en_US"), dir.Wx("share/qvtouch/qvtouch.htb"));
}

TEST(HelpBook, InstalledBookFoundFromTheWindowPart)
{
    TempDir dir;
    MakeDirs(dir / "libexec/qvtouch");
    MakeDirs(dir / "share/qvtouch/de");
    dir.MakeFile("share/qvtouch/qvtouch.htb");
    dir.MakeFile("share/qvtouch/de/qvtouch.htb");
    // From libexec/qvtouch the search climbs two levels to reach share/qvtouch, as the catalog
    // search does.
    EXPECT_EQ(FindHelpBook(dir.Wx("libexec/qvtouch")), dir.Wx("share/qvtouch/qvtouch.htb"));
    EXPECT_EQ(FindHelpBook(dir.Wx("libexec/qvtouch"), "de_DE"), dir.Wx("share/qvtouch/de/qvtouch.htb"));
}

TEST(ExecutableDir, IsTheFolderOfTheRunningTestProgram)
{
    const wxString dir = GetExecutableDir();
    ASSERT_FALSE(dir.empty());
    struct stat info;
    // The program has to be built under the name unit_tests, otherwise stat finds nothing at this
    // path and the test fails.
    ASSERT_EQ(stat((dir + "/unit_tests").utf8_str(), &info), 0) << dir;
}
