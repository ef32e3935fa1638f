// The entry of the window part (qvtouch-window), which the command-line part `qvtouch` starts for window
// mode with the user's arguments: the GUI toolkit and the application object TouchApp, which shows what is
// wrong with a bad command line before it opens the window. A start that fails for want of a display ends
// with the code TouchApp gives it, never with the library's -1 (exit code 255, the unattended success).
#include <wx/app.h>

#include "gui/app/touchapp.h"
#include "platform/platform.h"

wxIMPLEMENT_APP_NO_MAIN(TouchApp);

int main(int argc, char** argv)
{
    // The window keeps what its workers gather: one heap for all of them.
    platform::ShareOneHeap();
    const int code = wxEntry(argc, argv);
    return TouchApp::GetStartFailureCode() >= 0 ? TouchApp::GetStartFailureCode() : code;
}
