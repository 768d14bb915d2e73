#include "Runtime/Camera/Rendering/RenderLoops/GBufferPass.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Camera/Rendering/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderItemSort.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderNodeQueue.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kGBufferMinimumObjectsPerJob = 128;

uint32_t DistanceBits(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits;
}

uint32_t LightmapWord(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.block.lightmapIndex) << 16) | node.block.realtimeLightmapIndex;
}

int DeferredSubShader(const RenderObject& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return -1;
    const int group = GetPassTypeRenderPathGroup(kPassDeferred);
    return group >= 0 && group < kRenderPathGroupCount ? parsed->pathSubShaders[group] : -1;
}
} // namespace

bool GBufferSortsFrontToBack(int opaqueSortMode, bool powerVRGPU)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !powerVRGPU);
}

bool GBufferObjectLess(const GBufferSortContext& context, const RenderObject& a, const RenderObject& b)
{
    const RenderNode& na = context.queue->GetNode(static_cast<int>(a.nodeIndex));
    const RenderNode& nb = context.queue->GetNode(static_cast<int>(b.nodeIndex));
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
        if (na.kindData != nb.kindData)
            return na.kindData < nb.kindData;
        return na.block.staticBatchFirstSubMesh < nb.block.staticBatchFirstSubMesh;
    }
    if (context.frontToBack)
    {
        // The top byte of the distance's bits: a coarse bucket, so that objects of one material
        // inside it still meet.
        const uint32_t bucketA = DistanceBits(a.sortingDistance) >> 24;
        const uint32_t bucketB = DistanceBits(b.sortingDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (LightmapWord(na) != LightmapWord(nb))
        return LightmapWord(na) < LightmapWord(nb);
    if (a.materialSortKey != b.materialSortKey)
        return static_cast<int32_t>(a.materialSortKey) < static_cast<int32_t>(b.materialSortKey);
    if (a.batchingKey != b.batchingKey)
        return a.batchingKey > b.batchingKey;
    return a.sortingDistance > b.sortingDistance;
}

void SortRenderObjects(RenderObject* begin, RenderObject* end, std::ptrdiff_t budget, const GBufferSortContext& context)
{
    SortRenderItems(begin, end, budget,
                    [&context](const RenderObject& a, const RenderObject& b) { return GBufferObjectLess(context, a, b); });
}

void SortGBufferObjectsJob(void* sortJobData)
{
    GBufferSortJobData* data = static_cast<GBufferSortJobData*>(sortJobData);
    const GBufferSortContext context = {data->frontToBack, data->queue};
    SortRenderObjects(data->begin, data->end, static_cast<std::ptrdiff_t>(data->count), context);
    ZANTH_FREE(kMemTempJobAlloc, data);
}

void ClassifyGBufferObjects(const GBufferJobData& jobTemplate, DeferredShadingLoop& loop, float shadowDistance)
{
    const size_t count = loop.objects.size();
    dynamic_array<RenderObject>& leftovers = *loop.leftovers;
    leftovers.reserve(leftovers.size() + count);
    loop.objectFlags.resize(count, 0);
    loop.receiversFound = false;
    const RenderNodeQueue& queue = *loop.context->mainQueue;
    const Matrix4x4f& view = loop.context->worldToCamera;
    const Vector3f zRow(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));
    const bool probesAllowed = (loop.lightProbeContext.flags & 2) != 0;
    const bool fixedProbeAllowed = (loop.lightProbeContext.flags & 1) != 0;
    for (size_t i = 0; i < loop.order.size() && i < count; ++i)
    {
        const size_t index = static_cast<size_t>(loop.order[i]);
        if (index >= count)
            continue;
        const RenderObject& object = loop.objects[index];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        const int subShader = DeferredSubShader(object);
        const float depth = object.negatedViewDepth;
        const Vector3f& extent = node.block.worldAABB.m_Extent;
        const float reach = zRow.x * extent.x + zRow.y * extent.y + zRow.z * extent.z;
        bool grew = false;
        if (depth <= shadowDistance || depth - reach <= shadowDistance)
        {
            loop.objectFlags[index] |= kDeferredObjectInShadowRange;
            if (node.block.receiveShadows != 0)
            {
                loop.receiverBounds.Encapsulate(MinMaxAABB(node.block.worldAABB));
                grew = true;
            }
        }
        if (subShader == -1)
        {
            leftovers.push_back(object);
            loop.receiversFound |= grew;
            continue;
        }
        const bool lightmapped = (node.block.lightmapIndex & 0xFFFE) != 0xFFFE;
        if (jobTemplate.mainLightMixed &&
            (lightmapped || RenderNodeUsesLightProbes(node, probesAllowed, fixedProbeAllowed)))
        {
            leftovers.push_back(object);
            loop.objectFlags[index] |= kDeferredObjectDrawnForward;
            loop.receiversFound |= grew;
        }
    }
}

int ComputeGBufferBatchSize(int objectCount, bool graphicsJobs, int workerCount, int* batchCount)
{
    // Zero workers would divide by zero: they make one job.
    const int jobs = graphicsJobs && workerCount > 0 ? workerCount : 1;
    const int count = std::max(objectCount, 0);
    const int size = std::max(count / jobs + 1, kGBufferMinimumObjectsPerJob);
    if (batchCount != nullptr)
        *batchCount = count == 0 ? 1 : (count + size - 1) / size;
    return size;
}
