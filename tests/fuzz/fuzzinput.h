// Turning a fuzzer's bytes into the strings the program's parsers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

/// The bytes as text: UTF-8 when they are valid UTF-8, else one character per byte (Latin-1), so that
/// every input reaches the code under test.
inline wxString TextOf(const char* data, size_t size)
{
    if (size == 0)
        return wxString();
    wxString text = wxString::FromUTF8(data, size);
    if (text.empty())
        text = wxString(data, wxConvISO8859_1, size);
    return text;
}

/// Splits the input at `separator` bytes into at most `count` pieces (the last takes the rest); missing
/// pieces are empty.
inline std::vector<std::string> SplitInput(const uint8_t* data, size_t size, char separator, size_t count)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (static_cast<char>(data[i]) == separator && pieces.size() < count)
            pieces.emplace_back();
        else
            pieces.back().push_back(static_cast<char>(data[i]));
    }
    pieces.resize(count);
    return pieces;
}

inline wxString TextOf(const std::string& bytes)
{
    return TextOf(bytes.data(), bytes.size());
}

/// Ends the run with a message when a check fails; the fuzzer reports the input as a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
