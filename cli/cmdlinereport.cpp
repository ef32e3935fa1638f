/*
 * Finds out what is wrong with a command line and prints it without letting its raw characters
 * reach the output. The arguments are parsed in two forms: the raw ones decide whether the line is
 * good, the printable ones supply the text to show. Texts go through the process-wide
 * wxMessageOutput, which is swapped for a while to capture or redirect them and then put back. The
 * report for a missing display runs this check first and logs its own line only if the command
 * line is not at fault.
 */
#include "cli/cmdlinereport.h"

#include <memory>
#include <string>

#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "cli/failurelog.h"
#include "cli/startup.h"
#include "cli/unattended.h"
#include "platform/platform.h"
#include "core/support/printable.h"

namespace
{

/// Arguments in the form the parser takes, kept alive with it.
class CParserArguments
{
public:
    explicit CParserArguments(const std::vector<wxString>& args, bool bPrintable)
    {
        for (const wxString& arg : args)
            m_strings.push_back((bPrintable ? PrintableText(arg) : arg).ToStdWstring());
        // Pointers are taken only after all strings are stored: a later push_back could move the
        // strings and leave earlier pointers dangling.
        for (std::wstring& s : m_strings)
            m_pointers.push_back(&s[0]);
        // The array ends in a null like argv, but the count given to the parser leaves it out.
        m_pointers.push_back(nullptr);
        m_parser = std::make_unique<wxCmdLineParser>(static_cast<int>(m_strings.size()), m_pointers.data());
        AddCommandLineOptions(*m_parser);
    }
    wxCmdLineParser& Parser() { return *m_parser; }

private:
    std::vector<std::wstring> m_strings;
    std::vector<wchar_t*> m_pointers;
    // Declared last, so the parser is destroyed before the strings and pointers it was built from.
    std::unique_ptr<wxCmdLineParser> m_parser;
};

/// Keeps what the parser prints while it lives.
class CMessageCapture : public wxMessageOutput
{
public:
    CMessageCapture() : m_pPrevious(wxMessageOutput::Set(this)) {}
    ~CMessageCapture() override { wxMessageOutput::Set(m_pPrevious); }
    const wxString& GetText() const { return m_strText; }

protected:
    void Output(const wxString& str) override { m_strText += str; }

private:
    wxMessageOutput* m_pPrevious;
    wxString m_strText;
};

} // namespace

void PrintCommandLineError(const wxString& strError, const wxCmdLineParser& parser)
{
    // The usage text has line breaks of its own and is printed as it is, so the parser passed in
    // must already hold a printable program name.
    if (wxMessageOutput* pOutput = wxMessageOutput::Get())
        pOutput->Printf(wxS("%s\n%s"), PrintableText(strError), parser.GetUsageString());
}

bool ReportBadCommandLine(const std::vector<wxString>& args)
{
    CParserArguments given(args, false);
    CParserArguments shown(args, true);
    wxString strParseErrors;
    bool bParsed = false;
    {
        // Parse(false) leaves out the usage but still prints its errors, so they are caught here.
        // The block ends the capture before anything is meant to be seen.
        CMessageCapture capture;
        bParsed = given.Parser().Parse(false) == 0;
        strParseErrors = capture.GetText();
    }
    if (!bParsed)
    {
        // The shown arguments differ only in characters no option name holds, so they fail alike; should
        // they not, the library's own text is shown instead, as one line.
        {
            CMessageCapture capture;
            bParsed = shown.Parser().Parse(false) == 0;
        }
        // Parse(true) runs with the real output back in place and prints error and usage itself.
        // In the other branch Trim removes the final line end, which PrintableText would show as
        // an escape.
        if (!bParsed)
            shown.Parser().Parse(true);
        else
            PrintCommandLineError(strParseErrors.Trim(), shown.Parser());
        return true;
    }
    // A line that parses can still hold a bad value. The request is filled only for this check and
    // then dropped.
    UnattendedRequest request;
    wxString strError;
    if (ReadUnattendedRequest(given.Parser(), wxDateTime::Now(), request, strError))
        return false;
    PrintCommandLineError(strError, shown.Parser());
    return true;
}

bool ReportBadCommandLineOnStandardError(const std::vector<wxString>& args)
{
    wxMessageOutputStderr standardError;
    wxMessageOutput* previous = wxMessageOutput::Set(&standardError);
    const bool bBad = args.size() > 1 && ReportBadCommandLine(args);
    // The previous output must be back before the local one goes out of scope, or the global
    // pointer would dangle.
    wxMessageOutput::Set(previous);
    return bBad;
}

int ReportNoDisplay(const std::vector<wxString>& args)
{
    if (ReportBadCommandLineOnStandardError(args))
        return kExitCommandLineError;

    // The log is declared before its guard, so the guard restores the old target while the log
    // still exists.
    CFailureLog log;
    CActiveLogTarget active(&log);
    const wxString strDisplay = platform::DescribeDisplay();
    if (strDisplay.empty())
        wxLogError(_("Cannot open the window: no display is set (DISPLAY and WAYLAND_DISPLAY are empty). The "
                     "command-line mode needs none: see qvtouch --help."));
    else
        wxLogError(_("Cannot open the window: the display cannot be opened (%s). The command-line mode "
                     "needs none: see qvtouch --help."),
                   strDisplay);
    return kExitNoDisplay;
}
