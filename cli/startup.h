// Start-up pieces shared by both ways the program runs (window mode and unattended mode): the
// application's identity, the translation catalog and the command-line options.
// Only the base library is used here, so the unattended mode can start without a display.
#pragma once

#include <wx/string.h>

class wxAppConsole;
class wxCmdLineParser;
class wxLocale;

/// The application name, also the settings file's base name and the settings store's application name.
extern const char* const TOUCH_APP_NAME;
/// The vendor name.
extern const char* const TOUCH_VENDOR_NAME;

/// Sets the application and vendor names of `app`.
void SetAppIdentity(wxAppConsole& app);

/// Adds the catalog folders (the executable's folder first, then the installation's share/locale) and
/// loads the catalog "qvlang" and the library's own catalog into `locale` for the user's default language,
/// trying only the user's languages (CCatalogLoader), so no catalog folder is listed. A language or catalog
/// that is not installed leaves the texts untranslated, silently.
void InitTranslation(wxLocale& locale);

/// The translation of the command-line part, which has no locale object: sets the C library's character
/// set, messages and time categories from the environment, chooses the first of the user's languages
/// (CCatalogLoader::GetEnvironmentLanguages) that has a "qvlang" catalog, unless English comes first, and
/// loads that catalog. With `bLibraryTexts` also the library's own catalog (the command-line parser's texts:
/// usage, errors); a run that prints only this program's messages does without it, as reading it is the
/// largest cost left at start-up. Neither lists a catalog folder nor builds the library's language table. A
/// missing catalog leaves the texts untranslated, silently.
void InitCommandLineTranslation(bool bLibraryTexts);

/// Loads the library's own catalog for the language InitCommandLineTranslation chose, if it was not
/// loaded yet; nothing when no translation was chosen.
void AddLibraryTranslation();

/// Registers the ten command-line options of the unattended mode on `parser`: "p"/"P" path,
/// "s"/"S" subdirectories, "d"/"D" date, "t"/"T" time, "o"/"O" offset, in that order, without long names;
/// then "--dry-run", "-0"/"--null" and "--explain PATH" (a run that changes nothing), and the two long
/// switches "--help" and "--version".
/// The hidden option the parser finds for "--" followed by no option name (which is a bad command line).
constexpr const char kNamelessOption[] = "_";

void AddCommandLineOptions(wxCmdLineParser& parser);

/// The text "--help" prints: the usage of every option, the examples, the path value's rule of thumb and
/// the exit codes (translated).
wxString GetHelpText(const wxCmdLineParser& parser);

/// The text "--version" prints: the program's name and version, and a line end.
wxString GetVersionText();
