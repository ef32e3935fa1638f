// Stand-in for qvtouch.com, the console program, until the program's own code builds for Windows: it
// answers --version as the program does, so the package and the installer test have their final shape.
#include "buildinfo.h"

#include <wx/crt.h>
#include <wx/init.h>
#include <wx/string.h>

#include <cstdio>

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        std::fputs("qvtouch: the toolkit could not start\n", stderr);
        return 2;
    }
    if (argc == 2 && wxString(argv[1]) == "--version")
    {
        wxPrintf("qvtouch %s\n", TOUCH_VERSION);
        return 0;
    }
    std::fputs("usage: qvtouch --version\n", stderr);
    return 1;
}
