// HOME and XDG_CONFIG_HOME of one window test in a fresh folder, where the window finds its settings file as
// the program's: "<home>/.config/Quillon Software Touch.cfg".
#pragma once

#include <cstdlib>
#include <string>

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>

#include "../unit/testutil.h"

class PrivateHome : public TempDir
{
public:
    PrivateHome()
    {
        setenv("HOME", Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*this / ".config").c_str(), 1);
        wxFileName::Mkdir(Wx(".config"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    }

    /// The settings file.
    std::string SettingsFile() const { return *this / ".config/Quillon Software Touch.cfg"; }

    /// Makes a store on the settings file the global one, opened the way the program opens it (full path,
    /// no escaping, no variable expansion).
    void OpenSettings() const
    {
        auto* config = new wxFileConfig(wxS("Quillon Software Touch"), wxS("Quillon Software Inc."),
                                        wxString::FromUTF8(SettingsFile()), wxString(),
                                        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
        config->SetExpandEnvVars(false);
        delete wxConfigBase::Set(config);
    }
};
