// Text as the operating system takes it: the native string type of paths and names, the conversions
// between it and the program's text, and locale-independent upper-casing.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

namespace platform
{

/// Converts a path to the bytes the kernel takes: UTF-8 whatever the locale. Characters that stand for
/// bytes which were not valid UTF-8 (see FromNative) become those bytes again.
std::string ToNative(const wxString& path);

/// Converts a file name or path from the kernel to text: UTF-8 whatever the locale; bytes that are not
/// valid UTF-8 are kept as private-use characters so that ToNative gives the same bytes back.
wxString FromNative(const char* bytes, size_t length);
inline wxString FromNative(const std::string& bytes)
{
    return FromNative(bytes.data(), bytes.size());
}
/// FromNative into `text`, reusing its storage: a walk that converts every name it meets allocates nothing
/// once its string has grown to the longest name.
void AssignFromNative(wxString& text, const char* bytes, size_t length);

/// Upper-cases one character with the Unicode rules, whatever the user's locale (also under LANG=C).
wchar_t UpperChar(wchar_t c);

} // namespace platform
