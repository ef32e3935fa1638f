// Where the program finds its translation catalogs and its help book: beside the executable (a build
// tree), else in the installation the executable belongs to (<prefix>/bin/qvtouch, or the window part
// <prefix>/libexec/qvtouch/qvtouch-window, with <prefix>/share/locale and <prefix>/share/qvtouch). Needs no
// display.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

/// File name of the help book, a zip of HTML pages with a .hhp project.
extern const char* const HELP_BOOK_NAME;

/// File name of the compiled help file made from the same pages, which the Windows build reads; it lies
/// where the help book does.
extern const char* const COMPILED_HELP_NAME;

/// Name of the translation catalog (<lang>/LC_MESSAGES/qvlang.mo).
extern const char* const CATALOG_NAME;

/// Folder that holds the running executable, without a trailing separator.
/// Returns an empty string when the system does not tell.
wxString GetExecutableDir();

/// Folders to search for catalogs, most preferred first: `exeDir` itself, then <prefix>/share/locale
/// when `exeDir` is <prefix>/bin or <prefix>/libexec/qvtouch. Empty when `exeDir` is empty.
wxArrayString GetCatalogPrefixes(const wxString& exeDir);

/// Adds GetCatalogPrefixes(GetExecutableDir()) to the catalog search path (CCatalogLoader), in that order.
/// Call before the catalogs are loaded; calling it again adds nothing new.
void AddCatalogPrefixes();

/// Full path of the help book `name` in the language `lang` ("de", "de_DE"; empty for the default book):
/// beside the executable `exeDir`/<lang>/`name` (also for the language without its region, "de"), else
/// `exeDir`/`name`; then the same below <prefix>/share/qvtouch when `exeDir` is <prefix>/bin or
/// <prefix>/libexec/qvtouch.
/// Returns an empty string when none of these files exists.
wxString FindHelpBook(const wxString& exeDir, const wxString& lang = wxString(),
                      const wxString& name = HELP_BOOK_NAME);

/// The language of the loaded qvlang catalog ("de"), or an empty string when none is loaded (the program
/// then shows its texts as written).
wxString GetCatalogLanguage();

/// FindHelpBook for the running executable in GetCatalogLanguage(), so that help speaks the language of
/// the windows; the default book when there is no book in that language.
wxString FindHelpBook();

/// Lets the library's virtual file system read files inside zip archives, which the help controller
/// needs to open the help book. Safe to call more than once.
void AddHelpBookHandler();
