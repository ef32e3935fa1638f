// The help controller on Windows: the system's help viewer on the compiled help file qvtouch.chm, which
// opens topic numbers through the file's own map.
#include "gui/app/helpbook.h"

#include <wx/defs.h> // wxUSE_MS_HTML_HELP, which the controller's header tests before it declares anything
#include <wx/msw/helpchm.h>

#include "core/support/resources.h"

// The system's viewer keeps its window layout itself: the layout store is not needed.
wxHelpControllerBase* CreateHelpController(wxConfigBase* /*layout*/)
{
    auto* controller = new wxCHMHelpController(nullptr);
    const wxString file = FindHelpBook(GetExecutableDir(), GetCatalogLanguage(), COMPILED_HELP_NAME);
    // Initialize fails only when the system has no help viewer; the controller then shows nothing.
    if (!file.empty())
        controller->Initialize(file);
    return controller;
}
