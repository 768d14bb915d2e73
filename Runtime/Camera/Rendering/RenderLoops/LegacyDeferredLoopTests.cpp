// The light pre-pass loop's order over hand-made nodes: each key deciding in turn with its own
// signedness, the coarse bucket only where the camera sorts front to back, a static batch placed by
// its render queue, and a large sort against the comparison.
#include "Runtime/Camera/Rendering/RenderLoops/LegacyDeferredLoop.h"

#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Camera/Rendering/RenderLoops/GBufferPass.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
RenderObject LegacyObjectOf(int nodeIndex)
{
    RenderObject object;
    std::memset(static_cast<void*>(&object), 0, sizeof(object));
    object.nodeIndex = static_cast<uint32_t>(nodeIndex);
    object.renderQueue = 2000;
    object.subShaderIndex = -1;
    object.sortingDistance = -5.0f;
    return object;
}

int AddLegacyNode(RenderNodeQueue& queue)
{
    const int index = queue.AddNode();
    queue.GetNode(index).block.lightmapIndex = kNoLightmapIndex;
    queue.GetNode(index).block.realtimeLightmapIndex = kNoLightmapIndex;
    return index;
}

TEST(LegacyDeferredObjectOrder, EachKeyDecidesWhenTheEarlierOnesTieWithItsOwnSignedness)
{
    struct Case
    {
        const char* what;
        bool frontToBack;
        void (*setUp)(RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob);
    };
    const Case cases[] = {
        {"node sorting key unsigned", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.sortingKey = 1; b.block.sortingKey = 0x80000000u; oa.renderQueue = 2400; ob.renderQueue = 1000; }},
        {"render queue signed", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.renderQueue = -5; ob.renderQueue = 1; }},
        {"static batch before unbatched", true, [](RenderNode& a, RenderNode&, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = 1; oa.materialSortKey = 9; ob.materialSortKey = 1; oa.sortingDistance = -900.0f; }},
        {"batched material unsigned", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             oa.materialSortKey = 1; ob.materialSortKey = 0x80000000u; a.kindData = 5; b.kindData = 0; }},
        {"batched node batching key signed", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             a.kindData = 0x80000000u; b.kindData = 1; a.block.staticBatchFirstSubMesh = 9; }},
        {"batched first sub-mesh", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             a.block.staticBatchFirstSubMesh = 0; b.block.staticBatchFirstSubMesh = 3; oa.sortingDistance = -900.0f;
             ob.sortingDistance = -1.0f; }},
        {"coarse bucket before lightmaps", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = -1.0f; ob.sortingDistance = -1000.0f; a.block.lightmapIndex = 3; b.block.lightmapIndex = 1; }},
        {"no bucket: lightmaps before distance", false, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = -1000.0f; ob.sortingDistance = -1.0f; a.block.lightmapIndex = 1; b.block.lightmapIndex = 3; }},
        {"realtime lightmap in the high half", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.block.lightmapIndex = 7; a.block.realtimeLightmapIndex = 0; b.block.lightmapIndex = 0; b.block.realtimeLightmapIndex = 1; }},
        {"unbatched material signed", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.materialSortKey = 0x80000000u; ob.materialSortKey = 1; }},
        {"batching key descending", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.batchingKey = 7; ob.batchingKey = 3; oa.sortingDistance = -6.0f; }},
        {"equal distances: larger secondary value first", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.sortValue = 4; b.sortValue = 2; }},
        {"nearer first over the secondary value", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = -4.5f; ob.sortingDistance = -5.0f; a.sortValue = 0; b.sortValue = 9; }},
    };
    for (const Case& c : cases)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        const int first = AddLegacyNode(queue);
        const int second = AddLegacyNode(queue);
        RenderObject oa = LegacyObjectOf(first);
        RenderObject ob = LegacyObjectOf(second);
        c.setUp(queue.GetNode(first), queue.GetNode(second), oa, ob);
        EXPECT_TRUE(LegacyDeferredObjectLess(c.frontToBack, queue, oa, ob)) << c.what;
        EXPECT_FALSE(LegacyDeferredObjectLess(c.frontToBack, queue, ob, oa)) << c.what;
    }
}

TEST(LegacyDeferredObjectOrder, OpaqueSortModeTwoNeverUsesTheCoarseBucket)
{
    EXPECT_FALSE(GBufferSortsFrontToBack(2, false));
    EXPECT_TRUE(GBufferSortsFrontToBack(1, true));
    EXPECT_FALSE(GBufferSortsFrontToBack(0, true));
    RenderNodeQueue queue(kMemTempJobAlloc);
    const int near = AddLegacyNode(queue);
    const int far = AddLegacyNode(queue);
    queue.GetNode(near).sortValue = 1;
    queue.GetNode(far).sortValue = 8;
    // Apart only in distance, in two buckets: the nearer still draws first, by distance.
    RenderObject a = LegacyObjectOf(near);
    RenderObject b = LegacyObjectOf(far);
    a.sortingDistance = -1.0f;
    b.sortingDistance = -1000.0f;
    EXPECT_TRUE(LegacyDeferredObjectLess(false, queue, a, b));
    // At one distance the secondary value decides, though a bucket would tie them anyway.
    b.sortingDistance = -1.0f;
    EXPECT_TRUE(LegacyDeferredObjectLess(false, queue, b, a));
    EXPECT_FALSE(LegacyDeferredObjectLess(false, queue, a, b));
    // A lightmap pair that a bucket would outrank decides without one.
    queue.GetNode(near).block.lightmapIndex = 2;
    queue.GetNode(far).block.lightmapIndex = 1;
    b.sortingDistance = -1000.0f;
    EXPECT_TRUE(LegacyDeferredObjectLess(false, queue, b, a));
    EXPECT_TRUE(LegacyDeferredObjectLess(true, queue, a, b));
}

TEST(LegacyDeferredObjectOrder, AStaticBatchSitsBetweenItsNeighboursByRenderQueue)
{
    RenderNodeQueue queue(kMemTempJobAlloc);
    const int before = AddLegacyNode(queue);
    const int batched = AddLegacyNode(queue);
    const int after = AddLegacyNode(queue);
    queue.GetNode(batched).block.staticBatchSubMeshCount = 2;
    dynamic_array<RenderObject> objects(kMemTempAlloc);
    objects.push_back(LegacyObjectOf(after));
    objects.push_back(LegacyObjectOf(batched));
    objects.push_back(LegacyObjectOf(before));
    objects[2].renderQueue = 1999;
    // The batch is farther away than the later object: the queue and the batch flag outrank that.
    objects[1].sortingDistance = -900.0f;
    SortLegacyDeferredObjects(objects, true, queue);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].nodeIndex, static_cast<uint32_t>(before));
    EXPECT_EQ(objects[1].nodeIndex, static_cast<uint32_t>(batched));
    EXPECT_EQ(objects[2].nodeIndex, static_cast<uint32_t>(after));
}

TEST(LegacyDeferredObjectOrder, ALargeSortIsAPermutationInTheComparisonsOrder)
{
    std::mt19937 random(90);
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (int i = 0; i < 64; ++i)
    {
        const int index = AddLegacyNode(queue);
        RenderNode& node = queue.GetNode(index);
        node.block.lightmapIndex = static_cast<uint16_t>(random() % 3);
        node.block.sortingKey = random() % 2;
        node.block.staticBatchSubMeshCount = static_cast<uint16_t>(random() % 4 == 0 ? 1 : 0);
        node.kindData = random() % 3 == 0 ? 0x80000000u : random() % 5;
        node.sortValue = static_cast<uint16_t>(random() % 4);
    }
    for (bool frontToBack : {true, false})
    {
        dynamic_array<RenderObject> objects(kMemTempAlloc);
        for (int i = 0; i < 3000; ++i)
        {
            RenderObject object = LegacyObjectOf(static_cast<int>(random() % 64));
            object.materialSortKey = random() % 3 == 0 ? 0x80000001u : random() % 5;
            object.batchingKey = random() % 7;
            object.sortingDistance = -static_cast<float>(random() % 1000) * 0.1f;
            object.materialIndex = static_cast<int16_t>(i);
            objects.push_back(object);
        }
        SortLegacyDeferredObjects(objects, frontToBack, queue);
        std::vector<int> seen;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            seen.push_back(objects[i].materialIndex);
            if (i > 0)
            {
                ASSERT_FALSE(LegacyDeferredObjectLess(frontToBack, queue, objects[i], objects[i - 1])) << i;
            }
        }
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    }
}
} // namespace
