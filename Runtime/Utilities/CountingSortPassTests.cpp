#include "Runtime/Utilities/CountingSortPass.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SortedItem
{
    uint32_t key;
    int arrival;
};

uint32_t SortedItemLowNibble(const SortedItem& item)
{
    return item.key & 0xFu;
}

TEST(CountingSortPass, ElementsGoInTheirDigitsOrderAndEqualDigitsKeepTheirArrival)
{
    const std::vector<SortedItem> from = {{0x13, 0}, {0x22, 1}, {0x03, 2}, {0x41, 3}, {0x12, 4}, {0x0F, 5}};
    std::vector<SortedItem> to(from.size());
    ASSERT_TRUE(StableCountingSortPass<16>(from.data(), to.data(), from.size(), SortedItemLowNibble));
    std::vector<int> arrivals;
    for (const SortedItem& item : to)
        arrivals.push_back(item.arrival);
    EXPECT_EQ((std::vector<int>{3, 1, 4, 0, 2, 5}), arrivals);
}

TEST(CountingSortPass, PassesFromTheLowDigitUpSortByTheWholeKey)
{
    std::vector<SortedItem> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(SortedItem{static_cast<uint32_t>((i * 7919) % 256), i});
    std::vector<SortedItem> scratch(items.size());
    SortedItem* from = items.data();
    SortedItem* to = scratch.data();
    for (int shift = 0; shift < 8; shift += 4)
    {
        if (StableCountingSortPass<16>(from, to, items.size(), [shift](const SortedItem& item) { return (item.key >> shift) & 0xFu; }))
            std::swap(from, to);
    }
    for (size_t i = 1; i < items.size(); ++i)
    {
        ASSERT_LE(from[i - 1].key, from[i].key) << i;
        if (from[i - 1].key == from[i].key)
        {
            EXPECT_LT(from[i - 1].arrival, from[i].arrival) << i;
        }
    }
}

TEST(CountingSortPass, ADigitEveryElementSharesMovesNothing)
{
    const std::vector<SortedItem> from = {{0x31, 0}, {0x21, 1}, {0x11, 2}};
    std::vector<SortedItem> to = {{0, -1}, {0, -1}, {0, -1}};
    EXPECT_FALSE(StableCountingSortPass<16>(from.data(), to.data(), from.size(), SortedItemLowNibble));
    EXPECT_EQ(-1, to[0].arrival) << "nothing written";
    EXPECT_FALSE(StableCountingSortPass<16>(from.data(), to.data(), 0, SortedItemLowNibble)) << "nor for no elements";
}
} // namespace
