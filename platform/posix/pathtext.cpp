// Text for the kernel and from it: paths as UTF-8 whatever the locale, and upper-casing by the Unicode rules.
#include "platform/platform.h"
#include "platform/paths.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>

#include <wx/strconv.h>

namespace platform
{
namespace detail
{
// Turns wxString paths into the bytes the system calls take and back, splits and joins paths on
// '/', and upper-cases single characters. Both directions take a quick way for plain ASCII and
// hand other text to one shared UTF-8 converter. Stored names and journal paths are the native
// bytes unchanged. Upper-casing asks a UTF-8 locale first and falls back on the function declared
// here, which is defined at the end.
wchar_t UpperCharWithoutLocale(wchar_t c);
}

namespace
{
// Bytes that are not valid UTF-8 become private-use characters instead of failing the conversion,
// so such a file name can still be held in a wxString and turned back into its bytes.
const wxMBConvUTF8& PathConv()
{
    static const wxMBConvUTF8 conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conv;
}
} // namespace

NativeString ToNative(const wxString& path)
{
    // Most paths are plain ASCII: their bytes are their characters, no converter needed.
    const wchar_t* text = path.wc_str();
    const size_t size = path.length();
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
    {
        // The first character outside ASCII drops the bytes gathered so far and converts the whole
        // text from its start. The unsigned cast keeps a negative wchar_t from passing as ASCII.
        if (static_cast<uint32_t>(text[i]) >= 0x80)
        {
            size_t length = 0;
            const wxCharBuffer converted = PathConv().cWC2MB(text, size, &length);
            if (!converted.data() || length == wxCONV_FAILED)
                return std::string();
            return std::string(converted.data(), length);
        }
        bytes[i] = static_cast<char>(text[i]);
    }
    return bytes;
}

wxString FromNative(const char* bytes, size_t length)
{
    if (length == 0)
        return wxString();
    size_t ascii = 0;
    while (ascii < length && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii == length)
        return wxString::FromAscii(bytes, length);
    size_t count = 0;
    const wxWCharBuffer text = PathConv().cMB2WC(bytes, length, &count);
    if (!text.data() || count == wxCONV_FAILED)
        return wxString();
    return wxString(text.data(), count);
}

// Gives the same text as FromNative, but an ASCII name needs no temporary wxString: 300 bytes are
// appended as 128, 128 and 44.
void AssignFromNative(wxString& text, const char* bytes, size_t length)
{
    text.clear();
    size_t ascii = 0;
    while (ascii < length && static_cast<unsigned char>(bytes[ascii]) < 0x80)
        ++ascii;
    if (ascii < length)
    {
        text = FromNative(bytes, length);
        return;
    }
    // Widened a piece at a time into the string's own storage.
    wchar_t piece[128];
    for (size_t done = 0; done < length;)
    {
        const size_t n = std::min(length - done, sizeof piece / sizeof piece[0]);
        for (size_t i = 0; i < n; ++i)
            piece[i] = static_cast<unsigned char>(bytes[done + i]);
        text.append(piece, n);
        done += n;
    }
}

std::string ToStoredName(NativeString name)
{
    return name;
}

void AppendStoredName(std::string& out, const NativeChar* name)
{
    out += name;
}

NativeString FromStoredName(const std::string& bytes)
{
    return bytes;
}

std::string ToJournalPath(const NativeString& absolute)
{
    return absolute;
}

// "/home/a" gives the root "/" and below "home/a"; without a leading slash the outputs stay
// untouched.
bool SplitJournalPath(const std::string& path, wxString& root, NativeString& below)
{
    if (path.empty() || path[0] != '/')
        return false;
    root = wxS("/");
    below = path.substr(1);
    return true;
}

bool IsPathSeparator(wxUniChar c)
{
    return c == '/';
}

size_t PathRootLength(const wxString& path)
{
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

bool IsAbsolutePath(const wxString& path)
{
    return !path.empty() && path[0] == '/';
}

std::vector<wxString> GetLocalHardDrives()
{
    return {};
}

wxString TrimTrailingSeparators(const wxString& path)
{
    // "\" is an ordinary name character here.
    wxString trimmed(path);
    while (trimmed.length() > 1 && trimmed.Last() == '/')
        trimmed.RemoveLast();
    return trimmed;
}

// Adds a slash only where the folder does not end in one; an empty folder therefore gives "/name".
NativeString JoinNativePath(const NativeString& folder, const NativeString& name)
{
    if (name.empty())
        return folder;
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

bool NativePathLiesBelow(const NativeString& path, const NativeString& folder)
{
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    // The slash after the prefix keeps "/home/ab" from lying below "/home/a", and a path never
    // lies below itself. The folder must come without a trailing slash; the root is one, hence its
    // own case above.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Works on the text alone, so a link before ".." is not followed: "/a/./b/../c//" becomes "/a/c",
// and ".." at the root is dropped.
NativeString LexicallyAbsolutePath(const wxString& path)
{
    std::string full = ToNative(path);
    if (full.empty() || full[0] != '/')
        full = ToNative(GetCurrentDir()) + '/' + full;
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos <= full.size())
    {
        size_t end = full.find('/', pos);
        if (end == std::string::npos)
            end = full.size();
        const std::string piece = full.substr(pos, end - pos);
        if (piece == "..")
        {
            if (!pieces.empty())
                pieces.pop_back();
        }
        else if (!piece.empty() && piece != ".")
            pieces.push_back(piece);
        pos = end + 1;
    }
    std::string out;
    for (const std::string& piece : pieces)
        out += '/' + piece;
    return out.empty() ? std::string("/") : out;
}

wchar_t UpperChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    // Made once and never freed; a null result is kept too, so later calls go straight to the
    // fallback. The program's own locale is left alone.
    static const locale_t utf8 = []
    {
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!loc)
            loc = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
        return loc;
    }();
    if (utf8)
        return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), utf8));
    return detail::UpperCharWithoutLocale(c);
}

namespace detail
{

/// Upper-casing for systems without a UTF-8 locale: Latin-1, Latin Extended-A, Greek, Cyrillic and the
/// full-width Latin letters, the scripts file names are mostly written in.
wchar_t UpperCharWithoutLocale(wchar_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    if (c == 0xB5)
        return 0x39C; // micro sign
    // U+00F7 is the division sign, not a letter; U+00E9 becomes U+00C9.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F)
    {
        if (c == 0x131)
            return 'I';
        if (c == 0x17F)
            return 'S';
        if (c == 0x138 || c == 0x149 || c == 0x178)
            return c; // kra and n preceded by apostrophe have no capital; Y with diaeresis is one
        // Pairs capital/small: odd small letters up to U+0137 and from U+014A to U+0177, even ones between.
        const bool smallIsOdd = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        // U+0101 is odd and becomes U+0100; U+013A is even, in the other group, and becomes
        // U+0139.
        if (smallIsOdd ? (c & 1) : !(c & 1))
            return c - 1;
        return c;
    }
    // Final sigma is left out because 0x3C2 - 0x20 is 0x3A2, which is no letter; the switch below
    // sends it to the ordinary capital.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return c - 0x20;
    switch (c)
    {
    case 0x3C2:
        return 0x3A3; // final sigma
    case 0x3AC:
        return 0x386;
    // Accented vowels lie at other distances from their capitals: 0x3AD - 0x25 is 0x388.
    case 0x3AD:
    case 0x3AE:
    case 0x3AF:
        return c - 0x25;
    case 0x3CC:
        return 0x38C;
    case 0x3CD:
    case 0x3CE:
        return c - 0x3F;
    default:
        break;
    }
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    return c;
}

} // namespace detail

} // namespace platform
