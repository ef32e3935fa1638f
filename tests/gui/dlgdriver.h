// Drives the rule dialogs the way a user would: modal dialogs are answered from inside their own modal
// loop (CallAfter), buttons are pressed by sending the button's click event through the button itself.
#pragma once

#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "guitest.h"

/// Lets failures show texts as text rather than as lists of character codes.
inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

/// Presses the button `id` of `window` as a click would: its click event goes through the button's
/// handlers and up to the dialog. A disabled button cannot be pressed (the test fails).
inline void Press(wxWindow* window, wxWindowID id)
{
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    ASSERT_TRUE(button->IsEnabled()) << "button " << id << " is disabled";
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->HandleWindowEvent(click);
}

/// The modal dialog of class T that is shown now, or null.
template <class T> T* FindModalDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        T* dialog = wxDynamicCast(window, T);
        if (dialog && dialog->IsModal())
            return dialog;
    }
    return nullptr;
}

/// Watches, from a timer, for a modal dialog of class T. A timer runs in whatever event loop is active,
/// so it reaches the dialog inside the dialog's own modal loop, however the dialog was opened (a
/// pressed button or a real mouse click that arrives later).
template <class T> class ModalAnswerer : public wxTimer
{
public:
    explicit ModalAnswerer(std::function<void(T&)> act)
        : m_act(std::move(act)), m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(5))
    {
        Start(10);
    }

    void Notify() override
    {
        T* dialog = FindModalDialog<T>();
        if (!dialog || !dialog->IsShown())
        {
            if (std::chrono::steady_clock::now() < m_deadline)
                return;
            ADD_FAILURE() << "the dialog did not open";
        }
        else
        {
            Stop();
            m_act(*dialog);
            if (!WaitFor([&] { return !dialog->IsModal(); }))
            {
                ADD_FAILURE() << "the dialog is still open";
                dialog->EndModal(wxID_ABORT);
            }
        }
        Stop();
        wxTheApp->CallAfter([this] { delete this; });
    }

private:
    std::function<void(T&)> m_act;
    std::chrono::steady_clock::time_point m_deadline;
};

/// Arranges for the next modal dialog of class T to be handed to `act` once it is shown; `act` is to
/// end it (for example by pressing OK). If it is still open afterwards, it is ended with wxID_ABORT so
/// that a failing test cannot hang.
template <class T> void AnswerNextModal(std::function<void(T&)> act)
{
    new ModalAnswerer<T>(std::move(act));
}

/// Shows `dialog` modally, hands it to `act` while it is shown, and returns its result.
template <class T> int RunModal(T& dialog, std::function<void(T&)> act)
{
    AnswerNextModal<T>(act);
    return dialog.ShowModal();
}

/// Checks that every control of `parent`, also those inside its boxes and panels, lies wholly inside its
/// parent and is at least as large as it wants to be: nothing is clipped.
inline void ExpectNothingClipped(wxWindow* parent)
{
    const wxSize area = parent->IsTopLevel() ? parent->GetClientSize() : parent->GetSize();
    for (wxWindow* child : parent->GetChildren())
    {
        if (child->IsTopLevel() || !child->IsShown())
            continue;
        const wxRect r = child->GetRect();
        const wxString what =
            child->GetClassInfo()->GetClassName() + wxString(" '") + child->GetLabel() + "'";
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.GetRight() < area.x && r.GetBottom() < area.y)
            << what << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height << " outside "
            << area.x << "x" << area.y;
        const wxSize best = child->GetBestSize();
        EXPECT_TRUE(r.width >= best.x && r.height >= best.y)
            << what << " is " << r.width << "x" << r.height << ", wants " << best.x << "x" << best.y;
        // Containers of the dialog's own controls; a list's inner windows scroll their content.
        if (wxDynamicCast(child, wxStaticBox) || wxDynamicCast(child, wxPanel))
            ExpectNothingClipped(child);
    }
}

/// The path of a screenshot file in the build's screenshots folder (created when missing).
inline wxString ScreenshotPath(const wxString& name)
{
    wxFileName::Mkdir("screenshots", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return "screenshots/" + name;
}
