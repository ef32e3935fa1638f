#include "app/touchapp.h"

#include <memory>

#include <wx/cmdline.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/msgout.h>

#include "app/startup.h"
#include "app/unattended.h"

wxIMPLEMENT_DYNAMIC_CLASS(TouchApp, wxApp);

TouchApp::TouchApp() : m_pParser(nullptr), m_pForwardedEvent(nullptr), m_pHelpController(nullptr) {}

bool TouchApp::OnInit()
{
    SetAppIdentity(*this);
    InitTranslation(m_locale);
    CreateSettingsStore();

    if (argc > 1)
    {
        m_pParser = new wxCmdLineParser(argc, argv);
        AddCommandLineOptions(*m_pParser);
        // The library prints the error and usage on standard error in window-mode programs here; show
        // them in a message box instead, where the user of a window sees them.
        wxMessageOutput* previous = wxMessageOutput::Set(new wxMessageOutputMessageBox);
        const bool parsed = m_pParser->Parse(true) == 0;
        delete wxMessageOutput::Set(previous);
        if (parsed)
        {
            RunUnattendedTouch(*m_pParser);
            wxDELETE(m_pParser);
            return false;
        }
        wxDELETE(m_pParser);
    }
    return StartWindowMode();
}

bool TouchApp::StartWindowMode()
{
    // The store writes its file at shut-down; make sure the folder is there by then.
    EnsureSettingsFolder();

    wxFileSystem::AddHandler(new wxMemoryFSHandler);
    wxImage::AddHandler(new wxXPMHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxGIFHandler);

    // The help controller and provider and the main window are created here once the main window exists;
    // until then there is nothing to show.
    return false;
}

int TouchApp::OnExit()
{
    wxDELETE(m_pParser);
    wxDELETE(m_pHelpController);
    return wxApp::OnExit();
}
