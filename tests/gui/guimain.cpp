// Entry point of each GUI test executable: starts wxGTK (under Xvfb), runs the tests inside a live event
// loop and shuts the toolkit down.
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/dcscreen.h>

#include "guitest.h"

// Outside an unnamed namespace: the macro below defines wxGetApp() returning this type, which would
// otherwise be a function of this file alone that nothing calls.
class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(TestApp);

bool SaveScreenshot(wxWindow* window, const wxString& path)
{
    window->Raise();
    window->Update();
    Settle();
    const wxRect rect = window->GetScreenRect();
    wxScreenDC screen;
    // The toolkit reads the screen through one cairo surface that keeps a snapshot of its first read; mark
    // it changed so that every screenshot shows the screen as it is now, not as the first one saw it.
    using GetTarget = void* (*)(void*);
    using MarkDirty = void (*)(void*);
    static const auto getTarget = reinterpret_cast<GetTarget>(dlsym(RTLD_DEFAULT, "cairo_get_target"));
    static const auto markDirty = reinterpret_cast<MarkDirty>(dlsym(RTLD_DEFAULT, "cairo_surface_mark_dirty"));
    if (void* cairo = screen.GetHandle(); cairo && getTarget && markDirty)
        markDirty(getTarget(cairo));
    wxBitmap bitmap(rect.width, rect.height);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "cannot start the GUI toolkit (is DISPLAY set? run under xvfb-run -a)\n");
        return 1;
    }
    int result = RUN_ALL_TESTS();
    // Calls queued by the last test (helpers that delete themselves afterwards) run before the end.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
