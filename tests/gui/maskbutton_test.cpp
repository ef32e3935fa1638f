// The rule list from the main window's File Mask field through the include/exclude list dialog and back,
// and a Touch command that selects exactly the files the edited list describes.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "../unit/testutil.h"
#include "gui/dialogs/maskdlg.h"
#include "gui/dialogs/ruledlg.h"
#include "dlgdriver.h"
#include "gui/frame/frame.h"
#include "gui/frame/resultslist.h"
#include "tempsettings.h"
#include "gui/dialogs/touchdlg.h"

namespace
{
std::vector<wxString> RowsOf(IncludeExcludeDlg& dlg)
{
    std::vector<wxString> rows;
    for (long i = 0; i < dlg.listCtrl->GetItemCount(); ++i)
        rows.push_back(dlg.listCtrl->GetItemText(i));
    return rows;
}

TEST(MaskButton, EditedRuleListReturnsToTheFieldAndDecidesTheTouch)
{
    TempSettings settings;
    TempDir root;
    for (const char* dir : {"sub", "obj", "sub/obj"})
        wxFileName::Mkdir(root.Wx(dir), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    for (const char* file :
         {"a.txt", "b.log", "c.doc", "sub/d.txt", "sub/e.log", "obj/f.txt", "obj/g.log", "sub/obj/h.log"})
        root.MakeFile(file);

    wxWeakRef<srFrame> frame = new srFrame(nullptr, srFrame::ID_FRAME, "Touch");
    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    frame->m_pMaskCtrl->SetValue("*.txt;~\\*\\obj\\*\\*.*");
    frame->m_pPathCtrl->SetValue(root.Wx());
    if (!frame->m_bSubdirs)
        wxPostEvent(frame.get(), wxCommandEvent(wxEVT_MENU, srFrame::ID_SUBDIRS));
    ASSERT_TRUE(WaitFor([&] { return frame->m_bSubdirs; }));

    // Cancel leaves the field as typed.
    AnswerNextModal<IncludeExcludeDlg>(
        [](IncludeExcludeDlg& dlg)
        {
            Press(&dlg, IncludeExcludeDlg::ID_REMOVE_ALL);
            Press(&dlg, wxID_CANCEL);
        });
    Press(frame, srFrame::ID_MASK_BUTTON);
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*.txt;~\\*\\obj\\*\\*.*");

    // *.log added at the end would select the .log files under obj again (the last matching rule
    // decides); moved above the exclusion, it does not.
    AnswerNextModal<IncludeExcludeDlg>(
        [](IncludeExcludeDlg& dlg)
        {
            EXPECT_EQ(RowsOf(dlg), (std::vector<wxString>{"*.txt", "~\\*\\obj\\*\\*.*"}));
            AnswerNextModal<IncludeExcludeMaskDlg>(
                [](IncludeExcludeMaskDlg& mask)
                {
                    mask.fileMaskCtrl->SetValue("*.log");
                    Press(&mask, wxID_OK);
                });
            Press(&dlg, wxID_ADD);
            Press(&dlg, wxID_UP);
            EXPECT_EQ(RowsOf(dlg), (std::vector<wxString>{"*.txt", "*.log", "~\\*\\obj\\*\\*.*"}));
            Press(&dlg, wxID_OK);
        });
    Press(frame, srFrame::ID_MASK_BUTTON);
    EXPECT_EQ(frame->m_pMaskCtrl->GetValue(), "*.txt;*.log;~\\*\\obj\\*\\*.*");
    EXPECT_EQ(frame->m_strMask, "*.txt;*.log;~\\*\\obj\\*\\*.*");

    AnswerNextModal<TouchDlg>([](TouchDlg& touch) { Press(&touch, wxID_OK); });
    wxPostEvent(frame.get(), wxCommandEvent(wxEVT_MENU, srFrame::ID_TOUCH));
    ASSERT_TRUE(WaitFor([&]
                        { return frame->m_pResultsList->GetItemCount() > 0 && !FindModalDialog<TouchDlg>(); },
                        std::chrono::milliseconds(15000)));

    std::vector<wxString> touched;
    for (CFileData* file : frame->m_files)
        touched.push_back(file->GetPath().Mid(root.Wx().length() + 1));
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(touched, (std::vector<wxString>{"a.txt", "b.log", "sub/d.txt", "sub/e.log"}));

    frame->Destroy();
    WaitFor(
        [&]
        {
            wxTheApp->ProcessIdle();
            return !frame;
        });
}
} // namespace
