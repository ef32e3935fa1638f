// The settings store: only the keys an instance changed are written, into the file as it is on disk at
// that moment, which is replaced atomically with its mode (and a link stays a link); a read-only file is
// left alone.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "gui/app/settingsstore.h"
#include "testutil.h"

namespace
{
/// The store finds the user's folders through the application's traits: the library is started for the
/// run (no display needed).
class LibraryEnvironment : public testing::Environment
{
public:
    void SetUp() override { wxInitialize(); }
    void TearDown() override { wxUninitialize(); }
};
testing::Environment* const g_library = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

CSettingsStore* Open(const std::string& path)
{
    return new CSettingsStore("Quillon Software Touch", "Quillon Software Inc.", wxString::FromUTF8(path));
}
} // namespace

TEST(SettingsStore, TwoInstancesKeepEachOthersKeysAndLinesAddedMeanwhile)
{
    TempDir dir;
    const std::string file = dir.MakeFile("touch.cfg", "a line without an equals sign\n"
                                                       "Main frame=1,2,300,400,0,0\n"
                                                       "Path=/start\n"
                                                       "Mask=a\\b\n"
                                                       "Somebody else's key=kept\n"
                                                       "[Foreign group]\n"
                                                       "setting=also kept\n");
    wxLogNull quiet; // the library complains about the line without "=" while it reads the file
    std::unique_ptr<CSettingsStore> a(Open(file));
    std::unique_ptr<CSettingsStore> b(Open(file));

    b->Write("Path", wxString("/from-b"));
    b->Write("Subdirectories", true);
    ASSERT_TRUE(b->Save()) << b->GetSaveError();
    { // The user (or another program) adds a line meanwhile.
        std::ofstream out(file, std::ios::app);
        out << "Added=meanwhile\n";
    }
    a->Write("Main frame", wxString("10,20,500,600,0,0"));
    a->Write("Path", wxString("/start")); // read at start and written back unchanged: not A's change
    a->Write("Mask", wxString("a\\b"));
    ASSERT_TRUE(a->Save()) << a->GetSaveError();

    // Each line stands as it stood; a changed one is written as the library writes a key (a space in its
    // name escaped), a new one goes after the last key of its group.
    EXPECT_EQ(ReadFile(file), "a line without an equals sign\n"
                              "Main\\ frame=10,20,500,600,0,0\n"
                              "Path=/from-b\n"
                              "Mask=a\\b\n"
                              "Somebody else's key=kept\n"
                              "Subdirectories=1\n"
                              "[Foreign group]\n"
                              "setting=also kept\n"
                              "Added=meanwhile\n");
    EXPECT_FALSE(a->HasUnsavedChanges());
}

TEST(SettingsStore, NothingChangedWritesNothing)
{
    TempDir dir;
    const std::string file = dir.MakeFile("touch.cfg", "Path=/start\n");
    struct stat before = {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    std::unique_ptr<CSettingsStore> store(Open(file));
    store->Write("Path", wxString("/start"));
    store->Write("Path", wxString("/other"));
    store->Write("Path", wxString("/start")); // back to what the file holds
    EXPECT_FALSE(store->HasUnsavedChanges());
    EXPECT_TRUE(store->Save());
    EXPECT_TRUE(store->Flush());
    struct stat after = {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was not replaced";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(SettingsStore, FileIsReplacedWithItsModeAndNoTemporaryFileIsLeft)
{
    for (mode_t mode : {0600, 0640, 0664, 0200})
    {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string file = dir.MakeFile("touch.cfg", "Path=/start\n");
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        struct stat before = {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        std::unique_ptr<CSettingsStore> store(Open(file));
        store->Write("Path", wxString("/changed"));
        ASSERT_TRUE(store->Save()) << store->GetSaveError();
        struct stat after = {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file, not written in place";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(ReadFile(file), "Path=/changed\n");
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"touch.cfg"});
    }
}

TEST(SettingsStore, LinkedFileStaysALinkAndItsTargetIsReplaced)
{
    TempDir dir;
    mkdir((dir / "dotfiles").c_str(), 0755);
    const std::string target = dir.MakeFile("dotfiles/touch.cfg", "Path=/start\nOther=1\n");
    mkdir((dir / "config").c_str(), 0755);
    const std::string link = dir / "config/touch.cfg";
    ASSERT_EQ(symlink("../dotfiles/touch.cfg", link.c_str()), 0);
    std::unique_ptr<CSettingsStore> store(Open(link));
    store->Write("Path", wxString("/changed"));
    ASSERT_TRUE(store->Save()) << store->GetSaveError();
    struct stat st = {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(target), "Path=/changed\nOther=1\n");
    EXPECT_EQ(Names(dir / "config"), std::vector<std::string>{"touch.cfg"});
}

TEST(SettingsStore, ReadOnlyFileIsLeftAsItIsEvenForRoot)
{
    TempDir dir;
    const std::string original = "Path=/start\nOther=1\n";
    const std::string file = dir.MakeFile("touch.cfg", original);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    std::unique_ptr<CSettingsStore> store(Open(file));
    store->Write("Path", wxString("/changed"));
    EXPECT_FALSE(store->Save());
    EXPECT_NE(store->GetSaveError().find("read-only"), wxString::npos) << store->GetSaveError();
    EXPECT_NE(store->GetSaveError().find(wxString::FromUTF8(file)), wxString::npos) << store->GetSaveError();
    EXPECT_TRUE(store->HasUnsavedChanges());
    EXPECT_EQ(ReadFile(file), original);
    struct stat st = {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"touch.cfg"});
}

TEST(SettingsStore, NewFileIsCreatedInAMissingFolderWithTheUsualMode)
{
    TempDir dir;
    const std::string file = dir / "config/sub/touch.cfg";
    const mode_t previous = umask(022);
    std::unique_ptr<CSettingsStore> store(Open(file));
    store->Write("Path", wxString("/first"));
    const bool saved = store->Save();
    umask(previous);
    ASSERT_TRUE(saved) << store->GetSaveError();
    EXPECT_EQ(ReadFile(file), "Path=/first\n");
    struct stat st = {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Where the settings file lives.
namespace
{

/// Sets or unsets one environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_hadValue = old != nullptr;
        if (old)
            m_oldValue = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_hadValue)
            setenv(m_name.c_str(), m_oldValue.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_oldValue;
    bool m_hadValue;
};

struct SettingsPathCase
{
    const char* xdgConfigHome; // null: unset
    const char* expected;
};

const SettingsPathCase kSettingsPathCases[] = {
    {"/srv/cfg", "/srv/cfg/Quillon Software Touch.cfg"},
    {"/srv/cfg/", "/srv/cfg/Quillon Software Touch.cfg"},
    {nullptr, "/home/u/.config/Quillon Software Touch.cfg"},
    {"", "/home/u/.config/Quillon Software Touch.cfg"},
    {"relative/cfg", "/home/u/.config/Quillon Software Touch.cfg"}, // only an absolute path counts
};

TEST(SettingsFile, LivesInTheUsersConfigurationFolder)
{
    ScopedEnv home("HOME", "/home/u");
    for (const SettingsPathCase& c : kSettingsPathCases)
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(GetSettingsFilePath().utf8_string(), c.expected)
            << "XDG_CONFIG_HOME " << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
    }
}

} // namespace
