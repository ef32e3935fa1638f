// The entry of `qvtouch`, the command-line part of the program. It is linked with the base library only,
// so it needs no display and maps no GUI toolkit. A command line that parses, with good values, runs the
// unattended touch (terminal, SSH, cron). Everything else is window mode: no arguments, or a bad command
// line. Without a display that can be reached (platform::IsDisplayReachable: none named, or a stale one)
// it ends here: a bad line is reported on standard error (exit code 1), no arguments are one line (exit
// code 3). Otherwise the run is handed over to the window part (cli/windowpart.h) with the same arguments
// and environment, which shows what is wrong with the command line, if anything, and opens the window;
// should the display fail it after all, it says the same as this part would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "cli/cmdlinereport.h"
#include "cli/failurelog.h"
#include "cli/startup.h"
#include "cli/unattended.h"
#include "cli/windowpart.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "core/support/printable.h"

namespace
{

/// The process's arguments as text (platform::GetProgramArguments). The program's name, which only the
/// usage text shows, is kept as PrintableText shows it.
class Arguments
{
public:
    Arguments(int argc, char** argv)
    {
        const std::vector<wxString> args = platform::GetProgramArguments(argc, argv);
        for (size_t i = 0; i < args.size(); ++i)
            m_strings.push_back((i == 0 ? PrintableText(args[i]) : args[i]).ToStdWstring());
        for (std::wstring& s : m_strings)
            m_pointers.push_back(&s[0]);
        m_pointers.push_back(nullptr);
    }

    int Count() const { return static_cast<int>(m_strings.size()); }
    wchar_t** Vector() { return m_pointers.data(); }
    std::vector<wxString> Strings() const
    {
        return std::vector<wxString>(m_strings.begin(), m_strings.end());
    }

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

/// Parses the command line with the options, printing nothing; runs before the library is initialised.
/// Returns the parser when the line parses and its values are good (a real date, time and offset), else
/// null.
std::unique_ptr<wxCmdLineParser> ParseQuietly(Arguments& args)
{
    wxMessageOutput* previous = wxMessageOutput::Set(new SilentMessageOutput);
    auto parser = std::make_unique<wxCmdLineParser>(args.Count(), args.Vector());
    AddCommandLineOptions(*parser);
    bool valid = parser->Parse(false) == 0;
    delete wxMessageOutput::Set(previous);
    if (valid)
    {
        UnattendedRequest request;
        wxString strError;
        valid = ReadUnattendedRequest(*parser, wxDateTime::Now(), request, strError);
    }
    if (!valid)
        parser.reset();
    return parser;
}

/// Starts the base library (no GUI toolkit) with identity and translation (InitCommandLineTranslation; the
/// library's own texts only with `bLibraryTexts`). The settings store is neither created nor read: nothing
/// here needs it, and a damaged or huge settings file must not matter. Returns false when the library cannot
/// start.
bool StartBaseLibrary(Arguments& args, bool bLibraryTexts)
{
    wxApp::SetInstance(new wxAppConsole);
    int argc = args.Count();
    if (!wxEntryStart(argc, args.Vector()))
        return false;
    // Only failures reach the log (the unattended touch prints each as one line); the library's debug and
    // progress chatter does not. Nothing may create a settings store behind our back either.
    wxLog::SetLogLevel(wxLOG_Warning);
    wxConfigBase::DontCreateOnDemand();

    SetAppIdentity(*wxAppConsole::GetInstance());
    InitCommandLineTranslation(bLibraryTexts);
    return true;
}

/// The unattended mode, with the quiet parse's parser of a good command line. Returns its exit code
/// (UnattendedExitCode).
int RunWithoutWindows(Arguments& args, std::unique_ptr<wxCmdLineParser> parsed)
{
    // A valid command line prints nothing of the library's (help asks for it itself), so a run goes
    // without its catalog.
    if (!StartBaseLibrary(args, false))
        return kExitCommandLineError;
    // The quiet parse came before the translations, so its option texts are in English: a line that asks
    // for help is parsed again for what it shows. A run keeps the parse it has.
    if (parsed->Found(wxS("help")))
    {
        parsed = std::make_unique<wxCmdLineParser>(args.Count(), args.Vector());
        AddCommandLineOptions(*parsed);
        if (parsed->Parse(false) != 0)
            return kExitCommandLineError;
    }
    return RunUnattendedTouch(*parsed);
}

/// Window mode without a display that can be reached: the bad command line's error and usage, or one line
/// saying that there is no display (ReportNoDisplay). Returns its exit code.
int RunWithoutDisplay(Arguments& args)
{
    if (!StartBaseLibrary(args, args.Count() > 1))
    {
        std::fputs("qvtouch: cannot open the window: no display\n", stderr);
        return args.Count() > 1 ? kExitCommandLineError : kExitNoDisplay;
    }
    return ReportNoDisplay(args.Strings());
}

wxString QuotedList(const std::vector<std::string>& paths)
{
    wxString list;
    for (const std::string& path : paths)
    {
        if (!list.empty())
            list += wxS(", ");
        list << '\'' << platform::FromStoredText(path) << '\'';
    }
    return list;
}

/// Says on standard error why the window part could not be started. Returns kExitWindowPartMissing.
int ReportWindowPartFailure(Arguments& args, const WindowPartResult& failure)
{
    wxString strMessage;
    if (StartBaseLibrary(args, false))
    {
        if (!failure.strFound.empty())
            strMessage = wxString::Format(_("Cannot start the window part '%s': %s"),
                                          platform::FromStoredText(failure.strFound),
                                          platform::DescribeError(failure.nError));
        else if (failure.searched.empty())
            strMessage = _("Cannot find the window part: the system does not tell where this program is.");
        else
            strMessage = wxString::Format(_("The window part is not installed (looked for %s). The "
                                            "command-line mode works without it: see qvtouch --help."),
                                          QuotedList(failure.searched));
    }
    else
        strMessage = wxS("cannot start the window part");
    const std::string line = platform::ToStoredText(CFailureLog::FormatLine(strMessage)) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return kExitWindowPartMissing;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
    {
        Arguments args(argc, argv);
        // Everything the run opened is closed and synced when it returns.
        if (std::unique_ptr<wxCmdLineParser> parsed = ParseQuietly(args))
            platform::ExitNow(RunWithoutWindows(args, std::move(parsed)));
    }
    if (argc > 1 && !platform::ShowsCommandLineErrorsInWindow())
    {
        // A console program's caller reads a bad command line where it typed it (Windows' qvtouch.com).
        Arguments args(argc, argv);
        if (StartBaseLibrary(args, true) && ReportBadCommandLineOnStandardError(args.Strings()))
            platform::ExitNow(kExitCommandLineError);
    }
    if (!platform::IsDisplayReachable())
    {
        Arguments args(argc, argv);
        platform::ExitNow(RunWithoutDisplay(args));
    }
    const WindowPartResult start = StartWindowPart(argv);
    if (start.bRan)
        return start.exitCode;
    Arguments args(argc, argv);
    return ReportWindowPartFailure(args, start);
}
