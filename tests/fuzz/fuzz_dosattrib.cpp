// Fuzz target: the DOS attribute record reader and writer. Every value parses without reading out of
// bounds; what is written reads back the same; a versioned record keeps every byte but the ones changed.
//
// Input: the first 12 bytes give a new attribute word (4) and a creation time (8); the rest is a stored
// record value.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzzinput.h"
#include "platform/posix/dosattrib.h"

using platform::dosattrib::RecordView;

namespace
{

uint64_t Le(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

/// Where a versioned record's fields start: after the leading string, its NUL, padding to 2, the version
/// twice and padding to 4.
size_t FieldsOffset(const std::string& value)
{
    const size_t nul = value.find('\0');
    const size_t at = (nul + 1 + 1) / 2 * 2;
    return (at + 4 + 3) / 4 * 4;
}

/// Checks that a rewrite of a versioned record kept every byte from the fields' start on, except the
/// 4-byte fields at `changed4` and the 8-byte fields at `changed8` (offsets from the fields' start).
void CheckKeptBytes(const std::string& before, const std::string& after,
                    std::initializer_list<size_t> changed4, std::initializer_list<size_t> changed8)
{
    const size_t from = FieldsOffset(before);
    const size_t to = FieldsOffset(after);
    FUZZ_CHECK(before.size() - from == after.size() - to);
    for (size_t i = 0; from + i < before.size(); ++i)
    {
        bool isChanged = false;
        for (size_t at : changed4)
            isChanged = isChanged || (i >= at && i < at + 4);
        for (size_t at : changed8)
            isChanged = isChanged || (i >= at && i < at + 8);
        if (!isChanged)
            FUZZ_CHECK(before[from + i] == after[to + i]);
    }
}

size_t CreationOffset(unsigned version)
{
    return version == 3 ? 28 : version == 4 ? 16 : 8;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    const uint32_t word = static_cast<uint32_t>(Le(data, 4));
    const uint64_t creation = Le(data + 4, 8);
    const std::string value(reinterpret_cast<const char*>(data + 12), size - 12);

    const RecordView view = platform::dosattrib::ParseRecordValue(value);

    // New records read back as written.
    {
        const RecordView text =
            platform::dosattrib::ParseRecordValue(platform::dosattrib::NewRecordValue(word, nullptr));
        FUZZ_CHECK(text.kind == RecordView::Kind::Text && text.attribValid && text.attrib == word);
        const std::string v3 = platform::dosattrib::NewRecordValue(word, &creation);
        const RecordView with = platform::dosattrib::ParseRecordValue(v3);
        FUZZ_CHECK(with.kind == RecordView::Kind::Versioned && with.version == 3);
        FUZZ_CHECK(with.attribValid && with.attrib == word && with.hasCreation && with.creation == creation);
        // Version 3's leading text gives the same word to readers that know only the text form.
        const RecordView prefix = platform::dosattrib::ParseRecordValue(v3.substr(0, v3.find('\0')));
        FUZZ_CHECK(prefix.kind == RecordView::Kind::Text && prefix.attrib == word);
    }

    std::string out;
    const bool rewritable = platform::dosattrib::RewriteRecordAttributes(value, word, out);
    FUZZ_CHECK(rewritable == (view.kind != RecordView::Kind::Unreadable));
    if (rewritable)
    {
        const RecordView after = platform::dosattrib::ParseRecordValue(out);
        FUZZ_CHECK(after.kind == view.kind && after.version == view.version);
        FUZZ_CHECK(after.attribValid && after.attrib == word);
        FUZZ_CHECK(after.hasCreation == view.hasCreation && after.creation == view.creation);
        if (view.kind == RecordView::Kind::Versioned)
            CheckKeptBytes(value, out, {0, 4}, {});
        // Writing the same word again changes nothing.
        std::string again;
        FUZZ_CHECK(platform::dosattrib::RewriteRecordAttributes(out, word, again) && again == out);
    }

    const bool creatable = platform::dosattrib::RewriteRecordCreation(value, creation, out);
    FUZZ_CHECK(creatable == (view.kind != RecordView::Kind::Unreadable));
    if (creatable)
    {
        const RecordView after = platform::dosattrib::ParseRecordValue(out);
        FUZZ_CHECK(after.kind == RecordView::Kind::Versioned);
        FUZZ_CHECK(after.hasCreation && after.creation == creation);
        // The attribute word reads as before.
        FUZZ_CHECK(after.attribValid == view.attribValid && after.attrib == view.attrib);
        if (view.kind == RecordView::Kind::Versioned)
        {
            FUZZ_CHECK(after.version == view.version);
            CheckKeptBytes(value, out, {0}, {CreationOffset(view.version)});
        }
    }
    return 0;
}
