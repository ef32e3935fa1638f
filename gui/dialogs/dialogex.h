// The program's dialog base with placement memory, application font and Help button; the window placement
// record it stores; and the help provider that turns help texts into help-book topics.
#pragma once

#include <wx/cshelp.h>
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxHelpControllerBase;
class wxTopLevelWindow;

/// The bounding rectangle of all monitors (the virtual screen), in screen pixels.
wxRect GetVirtualScreenRect();

/// Reads up to `count` integers the way "%d,%d,..." scanning does: blanks before each number, an optional
/// sign, decimal digits, exactly one comma between two numbers. Reading stops at the first piece that does
/// not fit; a number outside the int range counts as not supplied (it is never wrapped). Returns how many
/// values were stored, in order, into `values`; the others are left as they were.
int ScanIntList(const wxString& text, int* values, int count);

/// A window's position, outer size and maximized/minimized flags, as kept in the settings.
/// Text form: "x,y,width,height,maximized,iconized", e.g. "120,80,460,330,0,0".
class CWindowPlacement
{
public:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool iconized = false;

    /// True when the placement is unusable: no size, or the rectangle not inside the virtual screen
    /// (one pixel of slack on the right and bottom edges).
    bool IsOffScreen() const;

    /// Takes the window's position and outer size; the two flags are left alone.
    void Capture(const wxWindow* window);

    /// Centres the window on the screen when the placement is off-screen, else moves and sizes it to the
    /// placement in one call. The flags are not applied.
    void ApplyTo(wxTopLevelWindow* window) const;

    /// The text form, six decimal integers separated by commas, flags as 0 or 1.
    wxString Format() const;

    /// Reads the text form. Returns false, leaving the record unchanged, unless the text is exactly six
    /// decimal integers separated by commas (blanks around a number are allowed).
    bool Parse(const wxString& text);

    /// Reads the text form leniently, as "%d,%d,%d,%d,%d,%d" scanning would (see ScanIntList): each number
    /// the text supplies replaces its field in order (a flag is set when its number is not 0), the fields
    /// it does not supply keep their values. Returns how many numbers were read (0 to 6).
    int ParseLeniently(const wxString& text);

private:
    /// Takes the six numbers of the text form in order (a flag is set when its number is not 0).
    void Assign(const int values[6]);
};

/// Base of the program's own dialogs. A resizable dialog remembers its placement in the settings under its
/// run-time class name (read on the first show, saved on every hide and on Destroy, flushed at once);
/// every dialog takes the font stored under "Application font"; a wxID_HELP button shows the help of the
/// dialog window itself through the installed help provider.
class wxDialogEx : public wxDialog
{
public:
    wxDialogEx() = default;
    ~wxDialogEx() override = default;

    bool Destroy() override;
    bool Show(bool show = true) override;

    /// Creates the dialog window and applies the application font. Returns the library's result.
    virtual bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                        long style = wxDEFAULT_DIALOG_STYLE, const wxString& name = wxDialogNameStr);

    /// Makes `key` the placement key and reads the placement stored under it (nothing when the key is
    /// empty, nothing is stored, or the stored text does not parse).
    void LoadPlacement(const wxString& key = wxString());

    /// Sets the font stored under "Application font" (an unreadable description gives the default font).
    /// Returns true when a value was stored.
    bool ApplyApplicationFont();

    const CWindowPlacement& GetPlacement() const { return placement; }
    const wxString& GetPlacementKey() const { return placementKey; }

    /// Builds the dialog's controls; called once, by CreateWithControls.
    virtual void CreateControls() {}

protected:
    /// The creation the program's dialogs share: events stop at the dialog (wxWS_EX_BLOCK_EVENTS), the
    /// window is made (wxDialogEx::Create), CreateControls builds its contents, and the window is fitted to
    /// its sizer and centred. False when the window cannot be made.
    bool CreateWithControls(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                            const wxSize& size, long style, const wxString& name);

    CWindowPlacement placement;
    /// Empty while the dialog neither tracks nor saves its placement.
    wxString placementKey;

private:
    bool IsResizable() const { return HasFlag(wxRESIZE_BORDER); }
    /// Writes the placement under the key and flushes the store, when there is a store, a key and a usable
    /// placement.
    void SavePlacement();

    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    /// Takes the placement of a shown, keyed dialog.
    void TrackPlacement();
    void OnButton(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

/// The program's help provider: a help text that is a decimal number opens that help topic, any other text
/// opens the section of that name; without a help controller, or when there is no such section, the text
/// is shown in a tip window.
class wxDialogContextHelpProvider : public wxSimpleHelpProvider
{
public:
    /// `controller` is not owned and may be null.
    explicit wxDialogContextHelpProvider(wxHelpControllerBase* controller = nullptr)
        : helpController(controller)
    {
    }
    ~wxDialogContextHelpProvider() override = default;

    /// Shows the help registered for `window`. Returns false when it has none or its topic cannot be opened.
    bool ShowHelp(wxWindowBase* window) override;

    void SetHelpController(wxHelpControllerBase* controller) { helpController = controller; }
    wxHelpControllerBase* GetHelpController() const { return helpController; }

private:
    wxHelpControllerBase* helpController;
};
