#include "Runtime/Utilities/PowerOfTwo.h"

#include <gtest/gtest.h>

TEST(NextPowerOfTwo, RoundsUpAndWrapsToZeroPastTheTopBit)
{
    const struct
    {
        uint32_t value;
        uint32_t expected;
    } cases[] = {
        {0, 0},          {1, 1},          {2, 2},          {3, 4},           {5, 8},          {100, 128},
        {1024, 1024},    {1025, 2048},    {0x7FFFFFFF, 0x80000000u},         {0x80000000u, 0x80000000u},
        {0x80000001u, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, NextPowerOfTwo(c.value)) << c.value;
}
