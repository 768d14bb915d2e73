#pragma once
// How a detail triangle names its corners: an index below the polygon's vertCount is one of the
// polygon's own vertices, a larger one a detail vertex of the polygon's detail mesh. Used by the
// mesh's and the queries' sources.

#include "Runtime/Navigation/NavMesh/NavMesh.h"

inline const Vector3f& NavMeshDetailVertex(const NavMeshTile& tile, const NavMeshPoly& poly, const NavMeshDetailMesh& detail,
                                           uint16_t index)
{
    if (index < poly.vertCount)
        return tile.verts[poly.verts[index]];
    return tile.detailVerts[detail.vertBase + (index - poly.vertCount)];
}

inline void NavMeshDetailTriangleVertices(const NavMeshTile& tile, uint32_t polyIndex, uint32_t triangle, const Vector3f** corners)
{
    const NavMeshPoly& poly = tile.polys[polyIndex];
    const NavMeshDetailMesh& detail = tile.detailMeshes[polyIndex];
    const NavMeshDetailTriangle& tri = tile.detailTris[detail.triBase + triangle];
    for (int k = 0; k < 3; ++k)
        corners[k] = &NavMeshDetailVertex(tile, poly, detail, tri.verts[k]);
}
