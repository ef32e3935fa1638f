#include "gui/app/touchapp.h"

#include <memory>
#include <vector>

#include <wx/cmdline.h>
#include <wx/cshelp.h>
#include <wx/dialog.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/helpbase.h>
#include <wx/image.h>
#include <wx/memconf.h>
#include <wx/msgout.h>
#include <wx/utils.h>

#include "cli/cmdlinereport.h"
#include "core/support/resources.h"
#include "cli/startup.h"
#include "gui/app/settingsstore.h"
#include "cli/unattended.h"
#include "gui/app/helpbook.h"
#include "gui/dialogs/dialogex.h"
#include "gui/frame/frame.h"

namespace
{
/// True when `object` is the window `top` or lies inside it; a window inside one of the program's dialogs
/// does not count, so the key filter leaves the dialogs alone. The filter sees every event's object (timers,
/// sockets...), so the test is dynamic_cast: wxDynamicCast casts before it checks the class.
bool IsInsideTopWindow(wxObject* object, wxWindow* top)
{
    for (wxWindow* window = dynamic_cast<wxWindow*>(object); window; window = window->GetParent())
    {
        if (window == top)
            return true;
        if (dynamic_cast<wxDialog*>(window))
            return false;
    }
    return false;
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TouchApp, wxApp);

int TouchApp::s_nStartFailureCode = -1;

TouchApp::TouchApp()
    : m_pParser(nullptr), m_pForwardedEvent(nullptr), m_pHelpController(nullptr), m_nUnattendedExitCode(-1)
{
}

bool TouchApp::Initialize(int& argc_, wxChar** argv_)
{
    {
        // The toolkit's own complaint ("Unable to initialize GTK+") would say nothing about the command line.
        wxLogNull quiet;
        if (wxApp::Initialize(argc_, argv_))
            return true;
    }
    const std::vector<wxString> args(argv_, argv_ + argc_);
    InitCommandLineTranslation(argc_ > 1);
    s_nStartFailureCode = ReportNoDisplay(args);
    return false;
}

bool TouchApp::OnInit()
{
    SetAppIdentity(*this);
    InitTranslation(m_locale);

    if (argc > 1)
    {
        // The library prints the error and usage on standard error in window-mode programs here; show
        // them in a message box instead, where the user of a window sees them. The unattended touch shows
        // a bad value the same way.
        wxMessageOutput* previous = wxMessageOutput::Set(new wxMessageOutputMessageBox);
        int nExitCode = kExitCommandLineError;
        const wxArrayString& given = argv.GetArguments();
        const std::vector<wxString> args(given.begin(), given.end());
        if (!ReportBadCommandLine(args))
        {
            m_pParser = new wxCmdLineParser(argc, argv);
            AddCommandLineOptions(*m_pParser);
            if (m_pParser->Parse(false) == 0)
                nExitCode = RunUnattendedTouch(*m_pParser);
        }
        delete wxMessageOutput::Set(previous);
        wxDELETE(m_pParser);
        if (nExitCode != kExitCommandLineError)
        {
            // OnRun ends the process with this code at once; no window, no event loop, no settings.
            m_nUnattendedExitCode = nExitCode;
            return true;
        }
    }
    return StartWindowMode();
}

int TouchApp::OnRun()
{
    return m_nUnattendedExitCode >= 0 ? m_nUnattendedExitCode : wxApp::OnRun();
}

bool TouchApp::StartWindowMode()
{
    // The main window saves the settings when it closes; make sure their folder is there by then.
    CreateSettingsStore();
    EnsureSettingsFolder();

    wxFileSystem::AddHandler(new wxMemoryFSHandler);
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    // The help book is found beside the executable or in the installation. Without one the controller
    // stays empty (the library's viewer then opens without pages when help is asked for); start-up goes on.
    m_pHelpLayout = std::make_unique<wxMemoryConfig>();
    m_pHelpController = CreateHelpController(m_pHelpLayout.get());
    delete wxHelpProvider::Set(new wxDialogContextHelpProvider(m_pHelpController));

    srFrame* pFrame = new srFrame(nullptr, srFrame::ID_FRAME, _("Quillon Software Touch"), wxDefaultPosition,
                                  wxSize(600, 400),
                                  wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX |
                                      wxMAXIMIZE_BOX | wxCLOSE_BOX | wxWANTS_CHARS);
    // The help viewer has no parent: close it with the main window, or it would keep the program running.
    pFrame->Bind(wxEVT_CLOSE_WINDOW,
                 [this](wxCloseEvent& event)
                 {
                     if (m_pHelpController)
                         m_pHelpController->Quit();
                     event.Skip();
                 });
    pFrame->Show(true);
    return true;
}

int TouchApp::OnExit()
{
    wxDELETE(m_pParser);
    wxDELETE(m_pHelpController);
    return wxApp::OnExit();
}

int TouchApp::FilterEvent(wxEvent& event)
{
    if (FilterHelpKey(event) == wxEventFilter::Event_Processed)
        return wxEventFilter::Event_Processed;
    return FilterEnterKey(event, m_pForwardedEvent);
}

namespace
{
bool g_bInOwnHelpEvent = false;    // the help event FilterHelpKey made is being handled
bool g_bSwallowSystemHelp = false; // a help text was shown for F1: the system's own help event for it goes
} // namespace

int TouchApp::FilterHelpKey(wxEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_HELP)
    {
        // Where the system makes a help event of its own from F1 (Windows), the text is already shown.
        if (g_bSwallowSystemHelp && !g_bInOwnHelpEvent)
        {
            g_bSwallowSystemHelp = false;
            return wxEventFilter::Event_Processed;
        }
        return wxEventFilter::Event_Skip;
    }
    const bool bKey = type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK;
    if (bKey || (type >= wxEVT_LEFT_DOWN && type <= wxEVT_MOUSEWHEEL))
        g_bSwallowSystemHelp = false; // anything the user does after F1 ends its help request
    if (!bKey)
        return wxEventFilter::Event_Skip;
    const auto& key = static_cast<const wxKeyEvent&>(event);
    if (key.GetKeyCode() != WXK_F1 || key.GetModifiers() != wxMOD_NONE)
        return wxEventFilter::Event_Skip;
    // The key comes as its hook event first: every system makes it before a menu's accelerator takes the
    // key (Windows hands F1 to the Help menu's accelerator before a key-down event is made), then, unless
    // that was processed, as the focused control's key-down. The control asked about is the focused one.
    wxWindow* pWindow =
        type == wxEVT_KEY_DOWN ? dynamic_cast<wxWindow*>(event.GetEventObject()) : wxWindow::FindFocus();
    if (!pWindow)
        return wxEventFilter::Event_Skip;
    // The toolkit makes no help event of its own here: make the one a help key makes. The library's
    // default handler asks the help provider for the window and, when it has nothing to show, lets the
    // event go on to the parent window.
    wxHelpEvent help(wxEVT_HELP, pWindow->GetId(), wxGetMousePosition(), wxHelpEvent::Origin_Keyboard);
    help.SetEventObject(pWindow);
    g_bInOwnHelpEvent = true;
    const bool bShown = pWindow->GetEventHandler()->ProcessEvent(help);
    g_bInOwnHelpEvent = false;
    g_bSwallowSystemHelp = bShown;
    return bShown ? wxEventFilter::Event_Processed : wxEventFilter::Event_Skip;
}

int TouchApp::FilterEnterKey(wxEvent& event, wxEvent*& pForwardedEvent)
{
    if (&event == pForwardedEvent)
        return wxEventFilter::Event_Skip;
    wxWindow* pTop = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (!pTop)
        return wxEventFilter::Event_Skip;

    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN)
    {
        if (static_cast<wxKeyEvent&>(event).GetUnicodeKey() != 13 ||
            !IsInsideTopWindow(event.GetEventObject(), pTop))
            return wxEventFilter::Event_Skip;
        pForwardedEvent = &event;
        pTop->HandleWindowEvent(event);
        pForwardedEvent = nullptr;
        return wxEventFilter::Event_Processed;
    }
    if (type == wxEVT_NAVIGATION_KEY)
    {
        if (static_cast<wxNavigationKeyEvent&>(event).IsFromTab() ||
            !IsInsideTopWindow(event.GetEventObject(), pTop))
            return wxEventFilter::Event_Skip;
        // A navigation request that the Tab key did not make stands for Enter (the key code stays none).
        wxKeyEvent* pEnter = new wxKeyEvent(wxEVT_KEY_DOWN);
        pEnter->m_uniChar = 13;
        pForwardedEvent = pEnter;
        pTop->HandleWindowEvent(*pEnter);
        delete pEnter;
        pForwardedEvent = nullptr;
        return wxEventFilter::Event_Processed;
    }
    return wxEventFilter::Event_Skip;
}
