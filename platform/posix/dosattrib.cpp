// The DOS attribute record's byte format: the extended attribute user.DOSATTRIB, parsed and rewritten.
// Pure functions of byte strings; the store that reads and writes the record (store_linux.cpp) uses them.
//
// Two forms exist. The plain form is the attribute word as hex text ("0x22"), with or without a NUL.
// The versioned form is a NUL-terminated string ("0x.." for version 3, empty for 4 and 5), padding to
// 2 bytes, the version as uint16 twice, padding to 4 bytes, then the version's fields, each aligned to
// 4 bytes from the start of the value (little-endian):
//   3: valid_flags, attrib, ea_size, size (u64), alloc_size (u64), create_time, change_time
//   4: valid_flags, attrib, itime, create_time
//   5: valid_flags, attrib, create_time
// valid_flags 0x1: attrib is valid; 0x10: create_time is valid. Times are NTTIME.
#include "platform/posix/dosattrib.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace dosattrib
{
namespace
{

constexpr uint32_t kValidAttrib = 0x1;
constexpr uint32_t kValidCreation = 0x10;

struct RecordLayout
{
    size_t attrib;   // offset of the attribute word from the version's fields
    size_t creation; // offset of the creation time
    size_t size;     // size of the version's fields
};

bool LayoutOf(unsigned version, RecordLayout& layout)
{
    switch (version)
    {
    case 3:
        layout = {4, 28, 44};
        return true;
    case 4:
        layout = {4, 16, 24};
        return true;
    case 5:
        layout = {4, 8, 16};
        return true;
    default:
        return false;
    }
}

uint32_t GetLe32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

uint64_t GetLe64(const std::string& s, size_t at)
{
    return GetLe32(s, at) | static_cast<uint64_t>(GetLe32(s, at + 4)) << 32;
}

void PutLe(std::string& s, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i, v >>= 8)
        s[at + i] = static_cast<char>(v & 0xff);
}

size_t Align(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

std::string HexWord(uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, word);
    return text;
}

/// Parses hex text ("0x22", "22"); false when it is not a number.
bool ParseHexWord(const std::string& text, uint32_t& word)
{
    const char* p = text.c_str();
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    if (!isxdigit(static_cast<unsigned char>(*p)))
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(p, &end, 16);
    while (*end == ' ' || *end == '\n')
        ++end;
    if (*end != '\0' || value > UINT32_MAX)
        return false;
    word = static_cast<uint32_t>(value);
    return true;
}

/// A record value taken apart.
struct Record
{
    enum class Kind
    {
        Text,      ///< the plain hex text
        Versioned, ///< a versioned record of a known version
        Unreadable ///< a form not understood: never rewritten
    };
    Kind kind = Kind::Unreadable;
    std::string value;     // the stored bytes
    bool textNul = false;  // Text: the text ends with a NUL
    std::string prefix;    // Versioned: the leading string, without its NUL
    unsigned version = 0;  // Versioned
    size_t fields = 0;     // Versioned: offset of the version's fields
    RecordLayout layout{}; // Versioned
    uint32_t attrib = 0;   // the stored attribute word (0 when not valid)
    bool attribValid = false;
    bool hasCreation = false;
    uint64_t creation = 0; // NTTIME
};

void ParseRecord(Record& rec)
{
    const std::string& v = rec.value;
    const size_t nul = v.find('\0');
    if (nul == std::string::npos || nul + 1 == v.size())
    {
        rec.textNul = nul != std::string::npos;
        rec.attribValid = ParseHexWord(v.substr(0, nul), rec.attrib);
        rec.kind = rec.attribValid ? Record::Kind::Text : Record::Kind::Unreadable;
        return;
    }
    rec.kind = Record::Kind::Unreadable;
    rec.prefix = v.substr(0, nul);
    const size_t at = Align(nul + 1, 2);
    if (at + 4 > v.size())
        return;
    const unsigned version = static_cast<unsigned char>(v[at]) | static_cast<unsigned char>(v[at + 1]) << 8;
    const unsigned again = static_cast<unsigned char>(v[at + 2]) | static_cast<unsigned char>(v[at + 3]) << 8;
    const size_t fields = Align(at + 4, 4);
    RecordLayout layout;
    if (version != again || !LayoutOf(version, layout) || fields + layout.size > v.size())
    {
        // Older versions still carry the word as hex text in front.
        rec.attribValid = ParseHexWord(rec.prefix, rec.attrib);
        return;
    }
    rec.kind = Record::Kind::Versioned;
    rec.version = version;
    rec.fields = fields;
    rec.layout = layout;
    const uint32_t valid = GetLe32(v, fields);
    rec.attribValid = (valid & kValidAttrib) != 0;
    rec.attrib = rec.attribValid ? GetLe32(v, fields + layout.attrib) : 0;
    rec.hasCreation = (valid & kValidCreation) != 0;
    rec.creation = rec.hasCreation ? GetLe64(v, fields + layout.creation) : 0;
}

/// The bytes of a versioned record with a new attribute word and valid flags (and creation time when
/// `creation` is given); every other byte is kept. Version 3's leading text follows the attribute word.
std::string RewriteVersioned(const Record& rec, uint32_t attrib, uint32_t validFlags,
                             const uint64_t* creation)
{
    const std::string& v = rec.value;
    std::string prefix = rec.prefix;
    if (rec.version == 3 && attrib != GetLe32(v, rec.fields + rec.layout.attrib))
        prefix = HexWord(attrib);
    std::string out;
    size_t fields = rec.fields;
    if (prefix == rec.prefix)
        out = v;
    else
    {
        out = prefix;
        out.push_back('\0');
        out.resize(Align(out.size(), 2), '\0');
        const size_t at = out.size();
        out.resize(at + 4);
        PutLe(out, at, rec.version, 2);
        PutLe(out, at + 2, rec.version, 2);
        out.resize(Align(out.size(), 4), '\0');
        fields = out.size();
        out.append(v, rec.fields, std::string::npos);
    }
    PutLe(out, fields, validFlags, 4);
    PutLe(out, fields + rec.layout.attrib, attrib, 4);
    if (creation)
        PutLe(out, fields + rec.layout.creation, *creation, 8);
    return out;
}

/// A new version 3 record: the form that carries a creation time and stays readable as hex text.
std::string NewVersion3(uint32_t attrib, const uint64_t* creation)
{
    Record blank;
    blank.kind = Record::Kind::Versioned;
    blank.version = 3;
    blank.prefix = HexWord(0);
    LayoutOf(3, blank.layout);
    blank.value = blank.prefix;
    blank.value.push_back('\0');
    blank.value.resize(Align(blank.value.size(), 2), '\0');
    const size_t at = blank.value.size();
    blank.value.resize(at + 4);
    PutLe(blank.value, at, 3, 2);
    PutLe(blank.value, at + 2, 3, 2);
    blank.value.resize(Align(blank.value.size(), 4), '\0');
    blank.fields = blank.value.size();
    blank.value.resize(blank.fields + blank.layout.size, '\0');
    blank.attribValid = true;
    return RewriteVersioned(blank, attrib, kValidAttrib | (creation ? kValidCreation : 0), creation);
}

Record RecordOf(const std::string& value)
{
    Record rec;
    rec.value = value;
    ParseRecord(rec);
    return rec;
}

} // namespace

RecordView ParseRecordValue(const std::string& value)
{
    const Record rec = RecordOf(value);
    RecordView view;
    view.kind = rec.kind == Record::Kind::Text        ? RecordView::Kind::Text
                : rec.kind == Record::Kind::Versioned ? RecordView::Kind::Versioned
                                                      : RecordView::Kind::Unreadable;
    view.version = rec.version;
    view.attrib = rec.attrib;
    view.attribValid = rec.attribValid;
    view.hasCreation = rec.hasCreation;
    view.creation = rec.creation;
    return view;
}

bool RewriteRecordAttributes(const std::string& value, uint32_t attrib, std::string& out)
{
    const Record rec = RecordOf(value);
    switch (rec.kind)
    {
    case Record::Kind::Text:
        out = HexWord(attrib);
        if (rec.textNul)
            out.push_back('\0');
        return true;
    case Record::Kind::Versioned:
        out = RewriteVersioned(rec, attrib, GetLe32(rec.value, rec.fields) | kValidAttrib, nullptr);
        return true;
    default:
        return false;
    }
}

bool RewriteRecordCreation(const std::string& value, uint64_t creation, std::string& out)
{
    const Record rec = RecordOf(value);
    switch (rec.kind)
    {
    case Record::Kind::Text:
        out = NewVersion3(rec.attrib, &creation);
        return true;
    case Record::Kind::Versioned:
        out = RewriteVersioned(rec, GetLe32(rec.value, rec.fields + rec.layout.attrib),
                               GetLe32(rec.value, rec.fields) | kValidCreation, &creation);
        return true;
    default:
        return false;
    }
}

std::string NewRecordValue(uint32_t attrib, const uint64_t* creation)
{
    return creation ? NewVersion3(attrib, creation) : HexWord(attrib);
}

} // namespace dosattrib
} // namespace platform
