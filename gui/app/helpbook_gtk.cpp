// The help controller here: the toolkit's HTML viewer on the help book qvtouch.htb.
#include "gui/app/helpbook.h"

#include <wx/html/helpctrl.h>

#include "core/support/resources.h"

wxHelpControllerBase* CreateHelpController(wxConfigBase* layout)
{
    AddHelpBookHandler();
    // No parent: the viewer is a window of its own beside the main window.
    auto* controller = new wxHtmlHelpController(wxHF_DEFAULT_STYLE, nullptr);
    controller->UseConfig(layout);
    const wxString book = FindHelpBook();
    if (!book.empty())
        controller->Initialize(book);
    return controller;
}
