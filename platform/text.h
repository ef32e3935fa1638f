// Text as the operating system takes it: the native string type of paths and names, the conversions
// between it and the program's text, and locale-independent upper-casing.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

namespace platform
{

/// A character of a name or path as the operating system takes it: a byte on Linux (names are byte
/// strings, UTF-8 by convention), a UTF-16 unit on Windows.
#ifdef _WIN32
using NativeChar = wchar_t;
constexpr NativeChar kNativeSeparator = L'\\';
#else
using NativeChar = char;
constexpr NativeChar kNativeSeparator = '/';
#endif
/// A name or path as the operating system takes it. No name contains kNativeSeparator, so a path relative
/// to a folder is its names joined by it.
using NativeString = std::basic_string<NativeChar>;

/// The length of a NUL-terminated native name.
inline size_t NativeLength(const NativeChar* name)
{
    return std::char_traits<NativeChar>::length(name);
}

/// An empty native name.
constexpr NativeChar kEmptyName[] = {0};

/// Converts a path to the form the kernel takes: on Linux UTF-8 whatever the locale, where characters that
/// stand for bytes which were not valid UTF-8 (see FromNative) become those bytes again.
NativeString ToNative(const wxString& path);

/// Converts a file name or path from the kernel to text: on Linux UTF-8 whatever the locale, where bytes
/// that are not valid UTF-8 are kept as private-use characters so that ToNative gives the same bytes back.
wxString FromNative(const NativeChar* name, size_t length);
inline wxString FromNative(const NativeString& name)
{
    return FromNative(name.data(), name.size());
}
/// FromNative into `text`, reusing its storage: a walk that converts every name it meets allocates nothing
/// once its string has grown to the longest name.
void AssignFromNative(wxString& text, const NativeChar* name, size_t length);

/// A native name or path as bytes, for files that keep names (the undo journal): the very bytes on Linux,
/// UTF-8 on Windows (an unpaired surrogate as its three-byte form, so that every name comes back).
std::string ToStoredName(NativeString name);
/// Appends ToStoredName of the NUL-terminated `name` to `out` (on Linux without a copy between).
void AppendStoredName(std::string& out, const NativeChar* name);
/// The native name or path that ToStoredName gave `bytes` for.
NativeString FromStoredName(const std::string& bytes);

/// Text as bytes for the program's standard streams, its text files and the names it keeps (ToStoredName
/// of ToNative): on Linux a name's own bytes, on Windows UTF-8.
inline std::string ToStoredText(const wxString& text)
{
    return ToStoredName(ToNative(text));
}
/// The text of bytes that ToStoredText gave.
inline wxString FromStoredText(const std::string& bytes)
{
    return FromNative(FromStoredName(bytes));
}

/// Upper-cases one character with the Unicode rules, whatever the user's locale (also under LANG=C).
wchar_t UpperChar(wchar_t c);

} // namespace platform
