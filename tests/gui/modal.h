// Answers a modal dialog from inside its own event loop, for the GUI tests.
#pragma once

#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

/// The modal dialog that is shown now, or null.
inline wxDialog* FindShownModalDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal() && dialog->IsShown())
            return dialog;
    }
    return nullptr;
}

/// Posts a click of the button `id` of `dialog` through the button itself, as a mouse click would.
inline void ClickButton(wxWindow* dialog, wxWindowID id)
{
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    wxPostEvent(button, click);
}

/// The control `id` of `dlg` as a T (the test fails when there is none of that kind).
template <class T> T* Find(wxWindow& dlg, wxWindowID id)
{
    T* window = dynamic_cast<T*>(dlg.FindWindow(id));
    EXPECT_NE(window, nullptr) << "no control " << id;
    return window;
}

/// Selects a radio button as a click does: the button turns on, then its event reaches the dialog.
inline void ClickRadio(wxWindow& dlg, wxWindowID id)
{
    auto* radio = Find<wxRadioButton>(dlg, id);
    ASSERT_NE(radio, nullptr);
    radio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, id);
    click.SetEventObject(radio);
    click.SetInt(1);
    wxPostEvent(radio, click);
}

/// Once a modal dialog is shown, calls `answer` with it (from a timer, inside the dialog's event loop).
/// The answer is expected to end the dialog; if it is still shown `timeout` later, or no dialog came up
/// within `timeout`, the test fails and a dialog still up is cancelled, so a fault never hangs the run.
class ModalAnswer : public wxTimer
{
public:
    explicit ModalAnswer(std::function<void(wxDialog&)> answer,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
        : m_answer(std::move(answer)), m_timeout(timeout), m_start(std::chrono::steady_clock::now())
    {
        Start(20);
    }
    ~ModalAnswer() override { Stop(); }

    bool Answered() const { return m_answered; }

    void Notify() override
    {
        if (m_busy)
            return;
        const bool late = std::chrono::steady_clock::now() - m_start > m_timeout;
        wxDialog* dialog = FindShownModalDialog();
        if (!m_answered)
        {
            if (dialog)
            {
                m_answered = true;
                m_start = std::chrono::steady_clock::now();
                m_busy = true;
                m_answer(*dialog);
                m_busy = false;
            }
            else if (late)
            {
                Stop();
                ADD_FAILURE() << "no modal dialog came up";
            }
            return;
        }
        if (!dialog)
            Stop();
        else if (late)
        {
            Stop();
            ADD_FAILURE() << "the modal dialog was not ended by the answer";
            dialog->EndModal(wxID_CANCEL);
        }
    }

private:
    std::function<void(wxDialog&)> m_answer;
    std::chrono::milliseconds m_timeout;
    std::chrono::steady_clock::time_point m_start;
    bool m_answered = false;
    bool m_busy = false;
};
