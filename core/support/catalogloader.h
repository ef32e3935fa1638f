// The translation loader of both modes: finds out which of the user's languages have a catalog by looking
// for those languages' files by name, instead of listing every language folder of every catalog folder (the
// system's share/locale has some two hundred of them, and the library lists them once per catalog).
#pragma once

#include <map>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/translation.h>

/// The library's file loader (same folders, same files) with a short list of available translations:
/// only the user's languages are tried. They are each language of the user's preference list
/// (wxUILocale::GetPreferredUILanguages: LANGUAGE, then LC_ALL, LC_MESSAGES, LANG) and the system language,
/// each with and without its "@modifier" and without the region ("de" for "de_AT"). The library chooses a
/// translation only among those, so it chooses the same one as with the full list.
class CCatalogLoader : public wxFileTranslationsLoader
{
public:
    CCatalogLoader() = default;

    /// A loader for the command-line part, which has no locale object: the user's languages are read from
    /// the environment (GetEnvironmentLanguages) instead of being matched against the library's table of
    /// every language it knows, which it would have to build first.
    static CCatalogLoader* ForCommandLine();

    /// The user's languages as the environment gives them, without the library's language table: each of
    /// LANGUAGE (a ":"-separated list), then the first set of LC_ALL, LC_MESSAGES and LANG. "C" and "POSIX"
    /// name no language and are left out.
    static wxArrayString GetEnvironmentLanguages();

    /// Adds a folder to search for catalogs, after those added before (and before the library's own).
    /// Use this instead of wxFileTranslationsLoader::AddCatalogLookupPathPrefix, so that both know it.
    static void AddCatalogFolder(const wxString& folder);

    /// The languages of the user's preference list (most wanted first), followed by the system language.
    static wxArrayString GetPreferredLanguages();

    /// GetEnvironmentLanguages for a command-line loader, else GetPreferredLanguages.
    wxArrayString GetUserLanguages() const;

    /// The languages worth trying for a user whose preference list is `preferred`: each name without its
    /// code set, then also without its "@modifier", then its language alone; no name twice.
    static wxArrayString GetCandidateLanguages(const wxArrayString& preferred);

    /// The folders the library's loader searches: those added with AddCatalogFolder, then the library's
    /// defaults (the resources folder, share/locale of the program's and of the library's installation, and
    /// $LC_PATH).
    static wxArrayString GetCatalogFolders();

    /// Those of GetCandidateLanguages(GetPreferredLanguages()) for which a folder of GetCatalogFolders()
    /// has <lang>/LC_MESSAGES/<domain>.mo or <lang>/<domain>.mo. Remembered per domain.
    wxArrayString GetAvailableTranslations(const wxString& domain) const override;

private:
    bool m_bCommandLine = false;
    mutable std::map<wxString, wxArrayString> m_available;
};
