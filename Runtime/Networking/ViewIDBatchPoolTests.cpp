#include "Runtime/Networking/ViewIDBatchPool.h"
#include "Tools/Testing/LogCapture.h"

#include "Runtime/Networking/Testing/NetworkTestValues.h"

#include <gtest/gtest.h>

namespace
{
TEST(ViewIDBatchPool, FreshServerPoolHandsOutBatchZeroFromIdOne)
{
    ViewIDBatchPool pool;
    pool.Reset(50, 100, 0, -1);
    const int32_t batch = pool.RecordBatchOwner(0);
    ASSERT_EQ(batch, 0);
    ASSERT_TRUE(pool.AddServerBatch(static_cast<uint32_t>(batch)));
    EXPECT_EQ(pool.GetAvailableCount(), 49u);
    // 49 ids available of a minimum of 100: two batches close the gap.
    EXPECT_EQ(pool.BatchesToRequest(), 2);
    pool.SetRequestedBatches(1);
    EXPECT_EQ(pool.BatchesToRequest(), 1);
    pool.SetRequestedBatches(0);
    for (uint32_t id = 1; id <= 49; ++id)
        ASSERT_EQ(pool.Take(), TestAllocatedID(id));
    EXPECT_EQ(pool.Take(), NetworkViewID());
    EXPECT_EQ(pool.BatchesToRequest(), 2);
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(7)), 0);
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(60)), -1) << "batch 1 was never recorded";
    EXPECT_EQ(pool.RecordBatchOwner(3), 1);
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(60)), 3);
}

TEST(ViewIDBatchPool, ClientOwnsItsBatchesAndTheServerTheRest)
{
    ViewIDBatchPool pool;
    pool.Reset(50, 100, 0, 1);
    ASSERT_TRUE(pool.AddOwnBatch(3));
    ASSERT_TRUE(pool.AddOwnBatch(7));
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(160)), 1);
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(370)), 1);
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(20)), 0);
    NetworkViewID scene;
    scene.SetSceneID(160);
    EXPECT_EQ(pool.OwnerOf(scene), 0);
    EXPECT_EQ(pool.BatchesToRequest(), 0) << "100 ids of a minimum of 100";
    EXPECT_EQ(pool.Take(), TestAllocatedID(150));
    EXPECT_EQ(pool.BatchesToRequest(), 1);
    pool.Reset(50, 100, 0, 1);
    EXPECT_TRUE(pool.GetOwnBatches().empty());
    EXPECT_EQ(pool.Take(), NetworkViewID());
}

TEST(ViewIDBatchPool, BatchesBeyondTheCompactFormAndEmptyBatchesAreRefused)
{
    LogCapture log;
    ViewIDBatchPool pool;
    pool.Reset(50, 100, 0, 1);
    // 2^29 / 50 = 10737418.24: batch 10737417 ends at id 536870899, the next would pass 2^29.
    EXPECT_TRUE(pool.AddOwnBatch(10737417));
    EXPECT_FALSE(pool.AddOwnBatch(10737418));
    EXPECT_FALSE(pool.AddOwnBatch(0xFFFFFFFFu)) << "batch x size passes 32 bits";
    EXPECT_EQ(pool.GetOwnBatches().size(), 1u);
    EXPECT_EQ(log.Count("View id batch 10737418 of size 50 lies beyond the ids the network can carry; it is refused"),
              1);

    pool.Reset(1u << 28, 100, 0, -1);
    EXPECT_EQ(pool.RecordBatchOwner(0), 0);
    EXPECT_EQ(pool.RecordBatchOwner(0), 1);
    EXPECT_EQ(pool.RecordBatchOwner(0), -1);
    EXPECT_EQ(pool.GetBatchOwners().size(), 2u);
    EXPECT_FALSE(pool.AddServerBatch(2));

    // A batch size of 0 owns nothing and divides nothing.
    pool.Reset(0, 100, 0, 1);
    EXPECT_EQ(pool.OwnerOf(TestAllocatedID(20)), -1);
    EXPECT_EQ(pool.BatchesToRequest(), 0);
    EXPECT_FALSE(pool.AddOwnBatch(1));
    EXPECT_FALSE(pool.AddServerBatch(0));
    EXPECT_EQ(pool.Take(), NetworkViewID());
}

TEST(ViewIDBatchPool, InitRestoresTheDefaults)
{
    ViewIDBatchPool pool;
    pool.Reset(10, 5, 3, 4);
    pool.AddOwnBatch(2);
    pool.Init();
    EXPECT_EQ(pool.GetBatchSize(), 50u);
    EXPECT_EQ(pool.GetMinimumAvailable(), 100);
    EXPECT_EQ(pool.GetOwnPlayerID(), -1);
    EXPECT_EQ(pool.GetServerPlayerID(), 0);
    EXPECT_EQ(pool.GetAvailableCount(), 0u);
    EXPECT_EQ(pool.BatchesToRequest(), 2);
}
} // namespace
