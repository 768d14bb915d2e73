#pragma once
// Which renderers of a scene list may cast a shadow that one light's shadow map sees: the shadow
// range of the camera, the light's layer mask, the renderer's shadow setting and the light's own
// volume. Like the camera's filters they compact the list in place inside worker jobs.

#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Sphere.h"

class Camera;
class Shader;
struct ActiveLight;
struct CameraCullData;
struct ShadowCullRecord;

// A camera's view as its shadow culling and shadow maps see it, filled while the camera culls; each
// shadow map job keeps a copy.
struct CameraCullingParameters
{
    Matrix4x4f cameraToWorld;
    // The inverse of cullingWorldToClip.
    Matrix4x4f clipToWorld;
    // The camera's world-to-clip, or a standard projection of its planes when its own projection is
    // not a plain perspective of them (oblique and other custom projections).
    Matrix4x4f cullingWorldToClip;
    Matrix4x4f worldToClip;
    Matrix4x4f stereoEyeMatrices[2];
    Matrix4x4f standardProjection;
    Matrix4x4f cullingCameraMatrix;
    // The view and projection the camera culled with: for a stereo camera the one view both eyes
    // share, which its shadow maps are rendered from.
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    uint32_t cullingMask;
    Vector3f position;
    // The negated z column of cameraToWorld.
    Vector3f forward;
    float viewWidth;
    float viewHeight;
    bool stereo;
    bool orthographic;
    float orthographicSize;
    float lodPixelHeight;
    float farPlaneOffset;
    // Left, right, bottom, top, near, far; the far plane at the camera's far distance.
    Plane shadowCullPlanes[6];
    // The same order, the far plane at the shadow distance.
    Plane cameraCullPlanes[6];
    Vector3f shadowSphereCenter;
    float shadowSphereRadius;
    float shadowSphereRadiusSquared;
    bool shadowSphereValid;
    // The smaller of the camera's far plane and the quality distance.
    float shadowDistance;
    float projectionNear;
    float projectionFar;
    float nearPlane;
    float farPlane;
    float fieldOfView;
    float aspect;
    float shadowDistanceOverProjectionFar;
    float layerCullDistances[kCullingLayerCount];
    bool layerCullSpherical;
    Shader* replacementShader;
    int32_t replacementTag;
    const SceneCullingParameters* sceneCullParameters;
};

// How far forward of the camera the stable-fit shadow sphere sits, as a fraction of the shadow
// distance: 0.4 for orthographic cameras, else 0.4 x clamp(1 - fov / 180, 0, 1).
float ShadowSphereForwardFraction(bool orthographic, float fieldOfViewDegrees);
// The shadow culling sphere of a camera: in stable fit (projection 1) centred
// fraction x distance ahead of the camera with radius (1 - fraction) x distance, and true; in close
// fit the origin with radius 1e15, and false.
bool ComputeShadowCullSphere(const Vector3f& cameraPosition, const Vector3f& cameraForward, bool orthographic,
                             float fieldOfViewDegrees, float shadowDistance, int32_t projection, Vector3f& center,
                             float& radius);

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

// The layer-distance record the caster filters read, from the camera's parameters.
void FillShadowCullData(const CameraCullingParameters& camera, ShadowCullData& out);

// The record's scene culling parameters: the camera's, with the light's caster culling planes and
// the camera mask and-ed with the light's.
void SetupLightShadowCullData(const ActiveLight& light, const CameraCullingParameters& camera,
                              const SceneCullingParameters& cameraScene, ShadowCullRecord& record);

enum
{
    kShadowCasterCullMinimumPerBatch = 4096,
    kShadowCasterCullMaximumBatches = 16,
};

// Culls the casters of the first recordCount records (the directional lights') into their lists,
// one fence per record. Nothing without camera shadow data or records. Without a job pool the
// batches run at once.
void ScheduleDirectionalShadowCasterCullingJobs(int32_t recordCount, const SceneCullingParameters& cameraScene,
                                                CameraCullData& cullData);
// The same for the records [first, end) of spot and point lights, which also keep only casters in
// the light's range. Answers end.
int32_t ScheduleLocalShadowCasterCullingJobs(int32_t first, int32_t end, CameraCullData& cullData);
