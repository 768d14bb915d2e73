#include "Runtime/Camera/Culling/PerObjectLights.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <algorithm>
#include <new>
#include <utility>

namespace
{
enum
{
    kMaxPerObjectLightBatches = 16,
    // Render path groups of the deferred paths' passes.
    kDeferredLightingPathGroup = 3,
    kDeferredShadingPathGroup = 4,
    // Nodes with a lightmap index below this are lit by their baked lightmap.
    kFirstUnbakedLightmapIndex = 0xFFFE,
};

constexpr float kImportantLightBonus = 1000.0f;
constexpr float kShadowedDirectionalFactor = 16.0f;

struct PerObjectLightsJobData
{
    RenderNodeQueue* queue;
    const ActiveLights* lights;
    int32_t renderingPath;
    uint32_t nodeCount;
    // One byte per node: the node gets a list.
    uint8_t* needsLights;
    // Node count entries; each batch writes its slice.
    int32_t* offsets;
    JobBatchRange batches[kMaxPerObjectLightBatches];
    uint32_t batchCount;
    dynamic_array<PerObjectLightEntry> batchEntries[kMaxPerObjectLightBatches];
    PerObjectLightOutput* output;
};

bool IsLayerInLightMask(int32_t layer, uint32_t mask)
{
    return layer >= 0 && layer < 32 && ((1u << layer) & mask) != 0;
}

bool LightReachesNode(const ActiveLight& light, int32_t range, const RenderNode& node)
{
    switch (range)
    {
        case 0:
            return true;
        case 1:
        case 3:
            return IntersectAABBAABB(node.block.worldAABB, light.worldBounds) && IsNodeInsideSpotCone(light, node);
        default:
            return IntersectAABBSphere(node.block.worldAABB, light.boundingSphere) &&
                   IntersectTransformedAABBSphere(node.block.localAABB, node.block.worldMatrix,
                                                  static_cast<int>(node.block.transformType), light.boundingSphere);
    }
}

void CollectNodeLights(const PerObjectLightsJobData& data, const RenderNode& node,
                       dynamic_array<PerObjectLightEntry>& entries)
{
    // The lightmap-mode test of nodes without a baked index belongs to the render loops, which do not
    // offer it yet: such nodes count as not lightmapped.
    const bool lightmapped = node.block.lightmapIndex < kFirstUnbakedLightmapIndex;
    const ActiveLights& lights = *data.lights;
    const Vector3f center = node.block.worldAABB.m_Center;
    int32_t first = 0;
    for (int32_t range = 0; range < kActiveLightCategoryCount; ++range)
    {
        const int32_t end = first + lights.GetCategoryCount(range);
        for (int32_t i = first; i < end && i < static_cast<int32_t>(lights.lights.size()); ++i)
        {
            const ActiveLight& light = lights.lights[i];
            if ((lightmapped && light.lightmapClass == kLightmapClassMixed) ||
                !IsLayerInLightMask(node.layer, light.cullingMask) || !LightReachesNode(light, range, node))
                continue;
            entries.push_back(PerObjectLightEntry{i, ComputeLightImportance(light, center)});
        }
        first = end;
    }
}

// Most important first; equal importances keep the light order, so the lists do not depend on the
// sort's whims. A node's list is a handful of lights, so an insertion sort in place: the standard
// stable sort takes a buffer from the heap for every list, which made the workers of a scene with
// thousands of lit nodes queue on the heap's lock.
void SortByImportance(PerObjectLightEntry* first, PerObjectLightEntry* last)
{
    if (first == last)
        return;
    for (PerObjectLightEntry* next = first + 1; next != last; ++next)
    {
        const PerObjectLightEntry entry = *next;
        PerObjectLightEntry* slot = next;
        for (; slot != first && (slot - 1)->importance < entry.importance; --slot)
            *slot = *(slot - 1);
        *slot = entry;
    }
}

void PerObjectLightsBatch(void* userData, unsigned batchIndex)
{
    PerObjectLightsJobData& data = *static_cast<PerObjectLightsJobData*>(userData);
    const JobBatchRange& batch = data.batches[batchIndex];
    // The batches' lists lie side by side in the job data, two to a cache line: a list filled in
    // place would bounce its line between the workers at every entry.
    dynamic_array<PerObjectLightEntry> entries(std::move(data.batchEntries[batchIndex]));
    for (uint32_t i = batch.start; i < batch.start + batch.count; ++i)
    {
        const int32_t before = static_cast<int32_t>(entries.size());
        if (data.needsLights[i] == 0)
        {
            data.offsets[i] = before;
            continue;
        }
        CollectNodeLights(data, data.queue->GetNode(static_cast<int>(i)), entries);
        SortByImportance(entries.begin() + before, entries.end());
        const bool any = static_cast<int32_t>(entries.size()) != before;
        data.offsets[i] = static_cast<int32_t>(static_cast<uint32_t>(before) | (any ? kPerObjectLightsPresentBit : 0u));
    }
    data.batchEntries[batchIndex] = std::move(entries);
}

void MergePerObjectLights(void* userData)
{
    PerObjectLightsJobData* data = static_cast<PerObjectLightsJobData*>(userData);
    PerObjectLightOutput& output = *data->output;
    size_t total = 0;
    for (uint32_t b = 0; b < data->batchCount; ++b)
        total += data->batchEntries[b].size();
    output.entries.clear();
    output.entries.reserve(total);
    output.offsets.resize_uninitialized(data->nodeCount + 1);
    for (uint32_t b = 0; b < data->batchCount; ++b)
    {
        const JobBatchRange& batch = data->batches[b];
        const uint32_t base = static_cast<uint32_t>(output.entries.size());
        for (uint32_t i = batch.start; i < batch.start + batch.count; ++i)
        {
            const uint32_t offset = static_cast<uint32_t>(data->offsets[i]);
            const uint32_t present = offset & kPerObjectLightsPresentBit;
            output.offsets[i] = static_cast<int32_t>(((offset & ~kPerObjectLightsPresentBit) + base) | present);
        }
        for (const PerObjectLightEntry& entry : data->batchEntries[b])
            output.entries.push_back(entry);
    }
    output.offsets[data->nodeCount] = static_cast<int32_t>(total);
    FreeWithLabel(data->needsLights, kMemTempJobAlloc);
    FreeWithLabel(data->offsets, kMemTempJobAlloc);
    data->~PerObjectLightsJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}
}

uint32_t ComputePerObjectLightBatchMinimum(uint32_t nodeCount, uint32_t lightCount)
{
    const uint64_t pairs = static_cast<uint64_t>(nodeCount) * lightCount;
    const uint64_t batches = (pairs + kPerObjectLightPairsPerBatch - 1) / kPerObjectLightPairsPerBatch;
    if (batches == 0)
        return 1;
    const uint64_t minimum = nodeCount / batches;
    return minimum > 1 ? static_cast<uint32_t>(minimum) : 1u;
}

bool MaterialNeedsPerObjectLights(int32_t renderingPath, int32_t customRenderQueue, const ParsedShader* shader)
{
    if (renderingPath != kRenderingPathDeferredLighting && renderingPath != kRenderingPathDeferredShading)
        return true;
    if (shader == nullptr)
        return true;
    const int32_t queue = customRenderQueue != -1 ? customRenderQueue : shader->queue;
    if (queue > static_cast<int32_t>(kPerObjectLightsOpaqueQueueLimit))
        return true;
    const int group = renderingPath == kRenderingPathDeferredLighting ? kDeferredLightingPathGroup : kDeferredShadingPathGroup;
    return shader->pathSubShaders[group] < 0;
}

bool NodeNeedsPerObjectLights(int32_t renderingPath, const RenderNode& node)
{
    if (renderingPath != kRenderingPathDeferredLighting && renderingPath != kRenderingPathDeferredShading)
        return true;
    for (int32_t m = 0; m < node.materialCount && node.materials != nullptr; ++m)
    {
        const RenderNodeMaterial& material = node.materials[m];
        const SharedMaterialData* shared = material.sharedMaterialData;
        const ParsedShader* parsed =
            shared != nullptr && shared->shader != nullptr ? shared->shader->GetParsedShader() : nullptr;
        if (MaterialNeedsPerObjectLights(renderingPath, material.customRenderQueue, parsed))
            return true;
    }
    return false;
}

float ComputeLightImportance(const ActiveLight& light, const Vector3f& nodeCenter)
{
    const SharedLightData& shared = *light.lightData;
    float importance = light.luminance;
    if (shared.m_Type == kLightDirectional)
    {
        if (shared.m_Shadows.m_Type != kLightShadowsNone)
            importance *= kShadowedDirectionalFactor;
    }
    else
    {
        const float range = shared.GetRange();
        const Vector3f offset = nodeCenter - shared.GetPosition();
        const float distanceSquared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        importance *= 1.0f / (1.0f + 25.0f * distanceSquared / (range * range));
    }
    if (light.renderMode == kLightRenderModeImportant)
        importance += kImportantLightBonus;
    else if (light.renderMode == kLightRenderModeNotImportant)
        importance -= kImportantLightBonus;
    return importance;
}

bool IsNodeInsideSpotCone(const ActiveLight& light, const RenderNode& node)
{
    const SharedLightData& shared = *light.lightData;
    const float range = shared.GetRange();
    const float nearPlane = std::max(0.0001f, 0.00001f * range);
    Matrix4x4f projection;
    projection.MakePerspective(shared.m_SpotAngle, 1.0f, nearPlane, range);
    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projectionFlip;
    Matrix4x4f lightToNode;
    Matrix4x4f product;
    MultiplyMatrices4x4(projection, flip, projectionFlip);
    MultiplyMatrices4x4(shared.m_WorldToLight, node.block.worldMatrix, lightToNode);
    MultiplyMatrices4x4(projectionFlip, lightToNode, product);
    Plane planes[6];
    PlanesFromMatrix(product, planes);
    return IntersectAABBFrustum(node.block.localAABB, planes);
}

void SchedulePerObjectLights(int32_t renderingPath, RenderNodeQueue& queue, const ActiveLights& lights,
                             PerObjectLightOutput& output)
{
    const uint32_t nodeCount = static_cast<uint32_t>(queue.GetNodeCount());
    const uint32_t lightCount = static_cast<uint32_t>(lights.lights.size());
    if (nodeCount == 0 || lightCount == 0)
        return;
    void* memory =
        MallocWithLabel(sizeof(PerObjectLightsJobData), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    PerObjectLightsJobData* data = new (memory) PerObjectLightsJobData();
    data->queue = &queue;
    data->lights = &lights;
    data->renderingPath = renderingPath;
    data->nodeCount = nodeCount;
    data->output = &output;
    data->needsLights = static_cast<uint8_t*>(
        MallocWithLabel(nodeCount, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    data->offsets = static_cast<int32_t*>(
        MallocWithLabel(sizeof(int32_t) * nodeCount, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < nodeCount; ++i)
        data->needsLights[i] = NodeNeedsPerObjectLights(renderingPath, queue.GetNode(static_cast<int>(i))) ? 1 : 0;

    const uint32_t minimum = ComputePerObjectLightBatchMinimum(nodeCount, lightCount);
    data->batchCount = ComputeJobBatches(data->batches, nodeCount, minimum);
    for (uint32_t b = 0; b < data->batchCount; ++b)
    {
        data->batchEntries[b].set_memory_label(kMemTempJobAlloc);
        data->batchEntries[b].reserve(static_cast<size_t>(data->batches[b].count) * kPerObjectLightsReservedPerNode);
    }
    if (!HasJobWorkerPool())
    {
        for (uint32_t b = 0; b < data->batchCount; ++b)
            PerObjectLightsBatch(data, b);
        MergePerObjectLights(data);
        return;
    }
    EnqueueJobForEach(output.token, &PerObjectLightsBatch, data, data->batchCount, &MergePerObjectLights);
}
