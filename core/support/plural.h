// The number that picks a counted text's form in the catalog (wxPLURAL and wxGETTEXT_IN_CONTEXT_PLURAL).
#pragma once

#include <climits>
#include <cstdint>

/// The number to give the catalog's plural lookup, which takes an unsigned int, for the count `n`: `n`
/// itself where it fits; above, a number from 1,000,000,000 up with the same last nine digits. A
/// language's plural rule looks at most at the last six digits of a count and at whether it is above a
/// small number, so the form chosen is the one for `n`, where cutting `n` down to an unsigned int would
/// make 4,294,967,297 files one file.
constexpr unsigned PluralCount(uint64_t n)
{
    return n <= UINT_MAX ? static_cast<unsigned>(n) : static_cast<unsigned>(1000000000u + n % 1000000000u);
}
