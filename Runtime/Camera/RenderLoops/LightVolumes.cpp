#include "Runtime/Camera/RenderLoops/LightVolumes.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"

namespace
{
const char* const kLightVolumeMeshNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};

// Instance ids, not pointers: a built-in mesh may be unloaded or destroyed between cameras, and an
// id is looked up again where a pointer would dangle.
int32_t g_LightVolumeMeshIDs[kLightVolumeMeshCount] = {0, 0, 0};

Mesh* ResolveMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
}

void DrawWholeMesh(Mesh* mesh, const Matrix4x4f& matrix, const uint32_t* channels)
{
    if (mesh != nullptr)
        DrawMeshNowMatrix(channels, *mesh, matrix, -1);
}
} // namespace

void LoadLightVolumeMeshes()
{
    for (int i = 0; i < kLightVolumeMeshCount; ++i)
    {
        if (ResolveMesh(g_LightVolumeMeshIDs[i]) != nullptr)
            continue;
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        Object* mesh = resources != nullptr ? resources->GetResource(&g_MeshClassRecord, kLightVolumeMeshNames[i]) : nullptr;
        g_LightVolumeMeshIDs[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

Mesh* GetLightVolumeMesh(LightVolumeMesh which)
{
    return which >= 0 && which < kLightVolumeMeshCount ? ResolveMesh(g_LightVolumeMeshIDs[which]) : nullptr;
}

int32_t GetLightVolumeMeshID(LightVolumeMesh which)
{
    return which >= 0 && which < kLightVolumeMeshCount ? g_LightVolumeMeshIDs[which] : 0;
}

void DrawLightVolume(GfxDevice& device, Camera& camera, const ActiveLight& light, const Vector3f& lightPosition,
                     const Matrix4x4f& lightToWorld, bool asQuad, const uint32_t* channels)
{
    const SharedLightData& data = *light.lightData;
    const float range = data.GetRange();
    // Just inside the near plane, so that the quad is not clipped away.
    const float distance = camera.GetProjectionNear() * 1.001f;
    if (!asQuad && data.m_Type == kLightPoint)
    {
        Matrix4x4f matrix = Matrix4x4f::kIdentity;
        matrix.Get(0, 0) = range;
        matrix.Get(1, 1) = range;
        matrix.Get(2, 2) = range;
        matrix.Get(0, 3) = lightPosition.x;
        matrix.Get(1, 3) = lightPosition.y;
        matrix.Get(2, 3) = lightPosition.z;
        const LightVolumeMesh sphere = light.screenRects[0].height > kLightVolumeFineSphereHeight ? kLightVolumeFineSphere
                                                                                                  : kLightVolumeCoarseSphere;
        DrawWholeMesh(GetLightVolumeMesh(sphere), matrix, channels);
        return;
    }
    if (!asQuad && data.m_Type == kLightSpot)
    {
        const float side = range / data.m_SpotCotangent;
        const float scales[3] = {side, side, range};
        Matrix4x4f matrix = lightToWorld;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 4; ++row)
                matrix.Get(row, column) *= scales[column];
        DrawWholeMesh(GetLightVolumeMesh(kLightVolumePyramid), matrix, channels);
        return;
    }
    DrawNearPlaneQuad(device, camera, channels, light.screenRects[0], distance);
    if (device.GetStereoMode() != 0)
        DrawNearPlaneQuad(device, camera, channels, light.screenRects[1], distance);
}

void DrawNearPlaneQuad(GfxDevice& device, Camera& camera, const uint32_t* channels, const Rectf& rect, float distance,
                       int)
{
    const float corners[4][2] = {
        {rect.x, rect.y}, {rect.x, rect.y + rect.height}, {rect.x + rect.width, rect.y + rect.height}, {rect.x + rect.width, rect.y}};
    Vector3f points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = camera.ViewportToCameraQuadPoint(Vector3f(corners[i][0], corners[i][1], distance));
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateNormal(points[i].x, points[i].y, points[i].z);
        device.ImmediateVertex(corners[i][0], corners[i][1], 0.0f);
    }
    device.ImmediateEnd();
}
