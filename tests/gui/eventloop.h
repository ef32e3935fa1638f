// Running the event loop from code that drives real windows (the GUI tests and the load bench), without
// the test framework.
#pragma once

#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

/// Lets the event loop run until `done` is true or `timeout` has passed. Returns `done()`.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return done();
        wxTheApp->ProcessPendingEvents();
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (loop)
            while (loop->Pending())
                loop->Dispatch();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}
