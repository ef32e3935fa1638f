// Entry point of the Windows window tests: starts wxMSW (under Wine on an X screen), runs the tests inside a
// live event loop and shuts the toolkit down. The Windows twin of tests/gui/guimain.cpp.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "guitest.h"

// Outside an unnamed namespace: the macro below defines wxGetApp() returning this type.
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
        fprintf(stderr, "cannot start the GUI toolkit (under Wine: is DISPLAY set?)\n");
        return 1;
    }
    // The tests run inside an active event loop: without one the toolkit's Yield on Windows takes nothing
    // from the message queue but paints and posted events, so no key or click would reach a window.
    int result = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    // Calls queued by the last test (helpers that delete themselves afterwards) run before the end.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
