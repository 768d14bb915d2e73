#pragma once
// New detail meshes for the polygons carving changed: the baked detail triangles of each one's
// source polygon cut down to its outline, fanned and welded into a fresh vertex list. The tile
// rebuild writes them into the new blob. One thread per rebuild; temporary memory.

#include "Runtime/Math/Vector4.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveMesh.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveSurface.h"

struct NavMeshCarveDetail
{
    NavMeshCarveDetail() : polygon(-1), vertices(kMemTempAlloc), triangles(kMemTempAlloc) {}

    int32_t polygon;  // in the cleaned mesh
    dynamic_array<Vector3f> vertices;  // world positions once built
    dynamic_array<uint16_t> triangles;  // three vertex indices per triangle
};

// Clips each offered baked triangle to the polygon's prism and fans what is left.
class CarveDetailClipper final : public NavMeshCarveTriangleVisitor
{
public:
    CarveDetailClipper(float tolerance, const dynamic_array<Vector4f>& edgePlanes);
    void Begin(NavMeshCarveDetail* detail);
    void ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly, const int32_t* triangles,
                          int count) override;

private:
    NavMeshCarveDetail* m_Detail;
    const dynamic_array<Vector4f>& m_EdgePlanes;
    dynamic_array<Vector3f> m_Unused;
    CarvePointSet m_PointSet;
    dynamic_array<Vector3f> m_Work;
    dynamic_array<Vector3f> m_Scratch;
};

// One entry per mesh polygon: a detail of its own (owned by the caller, ZANTH_DELETE with the
// temporary label) or null where the polygon keeps a fan or its baked detail mesh.
void BuildCarvedDetailMeshes(dynamic_array<NavMeshCarveDetail*>& details, const NavMeshCarveMesh& mesh,
                             const NavMeshCarveSurface& surface, float tolerance, const Vector3f& centre);
void FreeCarvedDetailMeshes(dynamic_array<NavMeshCarveDetail*>& details);
