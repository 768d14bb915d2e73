#include "Runtime/Camera/Rendering/RenderLoops/LegacyDeferredLoop.h"

#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderItemSort.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"

#include <cstdint>
#include <cstring>

namespace
{
// The sign and the high seven exponent bits of the distance.
uint32_t LegacyDistanceBucket(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

// Both lightmap indices in one word, the realtime one in the high half.
uint32_t LegacyLightmapPair(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.block.realtimeLightmapIndex) << 16) | node.block.lightmapIndex;
}
} // namespace

bool LegacyDeferredObjectLess(bool frontToBack, const RenderNodeQueue& queue, const RenderObject& a,
                              const RenderObject& b)
{
    const RenderNode& na = queue.GetNode(static_cast<int>(a.nodeIndex));
    const RenderNode& nb = queue.GetNode(static_cast<int>(b.nodeIndex));
    if (na.block.sortingKey != nb.block.sortingKey)
        return na.block.sortingKey < nb.block.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const bool batchedA = na.block.staticBatchSubMeshCount != 0;
    const bool batchedB = nb.block.staticBatchSubMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA;
    if (batchedA)
    {
        if (a.materialSortKey != b.materialSortKey)
            return a.materialSortKey < b.materialSortKey;
        const int32_t batchA = static_cast<int32_t>(na.kindData);
        const int32_t batchB = static_cast<int32_t>(nb.kindData);
        if (batchA != batchB)
            return batchA < batchB;
        return na.block.staticBatchFirstSubMesh < nb.block.staticBatchFirstSubMesh;
    }
    if (frontToBack)
    {
        const uint32_t bucketA = LegacyDistanceBucket(a.sortingDistance);
        const uint32_t bucketB = LegacyDistanceBucket(b.sortingDistance);
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (LegacyLightmapPair(na) != LegacyLightmapPair(nb))
        return LegacyLightmapPair(na) < LegacyLightmapPair(nb);
    if (a.materialSortKey != b.materialSortKey)
        return static_cast<int32_t>(a.materialSortKey) < static_cast<int32_t>(b.materialSortKey);
    if (a.batchingKey != b.batchingKey)
        return a.batchingKey > b.batchingKey;
    // The secondary value only splits objects at one distance, so it never outweighs nearness.
    if (a.sortingDistance == b.sortingDistance)
        return na.sortValue > nb.sortValue;
    return a.sortingDistance > b.sortingDistance;
}

void SortLegacyDeferredObjects(dynamic_array<RenderObject>& objects, bool frontToBack, const RenderNodeQueue& queue)
{
    RenderObject* first = objects.data();
    RenderObject* end = first + objects.size();
    SortRenderItems(first, end, end - first, [frontToBack, &queue](const RenderObject& a, const RenderObject& b) {
        return LegacyDeferredObjectLess(frontToBack, queue, a, b);
    });
}
