#include "cli/startup.h"

#include <clocale>

#include "core/support/catalogloader.h"
#include "core/support/resources.h"
#include "platform/system.h"
#include "buildinfo.h"

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/translation.h>
#include <wx/utils.h>

const char* const TOUCH_APP_NAME = "Quillon Software Touch";
const char* const TOUCH_VENDOR_NAME = "Quillon Software Inc.";

void SetAppIdentity(wxAppConsole& app)
{
    app.SetAppName(TOUCH_APP_NAME);
    app.SetVendorName(TOUCH_VENDOR_NAME);
}

void InitTranslation(wxLocale& locale)
{
    AddCatalogPrefixes();
    // The locale object takes over a translations object that is already there, and loads its catalogs
    // through that object's loader: one that tries only the user's languages.
    auto* translations = new wxTranslations;
    translations->SetLoader(new CCatalogLoader);
    wxTranslations::Set(translations);
    // An uninstalled language is not worth a message: the texts simply stay untranslated.
    wxLogNull noLog;
    locale.Init(wxLANGUAGE_DEFAULT, wxLOCALE_LOAD_DEFAULT);
    locale.AddCatalog(CATALOG_NAME);
}

namespace
{
/// The library's own catalog ("wxstd-3.2"), with the texts of its command-line parser among others.
wxString LibraryCatalogName()
{
    return wxString::Format(wxS("wxstd-%d.%d"), wxMAJOR_VERSION, wxMINOR_VERSION);
}

/// Texts of the library that a run's failure lines contain, carried in this program's own catalog so that
/// a run translates them without loading the library's catalog.
[[maybe_unused]] const char* const kLibraryTextsOfARun[] = {
    wxTRANSLATE(" (error %ld: %s)"), // the end of every line logged with the system's error
};
} // namespace

void InitCommandLineTranslation(bool bLibraryTexts)
{
    platform::UseUserLocaleForCommandLine();
    AddCatalogPrefixes();
    CCatalogLoader* loader = CCatalogLoader::ForCommandLine();
    auto* translations = new wxTranslations;
    translations->SetLoader(loader);
    wxTranslations::Set(translations);
    // The language is chosen here and named to the library: left to choose, the library builds its table
    // of every language it knows only to match the user's locale against it, which took most of the
    // start-up time. The catalogs' own language is then given as unknown for the same reason.
    const wxArrayString available = loader->GetAvailableTranslations(CATALOG_NAME);
    if (available.empty())
        return;
    translations->SetLanguage(available[0]);
    wxLogNull noLog;
    translations->AddCatalog(CATALOG_NAME, wxLANGUAGE_UNKNOWN);
    if (bLibraryTexts)
        AddLibraryTranslation();
}

void AddLibraryTranslation()
{
    wxTranslations* translations = wxTranslations::Get();
    if (!translations || translations->IsLoaded(LibraryCatalogName()))
        return;
    wxLogNull noLog;
    translations->AddCatalog(LibraryCatalogName(), wxLANGUAGE_UNKNOWN);
}

void AddCommandLineOptions(wxCmdLineParser& parser)
{
    // The library takes "--" followed by no option name ("--=/", "--\a") for the first option without a
    // long name: without this hidden option first, that would be -p. ReadUnattendedRequest refuses it.
    parser.AddOption(kNamelessOption, wxEmptyString, wxEmptyString, wxCMD_LINE_VAL_STRING, wxCMD_LINE_HIDDEN);
    parser.AddOption("p", wxEmptyString, _("Path"), wxCMD_LINE_VAL_STRING, 0);
    parser.AddOption("P", wxEmptyString, _("Path"), wxCMD_LINE_VAL_STRING, 0);
    parser.AddSwitch("s", wxEmptyString, _("Process Subdirectories"), 0);
    parser.AddSwitch("S", wxEmptyString, _("Process Subdirectories"), 0);
    parser.AddOption("d", wxEmptyString, _("Touch Date"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption("D", wxEmptyString, _("Touch Date"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption("t", wxEmptyString, _("Touch Time"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption("T", wxEmptyString, _("Touch Time"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption("o", wxEmptyString, _("Offset"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddOption("O", wxEmptyString, _("Offset"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    // A run that changes nothing: the files it would change, or why one file is selected or not.
    parser.AddLongSwitch("dry-run",
                         _("Print the path of every file the run would change, and change nothing"), 0);
    parser.AddSwitch("0", "null", _("With --dry-run: end each path with a NUL byte instead of a line end"),
                     0);
    parser.AddLongOption("explain",
                         _("Print whether the rule list selects the file or folder PATH, and which "
                           "rule decided; change nothing"),
                         wxCMD_LINE_VAL_STRING, 0);
    // The undo journal.
    parser.AddLongSwitch(
        "undo", _("Give the files of the last run not undone (or of the run RUN) their old times back"), 0);
    parser.AddLongSwitch(
        "partial", _("With --undo: undo a run whose journal is damaged as far as the journal can be read"),
        0);
    parser.AddLongSwitch("list-runs", _("List the runs that can be undone"), 0);
    parser.AddLongSwitch("no-journal", _("Keep no undo journal for this run"), 0);
    parser.AddParam(_("RUN"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    parser.AddLongSwitch("help", _("Show this help and end"), 0);
    parser.AddLongSwitch("version", _("Show the version and end"), 0);
}

wxString GetHelpText(const wxCmdLineParser& parser)
{
    wxString text = parser.GetUsageString();
    if (!text.EndsWith("\n"))
        text += '\n';
    text << '\n' << _("Examples:") << '\n';
    const struct
    {
        const char* command;
        wxString meaning;
    } examples[] = {
        {"qvtouch -p ~/photos", _("Every file in ~/photos gets the current date and time.")},
        {"qvtouch -p '/data/*.txt;*.md;~\\*\\obj\\*\\*.*' -s -d 2021-03-04 -t 14:30",
         _("The .txt and .md files under /data, subfolders included, get 4 March 2021 at 14:30, except "
           "files in or below any folder named obj.")},
        {"qvtouch -p . -s -o -3600",
         _("The modification time of every file under the current folder moves one hour back.")},
        {"qvtouch -p '/data/*.*;~\\*\\obj\\*\\*.*' -s --dry-run -0 | xargs -0 ls -l",
         _("Lists the files that run would change, NUL-separated, and changes nothing.")},
        {"qvtouch -p '/data/*.*;~\\*\\obj\\*\\*.*' -s --explain /data/src/obj/main.o",
         _("Says whether that file is selected and which rule decided.")},
        {"qvtouch --undo", _("The files of the last run get their old times back.")},
    };
    for (const auto& example : examples)
        text << "  " << example.command << "\n      " << example.meaning << '\n';
    text
        << '\n'
        << _("In the path value \"/\" separates folders and \";\" separates the rules that follow the start "
             "folder; a value that names a folder is that folder. Links below a start folder are never "
             "followed.")
        << '\n'
        << _("Exit status: 255 after a complete run, 2 when anything failed (one line each on standard "
             "error), 1 for a bad option or value, 0 after --help and --version, 3 when the window was asked "
             "for and no display can be opened.")
        << '\n';
    text << _("--dry-run prints one path a line (a path holding a line break or another character that "
              "would act on the terminal is then reported on standard error instead, shown escaped: use -0), "
              "in a fixed order: in each folder its files sorted by name, then its subfolders likewise; each "
              "file once, however many names it has.")
         << '\n'
         << _("Names are shown, never obeyed: in every line printed, control characters and the like are "
              "shown as escapes such as \\n, \\x1b or \\u202e.")
         << '\n';
    return text;
}

wxString GetVersionText()
{
    return wxString::Format("qvtouch %s\n", TOUCH_VERSION);
}
