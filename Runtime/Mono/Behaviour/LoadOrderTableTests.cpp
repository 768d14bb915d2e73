#include "Runtime/Mono/Behaviour/LoadOrderTable.h"

#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"

#include <gtest/gtest.h>

using namespace BehaviourTestSupport;

namespace
{
class LoadOrderTableTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        CreateLoadOrderTable();
        ASSERT_NE(nullptr, GetLoadOrderTable());
    }
    void TearDown() override
    {
        DestroyLoadOrderTable();
        BehaviourTest::TearDown();
    }
};

TEST_F(LoadOrderTableTest, EveryClassStartsWithoutQueueAtOrderZero)
{
    const LoadOrderTable& table = *GetLoadOrderTable();
    for (const ClassRecord* record : {&g_GameObjectClassRecord, &g_MeshClassRecord, &g_MonoBehaviourClassRecord, &g_MaterialClassRecord})
    {
        SCOPED_TRACE(record->className);
        uint32_t typeIndex = 0;
        EXPECT_EQ(14, table.GetQueue(*record, &typeIndex));
        EXPECT_EQ(record->runtimeTypeIndex, typeIndex);
        EXPECT_EQ(0, table.GetOrder(*record));
    }
}

TEST_F(LoadOrderTableTest, ABehaviourSortsByItsScriptsOrderAndOtherObjectsByTheirClass)
{
    MonoBehaviour* early = AddBehaviour(*MakeGameObject("Early"), "EarlyUpdater");
    MonoBehaviour* plain = AddBehaviour(*MakeGameObject("Plain"), "PlainUpdater");
    GameObject* engineObject = MakeGameObject("Engine");
    const LoadOrderTable& table = *GetLoadOrderTable();

    EXPECT_EQ(-100, table.GetObjectOrder(early->GetInstanceID(), g_MonoBehaviourClassRecord));
    EXPECT_EQ(0, table.GetObjectOrder(plain->GetInstanceID(), g_MonoBehaviourClassRecord));
    EXPECT_TRUE(table.LessByOrder(early->GetInstanceID(), engineObject->GetInstanceID()));
    EXPECT_FALSE(table.LessByOrder(engineObject->GetInstanceID(), early->GetInstanceID()));
    EXPECT_FALSE(table.LessByOrder(plain->GetInstanceID(), engineObject->GetInstanceID()));
    EXPECT_FALSE(table.LessByOrder(engineObject->GetInstanceID(), plain->GetInstanceID()));

    GetLoadOrderTable()->SetEntry(g_GameObjectClassRecord, 1, -200);
    EXPECT_TRUE(table.LessByOrder(engineObject->GetInstanceID(), early->GetInstanceID()));
    EXPECT_EQ(-200, table.GetObjectOrder(engineObject->GetInstanceID(), g_GameObjectClassRecord));
    EXPECT_EQ(1, table.GetQueue(g_GameObjectClassRecord));

    // The loaded-object queue asks the same orders.
    ASSERT_NE(nullptr, GetScriptExecutionOrderFunction());
    EXPECT_EQ(-100, GetScriptExecutionOrderFunction()(*early));
    EXPECT_EQ(-200, GetScriptExecutionOrderFunction()(*engineObject));
}

TEST_F(LoadOrderTableTest, IdZeroAndIdsOfNothingGiveTheClassOrder)
{
    LoadOrderTable& table = *GetLoadOrderTable();
    table.SetEntry(g_MeshClassRecord, 7, 33);
    EXPECT_EQ(33, table.GetObjectOrder(0, g_MeshClassRecord));
    EXPECT_EQ(33, table.GetObjectOrder(-987654, g_MeshClassRecord));
    GameObject* engineObject = MakeGameObject("Engine");
    EXPECT_FALSE(table.LessByOrder(-987654, engineObject->GetInstanceID()));
    table.SetEntry(g_GameObjectClassRecord, 14, 5);
    EXPECT_TRUE(table.LessByOrder(-987654, engineObject->GetInstanceID()));
}
}
