#include "Runtime/Camera/Rendering/ShadowCasterCulling.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/Camera/Rendering/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <algorithm>

namespace
{
enum
{
    kShadowCastingOff = 0,
};
constexpr float kShadowSphereForwardFraction = 0.4f;
constexpr float kUnboundedShadowSphereRadius = 1e15f;

bool IsCandidateCaster(const SceneNode& node, const AABB& box, const ShadowCasterTestInfo& info)
{
    // Emptied static slots have no renderer to ask.
    if (node.renderer == nullptr)
        return false;
    const RendererBlock& data = node.renderer->GetRendererData();
    if (data.castShadows == kShadowCastingOff)
        return false;
    if (info.skipLightmapped && data.lightmapIndex != kNoLightmapIndex)
        return false;
    return IsShadowCasterInRange(info, node.layer, box);
}

bool IsInsideSpotLight(const SceneNode& node, const AABB& box, const ShadowCasterTestInfo& info)
{
    if (!IntersectAABBFrustum(box, info.lightPlanes))
        return false;
    const RendererBlock& data = node.renderer->GetRendererData();
    Matrix4x4f aw;
    Matrix4x4f baw;
    MultiplyMatrices4x4(info.matrixA, data.worldMatrix, aw);
    MultiplyMatrices4x4(info.matrixB, aw, baw);
    Plane planes[6];
    PlanesFromMatrix(baw, planes);
    return IntersectAABBFrustum(data.localAABB, planes);
}
}

float ShadowSphereForwardFraction(bool orthographic, float fieldOfViewDegrees)
{
    if (orthographic)
        return kShadowSphereForwardFraction;
    return kShadowSphereForwardFraction * std::clamp(1.0f - fieldOfViewDegrees / 180.0f, 0.0f, 1.0f);
}

bool ComputeShadowCullSphere(const Vector3f& cameraPosition, const Vector3f& cameraForward, bool orthographic,
                             float fieldOfViewDegrees, float shadowDistance, int32_t projection, Vector3f& center,
                             float& radius)
{
    center = Vector3f(0.0f, 0.0f, 0.0f);
    radius = kUnboundedShadowSphereRadius;
    if (projection == 0)
        return false;
    const float forward = ShadowSphereForwardFraction(orthographic, fieldOfViewDegrees);
    center = cameraPosition + cameraForward * (forward * shadowDistance);
    radius = (1.0f - forward) * shadowDistance;
    return true;
}

bool ComputeShadowCullSphere(Camera& camera, Vector3f& center, float& radius)
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const float qualityDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : camera.GetFar();
    const int32_t projection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    ComputeShadowCullSphere(cameraToWorld.GetPosition(), forward, camera.GetOrthographic(), camera.GetFov(),
                            std::min(camera.GetFar(), qualityDistance), projection, center, radius);
    return true;
}

bool ShadowCullData::IsInShadowRange(const AABB& box) const
{
    if (useSphere)
        return shadowSphereSquaredRadius > SqrMagnitude(box.m_Center - shadowSphere.m_Center) ||
               IntersectAABBSphere(box, shadowSphere);
    return TestAABBPlanes(box, &shadowPlane, 1);
}

bool IsShadowCasterInRange(const ShadowCasterTestInfo& info, int32_t layer, const AABB& box)
{
    if (layer < 0 || layer >= kCullingLayerCount || ((1u << layer) & info.shadowLayerMask) == 0)
        return false;
    const ShadowCullData& cull = *info.cullData;
    const float distance = cull.layerShadowDistances[layer];
    if (distance == 0.0f)
        return true;
    if (cull.radialLayerCulling)
        return SqrMagnitude(box.m_Center - cull.cameraPosition) <= distance * distance;
    const Plane plane(cull.shadowPlane.normal, distance + cull.planeOffset);
    return TestAABBPlanes(box, &plane, 1);
}

void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes, const ShadowCasterTestInfo& info)
{
    CompactIndexList(list, [&](int32_t index) { return IsCandidateCaster(nodes[index], boxes[index], info); });
}

void FilterPointLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                                   const ShadowCasterTestInfo& info)
{
    CompactIndexList(list, [&](int32_t index) {
        return IsCandidateCaster(nodes[index], boxes[index], info) && IntersectAABBSphere(boxes[index], info.lightSphere);
    });
}

void FilterSpotLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                                  const ShadowCasterTestInfo& info)
{
    CompactIndexList(list, [&](int32_t index) {
        return IsCandidateCaster(nodes[index], boxes[index], info) && IsInsideSpotLight(nodes[index], boxes[index], info);
    });
}
