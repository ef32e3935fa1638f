// The help book in the real help viewer: the Help button of a dialog whose help text is a topic number
// opens that topic's page through the program's help provider and the HTML help controller.
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/tipwin.h>
#include <wx/uiaction.h>

#include "core/support/resources.h"
#include "gui/dialogs/dialogex.h"
#include "gui/dialogs/ruledlg.h"
#include "fakehelp.h"
#include "guitest.h"
#include "modal.h"

namespace
{

/// A dialog of the program's kind with nothing but a Help button.
class HelpButtonDlg : public wxDialogEx
{
public:
    HelpButtonDlg()
    {
        SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
        Create(nullptr, wxID_ANY, wxS("Help"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, wxS("dialog"));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxButton(this, wxID_HELP, wxS("&Help")), 0, wxALL, 5);
        SetSizer(sizer);
        sizer->SetSizeHints(this);
    }
};

class HelpViewer : public testing::Test
{
protected:
    void SetUp() override
    {
        AddHelpBookHandler();
        m_controller = new wxHtmlHelpController(wxHF_DEFAULT_STYLE, nullptr);
        m_previous = wxHelpProvider::Set(new wxDialogContextHelpProvider(m_controller));
    }
    void TearDown() override
    {
        delete wxHelpProvider::Set(m_previous);
        delete m_controller;
        Settle();
    }

    /// The page the viewer shows: its file name inside the book, or empty when no viewer is open.
    wxString OpenedPage() const
    {
        wxHtmlHelpWindow* window = m_controller->GetHelpWindow();
        if (!window || !window->GetHtmlWindow())
            return wxString();
        return window->GetHtmlWindow()->GetOpenedPage().AfterLast(':');
    }

    wxHtmlHelpController* m_controller = nullptr;
    wxHelpProvider* m_previous = nullptr;
};

class HelpViewerBook : public HelpViewer, public testing::WithParamInterface<const char*>
{
};

TEST_P(HelpViewerBook, HelpButtonOpensThePageOfEachTopicNumber)
{
    const wxString book = FindHelpBook(BUILD_DIR, GetParam());
    ASSERT_TRUE(book.EndsWith(wxString(GetParam()).empty() ? "/qvtouch.htb" : "/de/qvtouch.htb")) << book;
    ASSERT_TRUE(m_controller->Initialize(book));
    const struct
    {
        const char* helpText;
        const char* page;
    } topics[] = {
        {"131174", "mainwindow.html"},
        {"131180", "touchoptions.html"},
        {"131201", "includeexclude.html"},
        {"131205", "filemask.html"},
    };
    for (const auto& topic : topics)
    {
        HelpButtonDlg dlg;
        dlg.SetHelpText(topic.helpText);
        dlg.Show();
        ClickButton(&dlg, wxID_HELP);
        EXPECT_TRUE(WaitFor([&] { return OpenedPage() == topic.page; })) << topic.helpText << ": " << OpenedPage();
        ASSERT_NE(m_controller->GetFrame(), nullptr);
        EXPECT_TRUE(m_controller->GetFrame()->IsShown());
        dlg.Hide();
    }
}

TEST_F(HelpViewer, UnknownTopicNumberOpensNothing)
{
    ASSERT_TRUE(m_controller->Initialize(FindHelpBook(BUILD_DIR)));
    EXPECT_FALSE(m_controller->DisplaySection(131999));
    EXPECT_EQ(OpenedPage(), "");
}

TEST_F(HelpViewer, F1InADialogOpensItsPageAndContentsTheFirstPage)
{
    ASSERT_TRUE(m_controller->Initialize(FindHelpBook(BUILD_DIR)));
    HelpKeyFilter filter;
    IncludeExcludeDlg dlg(nullptr, IncludeExcludeDlg::ID_INCLUDEEXCLUDEDLG,
                          wxS("Include/Exclude Files and Directories"));
    dlg.Show();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsShownOnScreen(); }));
    dlg.listCtrl->SetFocus();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == dlg.listCtrl || focus->GetParent() == dlg.listCtrl);
        }));
    wxUIActionSimulator().Char(WXK_F1);
    EXPECT_TRUE(WaitFor([&] { return OpenedPage() == "includeexclude.html"; })) << OpenedPage();
    dlg.Hide();

    ASSERT_TRUE(m_controller->DisplayContents());
    EXPECT_TRUE(WaitFor([&] { return OpenedPage() == "index.html"; })) << OpenedPage();
}

TEST_F(HelpViewer, F1OnAPictureButtonShowsItsNameAsATipWithoutOpeningTheViewer)
{
    ASSERT_TRUE(m_controller->Initialize(FindHelpBook(BUILD_DIR)));
    HelpKeyFilter filter;
    IncludeExcludeDlg dlg(nullptr, IncludeExcludeDlg::ID_INCLUDEEXCLUDEDLG,
                          wxS("Include/Exclude Files and Directories"));
    dlg.Show();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsShownOnScreen(); }));
    wxWindow* add = dlg.FindWindow(wxID_ADD);
    add->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == add; }));
    wxUIActionSimulator().Char(WXK_F1);
    auto tipShown = [&]
    {
        for (wxWindow* child : add->GetChildren())
            if (dynamic_cast<wxTipWindow*>(child) && child->IsShown())
                return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(tipShown)) << "the button's name is shown as a tip";
    EXPECT_TRUE(m_controller->GetFrame() == nullptr || !m_controller->GetFrame()->IsShown())
        << "the book has no section of that name: the viewer stays closed";
    dlg.Hide();
}

TEST_P(HelpViewerBook, RulesPageScreenshot)
{
    ASSERT_TRUE(m_controller->Initialize(FindHelpBook(BUILD_DIR, GetParam())));
    ASSERT_TRUE(m_controller->Display("rules.html"));
    ASSERT_NE(m_controller->GetFrame(), nullptr);
    m_controller->GetFrame()->SetSize(1000, 760);
    ASSERT_TRUE(WaitFor([&] { return OpenedPage() == "rules.html"; }));
    wxFileName::Mkdir(BUILD_DIR "/screenshots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString name = wxString(GetParam()).empty() ? "help_rules.png" : "help_rules_de.png";
    EXPECT_TRUE(SaveScreenshot(m_controller->GetFrame(), BUILD_DIR "/screenshots/" + name));
}

INSTANTIATE_TEST_SUITE_P(EnglishAndGerman, HelpViewerBook, testing::Values("", "de"));

} // namespace
