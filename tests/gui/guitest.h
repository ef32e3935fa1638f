// Shared helpers for the GUI tests: a real wxGTK application under Xvfb, driven through events.
#pragma once

#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "eventloop.h"
#include "../unit/logrecords.h"

/// Runs the event loop, idle handling included (where destroyed windows are deleted), until the window is
/// gone or the wait times out. Returns true when it is gone.
template <class T> bool WaitUntilGone(wxWeakRef<T>& window)
{
    return WaitFor(
        [&]
        {
            wxTheApp->ProcessIdle();
            return !window;
        });
}

/// Destroys the window when it still exists and waits until it is gone.
template <class T> void DestroyAndWait(wxWeakRef<T>& window)
{
    if (window)
        window->Destroy();
    WaitUntilGone(window);
}

/// Runs the event loop for a moment so that pending paint, size and idle events are handled.
inline void Settle()
{
    WaitFor([] { return false; }, std::chrono::milliseconds(100));
}

/// True when the focus is in `window` or one of its parts.
inline bool FocusIsIn(wxWindow* window)
{
    for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent())
        if (focus == window)
            return true;
    return false;
}

/// Gives `control` the focus and waits until the toolkit has put it there (or into one of its parts).
inline void FocusAndWait(wxWindow* control)
{
    ASSERT_NE(control, nullptr);
    control->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return FocusIsIn(control); })) << "the control did not take the focus";
}

/// Saves a screenshot of a window (its client area as drawn on screen) as PNG into `path`.
bool SaveScreenshot(wxWindow* window, const wxString& path);
