// Text for a line on a terminal, in a log or in a message box: what a name shows, never what it does.
#pragma once

#include <cstddef>

#include <wx/string.h>

/// `text` as it may be printed: every character that would act on a terminal or on the reader instead of
/// showing itself (move the cursor, ring the bell, start a new line, turn the order of what follows) is
/// written as a visible escape; everything else is kept as it is.
/// - C0 controls and DEL: `\t`, `\n`, `\r`, else `\xHH` (`\x1b` for escape, `\x07` for the bell);
/// - C1 controls U+0080-U+009F: `\u0085` and so on;
/// - the line and paragraph separators U+2028 and U+2029, and the bidirectional marks, embeddings,
///   overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069): `\u202e` and so on;
/// - a byte of a name that is not UTF-8 (FromNative keeps it as a private-use character, and ToNative
///   gives the byte back) stays that byte, except 0x80-0x9F, which a terminal that reads single bytes
///   takes for C1 controls: `\x9b` and so on.
/// A "\" of the text stays as it is: the escapes are for reading, not for reading back (a name may hold
/// the four characters `\x1b` too). Every line the program prints with a name in it goes through this
/// function.
wxString PrintableText(const wxString& text);

/// True when PrintableText would give the file-system name `bytes` (ToNative form) back unchanged, so that
/// the bytes may be printed as they are. Plain ASCII is answered without converting anything.
bool IsPrintable(const char* bytes, size_t length);
