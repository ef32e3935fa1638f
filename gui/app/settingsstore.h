// The settings store of the window mode: the settings file read at start, written back key by key.
#pragma once

#include <map>
#include <string>

#include <wx/fileconf.h>
#include <wx/string.h>

namespace platform
{
class SettingsFile;
}

/// The settings file as a wxFileConfig that never writes on its own. Save() writes only the keys this
/// instance changed: it reads the file on disk again, changes those keys in it and leaves every other line
/// as it stands there (so a second running instance, or the user, keeps what it wrote meanwhile), then
/// replaces the file atomically: a temporary file in the same folder, synced, given the file's mode and
/// owner, renamed over it. A file with no write bit at all, or that this user may not write, is left alone.
class CSettingsStore : public wxFileConfig
{
public:
    /// Opens the store on `strFile` (values verbatim, no escapes, no variable expansion) and reads it when
    /// it exists.
    CSettingsStore(const wxString& strAppName, const wxString& strVendorName, const wxString& strFile);
    /// Saves what was written since the last Save (a failure that Save reported is not tried again); a
    /// failure is printed on standard error only (no window may be left to show it).
    ~CSettingsStore() override;

    /// Writes the changed keys into the file (see the class). Returns true when nothing was left to write
    /// or the file was replaced; false otherwise, with the reason in GetSaveError(). Never logs.
    bool Save();
    /// The reason the last Save failed (translated, names the file), or empty after a save that worked.
    const wxString& GetSaveError() const { return m_strSaveError; }
    /// True while keys changed since the last successful save.
    bool HasUnsavedChanges() const { return !m_changes.empty(); }

    /// Save(), for the library's callers; a failure is kept for GetSaveError rather than logged.
    bool Flush(bool bCurrentOnly = false) override;

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override;
    bool DoWriteLong(const wxString& key, long value) override;

private:
    struct Change
    {
        bool bHadValue;     ///< the key had a value when it was last read from or written to the file
        wxString strBefore; ///< that value
        wxString strValue;  ///< the value to write
    };

    /// The absolute name ("/Group/key") of `key` relative to the current path.
    wxString AbsoluteKey(const wxString& key) const;
    /// The bytes of the file being saved as it is now with the changes applied; false with m_strSaveError
    /// set when the file exists but cannot be read.
    bool MergeIntoFile(const platform::SettingsFile& file, std::string& bytes);

    wxString m_strFile;
    std::map<wxString, Change> m_changes;
    wxString m_strSaveError;
    bool m_bChangedSinceSave = false;
};

/// The settings file: "$XDG_CONFIG_HOME/Quillon Software Touch.cfg", or "~/.config/..." when
/// XDG_CONFIG_HOME is unset, empty or not an absolute path.
wxString GetSettingsFilePath();

/// Creates the settings store on GetSettingsFilePath (values stored verbatim, environment variables not
/// expanded) and makes it the global configuration object. Reads the file when it exists; writes nothing
/// and creates no folder. Returns the store, owned by the library from now on. The main window saves it
/// when it closes (CSettingsStore::Save).
CSettingsStore* CreateSettingsStore();

/// Creates the folder of the settings file when it is missing, so that the store can write the file when
/// the main window closes. Returns false when it cannot be created (silently: saving tells the user).
bool EnsureSettingsFolder();
