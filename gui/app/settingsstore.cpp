#include "gui/app/settingsstore.h"

#include <cstdio>
#include <string>

#include <wx/app.h>
#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "cli/startup.h"
#include "core/support/printable.h"
#include "platform/error.h"
#include "platform/settingsfile.h"

namespace
{
const long kStoreStyle = wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS;
} // namespace

CSettingsStore::CSettingsStore(const wxString& strAppName, const wxString& strVendorName,
                               const wxString& strFile)
    : wxFileConfig(strAppName, strVendorName, strFile, wxEmptyString, kStoreStyle, wxConvAuto()),
      m_strFile(strFile)
{
    // The library would write the whole file from its destructor, after the windows are gone; Save
    // writes it instead, key by key.
    DisableAutoSave();
    SetExpandEnvVars(false);
}

CSettingsStore::~CSettingsStore()
{
    if (m_bChangedSinceSave && !Save())
        std::fprintf(stderr, "qvtouch: %s\n",
                     static_cast<const char*>(PrintableText(m_strSaveError).utf8_str()));
}

bool CSettingsStore::Flush(bool)
{
    return Save();
}

wxString CSettingsStore::AbsoluteKey(const wxString& key) const
{
    if (key.StartsWith("/"))
        return key;
    const wxString path = GetPath();
    return (path.EndsWith("/") ? path : path + "/") + key;
}

bool CSettingsStore::DoWriteString(const wxString& key, const wxString& value)
{
    wxString strBefore;
    const bool bHadValue = wxFileConfig::DoReadString(key, &strBefore);
    if (!wxFileConfig::DoWriteString(key, value))
        return false;
    m_bChangedSinceSave = true;
    const wxString name = AbsoluteKey(key);
    auto found = m_changes.find(name);
    if (found == m_changes.end())
    {
        // Writing back the value that was read is no change: another instance may have stored a newer one.
        if (!(bHadValue && strBefore == value))
            m_changes[name] = Change{bHadValue, strBefore, value};
    }
    else if (found->second.bHadValue && found->second.strBefore == value)
        m_changes.erase(found);
    else
        found->second.strValue = value;
    return true;
}

bool CSettingsStore::DoWriteLong(const wxString& key, long value)
{
    return DoWriteString(key, wxString::Format("%ld", value));
}

bool CSettingsStore::MergeIntoFile(const platform::SettingsFile& file, std::string& bytes)
{
    const wxString& strTarget = file.GetPath();
    platform::ErrorCode error = 0;
    if (!file.CanRead(error))
    {
        // Never replace a file whose other keys could not be read: they would be lost.
        m_strSaveError =
            wxString::Format(_("The settings were not saved: the file '%s' cannot be read (%s)."), strTarget,
                             platform::DescribeError(error));
        return false;
    }

    // The file as it is now, parsed the way the store parses it at start (the library asserts on a line
    // with an empty key, which is kept as it stands). Lines that are not changed keep their text.
    const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    wxFileConfig onDisk(GetAppName(), GetVendorName(), strTarget, wxEmptyString, kStoreStyle, wxConvAuto());
    wxSetAssertHandler(previous);
    onDisk.DisableAutoSave();
    onDisk.SetExpandEnvVars(false);
    for (const auto& change : m_changes)
        onDisk.Write(change.first, change.second.strValue);
    wxMemoryOutputStream out;
    if (!onDisk.Save(out, wxConvUTF8))
    {
        m_strSaveError = wxString::Format(_("The settings could not be saved in '%s'."), strTarget);
        return false;
    }
    bytes.resize(out.GetLength());
    out.CopyTo(&bytes[0], bytes.size());
    return true;
}

bool CSettingsStore::Save()
{
    m_bChangedSinceSave = false;
    if (m_changes.empty())
    {
        m_strSaveError.clear();
        return true;
    }
    m_strSaveError.clear();

    wxLogNull quiet;
    const wxString strFolder = wxPathOnly(m_strFile);
    if (!wxDirExists(strFolder))
        wxFileName::Mkdir(strFolder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);

    // A settings file that is a link (to a file kept elsewhere) stays a link: its target is replaced.
    platform::SettingsFile file(m_strFile);
    const wxString& strTarget = file.GetPath();
    auto fail = [&](const wxString& reason)
    {
        m_strSaveError =
            wxString::Format(_("The settings could not be saved in '%s': %s."), strTarget, reason);
        return false;
    };

    switch (file.Look())
    {
    case platform::SettingsFile::State::NotRegular:
        return fail(_("it is not a regular file"));
    case platform::SettingsFile::State::ReadOnly:
        m_strSaveError =
            wxString::Format(_("The settings were not saved: the file '%s' is read-only."), strTarget);
        return false;
    case platform::SettingsFile::State::Missing:
    case platform::SettingsFile::State::Writable:
        break;
    }

    std::string bytes;
    if (!MergeIntoFile(file, bytes))
        return false;
    platform::ErrorCode error = 0;
    if (!file.Replace(bytes, error))
        return fail(platform::DescribeError(error));
    m_changes.clear();
    return true;
}

wxString GetSettingsFilePath()
{
    return platform::GetUserConfigFolder() + TOUCH_APP_NAME + ".cfg";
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
