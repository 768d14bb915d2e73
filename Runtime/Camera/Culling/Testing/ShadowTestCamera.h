#pragma once
// The camera the shadow tests fit against, with its culling values filled by hand.

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>

namespace ShadowTesting
{
// A camera at `position` looking down -z, fov 60, aspect 1, planes 0.3 and 100, shadow distance 50.
inline CameraCullingParameters MakeCamera(const Vector3f& position, float shadowDistance = 50.0f)
{
    CameraCullingParameters camera;
    std::memset(static_cast<void*>(&camera), 0, sizeof(camera));
    camera.fieldOfView = 60.0f;
    camera.aspect = 1.0f;
    camera.projectionNear = camera.nearPlane = 0.3f;
    camera.projectionFar = camera.farPlane = 100.0f;
    camera.shadowDistance = shadowDistance;
    camera.position = position;
    camera.forward = Vector3f(0, 0, -1);
    camera.cameraToWorld.MakeTranslation(position);
    camera.standardProjection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
    Matrix4x4f worldToCamera;
    worldToCamera.MakeTranslation(-position);
    MultiplyMatrices4x4(camera.standardProjection, worldToCamera, camera.cullingWorldToClip);
    camera.worldToClip = camera.cullingWorldToClip;
    Matrix4x4f::InvertFull(camera.cullingWorldToClip, camera.clipToWorld);
    Matrix4x4f shadowProjection;
    shadowProjection.MakePerspective(60.0f, 1.0f, 0.3f, shadowDistance);
    Matrix4x4f shadowClip;
    MultiplyMatrices4x4(shadowProjection, worldToCamera, shadowClip);
    PlanesFromMatrix(shadowClip, camera.cameraCullPlanes);
    PlanesFromMatrix(camera.cullingWorldToClip, camera.shadowCullPlanes);
    return camera;
}

// The point through the matrix, divided by w.
inline Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.GetPtr();
    const float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    return Vector3f((e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12]) / w,
                    (e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13]) / w,
                    (e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]) / w);
}
} // namespace ShadowTesting
