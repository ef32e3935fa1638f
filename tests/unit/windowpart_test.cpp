// Where the command-line part looks for the window part, and which languages the catalog loader tries.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "core/support/catalogloader.h"
#include "cli/windowpart.h"
#include "testutil.h"

TEST(WindowPart, CandidatesFollowTheExecutableFolder)
{
    const struct
    {
        const char* exeDir;
        std::vector<std::string> candidates;
    } cases[] = {
        // An installation: its libexec folder first, then beside the executable.
        {"/usr/bin", {"/usr/libexec/qvtouch/qvtouch-window", "/usr/bin/qvtouch-window"}},
        {"/opt/touch 7/bin",
         {"/opt/touch 7/libexec/qvtouch/qvtouch-window", "/opt/touch 7/bin/qvtouch-window"}},
        {"/bin", {"/libexec/qvtouch/qvtouch-window", "/bin/qvtouch-window"}},
        // A build tree, or any folder not named bin: beside the executable only.
        {"/work/build", {"/work/build/qvtouch-window"}},
        {"/work/binaries", {"/work/binaries/qvtouch-window"}},
        {"/", {"/qvtouch-window"}},
        // An unknown folder: nowhere (never the current folder, never PATH).
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetWindowPartCandidates(c.exeDir), c.candidates) << c.exeDir;
}

TEST(WindowPart, RealExecutableDirIsTheTestProgramsFolder)
{
    const std::string dir = GetRealExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir[0], '/');
    struct stat info;
    EXPECT_EQ(stat((dir + "/unit_tests").c_str(), &info), 0) << dir;
}

TEST(CatalogLoader, CandidateLanguagesOfAPreferenceList)
{
    const struct
    {
        std::vector<const char*> preferred;
        std::vector<const char*> candidates;
    } cases[] = {
        {{"de_DE"}, {"de_DE", "de"}},
        {{"de_AT.UTF-8"}, {"de_AT", "de"}},
        {{"sr_RS.UTF-8@latin"}, {"sr_RS@latin", "sr_RS", "sr"}},
        {{"fr", "de_DE", "de"}, {"fr", "de_DE", "de"}},
        {{"en_GB", "en_US"}, {"en_GB", "en", "en_US"}},
        {{}, {}},
    };
    for (const auto& c : cases)
    {
        wxArrayString preferred;
        for (const char* name : c.preferred)
            preferred.Add(name);
        wxArrayString expected;
        for (const char* name : c.candidates)
            expected.Add(name);
        EXPECT_EQ(CCatalogLoader::GetCandidateLanguages(preferred), expected)
            << (c.preferred.empty() ? "" : c.preferred[0]);
    }
}

TEST(CatalogLoader, OnlyTheUsersLanguagesAreAvailable)
{
    // The library's default catalog folders come from its standard paths, which need it started.
    wxInitializer init;
    ASSERT_TRUE(init.IsOk());
    TempDir dir;
    for (const char* lang : {"de", "fr", "pt_BR"})
    {
        ASSERT_EQ(std::system(("mkdir -p '" + (dir / lang) + "/LC_MESSAGES'").c_str()), 0);
        dir.MakeFile(std::string(lang) + "/LC_MESSAGES/qvtest.mo");
    }
    CCatalogLoader::AddCatalogFolder(dir.Wx());
    // The environment the library reads the preference list from, put back afterwards.
    struct Env
    {
        const char* name;
        const char* value;
        std::string saved;
        bool had;
    } env[] = {{"LANGUAGE", "pt_BR:de_AT", {}, false},
               {"LC_ALL", nullptr, {}, false},
               {"LC_MESSAGES", nullptr, {}, false},
               {"LANG", "C.UTF-8", {}, false}};
    for (Env& e : env)
    {
        const char* old = std::getenv(e.name);
        e.had = old != nullptr;
        e.saved = old ? old : "";
        e.value ? setenv(e.name, e.value, 1) : unsetenv(e.name);
    }

    CCatalogLoader loader;
    const wxArrayString available = loader.GetAvailableTranslations("qvtest");
    EXPECT_NE(available.Index("pt_BR"), wxNOT_FOUND);
    EXPECT_NE(available.Index("de"), wxNOT_FOUND); // de_AT falls back to de
    EXPECT_EQ(available.Index("fr"), wxNOT_FOUND); // there, but nobody asked for it
    EXPECT_TRUE(loader.GetAvailableTranslations("nosuchcatalog").empty());

    for (const Env& e : env)
        e.had ? setenv(e.name, e.saved.c_str(), 1) : unsetenv(e.name);
}

TEST(CatalogLoader, EnvironmentLanguagesWithoutTheLibrarysTable)
{
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; nullptr unsets. Put back afterwards.
    const char* const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    const struct
    {
        const char* values[4];
        std::vector<const char*> languages;
    } cases[] = {
        {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, {"de_DE.UTF-8"}},
        {{"fr:de_AT", nullptr, nullptr, "de_DE.UTF-8"}, {"fr", "de_AT", "de_DE.UTF-8"}},
        {{"de", nullptr, nullptr, "C.UTF-8"}, {"de"}},            // the C locale names no language
        {{"", "pt_BR.UTF-8", "fr_FR", "de_DE"}, {"pt_BR.UTF-8"}}, // the first of the three set wins
        {{nullptr, "", "fr_FR", "de_DE"}, {"fr_FR"}},             // an empty one counts as not set
        {{"de::de", nullptr, nullptr, "POSIX"}, {"de"}},
        {{nullptr, nullptr, nullptr, nullptr}, {}},
    };
    std::string saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i)
    {
        const char* old = std::getenv(names[i]);
        had[i] = old != nullptr;
        saved[i] = old ? old : "";
    }
    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
            c.values[i] ? setenv(names[i], c.values[i], 1) : unsetenv(names[i]);
        wxArrayString expected;
        for (const char* name : c.languages)
            expected.Add(name);
        EXPECT_EQ(CCatalogLoader::GetEnvironmentLanguages(), expected)
            << (c.values[0] ? c.values[0] : "-") << " " << (c.values[3] ? c.values[3] : "-");
    }
    for (int i = 0; i < 4; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}
