// The native of area 67 behind RaycastHit's texture coordinates: where a ray hit lies in the hit
// mesh's texture coordinates (the barycentric mix of its triangle's corners) or across a terrain.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/VertexChannels.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainPhysicsInterface.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>
#include <cstring>

namespace
{
Vector2f MeshTexCoord(const MeshCollider& collider, const Vector2f& uv, int32_t face, int32_t textureCoord)
{
    const Vector2f none(0.0f, 0.0f);
    Object* object = ResolveObjectReference(collider.GetSharedMesh());
    if (object == nullptr || !object->IsDerivedFrom(g_MeshClassRecord))
        return none;
    const Mesh& mesh = static_cast<const Mesh&>(*object);
    uint32_t corners[3] = {};
    if (face < 0 || !mesh.GetTriangle(static_cast<uint32_t>(face), corners))
        return none;
    const VertexData& vertices = mesh.GetVertexData();
    const int channel = textureCoord == 1 && vertices.HasChannel(kVertexChannelTexCoord1) ? kVertexChannelTexCoord1
                                                                                           : kVertexChannelTexCoord0;
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (info.dimension < 2 || info.format != kVertexFormatFloat || vertices.GetData() == nullptr)
        return none;
    // A stored index past the vertices would read outside the buffer.
    const uint32_t count = mesh.GetVertexCount();
    float corner[3][2] = {};
    for (int i = 0; i < 3; ++i)
    {
        if (corners[i] >= count)
            return none;
        memcpy(corner[i], vertices.GetChannelPointer(channel, corners[i]), sizeof(corner[i]));
    }
    const float w = 1.0f - (uv.x + uv.y);
    return Vector2f(corner[0][0] * w + corner[1][0] * uv.x + corner[2][0] * uv.y,
                    corner[0][1] * w + corner[1][1] * uv.x + corner[2][1] * uv.y);
}

Vector2f TerrainTexCoord(Component& collider, const Vector3f& point)
{
    TerrainPhysicsInterface* terrain = GetTerrainPhysicsInterface();
    Vector3f reciprocal;
    GameObject* gameObject = collider.GetGameObject();
    if (terrain == nullptr || gameObject == nullptr || !terrain->GetReciprocalTerrainSize(collider, reciprocal))
        return Vector2f(0.0f, 0.0f);
    const Transform* transform = static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord));
    const Vector3f origin = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    return Vector2f((point.x - origin.x) * reciprocal.x, (point.z - origin.z) * reciprocal.z);
}
} // namespace

void RaycastHit_CUSTOM_INTERNAL_CALL_CalculateRaycastTexCoord(Vector2f* result, ScriptingObject* collider,
                                                              const Vector2f* uv, const Vector3f* point, int32_t face,
                                                              int32_t textureCoord)
{
    *result = Vector2f(0.0f, 0.0f);
    Object* native = collider != nullptr ? GetScriptingObjectNativePointer(collider) : nullptr;
    if (native == nullptr)
        return;
    if (native->IsDerivedFrom(g_MeshColliderClassRecord))
        *result = MeshTexCoord(static_cast<const MeshCollider&>(*native), *uv, face, textureCoord);
    else if (native->IsDerivedFrom(g_ComponentClassRecord))
        *result = TerrainTexCoord(static_cast<Component&>(*native), *point);
}
