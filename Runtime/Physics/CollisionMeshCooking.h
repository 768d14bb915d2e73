#pragma once
// Meshes cooked for collision: the extracted positions and triangles, optionally moved by a
// transform, cooked by the kit into a convex hull or a triangle mesh, then either made into the kit's
// mesh object at once or kept as bytes for storage; and baked bytes read back. Each cook passes its
// own parameters and leaves the cooking object's as they are, so that a mesh read on the loading
// thread cooks there while the main thread cooks others. Any thread, with the kit objects up.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Mesh;
class PhysicsMeshShape;
struct Matrix4x4f;

namespace PhysicsKit
{
class KitOutputStream;
struct KitCookingParams;
}

// Scale flags of a transform: 1 uniform non-unit, 2 non-uniform or negative, 4 mirrored.
enum CollisionMeshScaleFlags : int32_t
{
    kCollisionMeshNoScale = 0,
    kCollisionMeshUniformScale = 1,
    kCollisionMeshNonUniformScale = 2,
    kCollisionMeshOddNegativeScale = 4,
};

// True when the kit cooked the mesh into the stream with the parameters. Scale flags other than 0
// move the vertices by the transform first; a mirrored triangle mesh flips its winding.
bool CookMeshForCollision(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform, int32_t scaleFlags,
                          const PhysicsKit::KitCookingParams& params, PhysicsKit::KitOutputStream& stream);
// The kit's convex or triangle mesh cooked with the skin width, or null; the caller owns it.
PhysicsMeshShape* CreateCollisionMesh(const Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                      int32_t scaleFlags, float skinWidth);
// The cooked bytes (platform code 2 for the alternative platform, else 0); emptied on failure.
bool BakeCollisionMeshData(const Mesh& mesh, bool convex, bool inflate, bool alternativePlatform,
                           dynamic_array<uint8_t>& bytes);
// The kit's mesh from baked bytes in its own format, or null (another format, a bad tag, counts past
// the bytes): the mesh then cooks from its geometry on first use.
PhysicsMeshShape* ReadBakedCollisionMesh(const uint8_t* bytes, uint32_t size, bool convex);
