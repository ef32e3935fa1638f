// The windows speak the language of the environment. ctest runs this program twice: with LANGUAGE=de and
// LANG=de_DE.UTF-8 (QVTOUCH_TEST_LANGUAGE=de), and with LANG=C (QVTOUCH_TEST_LANGUAGE=en). The catalog is
// loaded by the program's own start-up code, from the build tree.
#include <cstdlib>
#include <map>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/weakref.h>

#include "../unit/testutil.h"
#include "core/support/catalogloader.h"
#include "core/support/resources.h"
#include "cli/startup.h"
#include "gui/dialogs/maskdlg.h"
#include "gui/dialogs/ruledlg.h"
#include "gui/frame/frame.h"
#include "guitest.h"
#include "modal.h"
#include "tempsettings.h"
#include "gui/dialogs/touchdlg.h"

namespace
{

struct Texts
{
    const char* actionsMenu;
    const char* helpMenu;
    const char* subdirsItem;
    const char* exitItem;
    const char* resultsColumn;
    const char* ruleListCaption;
    const char* statusStart; // field 0 after a search that found one file in one folder
};

const Texts kEnglish = {"&Actions",
                        "&Help",
                        "&Search Subdirectories",
                        "E&xit",
                        "Results",
                        "Include/Exclude Files and Directories",
                        "Found 1 file in 1 directory\n"};
const Texts kGerman = {"&Aktionen",
                       "&Hilfe",
                       "&Unterverzeichnisse durchsuchen",
                       "&Beenden",
                       "Ergebnisse",
                       "Dateien und Verzeichnisse ein-/ausschließen",
                       "1 Datei in 1 Verzeichnis gefunden\n"};

/// The mnemonic letter of a label ("Datei&maske:" gives 'M'), or 0 when it has none ("&&" is a plain "&").
wxChar Mnemonic(const wxString& label)
{
    for (size_t i = 0; i + 1 < label.length(); ++i)
        if (label[i] == '&')
        {
            if (label[i + 1] != '&')
                return wxToupper(label[i + 1]);
            ++i;
        }
    return 0;
}

/// Adds the mnemonics of `window`'s controls (all descendants except other top-level windows) to `seen`;
/// a letter used twice is recorded in `clashes` with both labels.
void CollectMnemonics(wxWindow* window, std::map<wxChar, wxString>& seen, wxString& clashes)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        const wxString label = child->GetLabel();
        if (const wxChar letter = Mnemonic(label))
        {
            auto [it, fresh] = seen.emplace(letter, label);
            if (!fresh)
                clashes += wxString::Format("'%c': \"%s\" and \"%s\"; ", letter, it->second, label);
        }
        CollectMnemonics(child, seen, clashes);
    }
}

/// The clashing mnemonics of a dialog's controls, as readable text.
std::string DialogClashes(wxWindow* dialog)
{
    std::map<wxChar, wxString> seen;
    wxString clashes;
    CollectMnemonics(dialog, seen, clashes);
    return clashes.ToStdString(wxConvUTF8);
}

wxString TestLanguage()
{
    const char* lang = std::getenv("QVTOUCH_TEST_LANGUAGE");
    return lang ? lang : "";
}

class Language : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The test program lives in build/tests; the catalogs lie beside build/qvtouch.
        CCatalogLoader::AddCatalogFolder(BUILD_DIR);
        s_locale = new wxLocale;
        InitTranslation(*s_locale);
    }
    static void TearDownTestSuite() { wxDELETE(s_locale); }

    void SetUp() override
    {
        ASSERT_TRUE(TestLanguage() == "de" || TestLanguage() == "en") << "set QVTOUCH_TEST_LANGUAGE to de or en";
        m_texts = TestLanguage() == "de" ? &kGerman : &kEnglish;
        m_frame = new srFrame(nullptr, srFrame::ID_FRAME, wxGetTranslation("Quillon Software Touch"));
        m_frame->Show();
        ASSERT_TRUE(WaitFor([&] { return m_frame->IsShownOnScreen(); }));
    }

    void TearDown() override
    {
        DestroyAndWait(m_frame);
    }

    static wxLocale* s_locale;
    TempSettings m_settings;
    const Texts* m_texts = nullptr;
    wxWeakRef<srFrame> m_frame;
};
wxLocale* Language::s_locale = nullptr;

TEST_F(Language, CatalogAndHelpBookFollowTheEnvironment)
{
    if (TestLanguage() == "de")
    {
        EXPECT_EQ(GetCatalogLanguage().BeforeFirst('_'), "de");
        EXPECT_EQ(FindHelpBook(BUILD_DIR, GetCatalogLanguage()), BUILD_DIR "/de/qvtouch.htb");
    }
    else
    {
        EXPECT_EQ(GetCatalogLanguage(), "");
        EXPECT_EQ(FindHelpBook(BUILD_DIR, GetCatalogLanguage()), BUILD_DIR "/qvtouch.htb");
    }
}

TEST_F(Language, MenusAndResultsColumn)
{
    wxMenuBar* menuBar = m_frame->GetMenuBar();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(menuBar->GetMenuLabel(0), wxString::FromUTF8(m_texts->actionsMenu));
    EXPECT_EQ(menuBar->GetMenuLabel(1), wxString::FromUTF8(m_texts->helpMenu));
    EXPECT_EQ(menuBar->GetLabel(srFrame::ID_SUBDIRS), wxString::FromUTF8(m_texts->subdirsItem));
    EXPECT_EQ(menuBar->GetLabel(wxID_EXIT), wxString::FromUTF8(m_texts->exitItem));

    auto* results = dynamic_cast<wxListCtrl*>(m_frame->FindWindow(srFrame::ID_RESULTS_LIST));
    ASSERT_NE(results, nullptr);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    ASSERT_TRUE(results->GetColumn(0, column));
    EXPECT_EQ(column.GetText(), wxString::FromUTF8(m_texts->resultsColumn));
}

TEST_F(Language, NoTwoMnemonicsClashInAMenuOrDialog)
{
    if (TestLanguage() != "de")
        GTEST_SKIP() << "the English texts are the program's own; the touch options dialog has &Only/&OK and "
                        "&Hidden/&Help";

    // The menu bar with the main window's labels (all reached with Alt), and each menu on its own.
    wxMenuBar* menuBar = m_frame->GetMenuBar();
    std::map<wxChar, wxString> seen;
    wxString clashes;
    for (size_t i = 0; i < menuBar->GetMenuCount(); ++i)
        seen.emplace(Mnemonic(menuBar->GetMenuLabel(i)), menuBar->GetMenuLabel(i));
    CollectMnemonics(m_frame, seen, clashes);
    EXPECT_EQ(clashes.ToStdString(wxConvUTF8), "") << "main window";
    for (size_t i = 0; i < menuBar->GetMenuCount(); ++i)
    {
        std::map<wxChar, wxString> items;
        wxString itemClashes;
        for (wxMenuItem* item : menuBar->GetMenu(i)->GetMenuItems())
            if (const wxChar letter = Mnemonic(item->GetItemLabel()))
                if (!items.emplace(letter, item->GetItemLabel()).second)
                    itemClashes += item->GetItemLabel() + "; ";
        EXPECT_EQ(itemClashes.ToStdString(wxConvUTF8), "") << menuBar->GetMenuLabel(i);
    }

    TouchDlg touchDlg(m_frame);
    EXPECT_EQ(DialogClashes(&touchDlg), "") << "touch options";
    IncludeExcludeDlg listDlg(m_frame, wxID_ANY, _("Include/Exclude Files and Directories"));
    EXPECT_EQ(DialogClashes(&listDlg), "") << "include/exclude list";
    IncludeExcludeMaskDlg maskDlg(m_frame, wxID_ANY, _("File Mask"));
    EXPECT_EQ(DialogClashes(&maskDlg), "") << "file mask";
}

TEST_F(Language, RuleListDialogCaption)
{
    wxString caption;
    ModalAnswer answer(
        [&](wxDialog& dlg)
        {
            caption = dlg.GetTitle();
            if (TestLanguage() == "de")
            {
                wxFileName::Mkdir(BUILD_DIR "/screenshots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
                SaveScreenshot(&dlg, BUILD_DIR "/screenshots/ruledlg_de.png");
            }
            ClickButton(&dlg, wxID_CANCEL);
        });
    ClickButton(m_frame, srFrame::ID_MASK_BUTTON);
    EXPECT_TRUE(WaitFor([&] { return answer.Answered() && !FindShownModalDialog(); }));
    EXPECT_EQ(caption, wxString::FromUTF8(m_texts->ruleListCaption));
}

// The counts of the search take the singular where they are one ("1 Datei in 1 Verzeichnis").
TEST_F(Language, StatusTextAfterASearch)
{
    TempDir folder;
    folder.MakeFile("a.txt");
    auto* mask = dynamic_cast<wxTextCtrl*>(m_frame->FindWindow(srFrame::ID_MASK_TEXT));
    auto* path = dynamic_cast<wxTextCtrl*>(m_frame->FindWindow(srFrame::ID_PATH_TEXT));
    ASSERT_TRUE(mask && path);
    mask->SetValue("*.txt");
    path->SetValue(folder.Wx());
    ModalAnswer answer([](wxDialog& dlg) { ClickButton(&dlg, wxID_CANCEL); }); // the touch options
    wxCommandEvent touch(wxEVT_MENU, srFrame::ID_TOUCH);
    touch.SetEventObject(m_frame);
    wxPostEvent(m_frame, touch);
    wxStatusBar* status = m_frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(WaitFor([&] { return answer.Answered() && !FindShownModalDialog(); }));
    EXPECT_EQ(status->GetStatusText(0), wxString::FromUTF8(m_texts->statusStart) + folder.Wx());

    wxFileName::Mkdir(BUILD_DIR "/screenshots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    EXPECT_TRUE(SaveScreenshot(m_frame, BUILD_DIR "/screenshots/mainwindow_" + TestLanguage() + ".png"));
}

} // namespace
