#include "core/support/resources.h"

#include "core/support/catalogloader.h"
#include "buildinfo.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

const char* const HELP_BOOK_NAME = "qvtouch.htb";
const char* const COMPILED_HELP_NAME = "qvtouch.chm";
const char* const CATALOG_NAME = "qvlang";

namespace
{

/// The installation prefix of an executable folder <prefix>/bin (the command-line part) or
/// <prefix>/libexec/qvtouch (the window part), or an empty string for any other folder.
wxString InstallPrefixOf(const wxString& exeDir)
{
    if (exeDir.empty())
        return wxString();
    wxFileName dir = wxFileName::DirName(exeDir);
    dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    const wxArrayString windowPartDirs = wxSplit(TOUCH_WINDOW_PART_DIR, '/', '\0');
    bool bWindowPartDir = dir.GetDirCount() >= windowPartDirs.size();
    for (size_t i = 0; bWindowPartDir && i < windowPartDirs.size(); ++i)
        bWindowPartDir = dir.GetDirs()[dir.GetDirCount() - windowPartDirs.size() + i] == windowPartDirs[i];
    if (bWindowPartDir)
    {
        for (size_t i = 0; i < windowPartDirs.size(); ++i)
            dir.RemoveLastDir();
    }
    else if (dir.GetDirCount() == 0 || dir.GetDirs().Last() != "bin")
        return wxString();
    else
        dir.RemoveLastDir();
    wxString prefix = dir.GetPath();
    return prefix.empty() ? wxString(wxFILE_SEP_PATH) : prefix;
}

wxString JoinPath(const wxString& dir, const wxString& name)
{
    return dir.EndsWith(wxFILE_SEP_PATH) ? dir + name : dir + wxFILE_SEP_PATH + name;
}

} // namespace

wxString GetExecutableDir()
{
    const wxString exe = wxStandardPaths::Get().GetExecutablePath();
    if (exe.empty())
        return wxString();
    return wxFileName(exe).GetPath();
}

wxArrayString GetCatalogPrefixes(const wxString& exeDir)
{
    wxArrayString prefixes;
    if (exeDir.empty())
        return prefixes;
    prefixes.Add(exeDir);
    const wxString prefix = InstallPrefixOf(exeDir);
    if (!prefix.empty())
        prefixes.Add(JoinPath(JoinPath(prefix, "share"), "locale"));
    return prefixes;
}

void AddCatalogPrefixes()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    for (const wxString& prefix : GetCatalogPrefixes(GetExecutableDir()))
        CCatalogLoader::AddCatalogFolder(prefix);
}

wxString FindHelpBook(const wxString& exeDir, const wxString& lang, const wxString& name)
{
    if (exeDir.empty())
        return wxString();
    wxArrayString folders;
    folders.Add(exeDir);
    const wxString prefix = InstallPrefixOf(exeDir);
    if (!prefix.empty())
        folders.Add(JoinPath(JoinPath(prefix, "share"), "qvtouch"));

    wxArrayString subfolders; // most specific language first, the default book last
    if (!lang.empty())
    {
        const wxString base = lang.BeforeFirst('@').BeforeFirst('.');
        subfolders.Add(base);
        if (base.Contains("_"))
            subfolders.Add(base.BeforeFirst('_'));
    }
    subfolders.Add(wxString());

    for (const wxString& folder : folders)
        for (const wxString& subfolder : subfolders)
        {
            const wxString book = JoinPath(subfolder.empty() ? folder : JoinPath(folder, subfolder), name);
            if (wxFileExists(book))
                return book;
        }
    return wxString();
}

wxString GetCatalogLanguage()
{
    wxTranslations* translations = wxTranslations::Get();
    if (!translations || !translations->IsLoaded(CATALOG_NAME))
        return wxString();
    return translations->GetBestTranslation(CATALOG_NAME, wxLANGUAGE_ENGLISH_US);
}

wxString FindHelpBook() { return FindHelpBook(GetExecutableDir(), GetCatalogLanguage()); }

void AddHelpBookHandler()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
}
