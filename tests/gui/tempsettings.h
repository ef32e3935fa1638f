// A private settings file for one GUI test: HOME and XDG_CONFIG_HOME point into a fresh temporary folder
// and a wxFileConfig on a file there is the global settings store while the object lives.
#pragma once

#include <cstdlib>

#include <wx/config.h>
#include <wx/fileconf.h>

#include "../unit/testutil.h"

class TempSettings
{
public:
    TempSettings()
    {
        setenv("HOME", m_dir.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / ".config").c_str(), 1);
        Open();
    }
    ~TempSettings() { delete wxConfigBase::Set(nullptr); }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    /// The global store (written through by the code under test).
    wxConfigBase* Config() const { return wxConfigBase::Get(false); }

    /// Deletes the global store (which writes it, as at shut-down) and opens the file afresh, as a new run
    /// would.
    void Restart()
    {
        delete wxConfigBase::Set(nullptr);
        Open();
    }

    /// The value of `key` as it stands in the file on disk (empty when absent).
    wxString OnDisk(const wxString& key) const
    {
        wxFileConfig file(wxS("qvtouch"), wxString(), FilePath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
        return file.Read(key, wxString());
    }

    /// Number of entries in the file on disk.
    size_t EntriesOnDisk() const
    {
        wxFileConfig file(wxS("qvtouch"), wxString(), FilePath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
        return file.GetNumberOfEntries(true);
    }

    wxString FilePath() const { return m_dir.Wx("settings.cfg"); }
    const TempDir& Dir() const { return m_dir; }

private:
    void Open()
    {
        auto* config =
            new wxFileConfig(wxS("qvtouch"), wxString(), FilePath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
        delete wxConfigBase::Set(config);
    }

    TempDir m_dir;
};
