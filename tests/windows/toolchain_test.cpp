// What the Windows programs rely on from the cross toolchain and the cross-built toolkit, run under Wine:
// threads and exceptions of the statically linked runtime, wide file names through the toolkit, and the
// catalogs found in the folder layout the package installs.
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <windows.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

/// A fresh folder under the system's temporary folder, removed with everything in it at the end of scope.
class CTempDir
{
public:
    CTempDir()
    {
        const wxString base = wxFileName::CreateTempFileName("qvt");
        wxRemoveFile(base);
        m_path = base + "-d";
        if (!wxFileName::Mkdir(m_path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
            m_path.clear();
    }
    ~CTempDir()
    {
        if (!m_path.empty())
            wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
    }
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

// The toolkit's base library wants to be started once for the whole run.
class ToolkitEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_pInit = new wxInitializer; }
    void TearDown() override { delete m_pInit; }

private:
    wxInitializer* m_pInit = nullptr;
};
const auto* const kToolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

// The walk runs on a pool of workers: std::thread, std::mutex and std::exception_ptr come from the static
// winpthread and libgcc, and an exception thrown on a worker must reach the thread that joins it.
TEST(StaticRuntime, WorkersShareAMutexAndHandExceptionsBack)
{
    constexpr int kWorkers = 8, kRounds = 10000;
    std::mutex mutex;
    long counter = 0;
    std::vector<std::exception_ptr> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [&, w]
            {
                try
                {
                    for (int i = 0; i < kRounds; ++i)
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        ++counter;
                    }
                    if (w % 2)
                        throw std::runtime_error("worker " + std::to_string(w));
                }
                catch (...)
                {
                    failures[w] = std::current_exception();
                }
            });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(counter, long(kWorkers) * kRounds);
    for (int w = 0; w < kWorkers; ++w)
    {
        if (w % 2 == 0)
        {
            EXPECT_FALSE(failures[w]);
            continue;
        }
        ASSERT_TRUE(failures[w]);
        try
        {
            std::rethrow_exception(failures[w]);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "worker " + std::to_string(w));
        }
    }
}

// File names beyond the ANSI code page travel unchanged through the toolkit and the wide Windows calls.
TEST(WideNames, FilesNamedOutsideTheCodePageAreCreatedListedAndFound)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const wxString names[] = {
        wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f"
                           "e \xe2\x82\xac.txt"),           // Latin-1 and the euro sign
        wxString::FromUTF8("\xe6\x97\xa5\xe6\x9c\xac.txt"), // CJK
        wxString::FromUTF8("\xf0\x9f\x95\x92 clock.txt"),   // outside the BMP: a surrogate pair
    };
    for (const wxString& name : names)
    {
        wxFile f;
        ASSERT_TRUE(f.Create(dir.Path() + "\\" + name)) << name.utf8_str();
    }
    wxArrayString found;
    wxDir::GetAllFiles(dir.Path(), &found, wxEmptyString, wxDIR_FILES);
    ASSERT_EQ(found.size(), std::size(names));
    for (const wxString& name : names)
    {
        const std::wstring wide = (dir.Path() + "\\" + name).ToStdWstring();
        EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES) << name.utf8_str();
        EXPECT_NE(found.Index(dir.Path() + "\\" + name), wxNOT_FOUND) << name.utf8_str();
    }
}

// The package installs each catalog as <lang>\LC_MESSAGES\qvlang.mo beside the programs: the toolkit finds
// it there on Windows, and not from a layout it does not search.
TEST(Catalogs, GermanCatalogIsFoundInThePackageLayout)
{
    struct LayoutCase
    {
        const char* subfolder;
        bool found;
    };
    const LayoutCase cases[] = {
        {"de\\LC_MESSAGES", true},
        {"locale\\de\\LC_MESSAGES", false},
    };
    const wxString mo = wxString::FromUTF8(CATALOG_DIR) + "\\de\\LC_MESSAGES\\qvlang.mo";
    ASSERT_TRUE(wxFileExists(mo)) << mo.utf8_str();
    for (const LayoutCase& c : cases)
    {
        CTempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const wxString folder = dir.Path() + "\\" + c.subfolder;
        ASSERT_TRUE(wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxCopyFile(mo, folder + "\\qvlang.mo"));

        auto* translations = new wxTranslations;
        wxTranslations::Set(translations);
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(dir.Path());
        translations->SetLanguage(wxLANGUAGE_GERMAN);
        EXPECT_EQ(translations->AddCatalog("qvlang"), c.found) << c.subfolder;
        const wxString* text = translations->GetTranslatedString("Show the version and end", "qvlang");
        if (c.found)
        {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(*text, "Die Version zeigen und beenden");
        }
        else
            EXPECT_EQ(text, nullptr);
        wxTranslations::Set(nullptr);
    }
}
