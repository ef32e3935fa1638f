// Small helpers shared by the unit tests.
#pragma once

#include <cstdlib>
#include <fstream>

#include <sys/resource.h>
#include <string>

#include <gtest/gtest.h>
#include <wx/string.h>

/// A fresh temporary folder for one test, removed with everything in it when the test ends.
class TempDir
{
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qvtouch-test-XXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        m_path = made ? made : "";
    }
    ~TempDir()
    {
        if (!m_path.empty())
            std::system(("chmod -R u+rwX '" + m_path + "' 2>/dev/null; rm -rf '" + m_path + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The folder's path, without a trailing "/".
    const std::string& Path() const { return m_path; }
    /// The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    wxString Wx(const std::string& name = "") const
    {
        return wxString::FromUTF8(name.empty() ? m_path : m_path + "/" + name);
    }

    /// Creates a file (and nothing else) with the given contents; returns its path.
    std::string MakeFile(const std::string& name, const std::string& contents = "x") const
    {
        std::string p = *this / name;
        std::ofstream(p) << contents;
        return p;
    }

private:
    std::string m_path;
};

/// Lowers this process's limit of open descriptors to `nLimit` for as long as it lives.
class LowFileLimit
{
public:
    explicit LowFileLimit(rlim_t nLimit)
    {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &m_old), 0);
        struct rlimit low = m_old;
        low.rlim_cur = nLimit;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    ~LowFileLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }
    LowFileLimit(const LowFileLimit&) = delete;
    LowFileLimit& operator=(const LowFileLimit&) = delete;

private:
    struct rlimit m_old;
};
