// The file mask dialog in a real window: a rule opens as controls, OK puts the controls together again,
// and typing into the directory field switches between All and Use match.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "gui/dialogs/maskdlg.h"
#include "dlgdriver.h"

namespace
{
/// What the dialog shows for a rule.
struct Shown
{
    bool exclude;
    const char* fileMask;
    const char* dirMask;
    bool useMatch;
    bool anyLevels;
    bool subdirs;
};

void ExpectShown(IncludeExcludeMaskDlg& dlg, const Shown& s)
{
    EXPECT_EQ(dlg.excludeRadio->GetValue(), s.exclude);
    EXPECT_EQ(dlg.includeRadio->GetValue(), !s.exclude);
    EXPECT_EQ(dlg.fileMaskCtrl->GetValue(), s.fileMask);
    EXPECT_EQ(dlg.dirMaskCtrl->GetValue(), s.dirMask);
    EXPECT_EQ(dlg.useMatchRadio->GetValue(), s.useMatch);
    EXPECT_EQ(dlg.allRadio->GetValue(), !s.useMatch);
    EXPECT_EQ(dlg.anyLevelsCheck->GetValue(), s.anyLevels);
    EXPECT_EQ(dlg.subdirsCheck->GetValue(), s.subdirs);
}

/// Opens the dialog with `rule`, lets `act` work on it while shown, and returns the dialog's result.
int ShowMaskDialog(IncludeExcludeMaskDlg& dlg, const wxString& rule,
                   std::function<void(IncludeExcludeMaskDlg&)> act)
{
    dlg.rule = rule;
    return RunModal(dlg, act);
}

struct ExampleCase
{
    const char* rule;
    Shown shown;
    const char* result;
};

const ExampleCase kExamples[] = {
    {"*.txt", {false, "*.txt", "", false, false, false}, "*.txt"},
    {"~*.bak", {true, "*.bak", "", false, false, false}, "~*.bak"},
    {"\\temp\\*.log", {false, "*.log", "\\temp\\", true, false, false}, "\\temp\\*.log"},
    {"temp\\*.log", {false, "*.log", "temp\\", true, false, false}, "\\temp\\*.log"},
    {"\\*\\temp\\*.log", {false, "*.log", "temp\\", true, true, false}, "\\*\\temp\\*.log"},
    {"\\temp\\*\\*.log", {false, "*.log", "\\temp", true, false, true}, "\\temp\\*\\*.log"},
    {"~\\*\\obj\\*\\*.*", {true, "*.*", "obj", true, true, true}, "~\\*\\obj\\*\\*.*"},
    {"\\temp\\", {false, "", "\\temp\\", true, false, false}, "\\temp\\*"},
    {"\\*\\*.txt", {false, "*.txt", "\\*\\", true, false, false}, "\\*\\*.txt"},
    {"", {false, "", "", false, false, false}, ""},
    // A lone "~" opens as Exclude with empty fields and gives no rule.
    {"~", {true, "", "", false, false, false}, ""},
    // Rules typed with "/" open as if typed with "\" and come back written with "\".
    {"~/*/obj/*/*.*", {true, "*.*", "obj", true, true, true}, "~\\*\\obj\\*\\*.*"},
    {"temp/*.log", {false, "*.log", "temp\\", true, false, false}, "\\temp\\*.log"},
};

TEST(MaskDialog, ExamplesOpenAsShownAndOkGivesTheRuleBack)
{
    for (const ExampleCase& c : kExamples)
    {
        SCOPED_TRACE(c.rule);
        IncludeExcludeMaskDlg dlg(nullptr, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, "File Mask");
        const int result = ShowMaskDialog(dlg, c.rule,
                                          [&](IncludeExcludeMaskDlg& shown)
                                          {
                                              ExpectShown(shown, c.shown);
                                              Press(&shown, wxID_OK);
                                          });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(dlg.rule, c.result);
    }
}

struct ScratchCase
{
    bool exclude;
    const char* fileMask;
    const char* dirMask;
    bool allByHand; // All selected after the directory was typed
    bool anyLevels;
    bool subdirs;
    const char* result;
};

const ScratchCase kScratch[] = {
    {true, "", "obj", false, true, true, "~\\*\\obj\\*\\*"},
    {false, "*.cpp", "src\\util", false, false, false, "\\src\\util\\*.cpp"},
    {false, "*.cpp", "src\\util", true, false, false, "*.cpp"},
    // All by hand: the directory and its options are ignored, the "~" stays.
    {true, "*.o", "obj", true, true, true, "~*.o"},
    {false, "*.o", "obj", false, false, false, "\\obj\\*.o"},
    // Exclude with every field empty is no rule, without a "~".
    {true, "", "", false, true, true, ""},
    // A directory typed with "/" is written with "\".
    {false, "*.o", "build/out/", false, false, true, "\\build\\out\\*\\*.o"},
};

TEST(MaskDialog, NewRulesComposedFromTheControls)
{
    for (const ScratchCase& c : kScratch)
    {
        SCOPED_TRACE(c.result);
        IncludeExcludeMaskDlg dlg(nullptr, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, "File Mask");
        const int result =
            ShowMaskDialog(dlg, "",
                           [&](IncludeExcludeMaskDlg& shown)
                           {
                               (c.exclude ? shown.excludeRadio : shown.includeRadio)->SetValue(true);
                               shown.fileMaskCtrl->WriteText(c.fileMask);
                               shown.dirMaskCtrl->WriteText(c.dirMask);
                               if (c.allByHand)
                                   shown.allRadio->SetValue(true);
                               shown.anyLevelsCheck->SetValue(c.anyLevels);
                               shown.subdirsCheck->SetValue(c.subdirs);
                               Press(&shown, wxID_OK);
                           });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(dlg.rule, c.result);
    }
}

TEST(MaskDialog, TypingIntoTheDirectoryFieldSwitchesAllAndUseMatch)
{
    IncludeExcludeMaskDlg dlg(nullptr, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, "File Mask");
    const int result = ShowMaskDialog(dlg, "*.txt",
                                      [&](IncludeExcludeMaskDlg& shown)
                                      {
                                          wxTextCtrl* dir = shown.dirMaskCtrl;
                                          EXPECT_TRUE(shown.allRadio->GetValue());
                                          dir->SetFocus();
                                          dir->WriteText("s");
                                          EXPECT_TRUE(shown.useMatchRadio->GetValue());
                                          EXPECT_FALSE(shown.allRadio->GetValue());
                                          dir->WriteText("rc");
                                          EXPECT_TRUE(shown.useMatchRadio->GetValue());
                                          dir->Remove(1, 3);
                                          EXPECT_TRUE(shown.useMatchRadio->GetValue());
                                          dir->Remove(0, 1);
                                          EXPECT_TRUE(shown.allRadio->GetValue());
                                          EXPECT_FALSE(shown.useMatchRadio->GetValue());
                                          dir->WriteText("obj");
                                          Press(&shown, wxID_OK);
                                      });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dlg.rule, "\\obj\\*.txt");
}

TEST(MaskDialog, CancelEndsWithCancel)
{
    IncludeExcludeMaskDlg dlg(nullptr, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, "File Mask");
    const int result = ShowMaskDialog(dlg, "*.txt",
                                      [&](IncludeExcludeMaskDlg& shown)
                                      {
                                          shown.fileMaskCtrl->SetValue("*.doc");
                                          Press(&shown, wxID_CANCEL);
                                      });
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST(MaskDialog, LooksFinished)
{
    IncludeExcludeMaskDlg dlg(nullptr, IncludeExcludeMaskDlg::ID_INCLUDEEXCLUDEMASKDLG, "File Mask");
    EXPECT_FALSE(dlg.HasFlag(wxRESIZE_BORDER));
    EXPECT_STREQ(dlg.GetClassInfo()->GetClassName(), L"IncludeExcludeMaskDlg");
    ShowMaskDialog(dlg, "~\\*\\obj\\*\\*.*",
                   [&](IncludeExcludeMaskDlg& shown)
                   {
                       ExpectNothingClipped(&shown);
                       EXPECT_TRUE(SaveScreenshot(&shown, ScreenshotPath("maskdlg.png")));
                       Press(&shown, wxID_CANCEL);
                   });
}
} // namespace
