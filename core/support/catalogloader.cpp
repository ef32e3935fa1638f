#include "core/support/catalogloader.h"

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

#include "platform/process.h"

namespace
{
void AddOnce(wxArrayString& list, const wxString& name)
{
    if (!name.empty() && list.Index(name) == wxNOT_FOUND)
        list.Add(name);
}

wxArrayString& AddedFolders()
{
    static wxArrayString folders;
    return folders;
}
} // namespace

void CCatalogLoader::AddCatalogFolder(const wxString& folder)
{
    AddOnce(AddedFolders(), folder);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
}

wxArrayString CCatalogLoader::GetPreferredLanguages()
{
    wxArrayString preferred;
    for (const wxString& name : wxUILocale::GetPreferredUILanguages())
        AddOnce(preferred, name);
    const int system = wxUILocale::GetSystemLanguage();
    if (system != wxLANGUAGE_UNKNOWN && system != wxLANGUAGE_DEFAULT)
        if (const wxLanguageInfo* info = wxUILocale::GetLanguageInfo(system))
            AddOnce(preferred, info->CanonicalName);
    return preferred;
}

CCatalogLoader* CCatalogLoader::ForCommandLine()
{
    auto* loader = new CCatalogLoader;
    loader->m_bCommandLine = true;
    return loader;
}

wxArrayString CCatalogLoader::GetEnvironmentLanguages()
{
    wxArrayString languages;
    const auto addName = [&languages](const wxString& name)
    {
        if (name != "C" && name != "POSIX" && !name.StartsWith("C.") && !name.StartsWith("POSIX."))
            AddOnce(languages, name);
    };
    wxString value;
    if (wxGetEnv("LANGUAGE", &value))
        for (const wxString& name : wxSplit(value, ':', '\0'))
            addName(name);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (wxGetEnv(variable, &value) && !value.empty())
        {
            addName(value);
            break;
        }
    return languages;
}

wxArrayString CCatalogLoader::GetUserLanguages() const
{
    return m_bCommandLine ? GetEnvironmentLanguages() : GetPreferredLanguages();
}

wxArrayString CCatalogLoader::GetCandidateLanguages(const wxArrayString& preferred)
{
    wxArrayString candidates;
    for (const wxString& name : preferred)
    {
        // A locale name may carry a code set ("de_DE.UTF-8@euro"); catalog folders do not.
        const wxString modifier = name.Contains("@") ? "@" + name.AfterFirst('@') : wxString();
        const wxString withoutModifier = name.BeforeFirst('@').BeforeFirst('.');
        AddOnce(candidates, withoutModifier + modifier);
        AddOnce(candidates, withoutModifier);
        AddOnce(candidates, withoutModifier.BeforeFirst('_'));
    }
    return candidates;
}

wxArrayString CCatalogLoader::GetCatalogFolders()
{
    wxArrayString folders = AddedFolders();
    const wxStandardPaths& paths = wxStandardPaths::Get();
    AddOnce(folders, paths.GetResourcesDir());
    AddOnce(folders, platform::GetInstallPrefix() + "/share/locale");
    wxString lcPath;
    if (wxGetEnv("LC_PATH", &lcPath))
        AddOnce(folders, lcPath);
    const wxString libraryPrefix = wxGetInstallPrefix();
    if (!libraryPrefix.empty())
        AddOnce(folders, libraryPrefix + "/share/locale");
    return folders;
}

wxArrayString CCatalogLoader::GetAvailableTranslations(const wxString& domain) const
{
    const auto known = m_available.find(domain);
    if (known != m_available.end())
        return known->second;

    const wxArrayString folders = GetCatalogFolders();
    wxArrayString available;
    for (const wxString& lang : GetCandidateLanguages(GetUserLanguages()))
    {
        for (const wxString& folder : folders)
        {
            const wxString dir = folder + "/" + lang + "/";
            if (wxFileExists(dir + "LC_MESSAGES/" + domain + ".mo") || wxFileExists(dir + domain + ".mo"))
            {
                available.Add(lang);
                break;
            }
        }
    }
    m_available[domain] = available;
    return available;
}
