// Fuzz target: the stored placement text "x,y,w,h,max,min" of a window (strict and lenient reads) and the
// stored position text "x,y" of the progress dialog. Both take whatever the settings file holds: any text
// parses or is refused without harm, a refused text changes nothing, what is written reads back the same,
// and the lenient reads agree with "%d" scanning wherever that is defined.
//
// Input: one settings value (first line: the placement text; second line: the position text).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/dialogs/dialogex.h"
#include "gui/dialogs/progressdlg.h"
#include "fuzzinput.h"

namespace
{

bool SamePlacement(const CWindowPlacement& a, const CWindowPlacement& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.maximized == b.maximized && a.iconized == b.iconized;
}

/// True when the text is plain ASCII with no digit run long enough to leave the int range, so that the C
/// library's "%d,%d" scanning is defined for it and gives the reference answer.
bool ScanfDefinedFor(const std::string& text)
{
    size_t run = 0;
    for (unsigned char c : text)
    {
        if (c == 0 || c >= 0x80)
            return false;
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 9)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = SplitInput(data, size, '\n', 2);

    CWindowPlacement placement;
    placement.x = 11;
    placement.y = 22;
    placement.width = 33;
    placement.height = 44;
    const CWindowPlacement before = placement;
    if (placement.Parse(TextOf(pieces[0])))
    {
        // The text form of what was read reads back the same.
        CWindowPlacement again;
        FUZZ_CHECK(again.Parse(placement.Format()) && SamePlacement(again, placement));
    }
    else
        FUZZ_CHECK(SamePlacement(placement, before));

    // The main window's lenient read: the numbers read replace the fields in order, the rest stay, and
    // where "%d" scanning is defined for the text it gives the same fields.
    CWindowPlacement lenient = before;
    const int read = lenient.ParseLeniently(TextOf(pieces[0]));
    FUZZ_CHECK(read >= 0 && read <= 6);
    const int old[6] = {before.x, before.y, before.width, before.height, 0, 0};
    const int got[6] = {lenient.x,      lenient.y,         lenient.width,
                        lenient.height, lenient.maximized, lenient.iconized};
    for (int i = read; i < 4; ++i)
        FUZZ_CHECK(got[i] == old[i]);
    if (ScanfDefinedFor(pieces[0]))
    {
        int want[6] = {before.x, before.y, before.width, before.height, 0, 0};
        const int scanned = std::sscanf(pieces[0].c_str(), "%d,%d,%d,%d,%d,%d", &want[0], &want[1], &want[2],
                                        &want[3], &want[4], &want[5]);
        FUZZ_CHECK((scanned < 0 ? 0 : scanned) == read);
        for (int i = 0; i < 6; ++i)
            FUZZ_CHECK(got[i] == (i < 4 ? want[i] : want[i] != 0));
    }

    wxPoint position(-1, -1);
    const int count = ParseDialogPosition(TextOf(pieces[1]), position);
    FUZZ_CHECK(count >= 0 && count <= 2);
    FUZZ_CHECK(count >= 1 || position.x == -1);
    FUZZ_CHECK(count == 2 || position.y == -1);
    if (count == 2)
    {
        wxPoint again(-1, -1);
        FUZZ_CHECK(ParseDialogPosition(wxString::Format("%d,%d", position.x, position.y), again) == 2 &&
                   again == position);
    }
    if (ScanfDefinedFor(pieces[1]))
    {
        int x = -1, y = -1;
        const int scanned = std::sscanf(pieces[1].c_str(), "%d,%d", &x, &y);
        FUZZ_CHECK((scanned < 0 ? 0 : scanned) == count && x == position.x && y == position.y);
    }
    return 0;
}
