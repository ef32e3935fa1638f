// The number a count gives the catalog's plural lookup, which takes an unsigned int.
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "core/support/plural.h"

namespace
{

TEST(PluralCount, KeepsTheFormOfCountsPastAnUnsignedInt)
{
    struct Case
    {
        uint64_t n;
        unsigned count;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {1000000, 1000000},
        {UINT_MAX, UINT_MAX},
        {uint64_t{UINT_MAX} + 1, 1294967296},
        {uint64_t{UINT_MAX} + 2, 1294967297},     // cut down to an unsigned int it would be 1: "1 file"
        {uint64_t{1000000000000}, 1000000000},    // not 0, which some languages give a form of its own
        {uint64_t{1000000000001}, 1000000001},    // ends in 1 as the count does: the form of 21 in Russian
        {uint64_t{5000000000000022}, 1000000022}, // ends in 22: the "few" form of Polish and Russian
        {UINT64_MAX, 1709551615},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluralCount(c.n), c.count) << c.n;
}

} // namespace
