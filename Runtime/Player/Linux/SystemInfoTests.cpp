#include "Runtime/Player/Linux/SystemInfo.h"

#include <gtest/gtest.h>

TEST(SystemInfo, PhysicalMemoryIsWholeMegabytesAndAtLeast64)
{
    const struct
    {
        long pages;
        long pageSize;
        int megabytes;
    } cases[] = {
        {48 * 256, 4096, 64},                 // 48 MB is reported as 64
        {64 * 256, 4096, 64},
        {65 * 256 + 255, 4096, 65},           // truncated
        {16L * 1024 * 1024, 4096, 65536},     // 64 GB: the product needs 64 bits
        {-1, 4096, 64},                       // the system cannot tell
        {0, 0, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.megabytes, PhysicalMemoryMBFromPages(c.pages, c.pageSize)) << c.pages << " x " << c.pageSize;
    EXPECT_GE(GetPhysicalMemoryMB(), 64);
}
