#include "app/startup.h"

#include "app/catalogloader.h"
#include "app/resources.h"
#include "app/settingsstore.h"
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

wxString GetSettingsFilePath()
{
    wxString dir;
    if (!wxGetEnv("XDG_CONFIG_HOME", &dir) || !dir.StartsWith("/"))
        dir = wxGetHomeDir() + "/.config";
    while (dir.length() > 1 && dir.Last() == '/')
        dir.RemoveLast();
    if (dir != "/")
        dir += '/';
    return dir + TOUCH_APP_NAME + ".cfg";
}

CSettingsStore* CreateSettingsStore()
{
    wxAppConsole* app = wxAppConsole::GetInstance();
    const wxString appName = app ? app->GetAppName() : wxString(TOUCH_APP_NAME);
    // The library asserts on a line with an empty key ("=value") while it reads the file, which would stop
    // start-up at an assertion box; such a line of a damaged file is kept as it stands and reads as
    // nothing, so assertions are off while the file is read.
    const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    auto* config = new CSettingsStore(appName, TOUCH_VENDOR_NAME, GetSettingsFilePath());
    wxSetAssertHandler(previous);
    wxConfigBase::Set(config);
    return config;
}

bool EnsureSettingsFolder()
{
    // A folder that cannot be made is told when the settings are saved, once.
    wxLogNull quiet;
    const wxString dir = wxPathOnly(GetSettingsFilePath());
    return wxDirExists(dir) || wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
}

void AddCommandLineOptions(wxCmdLineParser& parser)
{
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
    // The undo journal.
    parser.AddLongSwitch(
        "undo", _("Give the files of the last run not undone (or of the run RUN) their old times back"), 0);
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
        {"qvtouch --undo", _("The files of the last run get their old times back.")},
    };
    for (const auto& example : examples)
        text << "  " << example.command << "\n      " << example.meaning << '\n';
    text << '\n'
         << _("In the path value \"/\" separates folders and \";\" separates the rules that follow the start "
              "folder; a value that names a folder is that folder. Links below a start folder are never "
              "followed.")
         << '\n'
         << _("Exit status: 255 after a complete run, 2 when anything failed (one line each on standard "
              "error), 1 for a bad option or value, 0 after --help and --version.")
         << '\n';
    return text;
}

wxString GetVersionText()
{
    return wxString::Format("qvtouch %s\n", TOUCH_VERSION);
}
