// The help controller of the platform the program is built for, on the help book in the windows' language.
// One file per platform behind this header: helpbook_gtk.cpp (the toolkit's HTML viewer and qvtouch.htb),
// helpbook_msw.cpp (the system's help viewer and qvtouch.chm); gui/CMakeLists.txt picks one. The rest of
// the program uses the controller through wxHelpControllerBase only.
#pragma once

class wxConfigBase;
class wxHelpControllerBase;

/// Creates the window mode's help controller and gives it the help book found for the running program in
/// the language of its windows (FindHelpBook in GetCatalogLanguage(); the default book when that language
/// has none). `layout` keeps the viewer's own window layout where the viewer has one (not owned; must
/// outlive the controller). Without a book the controller is made all the same and shows nothing of the
/// book. Never returns null; the caller owns the controller.
wxHelpControllerBase* CreateHelpController(wxConfigBase* layout);
