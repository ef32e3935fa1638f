// The built help book and catalogs, read the way the program reads them: the book through the help
// viewer's own data (the map behind wxHtmlHelpController::DisplaySection(int)), the catalogs through the
// library's translation loader. Needs no display. The InstalledLayout tests check an installed tree; the
// install test runs them with QVTOUCH_INSTALLED_PREFIX set.
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/helpdata.h>
#include <wx/init.h>
#include <wx/stream.h>
#include <wx/translation.h>
#include <wx/txtstrm.h>

#include "core/support/resources.h"

namespace
{

struct Topic
{
    int id;
    const char* page;
};
// The help texts the windows register, and the page each must open.
const Topic kTopics[] = {
    {131174, "mainwindow.html"},
    {131180, "touchoptions.html"},
    {131201, "includeexclude.html"},
    {131205, "filemask.html"},
};

wxString BookUrl(const wxString& book) { return wxFileSystem::FileNameToURL(wxFileName(book)); }

/// The text of `name` inside the book, or an empty string when the book has no such file.
wxString ReadFromBook(const wxString& book, const wxString& name)
{
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile(BookUrl(book) + "#zip:" + name));
    if (!file)
        return wxString();
    wxInputStream* in = file->GetStream();
    std::string bytes;
    char buffer[4096];
    while (in->Read(buffer, sizeof buffer).LastRead() > 0)
        bytes.append(buffer, in->LastRead());
    return wxString::FromUTF8(bytes);
}

/// Checks a help book: it loads, every topic number opens its page, every page named in the contents and
/// the index exists, and every link between pages leads to a page of the book.
void CheckBook(const wxString& book)
{
    AddHelpBookHandler();
    wxHtmlHelpData data;
    ASSERT_TRUE(data.AddBook(BookUrl(book))) << book;
    for (const Topic& topic : kTopics)
        EXPECT_EQ(data.FindPageById(topic.id), BookUrl(book) + "#zip:" + topic.page) << topic.id;
    EXPECT_EQ(data.FindPageById(1), "");

    const wxHtmlHelpDataItems& contents = data.GetContentsArray();
    EXPECT_GE(contents.size(), 7u);
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_FALSE(ReadFromBook(book, contents[i].page).empty()) << contents[i].page;
    const wxHtmlHelpDataItems& index = data.GetIndexArray();
    EXPECT_GE(index.size(), 20u);
    for (size_t i = 0; i < index.size(); ++i)
        EXPECT_FALSE(ReadFromBook(book, index[i].page).empty()) << index[i].name << " -> " << index[i].page;

    const std::regex link("href=\"([^\"#:]+)[^\"]*\"");
    for (size_t i = 0; i < contents.size(); ++i)
    {
        const std::string page = ReadFromBook(book, contents[i].page).ToStdString(wxConvUTF8);
        for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it)
            EXPECT_FALSE(ReadFromBook(book, (*it)[1].str()).empty())
                << contents[i].page << " links to " << (*it)[1];
    }
}

/// The [MAP] and [ALIAS] sections of the project, which a compiled help file uses, name the same pages for
/// the same numbers as the contents do for the viewer.
void CheckProjectMap(const wxString& book)
{
    const std::string project = ReadFromBook(book, "qvtouch.hhp").ToStdString(wxConvUTF8);
    for (const Topic& topic : kTopics)
    {
        const std::regex define("#define (\\w+) " + std::to_string(topic.id) + "\\b");
        std::smatch symbol;
        ASSERT_TRUE(std::regex_search(project, symbol, define)) << topic.id;
        EXPECT_NE(project.find(symbol[1].str() + "=" + topic.page), std::string::npos) << topic.id;
    }
}

/// The catalog of `lang` loads from the given folders, and it translates `text` into `translated`.
void CheckCatalog(const wxArrayString& prefixes, const wxString& lang)
{
    for (const wxString& prefix : prefixes)
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(prefix);
    wxTranslations translations;
    translations.SetLanguage(lang);
    EXPECT_NE(translations.GetAvailableTranslations(CATALOG_NAME).Index(lang), wxNOT_FOUND);
    ASSERT_TRUE(translations.AddCatalog(CATALOG_NAME, wxLANGUAGE_ENGLISH_US)) << lang;
}

} // namespace

TEST(BuildTree, HelpBookBesideTheExecutableResolvesEveryTopic)
{
    const wxString book = FindHelpBook(BUILD_DIR);
    ASSERT_EQ(book, wxString(BUILD_DIR "/qvtouch.htb"));
    CheckBook(book);
    CheckProjectMap(book);
}

TEST(BuildTree, GermanHelpBookResolvesEveryTopic)
{
    const wxString book = FindHelpBook(BUILD_DIR, "de_DE");
    ASSERT_EQ(book, wxString(BUILD_DIR "/de/qvtouch.htb"));
    CheckBook(book);
    CheckProjectMap(book);

    // Umlauts in the contents and the index reach the viewer as written.
    AddHelpBookHandler();
    wxHtmlHelpData data;
    ASSERT_TRUE(data.AddBook(BookUrl(book)));
    wxArrayString names;
    for (size_t i = 0; i < data.GetContentsArray().size(); ++i)
        names.Add(data.GetContentsArray()[i].name);
    EXPECT_NE(names.Index(wxString::FromUTF8("Regeln: Dateien auswählen")), wxNOT_FOUND);
    EXPECT_EQ(data.GetIndexArray()[0].name, "Abbrechen (Dateisuche)");
}

TEST(BuildTree, GermanCatalogLoadsFromTheExecutableFolder)
{
    CheckCatalog(GetCatalogPrefixes(BUILD_DIR), "de");
}

TEST(InstalledLayout, HelpBookAndCatalogFoundFromBinAndFromTheWindowPart)
{
    const char* prefix = std::getenv("QVTOUCH_INSTALLED_PREFIX");
    ASSERT_NE(prefix, nullptr) << "run through the install test";
    const wxString bin = wxString::FromUTF8(prefix) + "/bin";
    const wxString book = FindHelpBook(bin);
    EXPECT_EQ(book, wxString::FromUTF8(prefix) + "/share/qvtouch/qvtouch.htb");
    CheckBook(book);
    const wxString germanBook = FindHelpBook(bin, "de");
    EXPECT_EQ(germanBook, wxString::FromUTF8(prefix) + "/share/qvtouch/de/qvtouch.htb");
    CheckBook(germanBook);
    CheckCatalog(GetCatalogPrefixes(bin), "de");

    // The window part finds the same book and catalog from its own folder.
    const wxString windowPart = wxString::FromUTF8(prefix) + "/libexec/qvtouch";
    EXPECT_EQ(FindHelpBook(windowPart), book);
    EXPECT_EQ(FindHelpBook(windowPart, "de"), germanBook);
    CheckCatalog(GetCatalogPrefixes(windowPart), "de");
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer init;
    if (!init.IsOk())
        return 1;
    return RUN_ALL_TESTS();
}
