// The floor of the unattended mode's start-up: a program that does nothing but is linked with the same
// base library (bench/startup.sh times it beside qvtouch). The base library is linked to bind every symbol
// at load time, so most of its cost is the dynamic loader's, before main.
#include <wx/string.h>

int main(int argc, char**)
{
    // One call into the library, so the linker keeps it.
    const wxString text = wxString::Format(wxS("%d"), argc);
    return text.length() > 100 ? 1 : 0;
}
