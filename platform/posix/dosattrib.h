// The DOS attribute record's byte format (the extended attribute user.DOSATTRIB), as the Linux platform
// layer reads and writes it. Internal to the platform layer and its tests; the rest of the program uses
// platform.h.
#pragma once

#include <cstdint>
#include <string>

namespace platform
{
namespace dosattrib
{

/// What a stored record value says.
struct RecordView
{
    enum class Kind
    {
        Text,      ///< the plain hex text ("0x22", with or without a NUL)
        Versioned, ///< a versioned record of a known version (3, 4 or 5)
        Unreadable ///< a form not understood: never rewritten
    };
    Kind kind = Kind::Unreadable;
    unsigned version = 0;     ///< Versioned: 3, 4 or 5
    uint32_t attrib = 0;      ///< the attribute word (0 when not valid)
    bool attribValid = false; ///< Text: always; Versioned: its valid flag; Unreadable: an older record's text
    bool hasCreation = false; ///< a creation time marked valid (versioned records only)
    uint64_t creation = 0;    ///< NTTIME: 100-ns units since 1601-01-01 UTC
};

/// Parses a stored record value. Every byte string parses to some view; nothing is read out of bounds.
RecordView ParseRecordValue(const std::string& value);

/// The value a record gets when its attribute word becomes `attrib`, as an attribute change writes it:
/// a text record is rewritten as text (keeping its NUL), a versioned record changes only its word and its
/// valid flag (version 3 also its leading text). Returns false for an unreadable value.
bool RewriteRecordAttributes(const std::string& value, uint32_t attrib, std::string& out);

/// The value a record gets when it is to carry the creation time `creation` (NTTIME), as a time change
/// writes it: a versioned record changes only its creation field and flag; a text record becomes version 3
/// with the same word. Returns false for an unreadable value.
bool RewriteRecordCreation(const std::string& value, uint64_t creation, std::string& out);

/// A new record for a file that has none: the plain text form for `attrib`, or version 3 when a creation
/// time (`creation` not null) is to be kept.
std::string NewRecordValue(uint32_t attrib, const uint64_t* creation);

} // namespace dosattrib
} // namespace platform
