/*
 * Keeps result lines as compact bytes and decodes a line when it is asked for. A batch is one
 * string holding its lines back to back, plus the end offset of each line. Batches are stored
 * oldest first while line numbers count from the newest, so adding lines at the top moves none of
 * the existing ones.
 */
#include "touch/resultlines.h"

#include <cstdint>

namespace
{
/// Appends one character in the UTF-8 scheme, extended to every value a 32-bit wchar_t can hold (a lead
/// byte 0xF8/0xFC/0xFE for the values past U+1FFFFF), so that no value is refused or altered.
void AppendChar(std::string& out, uint32_t c)
{
    if (c < 0x80)
    {
        out += static_cast<char>(c);
        return;
    }
    int extra = c < 0x800        ? 1
                : c < 0x10000    ? 2
                : c < 0x200000   ? 3
                : c < 0x4000000  ? 4
                : c < 0x80000000 ? 5
                                 : 6;
    static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
    // U+20AC has extra = 2 and becomes E2 82 AC. With six continuation bytes the lead carries no
    // bits of the value, and shifting a 32-bit value by 36 would be undefined.
    out += static_cast<char>(extra == 6 ? kLead[6] : kLead[extra] | (c >> (6 * extra)));
    while (extra-- > 0)
        out += static_cast<char>(0x80 | ((c >> (6 * extra)) & 0x3F));
}

/// Reads back what AppendChar wrote.
wxString Decode(const char* p, const char* end)
{
    wxString text;
    text.reserve(end - p);
    while (p < end)
    {
        const unsigned char lead = static_cast<unsigned char>(*p++);
        if (lead < 0x80)
        {
            text += static_cast<wxChar>(lead);
            continue;
        }
        const int extra = lead >= 0xFE   ? 6
                          : lead >= 0xFC ? 5
                          : lead >= 0xF8 ? 4
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                                         : 1;
        // The mask keeps the value bits of the lead byte: 0x0F for extra = 2, 0x01 for extra = 5.
        uint32_t c = extra == 6 ? 0 : lead & (0x3F >> extra);
        for (int i = 0; i < extra && p < end; ++i)
            c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
        text += static_cast<wxChar>(c);
    }
    return text;
}
} // namespace

void CResultLines::InsertAtTop(const wxArrayString& lines)
{
    if (lines.empty())
        return;
    size_t bytes = 0;
    for (const wxString& line : lines)
        bytes += line.length();
    Batch batch;
    batch.text.reserve(bytes + bytes / 8);
    batch.ends.reserve(lines.size());
    for (const wxString& line : lines)
    {
        for (wxString::const_iterator it = line.begin(); it != line.end(); ++it)
            AppendChar(batch.text, static_cast<uint32_t>(static_cast<wxChar>(*it)));
        batch.ends.push_back(batch.text.size());
    }
    batch.text.shrink_to_fit();
    m_batches.push_back(std::move(batch));
    m_count += lines.size();
}

void CResultLines::Clear()
{
    m_batches.clear();
    m_count = 0;
}

wxString CResultLines::GetLine(size_t index) const
{
    for (auto batch = m_batches.rbegin(); batch != m_batches.rend(); ++batch)
    {
        if (index < batch->ends.size())
        {
            const size_t begin = index == 0 ? 0 : batch->ends[index - 1];
            return Decode(batch->text.data() + begin, batch->text.data() + batch->ends[index]);
        }
        index -= batch->ends.size();
    }
    return wxString();
}
