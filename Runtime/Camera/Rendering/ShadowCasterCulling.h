#pragma once
// Which renderers of a scene list may cast a shadow that one light's shadow map sees: the shadow
// range of the camera, the light's layer mask, the renderer's shadow setting and the light's own
// volume. Like the camera's filters they compact the list in place inside worker jobs.

#include "Runtime/Camera/Rendering/CullingTypes.h"
#include "Runtime/Camera/Rendering/SceneCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Sphere.h"

// One per camera whose lights are culled.
struct ShadowCullData
{
    // Centre of radial layer culling of the casters.
    Vector3f cameraPosition;
    // Added to a layer's distance in planar layer culling.
    float planeOffset;
    Plane shadowPlane;
    Sphere shadowSphere;
    float shadowSphereSquaredRadius;
    // The shadow range is the sphere, not the plane.
    bool useSphere;
    // 0 = the layer's casters are not limited.
    float layerShadowDistances[kCullingLayerCount];
    // Layers are culled by distance from the camera position, else by the shadow plane.
    bool radialLayerCulling;

    bool IsInShadowRange(const AABB& box) const;
};

// Per light.
struct ShadowCasterTestInfo
{
    const ShadowCullData* cullData;
    bool skipLightmapped;
    uint32_t shadowLayerMask;
    // Point lights.
    Sphere lightSphere;
    // Spot lights: the renderer's local box is tested against the planes of B x A x world.
    Matrix4x4f matrixA;
    Matrix4x4f matrixB;
    Plane lightPlanes[6];
};

bool IsShadowCasterInRange(const ShadowCasterTestInfo& info, int32_t layer, const AABB& box);
// Keeps entries whose renderer casts shadows, is not lightmapped when the light skips those, and
// lies in the shadow range.
void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes, const ShadowCasterTestInfo& info);
// Also keeps only boxes that touch the light's sphere.
void FilterPointLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                                   const ShadowCasterTestInfo& info);
// Also keeps only boxes inside the light's volume, and local boxes inside it seen through the
// light's matrices.
void FilterSpotLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                                  const ShadowCasterTestInfo& info);
