#include "Runtime/Animation/Runtime/Constants/Skeleton.h"

#include "Runtime/Serialize/Testing/RecordingRuntimeAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A chain 0 ← 1 ← 2 and a branch 0 ← 3 ← 4, identifiers given per test.
Skeleton* MakeBranchedSkeleton(RuntimeAllocator& allocator, const std::vector<uint32_t>& ids)
{
    Skeleton* skeleton = AllocSkeleton(5, 0, allocator);
    const int32_t parents[5] = {-1, 0, 1, 0, 3};
    for (uint32_t n = 0; n < 5; ++n)
    {
        skeleton->m_Node[n].m_ParentId = parents[n];
        skeleton->m_ID[n] = ids[n];
    }
    return skeleton;
}

TEST(Skeleton, AllocationWithoutNodesOrAxesLinksNothing)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = AllocSkeleton(0, 0, allocator);
    ASSERT_NE(nullptr, skeleton);
    EXPECT_EQ(0u, skeleton->m_Count);
    EXPECT_TRUE(skeleton->m_Node.IsNull());
    EXPECT_TRUE(skeleton->m_ID.IsNull());
    EXPECT_EQ(0u, skeleton->m_AxesCount);
    EXPECT_TRUE(skeleton->m_AxesArray.IsNull());
    EXPECT_EQ(1u, allocator.LiveBlocks());
    FreeSkeleton(skeleton, allocator);
    FreeSkeleton(nullptr, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(Skeleton, AllocationFillsDefaultsAtTheRecordsAlignments)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = AllocSkeleton(3, 2, allocator);
    ASSERT_NE(nullptr, skeleton);
    ASSERT_EQ(4u, allocator.LiveBlocks());
    for (uint32_t n = 0; n < 3; ++n)
    {
        EXPECT_EQ(-1, skeleton->m_Node[n].m_ParentId);
        EXPECT_EQ(-1, skeleton->m_Node[n].m_AxesId);
        EXPECT_EQ(0u, skeleton->m_ID[n]);
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(skeleton->m_AxesArray.Get()) % 16);
    EXPECT_EQ(-1.0f, skeleton->m_AxesArray[1].m_Limit.m_Max.w);
    EXPECT_EQ(3u, skeleton->m_AxesArray[1].m_Type);
    FreeSkeleton(skeleton, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
    EXPECT_EQ(0u, allocator.ForeignFrees());
}

TEST(Skeleton, AllocationThatRunsOutOfMemoryKeepsNothing)
{
    RecordingRuntimeAllocator allocator;
    allocator.RefuseFrom(3);
    EXPECT_EQ(nullptr, AllocSkeleton(3, 2, allocator));
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(Skeleton, NodeLookupFindsTheFirstMatch)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = MakeBranchedSkeleton(allocator, {5, 9, 7, 9, 11});
    EXPECT_EQ(1, FindSkeletonNodeIndex(*skeleton, 9));
    EXPECT_EQ(4, FindSkeletonNodeIndex(*skeleton, 11));
    EXPECT_EQ(-1, FindSkeletonNodeIndex(*skeleton, 8));
    // From node 4 the walk meets 4, 3, 0: the 9 of node 1 is not on it.
    EXPECT_EQ(3, FindSkeletonAncestorById(*skeleton, 4, 9));
    EXPECT_EQ(0, FindSkeletonAncestorById(*skeleton, 2, 5));
    EXPECT_EQ(-1, FindSkeletonAncestorById(*skeleton, 4, 7));
}

TEST(Skeleton, IndexMapOfASkeletonOntoItselfIsTheIdentity)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = MakeBranchedSkeleton(allocator, {5, 6, 7, 8, 9});
    int32_t map[5];
    int32_t inverse[5];
    BuildSkeletonNodeIndexMap(map, *skeleton, *skeleton);
    InvertSkeletonNodeIndexMap(inverse, map, *skeleton, *skeleton);
    for (int32_t n = 0; n < 5; ++n)
    {
        EXPECT_EQ(n, map[n]);
        EXPECT_EQ(n, inverse[n]);
    }
}

TEST(Skeleton, IndexMapBetweenSkeletonsAndItsInverse)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* a = MakeBranchedSkeleton(allocator, {8, 6, 100, 6, 5});
    Skeleton* b = MakeBranchedSkeleton(allocator, {5, 6, 7, 8, 9});
    int32_t map[5];
    int32_t inverse[5];
    BuildSkeletonNodeIndexMap(map, *a, *b);
    const int32_t expectedMap[5] = {3, 1, -1, 1, 0};
    for (int32_t n = 0; n < 5; ++n)
        EXPECT_EQ(expectedMap[n], map[n]);
    InvertSkeletonNodeIndexMap(inverse, map, *a, *b);
    // b's node 1 is named by a's nodes 1 and 3: the later one wins.
    const int32_t expectedInverse[5] = {4, 3, -1, 0, -1};
    for (int32_t n = 0; n < 5; ++n)
        EXPECT_EQ(expectedInverse[n], inverse[n]);
}

TEST(Skeleton, ChainFlagsStopAtTheStopNodeOrTheRoot)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* skeleton = MakeBranchedSkeleton(allocator, {1, 2, 3, 4, 5});
    struct Case
    {
        int32_t node;
        int32_t stop;
        int32_t expected[5];
    };
    const Case cases[] = {
        {2, 2, {0, 0, 4, 0, 0}},
        {2, 1, {0, 4, 4, 0, 0}},
        {2, -1, {4, 4, 4, 0, 0}},
        // A stop node off the chain: up to the root.
        {4, 2, {4, 0, 0, 4, 4}},
    };
    for (const Case& c : cases)
    {
        int32_t flags[5] = {0, 0, 0, 0, 0};
        FlagSkeletonChain(*skeleton, flags, c.node, c.stop, 4);
        for (int32_t n = 0; n < 5; ++n)
            EXPECT_EQ(c.expected[n], flags[n]) << "node " << c.node << " stop " << c.stop << " at " << n;
    }
    int32_t flags[5] = {1, 1, 1, 1, 1};
    FlagSkeletonChain(*skeleton, flags, 1, 0, 8);
    EXPECT_EQ(9, flags[0]);
    EXPECT_EQ(9, flags[1]);
    EXPECT_EQ(1, flags[2]);
}

TEST(Skeleton, CopyTakesEveryNodeIdentifierAndAxesField)
{
    RecordingRuntimeAllocator allocator;
    Skeleton* src = MakeBranchedSkeleton(allocator, {1, 2, 3, 4, 5});
    Skeleton* withAxes = AllocSkeleton(5, 2, allocator);
    CopySkeleton(*src, *withAxes);
    Skeleton* source = AllocSkeleton(4, 1, allocator);
    for (uint32_t n = 0; n < 4; ++n)
    {
        source->m_Node[n].m_ParentId = int32_t(n) - 1;
        source->m_Node[n].m_AxesId = n == 2 ? 0 : -1;
        source->m_ID[n] = 40 + n;
    }
    Axes& axes = source->m_AxesArray[0];
    axes.m_PreQ = float4{0.1f, 0.2f, 0.3f, 0.4f};
    axes.m_PostQ = float4{0.5f, 0.6f, 0.7f, 0.8f};
    axes.m_Sgn = float3(-1.0f, 1.0f, -1.0f, 2.0f);
    axes.m_Limit.m_Min = float3(-2.0f, -3.0f, -4.0f, -5.0f);
    axes.m_Limit.m_Max = float3(2.0f, 3.0f, 4.0f, 5.0f);
    axes.m_Length = 0.3f;
    axes.m_Type = 7;
    CopySkeleton(*source, *withAxes);
    EXPECT_EQ(4u, withAxes->m_Count);
    EXPECT_EQ(1u, withAxes->m_AxesCount);
    EXPECT_EQ(1, withAxes->m_Node[2].m_ParentId);
    EXPECT_EQ(0, withAxes->m_Node[2].m_AxesId);
    EXPECT_EQ(43u, withAxes->m_ID[3]);
    const Axes& copied = withAxes->m_AxesArray[0];
    EXPECT_EQ(0.4f, copied.m_PreQ.w);
    EXPECT_EQ(0.7f, copied.m_PostQ.z);
    EXPECT_EQ(2.0f, copied.m_Sgn.w);
    EXPECT_EQ(-5.0f, copied.m_Limit.m_Min.w);
    EXPECT_EQ(4.0f, copied.m_Limit.m_Max.z);
    EXPECT_EQ(0.3f, copied.m_Length);
    EXPECT_EQ(7u, copied.m_Type);
}

TEST(Skeleton, PairArrayCopiesItsEntries)
{
    RecordingRuntimeAllocator allocator;
    const uint32_t source[6] = {1, 2, 3, 4, 5, 6};
    PairArray* pairs = AllocPairArray(3, source, allocator);
    ASSERT_NE(nullptr, pairs);
    ASSERT_EQ(3u, pairs->m_Count);
    EXPECT_EQ(3u, pairs->m_Data[1].first);
    EXPECT_EQ(6u, pairs->m_Data[2].second);
    PairArray* empty = AllocPairArray(0, nullptr, allocator);
    EXPECT_TRUE(empty->m_Data.IsNull());
    FreePairArray(pairs, allocator);
    FreePairArray(empty, allocator);
    FreePairArray(nullptr, allocator);
    EXPECT_EQ(0u, allocator.LiveBlocks());
}

TEST(Skeleton, IdentityRecordsInPlace)
{
    xform x;
    x.t = float3(1.0f, 2.0f, 3.0f, 4.0f);
    x.q = float4{0.5f, 0.5f, 0.5f, 0.5f};
    x.s = float3(0.0f, 0.0f, 0.0f, 0.0f);
    xform& same = SetIdentityXform(x);
    EXPECT_EQ(&x, &same);
    EXPECT_EQ(0.0f, x.t.w);
    EXPECT_EQ(1.0f, x.q.w);
    EXPECT_EQ(0.0f, x.q.x);
    EXPECT_EQ(1.0f, x.s.w);

    AffineMatrix m;
    memset(static_cast<void*>(&m), 0x7F, sizeof(m));
    SetIdentityAffine(m);
    EXPECT_EQ(1.0f, m.c1.y);
    EXPECT_EQ(0.0f, m.c1.x);
    EXPECT_EQ(0.0f, m.c3.w);
    EXPECT_EQ(0.0f, m.c2.w);
}
}
