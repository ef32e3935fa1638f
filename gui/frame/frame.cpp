#include "gui/frame/frame.h"

#include <algorithm>
#include <cstdio>

#include <wx/aboutdlg.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/helpbase.h>
#include <wx/icon.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/valgen.h>

#include "gui/app/settingsstore.h"
#include "gui/dialogs/progressdlg.h"
#include "gui/dialogs/ruledlg.h"
#include "core/walk/traverser.h"
#include "gui/frame/resultslist.h"
#include "gui/frame/undolast.h"
#include "gui/runs/failurereport.h"
#include "core/support/pathsplit.h"
#include "core/support/plural.h"
#include "core/support/printable.h"
#include "gui/runs/previewrun.h"
#include "gui/runs/touchrun.h"

#include "gui/frame/art/about.xpm"
#include "gui/frame/art/quit.xpm"
#include "gui/frame/art/sel_subdirs.xpm"
#include "gui/frame/art/subdirs.xpm"
#include "gui/frame/art/touch.xpm"
#include "gui/frame/art/touchico.xpm"

// The version and the maker's details shown in the About box come from the build settings.
#include "buildinfo.h"

namespace
{
const wxString kKeyMainFrame = wxS("Main frame");
const wxString kKeyMask = wxS("Mask");
const wxString kKeyPath = wxS("Path");
const wxString kKeySubdirs = wxS("Subdirectories");

/// The "..." button beside a field: 15 x 15 dialog units, or as large as the toolkit's theme needs to draw
/// the button with its text where that is more (a themed button's padding alone can exceed 15 units).
wxButton* CreateFieldButton(wxWindow* parent, wxWindowID id, const wxSize& size)
{
    auto* button = new wxButton(parent, id, _("..."), wxDefaultPosition, size, wxBU_EXACTFIT,
                                wxDefaultValidator, wxS("button"));
    wxSize needed = size;
    needed.IncTo(button->GetBestSize());
    button->SetMinSize(needed);
    button->SetSize(needed);
    return button;
}
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(srFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(srFrame, wxFrame)
    EVT_CLOSE(srFrame::OnCloseWindow)
    EVT_KEY_DOWN(srFrame::OnKeyDown)
    EVT_MENU(ID_TOUCH, srFrame::OnTouch)
    EVT_MENU(ID_PREVIEW, srFrame::OnPreview)
    EVT_MENU(ID_UNDO, srFrame::OnUndo)
    EVT_MENU(ID_SUBDIRS, srFrame::OnSubdirs)
    EVT_UPDATE_UI(ID_SUBDIRS, srFrame::OnSubdirsUpdate)
    EVT_MENU(wxID_EXIT, srFrame::OnExit)
    EVT_MENU(wxID_HELP_CONTENTS, srFrame::OnHelpContents)
    EVT_MENU(wxID_ABOUT, srFrame::OnAbout)
    EVT_BUTTON(ID_MASK_BUTTON, srFrame::OnMaskButton)
    EVT_BUTTON(ID_PATH_BUTTON, srFrame::OnPathButton)
    EVT_DROP_FILES(srFrame::OnDropFiles)
wxEND_EVENT_TABLE()
    // clang-format on

    srFrame::srFrame()
{
    Init();
}

srFrame::srFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                 const wxSize& size, long style)
{
    Init();
    Create(parent, id, title, pos, size, style);
}

void srFrame::Init()
{
    m_pPanel = nullptr;
    m_pMaskCtrl = nullptr;
    m_pPathCtrl = nullptr;
    m_pResultsList = nullptr;
    m_pStatusBar = nullptr;
    m_placement = CWindowPlacement();
    m_bSubdirs = false;
}

bool srFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long style)
{
    if (!wxFrame::Create(parent, id, title, pos, size, style, wxS("frame")))
        return false;
    SetHelpText(_("131174"));
    SetToolTip(_("Touch"));
    CreateControls();
    SetIcon(GetIconResource(wxS("touchico.xpm")));
    DragAcceptFiles(true);
    if (m_placement.IsOffScreen())
    {
        Centre(wxBOTH);
    }
    else
    {
        m_placement.ApplyTo(this);
        if (m_placement.maximized)
            Maximize(true);
    }
    return true;
}

srFrame::~srFrame()
{
    m_files.DeleteAll();
}

void srFrame::SaveSettings()
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    if (!pConfig)
        return;
    pConfig->Write(kKeyMainFrame, m_placement.Format());
    pConfig->Write(kKeyMask, wxString(wxS("*")));
    pConfig->Write(kKeyPath, m_strPath);
    pConfig->Write(kKeySubdirs, m_bSubdirs);
    auto* pStore = dynamic_cast<CSettingsStore*>(pConfig);
    if (!pStore)
    {
        pConfig->Flush();
        return;
    }
    if (pStore->Save())
        return;
    // Said once, while the window is still there to show it, and on the terminal the program was started
    // from.
    const wxString& strError = pStore->GetSaveError();
    std::fprintf(stderr, "qvtouch: %s\n", static_cast<const char*>(PrintableText(strError).utf8_str()));
    wxLogError("%s", strError);
    wxLog::FlushActive();
}

void srFrame::CreateControls()
{
    wxMenuBar* pMenuBar = new wxMenuBar;
    wxMenu* pActions = new wxMenu;
    wxMenuItem* pItem = new wxMenuItem(pActions, ID_TOUCH, _("&Touch\tCtrl+T"), _("Touch"), wxITEM_NORMAL);
    pItem->SetBitmap(GetBitmapResource(wxS("../wx/art/touch.xpm")));
    pActions->Append(pItem);
    pActions->Append(ID_PREVIEW, _("&Preview\tCtrl+P"),
                     _("List the files Touch would change, changing none"));
    pActions->Append(ID_UNDO, _("&Undo Last Touch"),
                     _("Give the files of the last touch their old times back"));
    pActions->AppendSeparator();
    // The toolkit draws its own check mark for a check item and takes no picture for it, so the checked
    // and unchecked pictures ("../wx/art/sel_subdirs.xpm", "../wx/art/subdirs.xpm") are not set here.
    pItem = new wxMenuItem(pActions, ID_SUBDIRS, _("&Search Subdirectories"), _("Search Subdirectories"),
                           wxITEM_CHECK);
    pActions->Append(pItem);
    pActions->AppendSeparator();
    pItem = new wxMenuItem(pActions, wxID_EXIT, _("E&xit"), _("Exit the program"), wxITEM_NORMAL);
    pItem->SetBitmap(GetBitmapResource(wxS("../wx/art/quit.xpm")));
    pActions->Append(pItem);
    pMenuBar->Append(pActions, _("&Actions"));
    wxMenu* pHelp = new wxMenu;
    // F1 in a window shows the help of its focused control (the application's key filter); only where
    // nothing has help does the key reach this accelerator.
    pHelp->Append(wxID_HELP_CONTENTS, _("&Contents\tF1"), _("Contents of the help"));
    pItem = new wxMenuItem(pHelp, wxID_ABOUT, _("&About"), _("About"), wxITEM_NORMAL);
    pItem->SetBitmap(GetBitmapResource(wxS("../wx/art/about.xpm")));
    pHelp->Append(pItem);
    pMenuBar->Append(pHelp, _("&Help"));
    SetMenuBar(pMenuBar);

    wxToolBar* pToolBar = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, ID_TOOLBAR, wxS("toolbar"));
    pToolBar->AddTool(ID_TOUCH, _("Touch"), GetBitmapResource(wxS("../wx/art/touch.xpm")), wxNullBitmap,
                      wxITEM_NORMAL, _("Touch"), _("Touch"));
    pToolBar->AddSeparator();
    pToolBar->AddTool(ID_SUBDIRS, _("Subdirectories"), GetBitmapResource(wxS("../wx/art/subdirs.xpm")),
                      wxNullBitmap, wxITEM_CHECK, _("Search Subdirectories"), _("Search Subdirectories"));
    pToolBar->AddSeparator();
    pToolBar->AddTool(wxID_EXIT, _("Exit"), GetBitmapResource(wxS("../wx/art/quit.xpm")), wxNullBitmap,
                      wxITEM_NORMAL, _("Exit"), _("Exit the program"));
    pToolBar->Realize();
    SetToolBar(pToolBar);

    m_pPanel = new wxPanel(this, ID_PANEL, wxDefaultPosition, wxDefaultSize,
                           wxSIMPLE_BORDER | wxTAB_TRAVERSAL, wxS("panel"));
    wxBoxSizer* pTopSizer = new wxBoxSizer(wxVERTICAL);
    m_pPanel->SetSizer(pTopSizer);

    wxFlexGridSizer* pGrid = new wxFlexGridSizer(4, 3, 0, 0);
    pGrid->AddGrowableCol(1);
    pTopSizer->Add(pGrid, 0, wxEXPAND, 0);

    const wxSize buttonSize = m_pPanel->ConvertDialogToPixels(wxSize(15, 15));
    const int labelFlags = wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP;
    const int fieldFlags = wxEXPAND | wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP;
    const int buttonFlags = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP;

    pGrid->Add(new wxStaticText(m_pPanel, wxID_STATIC, _("File &Mask:"), wxDefaultPosition, wxDefaultSize, 0,
                                wxS("staticText")),
               0, labelFlags, 5);
    m_pMaskCtrl = new wxTextCtrl(m_pPanel, ID_MASK_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, wxS("text"));
    pGrid->Add(m_pMaskCtrl, 0, fieldFlags, 5);
    pGrid->Add(CreateFieldButton(m_pPanel, ID_MASK_BUTTON, buttonSize), 0, buttonFlags, 5);

    pGrid->Add(new wxStaticText(m_pPanel, wxID_STATIC, _("&Path:"), wxDefaultPosition, wxDefaultSize, 0,
                                wxS("staticText")),
               0, labelFlags, 5);
    m_pPathCtrl = new wxTextCtrl(m_pPanel, ID_PATH_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, wxS("text"));
    pGrid->Add(m_pPathCtrl, 0, fieldFlags, 5);
    pGrid->Add(CreateFieldButton(m_pPanel, ID_PATH_BUTTON, buttonSize), 0, buttonFlags, 5);

    m_pResultsList = new wxListCtrlEx(m_pPanel, ID_RESULTS_LIST, wxDefaultPosition,
                                      m_pPanel->ConvertDialogToPixels(wxSize(400, 200)),
                                      wxLC_REPORT | wxSUNKEN_BORDER, wxDefaultValidator, wxS("listCtrl"));
    pTopSizer->Add(m_pResultsList, 1, wxEXPAND | wxALL, 5);

    m_pStatusBar = new wxStatusBar(this, ID_STATUSBAR, wxSTB_SIZEGRIP | wxNO_BORDER, wxS("statusBar"));
    m_pStatusBar->SetFieldsCount(2);
    SetStatusBar(m_pStatusBar);

    m_pMaskCtrl->SetValidator(wxGenericValidator(&m_strMask));
    m_pPathCtrl->SetValidator(wxGenericValidator(&m_strPath));

    m_pResultsList->InsertColumn(0, _("Results"), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);

    // However small the window is made, both fields keep room to type in, their buttons stay whole and a
    // few lines of results show.
    const int fieldWidth = m_pPanel->ConvertDialogToPixels(wxSize(100, 0)).x;
    m_pMaskCtrl->SetMinSize(wxSize(fieldWidth, m_pMaskCtrl->GetBestSize().y));
    m_pPathCtrl->SetMinSize(wxSize(fieldWidth, m_pPathCtrl->GetBestSize().y));
    m_pResultsList->SetMinSize(m_pPanel->ConvertDialogToPixels(wxSize(60, 40)));
    SetMinClientSize(m_pPanel->GetBestSize());

    LoadSettings();
}

void srFrame::LoadSettings()
{
    wxConfigBase* pConfig = wxConfigBase::Get();
    const wxString strPlacement = pConfig ? pConfig->Read(kKeyMainFrame, wxEmptyString) : wxString();
    if (!strPlacement.empty())
    {
        m_placement.ParseLeniently(strPlacement);
        // A stored size below the smallest usable one reads as that size.
        const wxSize minimum = GetMinSize();
        if (m_placement.width > 0 && m_placement.height > 0)
        {
            m_placement.width = std::max(m_placement.width, minimum.x);
            m_placement.height = std::max(m_placement.height, minimum.y);
        }
    }
    else
    {
        const wxSize size = ConvertDialogToPixels(wxSize(400, 400));
        if (m_placement.width < 1 || m_placement.height < 1)
        {
            m_placement.width = size.x;
            m_placement.height = size.y;
        }
        m_placement.ApplyTo(this);
        Centre(wxBOTH);
        m_placement.Capture(this);
    }
    m_strMask = pConfig ? pConfig->Read(kKeyMask, wxS("*")) : wxString(wxS("*"));
    m_strPath = pConfig ? pConfig->Read(kKeyPath, wxEmptyString) : wxString();
    if (m_strPath.empty())
        m_strPath = wxGetHomeDir();
    m_bSubdirs = pConfig ? pConfig->ReadBool(kKeySubdirs, false) : false;
    m_pPathCtrl->GetValidator()->TransferToWindow();
    m_pMaskCtrl->GetValidator()->TransferToWindow();
}

wxBitmap srFrame::GetBitmapResource(const wxString& name)
{
    if (name == wxS("../wx/art/touch.xpm"))
        return wxBitmap(touch_xpm);
    if (name == wxS("../wx/art/sel_subdirs.xpm"))
        return wxBitmap(sel_subdirs_xpm);
    if (name == wxS("../wx/art/subdirs.xpm"))
        return wxBitmap(subdirs_xpm);
    if (name == wxS("../wx/art/quit.xpm"))
        return wxBitmap(quit_xpm);
    if (name == wxS("../wx/art/about.xpm"))
        return wxBitmap(about_xpm);
    return wxNullBitmap;
}

wxIcon srFrame::GetIconResource(const wxString& name)
{
    if (name == wxS("touchico.xpm"))
        return wxIcon(touchico_xpm);
    return wxNullIcon;
}

wxString srFrame::GetLastPathPiece(const wxString& strPath)
{
    wxString strLast;
    wxStringTokenizer tokenizer(strPath, wxS(";"), wxTOKEN_RET_EMPTY_ALL);
    while (tokenizer.HasMoreTokens())
        strLast = tokenizer.GetNextToken();
    return strLast;
}

wxString srFrame::ReplaceLastPathPiece(const wxString& strPath, const wxString& strFolder)
{
    wxArrayString pieces;
    wxStringTokenizer tokenizer(strPath, wxS(";"), wxTOKEN_RET_EMPTY_ALL);
    while (tokenizer.HasMoreTokens())
        pieces.Add(tokenizer.GetNextToken());
    if (pieces.empty())
        return strFolder;

    wxString strResult;
    const size_t nLast = pieces.size() - 1;
    for (size_t i = 0; i < nLast; ++i)
    {
        if (pieces[i].empty())
            continue;
        if (i > 0)
            strResult += wxS(';');
        strResult += pieces[i];
    }
    if (nLast > 0)
        strResult += wxS(';');
    strResult += strFolder;
    return strResult;
}

wxString srFrame::TrimTrailingSeparator(const wxString& strPath)
{
    if (strPath.empty())
        return strPath;
    // Only "/" separates folders here; "\\" is a character of a name.
    if (strPath.Last() != wxS('/'))
        return strPath;
    // The root folder stays the root: trimming it would leave an empty start folder.
    const size_t nStart = strPath.rfind(wxS(';'));
    const wxString strLastFolder = nStart == wxString::npos ? strPath : strPath.substr(nStart + 1);
    if (strLastFolder == wxS("/"))
        return strPath;
    return strPath.Left(strPath.length() - 1);
}

void srFrame::OnCloseWindow(wxCloseEvent& event)
{
    m_placement.maximized = IsMaximized();
    m_placement.iconized = false;
    if (IsMaximized())
        Maximize(false);
    if (IsIconized())
        Iconize(false);
    m_placement.Capture(this);
    SaveSettings();
    event.Skip();
}

void srFrame::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetUnicodeKey() != 13)
        return;
    m_pResultsList->SetFocus();
    wxCommandEvent command(wxEVT_MENU, ID_TOUCH);
    command.SetEventObject(this);
    AddPendingEvent(command);
}

bool srFrame::IsPathFieldFull() const
{
    // The toolkit's entry cuts its text off at a character boundary without a word: a character of up to
    // four bytes that did not fit leaves at most three bytes unused.
    return m_pPathCtrl->GetValue().utf8_str().length() > kPathFieldUsableBytes;
}

void srFrame::OnUndo(wxCommandEvent& event)
{
    (void)event;
    UndoLastTouch(this);
}

void srFrame::OnTouch(wxCommandEvent& event)
{
    if (!CheckPathField())
        return;
    // Folders that cannot be read and files that cannot be changed are told in one message at the end.
    CFailureReport failures;
    if (!GatherFileList() || m_files.empty())
        return;
    TouchIntoResultsList();
}

void srFrame::OnPreview(wxCommandEvent& event)
{
    if (!CheckPathField())
        return;
    CFailureReport failures;
    if (GatherFileList())
        PreviewIntoResultsList();
}

bool srFrame::CheckPathField()
{
    if (IsPathFieldFull())
    {
        // What the field shows may be only the start of the list: using it would search the wrong folders.
        wxLogError(wxPLURAL("The path list is too long for the Path field, which holds %lu byte of text (as "
                            "many characters for names in plain ASCII): the field may show only part of it. "
                            "Nothing was searched or touched, and the stored path list was kept. Shorten the "
                            "list, for example by naming a common parent folder.",
                            "The path list is too long for the Path field, which holds %lu bytes of text (as "
                            "many characters for names in plain ASCII): the field may show only part of it. "
                            "Nothing was searched or touched, and the stored path list was kept. Shorten the "
                            "list, for example by naming a common parent folder.",
                            PluralCount(kPathFieldUsableBytes)),
                   static_cast<unsigned long>(kPathFieldUsableBytes));
        return false;
    }
    return true;
}

bool srFrame::GatherFileList()
{
    m_pMaskCtrl->GetValidator()->TransferFromWindow();
    m_pPathCtrl->GetValidator()->TransferFromWindow();
    m_pResultsList->DeleteAllItems();
    m_strPath = TrimTrailingSeparator(m_strPath);
    // The field shows the path list as it is used.
    m_pPathCtrl->GetValidator()->TransferToWindow();
    m_files.DeleteAll();

    bool bCancel = false;
    {
        wxProgressDialogEx progress(
            _("Getting file list"), _("Please wait while we get the file list"), 1000000, this,
            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME | wxPD_SMOOTH);
        CStatusBarSink statusText(m_pStatusBar);
        CDirFileDataTraverser traverser(&m_files, m_strMask, m_bSubdirs, &progress, &bCancel);
        traverser.SetStatusBar(&statusText);

        // One walk over all the start folders, on every core.
        traverser.ScanPaths(SplitStartFolders(m_strPath));
        // The dialog lets events in at most twice a second; a press on Cancel since the last time must
        // count rather than vanish with the dialog.
        if (!bCancel && !progress.Finish())
            bCancel = true;
    }
    return !bCancel;
}

void srFrame::OnSubdirs(wxCommandEvent& event)
{
    m_bSubdirs = !m_bSubdirs;
}

void srFrame::OnSubdirsUpdate(wxUpdateUIEvent& event)
{
    event.Check(m_bSubdirs);
}

void srFrame::OnExit(wxCommandEvent& event)
{
    Close(false);
}

void srFrame::OnHelpContents(wxCommandEvent& event)
{
    auto* pProvider = dynamic_cast<wxDialogContextHelpProvider*>(wxHelpProvider::Get());
    if (pProvider && pProvider->GetHelpController())
        pProvider->GetHelpController()->DisplayContents();
}

void srFrame::OnAbout(wxCommandEvent& event)
{
    wxString strCopyright = wxString::FromUTF8(TOUCH_COPYRIGHT);
    strCopyright.Replace(wxS("<COPYRIGHT_YEARS>"), wxString::FromUTF8(TOUCH_COPYRIGHT_YEARS));
    wxAboutDialogInfo info;
    info.SetCopyright(strCopyright);
    info.AddDeveloper(wxString::FromUTF8(TOUCH_SUPPORT_EMAIL));
    info.SetWebSite(wxString::FromUTF8(TOUCH_WEBSITE), wxEmptyString);
    info.SetVersion(wxS(TOUCH_VERSION));
    wxAboutBox(info);
}

void srFrame::OnMaskButton(wxCommandEvent& event)
{
    m_pMaskCtrl->GetValidator()->TransferFromWindow();
    IncludeExcludeDlg dialog(this, ID_PANEL, _("Include/Exclude Files and Directories"), wxDefaultPosition,
                             wxSize(266, 184), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    dialog.rules = m_strMask;
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_strMask = dialog.rules;
    m_pMaskCtrl->GetValidator()->TransferToWindow();
}

void srFrame::OnPathButton(wxCommandEvent& event)
{
    // A full field may hold only the start of the list: the list kept is the one to change then.
    if (!IsPathFieldFull())
        m_pPathCtrl->GetValidator()->TransferFromWindow();
    wxDirDialog dialog(this, _("Select Directory"), GetLastPathPiece(m_strPath), wxDD_DEFAULT_STYLE,
                       wxDefaultPosition, wxDefaultSize, wxS("wxDirCtrl"));
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_strPath = ReplaceLastPathPiece(m_strPath, dialog.GetPath());
    m_pPathCtrl->GetValidator()->TransferToWindow();
}

void srFrame::OnDropFiles(wxDropFilesEvent& event)
{
    CFailureReport failures;
    m_files.DeleteAll();
    const wxString* pNames = event.GetFiles();
    for (int i = 0; i < event.GetNumberOfFiles(); ++i)
    {
        CFileData* pFile = new CFileData;
        if (pFile->InitFromPath(pNames[i]))
            m_files.Add(pFile);
        else
            delete pFile;
    }
    TouchIntoResultsList();
}

void srFrame::TouchIntoResultsList()
{
    // The lines go straight into the list's store: a million of them as separate strings would cost
    // hundreds of megabytes on top of the store.
    const int count = TouchFileList(m_files, m_pResultsList->GetLines(), this);
    m_pResultsList->ShowNewLinesAtTop(static_cast<size_t>(count));
    FitResultsList();
}

void srFrame::PreviewIntoResultsList()
{
    const int count = PreviewFileList(m_files, m_pResultsList->GetLines(), this);
    m_pResultsList->ShowNewLinesAtTop(static_cast<size_t>(count));
    FitResultsList();
    m_pStatusBar->SetStatusText(
        wxString::Format(wxPLURAL("Preview: %d file would be touched; nothing was changed",
                                  "Preview: %d files would be touched; nothing was changed", count),
                         count),
        0);
}

void srFrame::InsertResultLines(const wxArrayString& lines)
{
    m_pResultsList->InsertLinesAtTop(lines);
    FitResultsList();
}

void srFrame::FitResultsList()
{
    if (m_pResultsList->GetItemCount() == 0)
        return;
    m_pResultsList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_pResultsList->SetColumnWidth(0, m_pResultsList->GetClientSize().x -
                                          wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pResultsList));
}
