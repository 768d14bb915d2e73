#include "Runtime/BaseClasses/DestructionRules.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ObjectTestFixtures;

TEST(DestroyObjectsByInstanceID, EveryChunkOf256IsResolvedThenDestroyedAndIdsOfNothingAreSkipped)
{
    // 600 objects span three chunks; the list also holds 0, a destroyed object's id and a repeat.
    std::vector<TestObjectLog> logs(600);
    std::vector<int32_t> ids;
    for (TestObjectLog& log : logs)
        ids.push_back(NewTestObject(&log)->GetInstanceID());
    TestObject* gone = NewTestObject();
    const int32_t goneID = gone->GetInstanceID();
    DestroyObjectNow(gone);
    TestObjectLog kept;
    TestObject* untouched = NewTestObject(&kept);
    std::vector<int32_t> list = ids;
    list.insert(list.begin() + 100, 0);
    list.insert(list.begin() + 300, goneID);
    list.push_back(ids[5]);

    DestroyObjectsByInstanceID(list.data(), list.size());
    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_EQ(1, logs[i].destructorCalls) << i;
        EXPECT_EQ(1, logs[i].prepareCalls) << i;
        // Torn down out of the table, under its id, before the destructor ran.
        EXPECT_FALSE(logs[i].foundDuringPrepare) << i;
        EXPECT_EQ(ids[i], logs[i].idDuringPrepare) << i;
        EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(ids[i])) << i;
    }
    EXPECT_EQ(0, kept.destructorCalls);
    EXPECT_EQ(untouched, GetInstanceIDMap()->Find(untouched->GetInstanceID()));
    DestroyObjectNow(untouched);

    // Nothing at all, and an empty list, do nothing.
    DestroyObjectsByInstanceID(nullptr, 0);
}
