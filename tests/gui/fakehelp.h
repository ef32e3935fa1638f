// A help controller that records what it was asked to show, the program's help provider around it, and
// the application's F1 key filter, for GUI tests that run under a plain test application.
#pragma once

#include <vector>

#include <wx/cshelp.h>
#include <wx/eventfilter.h>
#include <wx/helpbase.h>

#include "gui/app/touchapp.h"
#include "gui/dialogs/dialogex.h"

/// Records what it was asked to show.
class FakeHelpController : public wxHelpControllerBase
{
public:
    bool Initialize(const wxString&) override { return true; }
    bool LoadFile(const wxString&) override { return true; }
    bool DisplayContents() override
    {
        ++contents;
        return true;
    }
    bool DisplaySection(int sectionNo) override
    {
        topics.push_back(sectionNo);
        return sectionOk;
    }
    bool DisplaySection(const wxString& section) override
    {
        sections.push_back(section);
        return sectionOk;
    }
    bool DisplayBlock(long) override { return false; }
    bool KeywordSearch(const wxString&, wxHelpSearchMode) override { return false; }
    bool Quit() override { return true; }

    std::vector<int> topics;
    std::vector<wxString> sections;
    int contents = 0;
    bool sectionOk = true;
};

/// Installs the program's help provider around a FakeHelpController for the life of the object, and puts
/// the previous provider back afterwards.
class ScopedFakeHelp
{
public:
    ScopedFakeHelp() : provider(new wxDialogContextHelpProvider(&controller))
    {
        previous = wxHelpProvider::Set(provider);
    }
    ~ScopedFakeHelp() { delete wxHelpProvider::Set(previous); }

    FakeHelpController controller;
    wxDialogContextHelpProvider* provider;

private:
    wxHelpProvider* previous = nullptr;
};

/// The application's F1 handling, installed for the test application as TouchApp installs it for itself.
class HelpKeyFilter : public wxEventFilter
{
public:
    HelpKeyFilter() { wxEvtHandler::AddFilter(this); }
    ~HelpKeyFilter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override { return TouchApp::FilterHelpKey(event); }
};
