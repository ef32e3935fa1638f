/*
 * Remembers where a dialog stood, gives it the stored font and answers its Help button. The first
 * show of a resizable dialog reads a text from the settings and turns it into a placement record,
 * which positions the window before it appears. Size and move events then refresh that record
 * while the dialog is shown, and hiding or destroying the dialog writes it back. An empty
 * placement key switches tracking and saving off. Stored placements go through the strict parser,
 * while the lenient scanner keeps whatever leading numbers it finds.
 */
#include "gui/dialogs/dialogex.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <wx/config.h>
#include <wx/display.h>
#include <wx/font.h>
#include <wx/helpbase.h>
#include <wx/html/helpctrl.h>
#include <wx/sizer.h>
#include <wx/tokenzr.h>
#include <wx/toplevel.h>

namespace
{
const wxString kApplicationFontKey = wxS("Application font");

/// Reads one decimal int with optional blanks around it; false for anything else or a value out of range.
bool ParseInt(const wxString& piece, int& value)
{
    // The buffer must stay in a named variable, because `begin` and `end` point into it until the
    // last check.
    const wxScopedCharBuffer utf8 = piece.utf8_str();
    const char* begin = utf8.data();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    if (*begin == '\0')
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE would
    // reject a good number.
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    // Where long has 64 bits, 3000000000 converts without ERANGE and only the int limits refuse
    // it.
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<int>(parsed);
    return true;
}
/// Reads one "%d" number at `p`: blanks, an optional sign, digits. False (nothing consumed) when there is
/// no number there or it lies outside the int range.
bool ScanInt(const wxChar*& p, int& value)
{
    // Scanning moves a copy, so `p` still points before the blanks and sign when the number is
    // refused.
    const wxChar* q = p;
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\v' || *q == '\f')
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (*q < '0' || *q > '9')
        return false;
    long long magnitude = 0;
    for (; *q >= '0' && *q <= '9'; ++q)
    {
        magnitude = magnitude * 10 + (*q - '0');
        // The limit is 2147483648, one above INT_MAX, so that the digits of INT_MIN get through;
        // the range test below then refuses that value without a minus sign. Testing after each
        // digit also keeps a long run of digits from overflowing `magnitude`.
        if (magnitude > 1LL + INT_MAX)
            return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT_MIN || signedValue > INT_MAX)
        return false;
    value = static_cast<int>(signedValue);
    p = q;
    return true;
}
} // namespace

int ScanIntList(const wxString& text, int* values, int count)
{
    const wxChar* p = text.wc_str();
    int read = 0;
    // The count is tested first, so `values[read]` is never touched past the end. Blanks are
    // skipped before a number but not before a comma: "10, 20" gives 2 values, "10 ,20" gives 1.
    while (read < count && ScanInt(p, values[read]))
    {
        ++read;
        if (*p != ',')
            break;
        ++p;
    }
    return read;
}

wxRect GetVirtualScreenRect()
{
    wxRect bounds;
    const unsigned count = wxDisplay::GetCount();
    for (unsigned i = 0; i < count; ++i)
    {
        const wxRect geometry = wxDisplay(i).GetGeometry();
        // Monitors at (0,0) sized 1920x1080 and at (-1280,0) sized 1280x1024 give (-1280,0) sized
        // 3200x1080, so negative coordinates can be on screen.
        bounds = bounds.IsEmpty() ? geometry : bounds.Union(geometry);
    }
    return bounds;
}

// ---------------------------------------------------------------------------------------------------------
// CWindowPlacement

bool CWindowPlacement::IsOffScreen() const
{
    // A record that was never filled has zero size and ends here, which is why a dialog with
    // nothing stored is centred.
    if (width <= 0 || height <= 0)
        return true;
    const wxRect screen = GetVirtualScreenRect();
    // 64-bit sums: a stored value near INT_MAX must not wrap into the screen.
    const long long right = static_cast<long long>(x) + width - 1;
    const long long bottom = static_cast<long long>(y) + height - 1;
    // `right` is the last pixel covered, but it is compared with the first one beyond the screen.
    // On a screen 1920 wide starting at 0, x = 1000 with width 921 gives 1920 and passes; width
    // 922 does not.
    return x < screen.x || y < screen.y || right > static_cast<long long>(screen.x) + screen.width ||
           bottom > static_cast<long long>(screen.y) + screen.height;
}

void CWindowPlacement::Capture(const wxWindow* window)
{
    const wxPoint position = window->GetPosition();
    const wxSize size = window->GetSize();
    x = position.x;
    y = position.y;
    width = size.x;
    height = size.y;
}

void CWindowPlacement::ApplyTo(wxTopLevelWindow* window) const
{
    // Centring keeps the window's current size. In the other branch wxSIZE_ALLOW_MINUS_ONE makes
    // -1 a real coordinate, which it can be beside a monitor on the left; without the flag it
    // would mean "leave unchanged".
    if (IsOffScreen())
        window->CentreOnScreen(wxBOTH);
    else
        window->SetSize(x, y, width, height, wxSIZE_ALLOW_MINUS_ONE);
}

wxString CWindowPlacement::Format() const
{
    return wxString::Format(wxS("%d,%d,%d,%d,%d,%d"), x, y, width, height, maximized ? 1 : 0,
                            iconized ? 1 : 0);
}

// The order must match Format. A flag stored as 2 is read as true and written back as 1.
void CWindowPlacement::Assign(const int values[6])
{
    x = values[0];
    y = values[1];
    width = values[2];
    height = values[3];
    maximized = values[4] != 0;
    iconized = values[5] != 0;
}

bool CWindowPlacement::Parse(const wxString& text)
{
    // This mode also returns the empty piece after a final comma, so "1,2,3,4,5,6," has seven
    // pieces and is refused.
    wxStringTokenizer tokens(text, wxS(","), wxTOKEN_RET_EMPTY_ALL);
    int values[6];
    int count = 0;
    while (tokens.HasMoreTokens())
    {
        if (count == 6 || !ParseInt(tokens.GetNextToken(), values[count]))
            return false;
        ++count;
    }
    if (count != 6)
        return false;
    Assign(values);
    return true;
}

int CWindowPlacement::ParseLeniently(const wxString& text)
{
    // Starting from the current fields lets Assign run whatever was read: "10,20" changes only x
    // and y and returns 2.
    int values[6] = {x, y, width, height, maximized ? 1 : 0, iconized ? 1 : 0};
    const int count = ScanIntList(text, values, 6);
    Assign(values);
    return count;
}

// ---------------------------------------------------------------------------------------------------------
// wxDialogEx

// clang-format off
wxBEGIN_EVENT_TABLE(wxDialogEx, wxDialog)
    EVT_SIZE(wxDialogEx::OnSize)
    EVT_MOVE(wxDialogEx::OnMove)
    EVT_BUTTON(wxID_ANY, wxDialogEx::OnButton)
wxEND_EVENT_TABLE();
// clang-format on

bool wxDialogEx::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style, const wxString& name)
{
    const bool created = wxDialog::Create(parent, id, title, pos, size, style, name);
    if (created)
        ApplyApplicationFont();
    return created;
}

bool wxDialogEx::CreateWithControls(wxWindow* parent, wxWindowID id, const wxString& caption,
                                    const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // The call is qualified because Create is virtual: a derived Create that calls
    // CreateWithControls would otherwise be entered again without end. The font is set in here,
    // before the controls are built and measured.
    if (!wxDialogEx::Create(parent, id, caption, pos, size, style, name))
        return false;
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void wxDialogEx::LoadPlacement(const wxString& key)
{
    // The key is kept even when nothing is stored yet, so that the first run can save under it.
    placementKey = key;
    wxConfigBase* config = wxConfigBase::Get();
    if (!config || placementKey.empty())
        return;
    const wxString text = config->Read(placementKey, wxString());
    if (!text.empty())
        placement.Parse(text);
}

bool wxDialogEx::ApplyApplicationFont()
{
    wxConfigBase* config = wxConfigBase::Get();
    if (!config)
        return false;
    const wxString text = config->Read(kApplicationFontKey, wxString());
    if (text.empty())
        return false;
    wxFont font;
    font.SetNativeFontInfo(text);
    SetFont(font);
    return true;
}

bool wxDialogEx::Show(bool show)
{
    if (show)
    {
        // A class without its own run-time class declaration reports the name of its nearest base
        // that has one, so such dialogs would share one stored placement.
        if (placementKey.empty() && IsResizable())
            LoadPlacement(GetClassInfo()->GetClassName());
        if (!placementKey.empty())
        {
            // This happens on every show, before the window appears. A dialog given a key through
            // LoadPlacement is placed too, even if it is not resizable.
            placement.ApplyTo(this);
            if (placement.maximized)
                Maximize();
        }
        return wxDialog::Show(true);
    }

    if (!IsResizable())
        return wxDialog::Show(false);
    const bool result = wxDialog::Show(false);
    // The record is written, not the live window, so saving after hiding still stores the last
    // shown placement.
    SavePlacement();
    return result;
}

bool wxDialogEx::Destroy()
{
    // Saving comes first because the library may delete the object in its Destroy.
    SavePlacement();
    return wxDialog::Destroy();
}

void wxDialogEx::SavePlacement()
{
    wxConfigBase* config = wxConfigBase::Get();
    // An unusable placement is not written, so the text stored earlier survives.
    if (!config || placementKey.empty() || placement.IsOffScreen())
        return;
    config->Write(placementKey, placement.Format());
    config->Flush();
}

void wxDialogEx::TrackPlacement()
{
    // Creation, fitting and centring also send size and move events; the IsShown test keeps them
    // from overwriting the stored placement before it is applied.
    if (IsShown() && !placementKey.empty())
        placement.Capture(this);
}

void wxDialogEx::OnSize(wxSizeEvent& event)
{
    TrackPlacement();
    event.Skip();
}

void wxDialogEx::OnMove(wxMoveEvent& event)
{
    TrackPlacement();
    event.Skip();
}

void wxDialogEx::OnButton(wxCommandEvent& event)
{
    // The table sends every button here, so the others must be skipped for OK and Cancel to reach
    // their usual handling.
    if (event.GetId() != wxID_HELP)
    {
        event.Skip();
        return;
    }
    if (wxHelpProvider* provider = wxHelpProvider::Get())
        provider->ShowHelp(this);
}

// ---------------------------------------------------------------------------------------------------------
// wxDialogContextHelpProvider

bool wxDialogContextHelpProvider::ShowHelp(wxWindowBase* window)
{
    const wxString text = GetHelpTextMaybeAtPoint(window);
    if (text.empty())
        return false;
    if (!helpController)
        return wxSimpleHelpProvider::ShowHelp(window);
    long topic = 0;
    // Only a text that is a number as a whole counts: "131205" opens that topic, "12 steps" is
    // looked up by name. A failed number returns false without showing a tip.
    if (text.ToLong(&topic))
        return helpController->DisplaySection(static_cast<int>(topic));
    // The HTML help viewer opens its window before it looks for the section, and stays open without a
    // page when there is none: ask the book first, so that a name it does not know is only a tip.
    auto* htmlHelp = dynamic_cast<wxHtmlHelpController*>(helpController);
    // For a controller of another kind the cast gives null, and DisplaySection alone decides
    // whether the section exists.
    const bool known = !htmlHelp || !htmlHelp->GetHelpData()->FindPageByName(text).empty();
    if (known && helpController->DisplaySection(text))
        return true;
    return wxSimpleHelpProvider::ShowHelp(window);
}
