#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveTile.h"

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveDetail.h"
#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveVolume.h"
#include "Runtime/Navigation/NavMesh/NavMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The tile format's indices: 16-bit vertex indices, polygon codes up to 0x7FFF.
const size_t kMaxTileVertices = 0xFFFF;
const size_t kMaxTilePolygons = 0x7FFF;
const size_t kMaxDetailIndex = 0xFFFF;

// Obstacles reach this far beyond their shape: an agent's radius sideways, its height below.
const float kCarveReach = 1.415f;

// Near a tile side: both ends of a border edge within this distance of the bound.
const float kBorderNearDistance = 0.01f;

// A detail vertex on a polygon edge: within this squared x-z distance.
const float kDetailEdgeDistanceSq = 0.0001f;

bool IsFiniteVector3(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool AllFinite(const Vector3f* points, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (!IsFiniteVector3(points[i]))
            return false;
    }
    return true;
}

bool IsFiniteShape(const NavMeshCarveShape& shape)
{
    return IsFiniteVector3(shape.position) && IsFiniteVector3(shape.extents) && IsFiniteVector3(shape.axisX) && IsFiniteVector3(shape.axisY) &&
           IsFiniteVector3(shape.axisZ) && IsFiniteVector3(shape.boundsMin) && IsFiniteVector3(shape.boundsMax);
}

NavMeshCarveTileSections SectionsOf(const uint8_t* data)
{
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(*header, &layout);
    NavMeshCarveTileSections sections;
    sections.header = header;
    sections.verts = reinterpret_cast<const Vector3f*>(data + layout.vertsOffset);
    sections.polys = reinterpret_cast<const NavMeshPoly*>(data + layout.polysOffset);
    sections.detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(data + layout.detailMeshesOffset);
    sections.detailVerts = reinterpret_cast<const Vector3f*>(data + layout.detailVertsOffset);
    sections.detailTris = reinterpret_cast<const NavMeshDetailTriangle*>(data + layout.detailTrisOffset);
    return sections;
}

void CollectShapeHulls(dynamic_array<NavMeshCarveHull>& tileHulls, const NavMeshCarveShape* shapes, int32_t shapeCount,
                       const NavMeshCarveSurface& surface, const NavMeshCarveTileSections& source, const Vector3f& centre,
                       float walkableHeight, float walkableRadius)
{
    dynamic_array<Vector4f> volume(kMemTempAlloc);
    volume.reserve(32);
    dynamic_array<NavMeshCarveHull> shapeHulls(kMemTempAlloc);
    const Vector3f reachBelow(kCarveReach * walkableRadius, kCarveReach * walkableHeight, kCarveReach * walkableRadius);
    const Vector3f reachAbove(kCarveReach * walkableRadius, 0.0f, kCarveReach * walkableRadius);
    for (int32_t s = 0; s < shapeCount; ++s)
    {
        const NavMeshCarveShape& shape = shapes[s];
        // Obstacle values reach here unclamped; a NaN must not reach the weld cells.
        if (!IsFiniteShape(shape))
            continue;
        bool built = false;
        if (shape.kind == NavMeshCarveShape::kCapsule)
            built = BuildCapsuleCarveVolume(volume, shape, centre, walkableHeight, walkableRadius);
        else if (shape.kind == NavMeshCarveShape::kBox)
            built = BuildBoxCarveVolume(volume, shape, centre, walkableHeight, walkableRadius);
        if (!built)
            continue;
        const Vector3f boxMin = shape.boundsMin - centre - reachBelow;
        const Vector3f boxMax = shape.boundsMax - centre + reachAbove;
        if (!CollectCarveHulls(shapeHulls, volume, boxMin, boxMax, surface, source))
            continue;
        for (NavMeshCarveHull& hull : shapeHulls)
            tileHulls.push_back(std::move(hull));
    }
}

void ReprojectHeights(NavMeshCarveMesh& mesh, const NavMeshCarveSurface& surface)
{
    dynamic_array<int32_t> vertexSource(mesh.verts.size(), -1, kMemTempAlloc);
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        const NavMeshCarvePoly& poly = mesh.polys[i];
        if (poly.modified == 0)
            continue;
        for (int k = 0; k < poly.vertexCount; ++k)
            vertexSource[poly.vertices[k]] = mesh.sourcePolys[i];
    }
    for (size_t v = 0; v < mesh.verts.size(); ++v)
    {
        if (vertexSource[v] == -1)
            continue;
        Vector3f& vertex = mesh.verts[v];
        CarveHeightSampler sampler(vertex, vertex.y, FLT_MAX);
        const Vector3f boxMin(vertex.x - 0.1f, vertex.y, vertex.z - 0.1f);
        const Vector3f boxMax(vertex.x + 0.1f, vertex.y, vertex.z + 0.1f);
        QueryCarveSurfaceTriangles(surface, surface.polygons[vertexSource[v]], boxMin, boxMax, sampler);
        vertex.y = sampler.GetBestHeight();
    }
}

bool Near(float a, float b, float bound)
{
    const float da = std::fabs(a - bound), db = std::fabs(b - bound);
    return (da > db ? da : db) < kBorderNearDistance;
}

uint16_t BorderCode(const Vector3f& a, const Vector3f& b, const NavMeshTileHeader& header)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    if (dz < 0.0f && Near(a.x, b.x, header.bmax[0]))
        return kNavMeshPortalEdgeBit | 0;
    if (dx > 0.0f && Near(a.z, b.z, header.bmax[2]))
        return kNavMeshPortalEdgeBit | 2;
    if (dz > 0.0f && Near(a.x, b.x, header.bmin[0]))
        return kNavMeshPortalEdgeBit | 4;
    if (dx < 0.0f && Near(a.z, b.z, header.bmin[2]))
        return kNavMeshPortalEdgeBit | 6;
    return 0;
}

// Where each polygon's detail comes from in the new blob.
enum class DetailCase
{
    kRebuilt,  // its own NavMeshCarveDetail
    kFan,      // triangles over its own vertices
    kBaked,    // the source polygon's detail copied
};

DetailCase DetailCaseOf(const NavMeshCarveMesh& mesh, size_t i, const NavMeshCarveDetail* detail, const NavMeshCarveTileSections& source)
{
    if (mesh.polys[i].modified != 0)
        return detail != nullptr ? DetailCase::kRebuilt : DetailCase::kFan;
    // A collapse elsewhere can drop a vertex of a polygon carving left alone; its baked triangles
    // would then name the wrong corners.
    if (mesh.polys[i].vertexCount != source.polys[mesh.sourcePolys[i]].vertCount)
        return DetailCase::kFan;
    return DetailCase::kBaked;
}

uint16_t DetailEdgeMask(const Vector3f& vertex, const Vector3f* polygon, int n)
{
    uint16_t mask = 0;
    for (int j = 0; j < n; ++j)
    {
        float t;
        if (NavMeshGeometry::SegmentDistanceSq2D(vertex, polygon[j], polygon[(j + 1) % n], &t) < kDetailEdgeDistanceSq)
            mask |= uint16_t(1u << j);
    }
    return mask;
}

struct BlobCounts
{
    int64_t detailVerts = 0;
    int64_t detailTris = 0;
};

// False when the counts would not fit the detail records.
bool CountDetails(BlobCounts& counts, const NavMeshCarveMesh& mesh, const dynamic_array<NavMeshCarveDetail*>& details,
                  const NavMeshCarveTileSections& source)
{
    for (size_t i = 0; i < mesh.polys.size(); ++i)
    {
        const int n = mesh.polys[i].vertexCount;
        switch (DetailCaseOf(mesh, i, details[i], source))
        {
        case DetailCase::kRebuilt:
        {
            const size_t verts = details[i]->vertices.size();
            const size_t tris = details[i]->triangles.size() / 3;
            if (verts + size_t(n) > kMaxDetailIndex || tris > kMaxDetailIndex)
                return false;
            counts.detailVerts += int64_t(verts);
            counts.detailTris += int64_t(tris);
            break;
        }
        case DetailCase::kFan:
            counts.detailTris += n - 2;
            break;
        case DetailCase::kBaked:
        {
            const NavMeshDetailMesh& baked = source.detailMeshes[mesh.sourcePolys[i]];
            counts.detailVerts += baked.vertCount;
            counts.detailTris += baked.triCount;
            break;
        }
        }
    }
    return true;
}

void WriteBlob(uint8_t* blob, const NavMeshCarveMesh& mesh, const dynamic_array<NavMeshCarveDetail*>& details,
               const NavMeshCarveTileSections& source, const Vector3f& centre, const BlobCounts& counts)
{
    const int32_t vertCount = static_cast<int32_t>(mesh.verts.size());
    const int32_t polyCount = static_cast<int32_t>(mesh.polys.size());
    NavMeshTileHeader* header = reinterpret_cast<NavMeshTileHeader*>(blob);
    std::memcpy(header, source.header, sizeof(NavMeshTileHeader));
    header->polyCount = polyCount;
    header->vertCount = vertCount;
    header->detailMeshCount = polyCount;
    header->detailVertCount = static_cast<int32_t>(counts.detailVerts);
    header->detailTriCount = static_cast<int32_t>(counts.detailTris);
    header->bvNodeCount = 0;
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(*header, &layout);

    Vector3f* verts = reinterpret_cast<Vector3f*>(blob + layout.vertsOffset);
    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(blob + layout.polysOffset);
    NavMeshDetailMesh* detailMeshes = reinterpret_cast<NavMeshDetailMesh*>(blob + layout.detailMeshesOffset);
    Vector3f* detailVerts = reinterpret_cast<Vector3f*>(blob + layout.detailVertsOffset);
    NavMeshDetailTriangle* detailTris = reinterpret_cast<NavMeshDetailTriangle*>(blob + layout.detailTrisOffset);

    for (int32_t v = 0; v < vertCount; ++v)
        verts[v] = mesh.verts[v] + centre;

    Vector3f outline[NavMeshCarvePoly::kMaxVertices];
    uint32_t vertexCounter = 0, triangleCounter = 0;
    dynamic_array<uint16_t> masks(kMemTempAlloc);
    for (int32_t i = 0; i < polyCount; ++i)
    {
        const NavMeshCarvePoly& carved = mesh.polys[i];
        const int32_t s = mesh.sourcePolys[i];
        const int n = carved.vertexCount;
        NavMeshPoly& poly = polys[i];
        const uint8_t area = source.polys[s].area;
        for (int k = 0; k < n; ++k)
        {
            poly.verts[k] = carved.vertices[k];
            poly.neis[k] = carved.neighbours[k];
            outline[k] = verts[carved.vertices[k]];
        }
        for (int j = 0; j < n; ++j)
        {
            if (poly.neis[j] == 0)
                poly.neis[j] = BorderCode(outline[j], outline[(j + 1) % n], *source.header);
        }
        poly.flags = 1u << (area & 31);
        poly.vertCount = static_cast<uint8_t>(n);
        poly.area = area;

        NavMeshDetailMesh& detailMesh = detailMeshes[i];
        detailMesh.vertBase = vertexCounter;
        detailMesh.triBase = triangleCounter;
        switch (DetailCaseOf(mesh, size_t(i), details[i], source))
        {
        case DetailCase::kRebuilt:
        {
            const NavMeshCarveDetail& detail = *details[i];
            detailMesh.vertCount = static_cast<uint16_t>(detail.vertices.size());
            detailMesh.triCount = static_cast<uint16_t>(detail.triangles.size() / 3);
            masks.resize_uninitialized(detail.vertices.size());
            for (size_t v = 0; v < detail.vertices.size(); ++v)
            {
                detailVerts[vertexCounter + v] = detail.vertices[v];
                masks[v] = DetailEdgeMask(detail.vertices[v], outline, n);
            }
            for (uint32_t t = 0; t < detailMesh.triCount; ++t)
            {
                const uint16_t a = detail.triangles[3 * t], b = detail.triangles[3 * t + 1], c = detail.triangles[3 * t + 2];
                NavMeshDetailTriangle& tri = detailTris[triangleCounter + t];
                tri.verts[0] = static_cast<uint16_t>(a + n);
                tri.verts[1] = static_cast<uint16_t>(b + n);
                tri.verts[2] = static_cast<uint16_t>(c + n);
                tri.flags = static_cast<uint16_t>(((masks[a] & masks[b]) != 0 ? 1 : 0) | ((masks[b] & masks[c]) != 0 ? 4 : 0) |
                                                  ((masks[c] & masks[a]) != 0 ? 16 : 0));
            }
            break;
        }
        case DetailCase::kFan:
            detailMesh.vertBase = 0;
            detailMesh.vertCount = 0;
            detailMesh.triCount = static_cast<uint16_t>(n - 2);
            for (int k = 2; k < n; ++k)
            {
                NavMeshDetailTriangle& tri = detailTris[triangleCounter + uint32_t(k - 2)];
                tri.verts[0] = 0;
                tri.verts[1] = static_cast<uint16_t>(k - 1);
                tri.verts[2] = static_cast<uint16_t>(k);
                tri.flags = static_cast<uint16_t>(4 | (k == 2 ? 1 : 0) | (k == n - 1 ? 16 : 0));
            }
            break;
        case DetailCase::kBaked:
        {
            const NavMeshDetailMesh& baked = source.detailMeshes[s];
            detailMesh.vertCount = baked.vertCount;
            detailMesh.triCount = baked.triCount;
            std::memcpy(detailVerts + vertexCounter, source.detailVerts + baked.vertBase, sizeof(Vector3f) * baked.vertCount);
            std::memcpy(detailTris + triangleCounter, source.detailTris + baked.triBase, sizeof(NavMeshDetailTriangle) * baked.triCount);
            break;
        }
        }
        vertexCounter += detailMesh.vertCount;
        triangleCounter += detailMesh.triCount;
    }
}
} // namespace

bool CompareCarveShapes(const NavMeshCarveShape& a, const NavMeshCarveShape& b)
{
    if (a.position.x < b.position.x)
        return true;
    if (b.position.x < a.position.x)
        return false;
    if (a.position.z < b.position.z)
        return true;
    if (b.position.z < a.position.z)
        return false;
    if (a.position.y < b.position.y)
        return true;
    if (b.position.y < a.position.y)
        return false;
    const float sizeA = a.extents.x * a.extents.x + a.extents.y * a.extents.y + a.extents.z * a.extents.z;
    const float sizeB = b.extents.x * b.extents.x + b.extents.y * b.extents.y + b.extents.z * b.extents.z;
    return sizeA > sizeB;
}

int32_t RebuildCarvedTile(uint8_t** output, int32_t* outSize, const uint8_t* sourceData, int32_t sourceSize, int32_t shapeCount,
                          const NavMeshCarveShape* shapes, float walkableHeight, float walkableRadius, float tileSize)
{
    *output = nullptr;
    *outSize = 0;
    if (shapeCount <= 0)
        return kNavMeshCarveNothingCarved;
    // The blob comes from an asset file: it is read through its counts only once the mesh's own
    // checks have passed.
    if (!NavMesh::IsTileDataValid(sourceData, sourceSize))
        return kNavMeshCarveSourceInvalid;
    const NavMeshCarveTileSections source = SectionsOf(sourceData);
    const NavMeshTileHeader& header = *source.header;
    // Non-finite positions would reach the hull's sort; such a tile keeps its baked form.
    if (!std::isfinite(walkableHeight) || !std::isfinite(walkableRadius) || !std::isfinite(tileSize) ||
        !AllFinite(source.verts, header.vertCount) || !AllFinite(source.detailVerts, header.detailVertCount))
        return kNavMeshCarveNothingCarved;
    const Vector3f centre((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                          (header.bmin[2] + header.bmax[2]) * 0.5f);

    NavMeshCarveSurface surface;
    if (!BuildCarveSurface(surface, source, centre))
        return kNavMeshCarveNothingCarved;

    dynamic_array<NavMeshCarveHull> hulls(kMemTempAlloc);
    CollectShapeHulls(hulls, shapes, shapeCount, surface, source, centre, walkableHeight, walkableRadius);

    const float tolerance = tileSize * (1.0f / 16384.0f);
    NavMeshCarveMesh mesh(tolerance);
    mesh.Reserve(unsigned(header.vertCount), unsigned(header.polyCount));
    for (int32_t v = 0; v < header.vertCount; ++v)
        mesh.AddVertex(source.verts[v] - centre);
    for (int32_t p = 0; p < header.polyCount; ++p)
        mesh.AddPolygon(source.polys[p].verts, p, source.polys[p].vertCount);

    if (!CarveMeshByHulls(mesh, hulls))
        return kNavMeshCarveNothingCarved;
    // Past these the pieces' 16-bit indices have wrapped: the baked tile stays.
    if (mesh.verts.size() > kMaxTileVertices || mesh.polys.size() > 0xFFFF)
        return kNavMeshCarveNothingCarved;
    if (mesh.polys.empty())
        return kNavMeshCarveRebuilt;

    ReprojectHeights(mesh, surface);
    if (!mesh.CleanUp() || mesh.polys.size() > kMaxTilePolygons || mesh.verts.size() > kMaxTileVertices)
        return kNavMeshCarveNothingCarved;

    dynamic_array<NavMeshCarveDetail*> details(kMemTempAlloc);
    BuildCarvedDetailMeshes(details, mesh, surface, tolerance, centre);
    BlobCounts counts;
    const bool fits = CountDetails(counts, mesh, details, source);
    const int64_t size = int64_t(sizeof(NavMeshTileHeader)) + int64_t(sizeof(Vector3f)) * int64_t(mesh.verts.size()) +
                         int64_t(sizeof(NavMeshPoly) + sizeof(NavMeshDetailMesh)) * int64_t(mesh.polys.size()) +
                         int64_t(sizeof(Vector3f)) * counts.detailVerts + int64_t(sizeof(NavMeshDetailTriangle)) * counts.detailTris;
    if (!fits || size > INT32_MAX)
    {
        FreeCarvedDetailMeshes(details);
        return kNavMeshCarveNothingCarved;
    }
    uint8_t* blob = static_cast<uint8_t*>(NavAlloc(size_t(size)));
    if (blob != nullptr)
    {
        std::memset(blob, 0, size_t(size));
        WriteBlob(blob, mesh, details, source, centre, counts);
        *output = blob;
        *outSize = static_cast<int32_t>(size);
    }
    FreeCarvedDetailMeshes(details);
    return kNavMeshCarveRebuilt;
}
