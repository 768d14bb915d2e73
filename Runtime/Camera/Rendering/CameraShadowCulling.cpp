// The camera's side of the shadow-caster culling: its culling parameters and its shadow sphere.
#include "Runtime/Camera/Rendering/CameraShadowCulling.h"

#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float kCustomProjectionTolerance = 0.01f;

// A perspective projection of the camera's own planes puts each far corner on the ray through its
// near corner, at far / near times the distance.
bool IsPlainPerspectiveOfPlanes(const Matrix4x4f& worldToClip, const Vector3f& position, float zNear, float zFar)
{
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(worldToClip, clipToWorld);
    Vector3f corners[8];
    GetFrustumCorners(clipToWorld, corners);
    const float ratio = zFar / zNear;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f projected = position + (corners[i] - position) * ratio;
        const float edge = SqrMagnitude(corners[i + 4] - corners[i]);
        if (SqrMagnitude(projected - corners[i + 4]) > kCustomProjectionTolerance * edge)
            return false;
    }
    return true;
}
} // namespace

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

void FillCameraCullingParameters(Camera& camera, Shader* replacementShader, int32_t replacementTag, bool stereo,
                                 CameraCullingParameters& out)
{
    memset(static_cast<void*>(&out), 0, sizeof(out));
    const CameraState& state = camera.GetState();
    out.cameraToWorld = camera.GetCameraToWorldMatrix();
    out.worldToClip = camera.GetWorldToClipMatrix();
    out.position = out.cameraToWorld.GetPosition();
    out.forward = -out.cameraToWorld.GetAxisZ();
    out.orthographic = camera.GetOrthographic();
    out.orthographicSize = camera.GetOrthographicSize();
    out.stereo = stereo;
    out.nearPlane = camera.GetNear();
    out.farPlane = camera.GetFar();
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.fieldOfView = camera.GetFov();
    out.aspect = camera.GetAspect();
    camera.CalculateProjectionMatrix(out.projectionNear, out.projectionFar, out.fieldOfView, out.aspect,
                                     out.standardProjection);
    out.cullingWorldToClip = out.worldToClip;
    if (out.orthographic ||
        !IsPlainPerspectiveOfPlanes(out.worldToClip, out.position, out.projectionNear, out.projectionFar))
        MultiplyMatrices4x4(out.standardProjection, camera.GetWorldToCameraMatrix(), out.cullingWorldToClip);
    Matrix4x4f::InvertFull(out.cullingWorldToClip, out.clipToWorld);
    out.cullingCameraMatrix = camera.GetCullingMatrix();
    out.worldToCamera = camera.GetWorldToCameraMatrix();
    out.projection = camera.GetProjectionMatrix();
    out.cullingMask = state.m_CullingMask;
    const GfxRectInt pixels = camera.GetRoundedPixelViewport();
    out.viewWidth = static_cast<float>(pixels.width);
    out.viewHeight = static_cast<float>(pixels.height);
    out.lodPixelHeight = static_cast<float>(pixels.height);

    const QualitySettings* quality = GetQualitySettingsOrNull();
    const float qualityDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : out.farPlane;
    out.shadowDistance = std::min(out.farPlane, qualityDistance);
    out.shadowDistanceOverProjectionFar = out.shadowDistance / out.projectionFar;
    float farOffset = 0.0f;
    camera.CalculateFrustumPlanes(out.cameraCullPlanes, out.cullingWorldToClip, out.shadowDistance, farOffset, false);
    out.farPlaneOffset = farOffset;
    for (int i = 0; i < 6; ++i)
        out.shadowCullPlanes[i] = out.cameraCullPlanes[i];
    out.shadowCullPlanes[5].distance += out.farPlane - out.shadowDistance;

    const int32_t projection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    float radius = 0.0f;
    out.shadowSphereValid = ComputeShadowCullSphere(out.position, out.forward, out.orthographic, out.fieldOfView,
                                                    out.shadowDistance, projection, out.shadowSphereCenter, radius);
    out.shadowSphereRadius = radius;
    out.shadowSphereRadiusSquared = radius * radius;
    for (int i = 0; i < kCullingLayerCount; ++i)
        out.layerCullDistances[i] = state.m_LayerCullDistances[i];
    out.layerCullSpherical = state.m_LayerCullSpherical;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
}

void GetShadowFadeCenterAndType(Camera& camera, Vector4f& centerAndType, float& shadowDistance, float& fadeRadius)
{
    const float distance = std::min(camera.GetFar(), QualityShadowDistance(camera.GetFar()));
    shadowDistance = distance;
    fadeRadius = distance;
    const Vector3f position = camera.GetCameraToWorldMatrix().GetPosition();
    centerAndType = Vector4f(position.x, position.y, position.z, 0.0f);
    const QualitySettings* quality = GetQualitySettingsOrNull();
    if (quality == nullptr || quality->GetCurrent().shadowProjection != kShadowProjectionStableFit)
        return;
    Vector3f center;
    float radius = 0.0f;
    ComputeShadowCullSphere(camera, center, radius);
    centerAndType = Vector4f(center.x, center.y, center.z, 1.0f);
    fadeRadius = radius;
}
