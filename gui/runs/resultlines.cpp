#include "gui/runs/resultlines.h"

#include <cstdint>

#include "core/walk/filedata.h"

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
    out += static_cast<char>(extra == 6 ? kLead[6] : kLead[extra] | (c >> (6 * extra)));
    while (extra-- > 0)
        out += static_cast<char>(0x80 | ((c >> (6 * extra)) & 0x3F));
}

/// How many bytes AppendChar writes for `c`.
size_t CharSize(uint32_t c)
{
    return c < 0x80         ? 1
           : c < 0x800      ? 2
           : c < 0x10000    ? 3
           : c < 0x200000   ? 4
           : c < 0x4000000  ? 5
           : c < 0x80000000 ? 6
                            : 7;
}

/// Reads back what AppendChar wrote, appending it to `text`.
void Decode(const char* p, const char* end, wxString& text)
{
    text.reserve(text.length() + (end - p));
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
        uint32_t c = extra == 6 ? 0 : lead & (0x3F >> extra);
        for (int i = 0; i < extra && p < end; ++i)
            c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
        text += static_cast<wxChar>(c);
    }
}
} // namespace

void CResultLines::InsertAtTop(const wxArrayString& lines)
{
    if (lines.empty())
        return;
    size_t bytes = 0;
    for (const wxString& line : lines)
        bytes += EncodedSize(line);
    BeginBatch(lines.size(), bytes);
    for (const wxString& line : lines)
    {
        AppendToLine(line);
        EndLine();
    }
    CommitBatch();
}

size_t CResultLines::EncodedSize(const wxString& text)
{
    size_t bytes = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        bytes += CharSize(static_cast<uint32_t>(static_cast<wxChar>(*it)));
    return bytes;
}

void CResultLines::BeginBatch(size_t nLines, size_t nBytes, const wxString& strPrefix)
{
    m_pending = Batch();
    m_pending.prefix = strPrefix;
    m_pending.text.reserve(nBytes);
    m_pending.ends.reserve(nLines);
}

void CResultLines::AppendToLine(const wxString& text)
{
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        AppendChar(m_pending.text, static_cast<uint32_t>(static_cast<wxChar>(*it)));
}

void CResultLines::EndLine()
{
    m_pending.ends.push_back(m_pending.text.size());
}

size_t CResultLines::CommitBatch()
{
    const size_t added = m_pending.ends.size();
    if (added == 0)
    {
        m_pending = Batch();
        return 0;
    }
    // Giving back spare room costs a copy of the text, worth it only when much of it is spare.
    if (m_pending.text.capacity() - m_pending.text.size() > m_pending.text.size() / 16)
        m_pending.text.shrink_to_fit();
    if (m_pending.ends.capacity() - added > added / 16)
        m_pending.ends.shrink_to_fit();
    m_batches.push_back(std::move(m_pending));
    m_pending = Batch();
    m_count += added;
    return added;
}

size_t CResultLines::AddRecordLines(const wxString& strPrefix, const wxString& strSuffix,
                                    std::vector<const CFileData*> records,
                                    std::shared_ptr<const void> keepAlive)
{
    const size_t added = records.size();
    if (added == 0)
        return 0;
    records.shrink_to_fit();
    Batch batch;
    batch.prefix = strPrefix;
    batch.suffix = strSuffix;
    batch.records = std::move(records);
    batch.keepAlive = std::move(keepAlive);
    m_batches.push_back(std::move(batch));
    m_count += added;
    return added;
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
        if (!batch->records.empty() && index < batch->records.size())
            return batch->prefix + batch->records[index]->GetPath() + batch->suffix;
        if (index < batch->ends.size())
        {
            const size_t begin = index == 0 ? 0 : batch->ends[index - 1];
            wxString line = batch->prefix;
            Decode(batch->text.data() + begin, batch->text.data() + batch->ends[index], line);
            return line;
        }
        index -= batch->Count();
    }
    return wxString();
}
