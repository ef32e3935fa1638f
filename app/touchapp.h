// The application object: start-up, the choice between window mode and unattended mode, shut-down.
#pragma once

#include <wx/app.h>
#include <wx/intl.h>

class wxCmdLineParser;
class wxHtmlHelpController;

/// The application object of the window mode. Start-up sets the application's identity, loads the
/// translation catalog and opens the settings store; a command line that parses runs the unattended
/// touch instead of opening the main window.
class TouchApp : public wxApp
{
public:
    TouchApp();

    /// Start-up. Returns false after an unattended run (the process then ends with exit code -1), true
    /// once the main window is shown. A command line that does not parse shows the parser's error and
    /// usage text in a message box, then window mode starts as without arguments.
    bool OnInit() override;

    /// Deletes the parser (if still there) and the help controller; the library then deletes the global
    /// settings store, which writes the settings file.
    int OnExit() override;

private:
    /// Window mode: registers the file-system and image handlers, then creates the help controller and
    /// the main window. Returns false when there is no main window to show.
    bool StartWindowMode();

    /// Loads the catalog "qvlang"; lives as long as the application.
    wxLocale m_locale;
    /// The command-line parser; exists only during start-up.
    wxCmdLineParser* m_pParser;
    /// The event the key filter is forwarding to the main window, if any (guards against re-entry).
    wxEvent* m_pForwardedEvent;
    /// The help controller; window mode only.
    wxHtmlHelpController* m_pHelpController;

    wxDECLARE_DYNAMIC_CLASS(TouchApp);
};

wxDECLARE_APP(TouchApp);
