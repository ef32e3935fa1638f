// Text for the system and from it: UTF-16 names, their stored UTF-8 form and upper-casing by the system's
// own invariant rules.
#include "platform/windows/internal.h"

#include <mutex>
#include <vector>

namespace platform
{

// Converts names between wxString, the system's UTF-16 units and the UTF-8 bytes they are stored
// as, and upper-cases single units. ToStoredName and FromStoredName are a pair: what the first
// encodes, unpaired surrogates included, the second decodes to the same units, so a name that is
// not valid Unicode survives storing. Upper-casing stands apart and uses one table shared by all
// threads, filled at the first request for a unit outside ASCII.
NativeString ToNative(const wxString& path)
{
    return NativeString(path.wc_str(), path.length());
}

wxString FromNative(const wchar_t* name, size_t length)
{
    return wxString(name, length);
}

void AssignFromNative(wxString& text, const wchar_t* name, size_t length)
{
    text.assign(name, length);
}

std::string ToStoredName(NativeString name)
{
    std::string bytes;
    bytes.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i)
    {
        uint32_t c = static_cast<uint16_t>(name[i]);
        // A surrogate pair is one character; an unpaired surrogate keeps its own three-byte form.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size())
        {
            const uint32_t low = static_cast<uint16_t>(name[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below
                // as F0 9F 98 80.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                // Without this step the low half would be encoded again as an unpaired surrogate.
                ++i;
            }
        }
        if (c < 0x80)
            bytes += static_cast<char>(c);
        else if (c < 0x800)
        {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

void AppendStoredName(std::string& out, const NativeChar* name)
{
    out += ToStoredName(name);
}

// Decodes one sequence at a time and drops the whole name at the first bad one. Empty input gives
// an empty name too, so the result alone does not tell the two apart.
NativeString FromStoredName(const std::string& bytes)
{
    // Bytes ToStoredName cannot have made give no name at all, never another file's name.
    NativeString name;
    name.reserve(bytes.size());
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;)
    {
        const uint32_t lead = static_cast<unsigned char>(bytes[i]);
        size_t count;
        uint32_t c;
        uint32_t min;
        if (lead < 0x80)
        {
            name += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        // C0 and C1 could only begin an overlong form of ASCII, and 80 to BF only continue a
        // sequence.
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            count = 1;
            c = lead & 0x1F;
            min = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            count = 2;
            c = lead & 0x0F;
            min = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            count = 3;
            c = lead & 0x07;
            min = 0x10000;
        }
        else
            return NativeString();
        // The last continuation byte is at i + count; E2 82 alone is refused because 0 + 2 >= 2,
        // before the loop reads past the end.
        if (i + count >= size)
            return NativeString();
        for (size_t k = 1; k <= count; ++k)
        {
            const uint32_t next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return NativeString();
            c = (c << 6) | (next & 0x3F);
        }
        // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong; F4 90 80 80 gives
        // 0x110000, beyond Unicode. Surrogate values pass, since ToStoredName writes unpaired
        // ones.
        if (c < min || c > 0x10FFFF)
            return NativeString();
        if (c >= 0x10000)
        {
            name += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            name += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            name += static_cast<wchar_t>(c);
        i += count + 1;
    }
    return name;
}

namespace
{
/// The invariant upper case of every UTF-16 unit, asked of the system once.
const std::vector<wchar_t>& UpperTable()
{
    static std::vector<wchar_t> table;
    static std::once_flag once;
    // Threads arriving during the first fill wait for it; later calls only read, so they need no
    // lock.
    std::call_once(once,
                   []
                   {
                       table.resize(0x10000);
                       // Starting as its own upper case, a unit keeps that value if it lies
                       // outside the runs or its run's mapping fails.
                       for (uint32_t c = 0; c < 0x10000; ++c)
                           table[c] = static_cast<wchar_t>(c);
                       // Two runs without the surrogates, which have no case and no meaning alone.
                       const uint32_t runs[2][2] = {{1, 0xD800}, {0xE000, 0x10000}};
                       for (const auto& run : runs)
                       {
                           std::vector<wchar_t> source(table.begin() + run[0], table.begin() + run[1]);
                           std::vector<wchar_t> upper(source.size());
                           const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, source.data(),
                                                       static_cast<int>(source.size()), upper.data(),
                                                       static_cast<int>(upper.size()), nullptr, nullptr, 0);
                           // Results belong to units by position, so output of another length
                           // cannot be used.
                           if (n == static_cast<int>(source.size()))
                               std::copy(upper.begin(), upper.end(), table.begin() + run[0]);
                       }
                   });
    return table;
}
} // namespace

wchar_t UpperChar(wchar_t c)
{
    // ASCII never needs the table, so plain names do not cause it to be built.
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
    return UpperTable()[static_cast<uint16_t>(c)];
}

} // namespace platform
