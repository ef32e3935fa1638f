// The main window: File Mask and Path fields, the Search Subdirectories switch, the Touch command, the
// results list and the status bar.
#pragma once

#include <wx/frame.h>
#include <wx/string.h>

#include "gui/dialogs/dialogex.h"
#include "core/walk/filedata.h"

class wxDropFilesEvent;
class wxListCtrlEx;
class wxPanel;
class wxStatusBar;
class wxTextCtrl;

class srFrame : public wxFrame
{
    wxDECLARE_DYNAMIC_CLASS(srFrame);
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_FRAME = 10000,
        ID_TOOLBAR = 10001,
        ID_PANEL = 10002,
        ID_STATUSBAR = 10003,
        ID_MASK_TEXT = 10004,
        ID_SUBDIRS = 10005,
        ID_TOUCH = 10006,
        ID_MASK_BUTTON = 10007,
        ID_PATH_TEXT = 10008,
        ID_PATH_BUTTON = 10009,
        ID_RESULTS_LIST = 10010,
        ID_PREVIEW = 10011,
        ID_UNDO = 10012
    };

    srFrame();
    /// Creates the window: controls, icon, drop target, then the stored (or default, centred) placement.
    srFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxSize(600, 400), long style = wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);
    ~srFrame() override;

    /// The most bytes of UTF-8 text the toolkit's entry holds (it cuts the rest off without a word).
    static constexpr size_t kPathFieldBytes = 65534;
    /// The longest path list, in UTF-8 bytes, that the Path field is sure to hold whole.
    static constexpr size_t kPathFieldUsableBytes = kPathFieldBytes - 4;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 400),
                long style = wxDEFAULT_FRAME_STYLE | wxWANTS_CHARS);

    /// Builds the menu bar, tool bar, fields, results list and status bar, and loads the settings.
    void CreateControls();

    /// Built-in images by name ("../wx/art/touch.xpm" ...); wxNullBitmap for an unknown name.
    static wxBitmap GetBitmapResource(const wxString& name);
    /// The window icon for "touchico.xpm"; wxNullIcon for any other name.
    static wxIcon GetIconResource(const wxString& name);

    /// The folder the folder dialog starts in: the last ";"-separated piece of `strPath` (empty pieces
    /// count, so "/a;" gives ""), or empty when the list has no piece.
    static wxString GetLastPathPiece(const wxString& strPath);
    /// The path list after choosing `strFolder` for it: the chosen folder replaces the last piece, the
    /// earlier non-empty pieces stay in order, an empty piece in the middle vanishes and an empty first
    /// piece leaves a leading ";". An empty list becomes `strFolder`.
    static wxString ReplaceLastPathPiece(const wxString& strPath, const wxString& strFolder);
    /// The path list with one trailing "/" or "\" removed, unless the last start folder is the root "/".
    static wxString TrimTrailingSeparator(const wxString& strPath);

    // Event handlers.
    /// Records the placement and saves the settings (SaveSettings).
    void OnCloseWindow(wxCloseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnTouch(wxCommandEvent& event);
    /// Actions > Preview: gathers as Touch does and lists the files Touch would change, changing nothing.
    void OnPreview(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnSubdirs(wxCommandEvent& event);
    void OnSubdirsUpdate(wxUpdateUIEvent& event);
    void OnExit(wxCommandEvent& event);
    /// Help > Contents: the contents page of the help book, through the installed help provider's controller.
    void OnHelpContents(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnMaskButton(wxCommandEvent& event);
    void OnPathButton(wxCommandEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);

    /// Puts the result lines on top of the results list, in their order, and fits the list.
    void InsertResultLines(const wxArrayString& lines);
    /// Runs the touch over the file list and puts its lines on top of the results list, then fits the list.
    void TouchIntoResultsList();
    /// Lists the files a touch of the file list would change above the results list, changes nothing, and
    /// says so in the status bar.
    void PreviewIntoResultsList();
    /// Selects and focuses the first row (when there is one) and widens the column to the list.
    void FitResultsList();

    wxPanel* m_pPanel;
    wxTextCtrl* m_pMaskCtrl;
    wxTextCtrl* m_pPathCtrl;
    wxListCtrlEx* m_pResultsList;
    wxStatusBar* m_pStatusBar;
    wxString m_strMask;
    wxString m_strPath;
    CWindowPlacement m_placement;
    bool m_bSubdirs;
    CFileArray m_files;

    /// True when the Path field's text takes more than kPathFieldUsableBytes: it may be cut off, so the
    /// Touch command does not use it and the folder button does not build on it.
    bool IsPathFieldFull() const;

private:
    /// False, after an error message, when the Path field may hold only part of the path list.
    bool CheckPathField();
    /// Takes the fields, empties the results list and gathers the file list under the progress dialog.
    /// Returns false when Cancel was pressed.
    bool GatherFileList();
    void Init();
    void LoadSettings();
    /// Writes "Main frame", "Mask" (always "*"), "Path" and "Subdirectories" to the global settings store
    /// and saves it. A failure is said once, in a message while the window is still up and on standard
    /// error; the window closes all the same.
    void SaveSettings();
};
