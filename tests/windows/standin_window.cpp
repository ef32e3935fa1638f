// Stand-in for qvtouch.exe, the window program, until the program's own code builds for Windows: a frame
// with the toolkit's core, adv and html parts and the CHM help controller, linked as the program will be.
//
//   qvtouch.exe --version     prints the version and ends
//   qvtouch.exe --selftest    shows the frame, checks it and ends: 0 when everything worked, else 1
//                             with the reasons on standard error
#include "buildinfo.h"

#include <wx/app.h>
#include <wx/calctrl.h>
#include <wx/crt.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>
#include <wx/msw/helpchm.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/timer.h>

#include <cstdio>

class CStandinFrame : public wxFrame
{
public:
    CStandinFrame() : wxFrame(nullptr, wxID_ANY, "Touch", wxDefaultPosition, wxSize(480, 360))
    {
        SetIcon(wxICON(QVTOUCH));
        m_pHtml = new wxHtmlWindow(this);
        m_pHtml->SetPage("<html><body><p>Touch " TOUCH_VERSION "</p></body></html>");
        m_pCalendar = new wxCalendarCtrl(this, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pHtml, 1, wxEXPAND);
        sizer->Add(m_pCalendar, 0, wxEXPAND);
        SetSizer(sizer);
    }

    wxHtmlWindow* m_pHtml;
    wxCalendarCtrl* m_pCalendar;
};

class CStandinApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc == 2 && argv[1] == "--version")
        {
            wxPrintf("qvtouch %s\n", TOUCH_VERSION);
            return false;
        }
        m_bSelfTest = argc == 2 && argv[1] == "--selftest";
        m_pFrame = new CStandinFrame;
        m_pFrame->Show();
        if (m_bSelfTest)
        {
            // Polls until the frame is on screen, for at most 20 s.
            m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
            m_timer.Start(50);
        }
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return m_bSelfTest && !m_bPassed ? 1 : 0;
    }

private:
    void Check(bool ok, const char* what)
    {
        if (!ok)
        {
            std::fprintf(stderr, "selftest: %s\n", what);
            m_bPassed = false;
        }
    }

    void Poll()
    {
        if (!m_pFrame->IsShownOnScreen() && ++m_polls < 400)
            return;
        m_timer.Stop();
        m_bPassed = true;
        Check(m_pFrame->IsShownOnScreen(), "the frame is not on screen after 20 s");
        Check(m_pFrame->m_pHtml->ToText().Contains("Touch " TOUCH_VERSION), "the HTML page shows no version");
        Check(m_pFrame->m_pCalendar->GetDate().IsValid(), "the calendar has no date");
        Check(m_pFrame->GetIcon().IsOk(), "the frame has no icon from the resources");
        // The help controller loads the system's HTML Help library; the help file lies beside the program.
        wxCHMHelpController help;
        const wxString chm =
            wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "\\qvtouch.chm";
        Check(help.Initialize(chm), "the CHM help controller did not start");
        m_pFrame->Close();
    }

    CStandinFrame* m_pFrame = nullptr;
    wxTimer m_timer;
    bool m_bSelfTest = false;
    bool m_bPassed = false;
    int m_polls = 0;
};

wxIMPLEMENT_APP(CStandinApp);
