#include "Runtime/Animation/Runtime/Values/NamedValues.h"

#include "Runtime/Utilities/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
uint32_t NameCrc(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

TEST(NamedValues, IdentifiersAreTheCrcOfTheNames)
{
    EXPECT_EQ(NameCrc("GravityWeight"), GetNamedValueId(kGravityWeightNamedValue));
    const NamedValueEntry* table = GetNamedValueTable();
    EXPECT_STREQ("GravityWeight", table[43].name);
    EXPECT_STREQ("X", table[8].name);
    EXPECT_STREQ("Y", table[9].name);
    EXPECT_STREQ("Z", table[10].name);
    EXPECT_STREQ("W", table[11].name);
    EXPECT_STREQ("T", table[0].name);
    EXPECT_STREQ("LeftFoot.WeightR", table[68].name);
    EXPECT_STREQ("DynamicCurve", table[kNamedValueCount - 1].name);
    // The well-known CRC-32 of "T".
    EXPECT_EQ(0xBE047A60u, table[0].id);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < kNamedValueCount; ++i)
    {
        EXPECT_EQ(NameCrc(table[i].name), table[i].id) << table[i].name;
        ids.insert(table[i].id);
    }
    EXPECT_EQ(size_t(kNamedValueCount), ids.size());
}

TEST(NamedValues, ConcurrentFirstCallersShareOneFinishedTable)
{
    std::vector<std::thread> callers;
    std::vector<const NamedValueEntry*> seen(8, nullptr);
    std::vector<uint32_t> gravity(8, 0);
    for (size_t i = 0; i < seen.size(); ++i)
        callers.emplace_back([&, i] {
            seen[i] = GetNamedValueTable();
            gravity[i] = GetNamedValueId(kGravityWeightNamedValue);
        });
    for (std::thread& caller : callers)
        caller.join();
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[0], seen[i]);
        EXPECT_EQ(NameCrc("GravityWeight"), gravity[i]);
    }
}
}
