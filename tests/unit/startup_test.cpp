#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/startup.h"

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
