#include "Runtime/Utilities/MemoryUtilities.h"
#include "Runtime/Utilities/ParallelArrayMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(FillPattern32, RepeatsThePatternAndEndsWithItsFirstBytes)
{
    const uint32_t pattern = 0x11223344;
    unsigned char patternBytes[4];
    memcpy(patternBytes, &pattern, 4);
    for (uint64_t count = 0; count <= 9; ++count)
    {
        // One byte in front and behind the fill, so that a misaligned destination and an
        // overrun both show.
        std::vector<unsigned char> buffer(count + 2, 0xEE);
        FillPattern32(buffer.data() + 1, pattern, count);
        EXPECT_EQ(0xEE, buffer.front());
        EXPECT_EQ(0xEE, buffer.back()) << count;
        for (uint64_t i = 0; i < count; ++i)
            EXPECT_EQ(patternBytes[i % 4], buffer[1 + i]) << count << " " << i;
    }
}

TEST(ParallelArrayMap, FindsTheFirstMatchingKey)
{
    int a = 1;
    int b = 2;
    int c = 3;
    void* values[] = {&a, &b, &c};
    const uint32_t keys[] = {10, 20, 10};
    ParallelArrayMap map(3, values, keys);
    EXPECT_EQ(&a, map.Find(10));
    EXPECT_EQ(&b, map.Find(20));
    EXPECT_EQ(nullptr, map.Find(30));
    EXPECT_EQ(nullptr, ParallelArrayMap(0, values, keys).Find(10));
}
