#include "core/support/printable.h"

#include <cstdint>

#include "platform/platform.h"

namespace
{

/// The character FromNative gives for the byte 0x80 of a name that is not UTF-8; the bytes 0x80-0xFF
/// follow it in order.
uint32_t RawByteBase()
{
    static const uint32_t base = []
    {
        const wxString raw = platform::FromStoredText(std::string(1, '\x80'));
        return raw.length() == 1 ? static_cast<uint32_t>(raw[0].GetValue()) : uint32_t(0x80);
    }();
    return base;
}

/// True for a character that acts on a terminal or on the reader instead of showing itself.
bool ActsInsteadOfShowing(uint32_t c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    if (c < 0x80)
        return false;
    if (c <= 0x9F)
        return true;
    if (c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029)
        return true;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true;
    const uint32_t base = RawByteBase();
    return base != 0x80 && c >= base && c <= base + (0x9F - 0x80);
}

void AppendHex(wxString& out, uint32_t value, int digits)
{
    static const char kHex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += static_cast<wxChar>(kHex[(value >> shift) & 0xF]);
}

void AppendEscape(wxString& out, uint32_t c)
{
    switch (c)
    {
    case '\t':
        out += wxS("\\t");
        return;
    case '\n':
        out += wxS("\\n");
        return;
    case '\r':
        out += wxS("\\r");
        return;
    default:
        break;
    }
    const uint32_t base = RawByteBase();
    if (c <= 0x7F)
    {
        out += wxS("\\x");
        AppendHex(out, c, 2);
    }
    else if (base != 0x80 && c >= base && c <= base + 0x7F)
    {
        out += wxS("\\x");
        AppendHex(out, c - base + 0x80, 2);
    }
    else
    {
        out += wxS("\\u");
        AppendHex(out, c, 4);
    }
}

} // namespace

wxString PrintableText(const wxString& text)
{
    wxString::const_iterator it = text.begin();
    while (it != text.end() && !ActsInsteadOfShowing(static_cast<uint32_t>((*it).GetValue())))
        ++it;
    if (it == text.end())
        return text;
    wxString out(text.begin(), it);
    for (; it != text.end(); ++it)
    {
        const uint32_t c = static_cast<uint32_t>((*it).GetValue());
        if (ActsInsteadOfShowing(c))
            AppendEscape(out, c);
        else
            out += *it;
    }
    return out;
}

bool IsPrintable(const char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (byte >= 0x80)
        {
            const wxString text = platform::FromStoredText(std::string(bytes, length));
            if (text.empty())
                return false;
            for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
                if (ActsInsteadOfShowing(static_cast<uint32_t>((*it).GetValue())))
                    return false;
            return true;
        }
    }
    return true;
}
