// The entry of the window part (qvtouch-window), which the command-line part `qvtouch` starts for window
// mode with the user's arguments: the GUI toolkit and the application object TouchApp, which shows what is
// wrong with a bad command line before it opens the window.
#include <wx/app.h>

#include "app/touchapp.h"

wxIMPLEMENT_APP(TouchApp);
