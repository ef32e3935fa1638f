// The application object: start-up, the choice between window mode and unattended mode, shut-down.
#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/intl.h>

class wxCmdLineParser;
class wxHelpControllerBase;

/// The application object of the window mode. Start-up sets the application's identity and loads the
/// translation catalog; a command line that parses, with good values, runs the unattended touch instead of
/// opening the settings store and the main window.
class TouchApp : public wxApp
{
public:
    TouchApp();

    /// Starts the library and the GUI toolkit. When the toolkit cannot open a display, says so as the
    /// command-line part does without one (ReportNoDisplay: a bad command line's error and usage, or one
    /// line) instead of the toolkit's own complaint, keeps that exit code for GetStartFailureCode and
    /// returns false.
    bool Initialize(int& argc, wxChar** argv) override;

    /// The exit code of a start that failed in Initialize (kExitCommandLineError or kExitNoDisplay, never
    /// the success code 255 of the library's failed start); -1 when none failed.
    static int GetStartFailureCode() { return s_nStartFailureCode; }

    /// Start-up. Returns true once the main window is shown, and also after an unattended run, whose exit
    /// code OnRun then returns (the unattended mode's codes, UnattendedExitCode). A command line that does
    /// not parse, or has a bad value, shows the error and the usage text in a message box
    /// (ReportBadCommandLine), then window mode starts as without arguments.
    bool OnInit() override;

    /// After an unattended run: its exit code, without an event loop. Otherwise the library's event loop.
    int OnRun() override;

    /// Deletes the parser (if still there) and the help controller; the library then deletes the global
    /// settings store, if window mode created one. The main window has saved it when it closed; the store
    /// saves only what changed after that, and says a failure on standard error alone.
    int OnExit() override;

    /// The key filter: Enter pressed in a control of the main window, or a navigation request that did not
    /// come from the Tab key, is handed to the main window as an Enter key-down (which runs the Touch
    /// command) and the control does not see it. Events inside the program's dialogs pass untouched.
    /// The key filter also gives F1 its meaning everywhere in the program (FilterHelpKey).
    int FilterEvent(wxEvent& event) override;

    /// The key filter's rule, for any application object: the top window is wxTheApp's; `pForwardedEvent`
    /// is the caller's guard against seeing its own forwarded event again (null when none is in progress).
    /// Returns wxEventFilter::Event_Processed when the event was forwarded, else Event_Skip.
    static int FilterEnterKey(wxEvent& event, wxEvent*& pForwardedEvent);

    /// F1 (without modifiers) pressed in any window of the program, the main window, a dialog or the help
    /// viewer alike, becomes a help request from the keyboard for the control that has the focus: the
    /// installed help provider is asked for that control and, while it finds no help text, for its parents
    /// in turn (a dialog ends the search, as dialogs block events). Returns wxEventFilter::Event_Processed
    /// when a help text was shown, so the control does not see the key; Event_Skip otherwise, and then the
    /// key goes on as usual (the Help menu's F1 accelerator shows the contents). The key is taken as its
    /// hook event, before any accelerator; a help event the system makes of the same key afterwards
    /// (Windows) is not shown again.
    static int FilterHelpKey(wxEvent& event);

private:
    /// Window mode: creates the settings store, registers the file-system and image handlers, creates the
    /// help controller and the help provider, then creates and shows the main window. Returns true.
    bool StartWindowMode();

    /// Loads the catalog "qvlang"; lives as long as the application.
    wxLocale m_locale;
    /// The command-line parser; exists only during start-up.
    wxCmdLineParser* m_pParser;
    /// The event the key filter is forwarding to the main window, if any (guards against re-entry).
    wxEvent* m_pForwardedEvent;
    /// The help controller (CreateHelpController); window mode only.
    wxHelpControllerBase* m_pHelpController;
    /// The help viewer's own layout, kept in memory so that it never lands in the settings file.
    std::unique_ptr<wxConfigBase> m_pHelpLayout;
    /// The exit code of the unattended run that start-up made; -1 in window mode.
    int m_nUnattendedExitCode;
    static int s_nStartFailureCode;

    wxDECLARE_DYNAMIC_CLASS(TouchApp);
};

wxDECLARE_APP(TouchApp);
