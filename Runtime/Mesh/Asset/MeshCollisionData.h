#pragma once
// The collision shapes the 3D physics module cooks from a mesh, cached with the mesh. Without a
// physics module nothing is cooked and every handle stays null. Main thread, except reading and
// CreateFromUsageFlags, which run on the thread that read the mesh before the mesh is published:
// the main thread then finds what they cooked.

#include <cstddef>
#include <cstdint>

class Mesh;
class PhysicsMeshShape;
struct Matrix4x4f;
struct Vector3f;

class MeshCollisionData
{
public:
    MeshCollisionData() { Init(); }
    MeshCollisionData(const MeshCollisionData&) = delete;
    MeshCollisionData& operator=(const MeshCollisionData&) = delete;

    // Nothing cooked, not stale.
    void Init();
    // Gives both shapes back to the physics module (the triangle mesh first).
    void Release();
    // The mesh changed after something was cooked; colliders read the mark. A cache without shapes
    // stays unmarked.
    void Invalidate();
    // The cached shape, cooked on the first request; a failed cook is tried again next time.
    PhysicsMeshShape* GetTriangleMesh(Mesh& mesh);
    PhysicsMeshShape* GetConvexMesh(Mesh& mesh);
    // After reading (Mesh::AfterLoadThreaded): cooks what the usage flags ask for (0x04 triangle
    // mesh, 0x02 convex) and is not cached yet; the convex shape.
    PhysicsMeshShape* CreateFromUsageFlags(Mesh& mesh, int usageFlags);
    // Shapes read from a stored mesh.
    void SetShapes(PhysicsMeshShape* convex, PhysicsMeshShape* triangleMesh);

    PhysicsMeshShape* GetCachedConvexMesh() const { return m_ConvexMesh; }
    PhysicsMeshShape* GetCachedTriangleMesh() const { return m_TriangleMesh; }
    bool IsStale() const { return m_Stale; }

private:
    int m_Reserved[2];
    PhysicsMeshShape* m_ConvexMesh;
    PhysicsMeshShape* m_TriangleMesh;
    bool m_Stale;
};

// Transforms the points in place as positions, then the total area of the triangles (index triples;
// a triple reaching past the points is skipped). Not used by the player itself.
float TransformPointsAndComputeArea(const Matrix4x4f& matrix, const uint32_t* triangles, size_t indexCount, Vector3f* points,
                                    size_t pointCount);
