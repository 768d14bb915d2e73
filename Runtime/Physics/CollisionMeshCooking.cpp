#include "Runtime/Physics/CollisionMeshCooking.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Physics/CollisionMeshExtraction.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsMemoryStream.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace CollisionMeshCookingDetail
{
const char kConvexFailed[] =
    "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. "
    "Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin "
    "Width sufficiently for this mesh.";
} // namespace CollisionMeshCookingDetail

using namespace CollisionMeshCookingDetail;

bool CookMeshForCollision(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform, int32_t scaleFlags,
                          const PhysicsKit::KitCookingParams& params, PhysicsKit::KitOutputStream& stream)
{
    PhysicsKit::KitCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionMesh(mesh, vertices, indices, remap))
        return false;
    if (scaleFlags != kCollisionMeshNoScale)
    {
        for (Vector3f& vertex : vertices)
            vertex = transform.MultiplyPoint3(vertex);
    }
    PhysicsKit::KitBoundedData points;
    points.count = uint32_t(vertices.size());
    points.stride = sizeof(Vector3f);
    points.data = vertices.data();
    if (convex)
    {
        PhysicsKit::KitConvexMeshDesc desc;
        desc.points = points;
        desc.flags = static_cast<uint16_t>(PhysicsKit::kConvexComputeConvex | (inflate ? PhysicsKit::kConvexInflateConvex : 0));
        desc.vertexLimit = 256;
        if (cooking->cookConvexMesh(desc, params, stream))
            return true;
        const std::string message = FormatString(kConvexFailed, mesh.GetName());
        EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, mesh.GetInstanceID(), 0, 0);
        return false;
    }
    PhysicsKit::KitTriangleMeshDesc desc;
    desc.points = points;
    desc.triangles.count = uint32_t(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = indices.data();
    desc.flags = static_cast<uint16_t>(PhysicsKit::kMesh16BitIndices |
                                       ((scaleFlags & kCollisionMeshOddNegativeScale) != 0 ? PhysicsKit::kMeshFlipNormals : 0));
    return cooking->cookTriangleMesh(desc, params, stream);
}

PhysicsMeshShape* CreateCollisionMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                      int32_t scaleFlags, float skinWidth)
{
    PhysicsKit::KitCooking* cooking = GetPhysicsCooking();
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    if (cooking == nullptr || sdk == nullptr)
        return nullptr;
    PhysicsMemoryStream stream(nullptr, 0);
    PhysicsKit::KitCookingParams params = cooking->getParams();
    params.skinWidth = skinWidth;
    if (!CookMeshForCollision(mesh, convex, inflate, transform, scaleFlags, params, stream))
        return nullptr;
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}

bool BakeCollisionMeshData(const Mesh& mesh, bool convex, bool inflate, bool alternativePlatform,
                           dynamic_array<uint8_t>& bytes)
{
    PhysicsKit::KitCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
    {
        bytes.clear();
        return false;
    }
    PhysicsKit::KitCookingParams params = cooking->getParams();
    params.targetPlatform = alternativePlatform ? 2u : 0u;
    PhysicsMemoryStream stream(nullptr, 0);
    if (!CookMeshForCollision(mesh, convex, inflate, Matrix4x4f::kIdentity, kCollisionMeshNoScale, params, stream))
    {
        bytes.clear();
        return false;
    }
    bytes.resize_uninitialized(stream.GetWritePosition());
    if (stream.GetWritePosition() > 0)
        std::memcpy(bytes.data(), stream.GetBuffer(), stream.GetWritePosition());
    return true;
}

PhysicsMeshShape* ReadBakedCollisionMesh(const uint8_t* bytes, uint32_t size, bool convex)
{
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    if (sdk == nullptr || bytes == nullptr || size == 0)
        return nullptr;
    PhysicsMemoryStream stream(const_cast<uint8_t*>(bytes), size);
    if (convex)
        return sdk->createConvexMesh(stream);
    return sdk->createTriangleMesh(stream);
}
