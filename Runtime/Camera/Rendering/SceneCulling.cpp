#include "Runtime/Camera/Rendering/SceneCulling.h"

#include "Runtime/Camera/Rendering/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PlaneSetVisibility.h"

namespace
{
bool IsLayerInMask(int32_t layer, uint32_t mask)
{
    // A shift by 32 or more is undefined, and such a layer belongs to no mask.
    return layer >= 0 && layer < kCullingLayerCount && ((1u << layer) & mask) != 0;
}
}

bool PassesSceneNodeFilter(const SceneCullingParameters& parameters, const SceneNode& node)
{
    if (!IsLayerInMask(node.layer, parameters.cullingMask) || node.renderer == nullptr ||
        (node.flags & kSceneNodeRemovalPending) != 0)
        return false;
    if (node.lodGroup == 0)
        return true;
    const LODDataArray& lod = parameters.lodData;
    if (node.lodSet >= lod.count)
        return false;
    const LODDataSet& set = lod.sets[node.lodSet];
    if (node.lodGroup >= set.count)
        return false;
    return (set.masks[node.lodGroup] & node.lodMask) != 0;
}

bool IsCulledByLayerDistance(int32_t layer, const AABB& box, const SceneCullingParameters& parameters)
{
    if (layer < 0 || layer >= kCullingLayerCount)
        return false;
    const float distance = parameters.layerCullDistances[layer];
    switch (parameters.layerCullMode)
    {
        case kLayerCullPlanar:
        {
            const Plane plane(parameters.farPlane.normal, distance);
            return !TestAABBPlanes(box, &plane, 1);
        }
        case kLayerCullSpherical:
            if (distance == 0.0f)
                return false;
            return SqrMagnitude(box.m_Center - parameters.cameraPosition) > distance * distance;
        default:
            return false;
    }
}

void FilterNodesByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t first,
                              int32_t end, IndexList& output)
{
    int32_t* indices = output.indices;
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
    {
        indices[kept] = i;
        kept += PassesSceneNodeFilter(parameters, nodes[i]) ? 1 : 0;
    }
    output.count = kept;
}

void CullBoxesByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, int32_t first, int32_t end,
                       IndexList& output)
{
    int32_t kept = 0;
    for (int32_t i = first; i < end; ++i)
        if (TestAABBPackedPlanes(boxes[i], parameters.packedPlanes, parameters.packedPlaneCount))
            output.indices[kept++] = i;
    output.count = kept;
}

void CullListByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, IndexList& list)
{
    const PlaneBlock* planes = parameters.packedPlanes;
    const int32_t planeCount = parameters.packedPlaneCount;
    CompactIndexList(list, [=](int32_t index) { return TestAABBPackedPlanes(boxes[index], planes, planeCount); });
}

void CullListByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* boxes,
                             IndexList& list)
{
    if (parameters.layerCullMode != kLayerCullPlanar && parameters.layerCullMode != kLayerCullSpherical)
        return;
    CompactIndexList(list, [&](int32_t index) {
        return !IsCulledByLayerDistance(nodes[index].layer, boxes[index], parameters);
    });
}

void FilterNodesAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* boxes,
                                 IndexList& list)
{
    CompactIndexList(list, [&](int32_t index) {
        return PassesSceneNodeFilter(parameters, nodes[index]) &&
               !IsCulledByLayerDistance(nodes[index].layer, boxes[index], parameters);
    });
}

void SceneCullingParameters::SetCullingPlanes(uint32_t mask, const Plane* planes, int32_t count)
{
    const int32_t stored = count < 0 ? 0 : (count > kMaxCullingPlanes ? kMaxCullingPlanes : count);
    for (int32_t i = 0; i < stored; ++i)
        cullingPlanes[i] = planes[i];
    cullingPlaneCount = stored;
    packedPlaneCount = PackPlanesForSimd(cullingPlanes, stored, packedPlaneStorage);
    packedPlanes = packedPlaneStorage;
    if (stored > kFarCullingPlane)
        farPlane = cullingPlanes[kFarCullingPlane];
    layerCullMode = kLayerCullNone;
    cullingMask = mask;
}
