#include "Runtime/Navigation/NavMesh/NavMeshNodePool.h"

#include "Runtime/Navigation/NavMesh/NavMeshQuery.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NavMeshTesting;

TEST(NavMeshNodePool, HashIsThomasWangs64To32BitMix)
{
    // Values from a separate big-integer evaluation of the mixing steps.
    struct Case
    {
        NavMeshPolyRef ref;
        uint32_t hash;
    };
    const Case cases[] = {{0, 0x2AEAA2ABu}, {1, 0x15515FBCu}, {0x0001000000500007ull, 0x4AEEB7EDu}, {0x0001000000100003ull, 0x9E640709u}};
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, NavMeshNodePool::HashRef(c.ref)) << std::hex << c.ref;
}

TEST(NavMeshNodePool, FullPoolStillFindsEveryNodeItHolds)
{
    ScopedNavAllocationHooks hooks;
    NavMeshNodePool* pool = NavMeshNodePool::Create(8, 4);
    ASSERT_NE(nullptr, pool);
    std::vector<NavMeshNode*> nodes;
    for (NavMeshPolyRef ref = 1; ref <= 8; ++ref)
    {
        NavMeshNode* node = pool->GetNode(ref << 20);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(ref << 20, node->id);
        EXPECT_EQ(0u, node->parentAndState);
        EXPECT_EQ(0.0f, node->total);
        node->total = float(ref);
        nodes.push_back(node);
    }
    EXPECT_EQ(nullptr, pool->GetNode(NavMeshPolyRef(9) << 20));
    EXPECT_EQ(nullptr, pool->FindNode(NavMeshPolyRef(9) << 20));
    for (NavMeshPolyRef ref = 1; ref <= 8; ++ref)
    {
        EXPECT_EQ(nodes[ref - 1], pool->FindNode(ref << 20));
        EXPECT_EQ(nodes[ref - 1], pool->GetNode(ref << 20));
        EXPECT_EQ(float(ref), pool->FindNode(ref << 20)->total);
    }
    EXPECT_EQ(8, pool->GetNodeCount());
    pool->Clear();
    EXPECT_EQ(0, pool->GetNodeCount());
    EXPECT_EQ(nullptr, pool->FindNode(NavMeshPolyRef(1) << 20));
    EXPECT_EQ(nodes[0], pool->GetNode(NavMeshPolyRef(5) << 20));
    NavMeshNodePool::Destroy(pool);

    EXPECT_EQ(nullptr, NavMeshNodePool::Create(0, 4));
    EXPECT_EQ(nullptr, NavMeshNodePool::Create(65536, 4));
    EXPECT_EQ(nullptr, NavMeshNodePool::Create(8, 3));
    EXPECT_EQ(0, LiveBlocks());
}

TEST(NavMeshNodePool, OpenListPopsByTotalAndKeepsTiesBelowTheirParent)
{
    ScopedNavAllocationHooks hooks;
    NavMeshNodeQueue* queue = NavMeshNodeQueue::Create(16);
    ASSERT_NE(nullptr, queue);
    NavMeshNode nodes[8] = {};
    const float totals[8] = {5.0f, 3.0f, 3.0f, 8.0f, 1.0f, 3.0f, 9.0f, 2.0f};
    for (int i = 0; i < 8; ++i)
    {
        nodes[i].total = totals[i];
        nodes[i].id = NavMeshPolyRef(i);
    }
    // Equal to its parent: node 2 stays below node 1.
    queue->Push(&nodes[1]);
    queue->Push(&nodes[2]);
    EXPECT_EQ(&nodes[1], queue->GetEntry(0));
    EXPECT_EQ(&nodes[2], queue->GetEntry(1));
    queue->Clear();

    for (NavMeshNode& node : nodes)
        queue->Push(&node);
    // Lowering a total moves the node up.
    nodes[6].total = 0.5f;
    queue->Modify(&nodes[6]);
    const int expectedOrder[8] = {6, 4, 7, 1, 2, 5, 0, 3};
    std::vector<float> popped;
    for (int i = 0; i < 8; ++i)
    {
        NavMeshNode* node = queue->Pop();
        popped.push_back(node->total);
        if (node->total != 3.0f)
        {
            EXPECT_EQ(&nodes[expectedOrder[i]], node) << i;
        }
    }
    for (size_t i = 1; i < popped.size(); ++i)
        EXPECT_LE(popped[i - 1], popped[i]);
    EXPECT_TRUE(queue->Empty());
    NavMeshNodeQueue::Destroy(queue);
}

TEST(NavMeshNodePool, QuerySizesItsPoolsFromTheNodeCount)
{
    ScopedNavAllocationHooks hooks;
    MeshFixture fixture;
    struct Case
    {
        int nodes;
        int buckets;
    };
    const Case cases[] = {{4096, 1024}, {10, 4}, {1, 1}, {65535, 16384}};
    for (const Case& c : cases)
    {
        NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), c.nodes);
        ASSERT_NE(nullptr, query);
        ASSERT_NE(nullptr, query->GetNodePool());
        EXPECT_EQ(c.nodes, query->GetNodePool()->GetCapacity());
        EXPECT_EQ(c.buckets, query->GetNodePool()->GetBucketCount());
        NavMeshQuery::Destroy(query);
    }
    NavMeshQuery* withoutPool = NavMeshQuery::Create(&fixture.Mesh(), 0);
    ASSERT_NE(nullptr, withoutPool);
    EXPECT_EQ(nullptr, withoutPool->GetNodePool());
    NavMeshQuery::Destroy(withoutPool);
    EXPECT_EQ(nullptr, NavMeshQuery::Create(&fixture.Mesh(), 65536));

    // Each allocation of the query failing in turn leaves nothing behind.
    const int64_t before = LiveBlocks();
    for (int64_t allowed = 0; allowed < 8; ++allowed)
    {
        Counters().allowed = allowed;
        NavMeshQuery* query = NavMeshQuery::Create(&fixture.Mesh(), 64);
        Counters().allowed = -1;
        if (query == nullptr)
        {
            EXPECT_EQ(before, LiveBlocks()) << allowed;
        }
        NavMeshQuery::Destroy(query);
    }
    EXPECT_EQ(before, LiveBlocks());
}
