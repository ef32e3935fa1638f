// The process entry. A command line that parses, with good values, runs the unattended touch with only the
// base library started, so it works without a display (terminal, SSH, cron); everything else starts the GUI
// toolkit and the application object TouchApp, which shows what is wrong and opens the window. Without a
// display a bad command line is reported on standard error instead.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "app/startup.h"
#include "app/touchapp.h"
#include "app/unattended.h"
#include "platform/platform.h"

wxIMPLEMENT_APP_NO_MAIN(TouchApp);

namespace
{

/// The process's arguments as text, UTF-8 whatever the locale (bytes that are not UTF-8 are kept, so a
/// file name given on the command line reaches the file system unchanged).
class Arguments
{
public:
    Arguments(int argc, char** argv)
    {
        for (int i = 0; i < argc; ++i)
            m_strings.push_back(platform::FromNative(argv[i], std::strlen(argv[i])).ToStdWstring());
        for (std::wstring& s : m_strings)
            m_pointers.push_back(&s[0]);
        m_pointers.push_back(nullptr);
    }

    int Count() const { return static_cast<int>(m_strings.size()); }
    wchar_t** Vector() { return m_pointers.data(); }

private:
    std::vector<std::wstring> m_strings;
    std::vector<wchar_t*> m_pointers;
};

/// Swallows the parser's messages while the entry only checks whether the command line parses.
class SilentMessageOutput : public wxMessageOutput
{
protected:
    void Output(const wxString&) override {}
};

/// True when the command line parses and its values are good (a real date, time and offset); prints
/// nothing. Runs before the library is initialised.
bool CommandLineIsValid(Arguments& args)
{
    wxMessageOutput* previous = wxMessageOutput::Set(new SilentMessageOutput);
    wxCmdLineParser parser(args.Count(), args.Vector());
    AddCommandLineOptions(parser);
    bool valid = parser.Parse(false) == 0;
    delete wxMessageOutput::Set(previous);
    if (valid)
    {
        UnattendedRequest request;
        wxString strError;
        valid = ReadUnattendedRequest(parser, wxDateTime::Now(), request, strError);
    }
    return valid;
}

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

/// Start-up without the GUI toolkit: identity and translation as in window mode, then the command line.
/// The settings store is neither created nor read: nothing here needs it, and a damaged or huge settings
/// file must not matter. Returns the unattended touch's exit code (UnattendedExitCode), or 1 when the
/// command line does not parse (the library has printed its error and usage text on standard error).
int RunWithoutWindows(Arguments& args)
{
    wxApp::SetInstance(new wxAppConsole);
    int argc = args.Count();
    if (!wxEntryStart(argc, args.Vector()))
        return kExitCommandLineError;
    // Only failures reach the log (the unattended touch prints each as one line); the library's debug and
    // progress chatter does not. Nothing may create a settings store behind our back either.
    wxLog::SetLogLevel(wxLOG_Warning);
    wxConfigBase::DontCreateOnDemand();

    SetAppIdentity(*wxAppConsole::GetInstance());
    wxLocale locale;
    InitTranslation(locale);

    wxCmdLineParser parser(args.Count(), args.Vector());
    AddCommandLineOptions(parser);
    if (parser.Parse(true) != 0)
        return kExitCommandLineError;
    return RunUnattendedTouch(parser);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
    {
        Arguments args(argc, argv);
        if (CommandLineIsValid(args) || !HasDisplay())
            return RunWithoutWindows(args);
    }
    return wxEntry(argc, argv);
}
