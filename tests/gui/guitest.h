// Shared helpers for the GUI tests: a real wxGTK application under Xvfb, driven through events.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "eventloop.h"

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
inline void Settle() { WaitFor([] { return false; }, std::chrono::milliseconds(100)); }

/// Saves a screenshot of a window (its client area as drawn on screen) as PNG into `path`.
bool SaveScreenshot(wxWindow* window, const wxString& path);
