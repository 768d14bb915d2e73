#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveSurface.h"

#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveMesh.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
Vector3f BoxMin(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}

Vector3f BoxMax(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

float Centre(const NavMeshCarveTriangleBox& item, int axis)
{
    const float lo = axis == 0 ? item.bmin.x : axis == 1 ? item.bmin.y : item.bmin.z;
    const float hi = axis == 0 ? item.bmax.x : axis == 1 ? item.bmax.y : item.bmax.z;
    return (lo + hi) * 0.5f;
}

bool OverlapsXZ(const NavMeshCarveSurfaceBVNode& node, const Vector3f& boxMin, const Vector3f& boxMax)
{
    return !(boxMin.x > node.bmax.x || node.bmin.x > boxMax.x || boxMin.z > node.bmax.z || node.bmin.z > boxMax.z);
}

// Collects indices and hands them on in batches.
struct TriangleBatch
{
    TriangleBatch(const NavMeshCarveSurface& s, const NavMeshCarveSurfacePoly& p, NavMeshCarveTriangleVisitor& v)
        : surface(s), poly(p), visitor(v), count(0)
    {
    }
    void Add(int32_t triangle)
    {
        if (count == NavMeshCarveSurface::kQueryBatchSize)
        {
            visitor.ProcessTriangles(surface, poly, indices, count);
            count = 0;
        }
        indices[count++] = triangle;
    }
    void Flush()
    {
        if (count > 0)
            visitor.ProcessTriangles(surface, poly, indices, count);
        count = 0;
    }

    const NavMeshCarveSurface& surface;
    const NavMeshCarveSurfacePoly& poly;
    NavMeshCarveTriangleVisitor& visitor;
    int32_t indices[NavMeshCarveSurface::kQueryBatchSize];
    int count;
};
} // namespace

// --- the surface ---

bool BuildCarveSurface(NavMeshCarveSurface& surface, const NavMeshCarveTileSections& source, const Vector3f& centre)
{
    const NavMeshTileHeader& header = *source.header;
    surface.points.clear();
    surface.nodes.clear();
    surface.points.reserve(size_t(header.vertCount) + size_t(header.detailVertCount));
    surface.triangles.assign(source.detailTris, source.detailTris + header.detailTriCount);
    surface.polygons.resize_uninitialized(size_t(header.detailMeshCount));

    int64_t treeTriangles = 0;
    int32_t largest = 0;
    for (int32_t p = 0; p < header.detailMeshCount; ++p)
    {
        const NavMeshPoly& poly = source.polys[p];
        const NavMeshDetailMesh& detail = source.detailMeshes[p];
        NavMeshCarveSurfacePoly& record = surface.polygons[p];
        record.firstPoint = static_cast<int32_t>(surface.points.size());
        record.pointCount = poly.vertCount + detail.vertCount;
        record.firstTriangle = static_cast<int32_t>(detail.triBase);
        record.triangleCount = detail.triCount;
        record.firstNode = 0;
        record.nodeCount = 0;
        for (int k = 0; k < poly.vertCount; ++k)
            surface.points.push_back(source.verts[poly.verts[k]] - centre);
        for (uint32_t k = 0; k < detail.vertCount; ++k)
            surface.points.push_back(source.detailVerts[detail.vertBase + k] - centre);
        for (int32_t t = 0; t < record.triangleCount; ++t)
        {
            const NavMeshDetailTriangle& tri = surface.triangles[record.firstTriangle + t];
            for (int k = 0; k < 3; ++k)
            {
                if (tri.verts[k] >= record.pointCount)
                    return false;
            }
        }
        if (record.triangleCount >= NavMeshCarveSurface::kTreeMinTriangles)
        {
            treeTriangles += record.triangleCount;
            largest = std::max(largest, record.triangleCount);
        }
    }
    if (treeTriangles == 0)
        return true;

    surface.nodes.reserve(size_t(2 * treeTriangles));
    dynamic_array<NavMeshCarveTriangleBox> items(kMemTempAlloc);
    dynamic_array<NavMeshCarveSurfaceBVNode> tree(kMemTempAlloc);
    items.reserve(size_t(largest));
    tree.reserve(size_t(2 * largest));
    for (NavMeshCarveSurfacePoly& record : surface.polygons)
    {
        if (record.triangleCount < NavMeshCarveSurface::kTreeMinTriangles)
            continue;
        items.resize_uninitialized(size_t(record.triangleCount));
        for (int32_t t = 0; t < record.triangleCount; ++t)
        {
            const NavMeshDetailTriangle& tri = surface.triangles[record.firstTriangle + t];
            const Vector3f& a = surface.Corner(record, tri.verts[0]);
            const Vector3f& b = surface.Corner(record, tri.verts[1]);
            const Vector3f& c = surface.Corner(record, tri.verts[2]);
            items[t].bmin = BoxMin(BoxMin(a, b), c);
            items[t].bmax = BoxMax(BoxMax(a, b), c);
            items[t].triangle = t;
        }
        tree.clear();
        BuildCarveSurfaceBVTree(tree, items.data(), 0, record.triangleCount);
        record.firstNode = static_cast<int32_t>(surface.nodes.size());
        record.nodeCount = static_cast<int32_t>(tree.size());
        surface.nodes.insert(surface.nodes.end(), tree.begin(), tree.end());
    }
    return true;
}

void BuildCarveSurfaceBVTree(dynamic_array<NavMeshCarveSurfaceBVNode>& nodes, NavMeshCarveTriangleBox* items, int first, int end)
{
    const size_t index = nodes.size();
    NavMeshCarveSurfaceBVNode node;
    node.bmin = items[first].bmin;
    node.bmax = items[first].bmax;
    for (int k = first + 1; k < end; ++k)
    {
        node.bmin = BoxMin(node.bmin, items[k].bmin);
        node.bmax = BoxMax(node.bmax, items[k].bmax);
    }
    if (end - first <= 1)
    {
        node.i = items[first].triangle;
        nodes.push_back(node);
        return;
    }
    node.i = 0;
    nodes.push_back(node);

    const Vector3f extent = node.bmax - node.bmin;
    int axis = extent.y > extent.x ? 1 : 0;
    const float axisExtent = axis == 1 ? extent.y : extent.x;
    if (extent.z > axisExtent)
        axis = 2;
    std::sort(items + first, items + end, [axis](const NavMeshCarveTriangleBox& a, const NavMeshCarveTriangleBox& b) {
        return Centre(a, axis) < Centre(b, axis);
    });

    const int mid = first + (end - first) / 2;
    BuildCarveSurfaceBVTree(nodes, items, first, mid);
    BuildCarveSurfaceBVTree(nodes, items, mid, end);
    nodes[index].i = static_cast<int32_t>(index) - static_cast<int32_t>(nodes.size()) + 1;
}

void QueryCarveSurfaceTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly, const Vector3f& boxMin,
                                const Vector3f& boxMax, NavMeshCarveTriangleVisitor& visitor)
{
    TriangleBatch batch(surface, poly, visitor);
    if (poly.nodeCount == 0)
    {
        for (int32_t t = 0; t < poly.triangleCount; ++t)
            batch.Add(poly.firstTriangle + t);
        batch.Flush();
        return;
    }
    int32_t n = 0;
    while (n < poly.nodeCount)
    {
        const NavMeshCarveSurfaceBVNode& node = surface.nodes[poly.firstNode + n];
        const bool overlaps = OverlapsXZ(node, boxMin, boxMax);
        if (node.i >= 0)
        {
            if (overlaps)
                batch.Add(poly.firstTriangle + node.i);
            ++n;
        }
        else if (overlaps)
            ++n;
        else
            n -= node.i;
    }
    batch.Flush();
}

// --- the height sampler ---

void CarveHeightSampler::ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly,
                                          const int32_t* triangles, int count)
{
    for (int t = 0; t < count; ++t)
    {
        const NavMeshDetailTriangle& tri = surface.triangles[triangles[t]];
        const Vector3f* corners[3] = {&surface.Corner(poly, tri.verts[0]), &surface.Corner(poly, tri.verts[1]),
                                      &surface.Corner(poly, tri.verts[2])};
        float height;
        if (NavMeshGeometry::ClosestHeightOnTriangle(m_Position, *corners[0], *corners[1], *corners[2], &height))
        {
            m_BestDistanceSq = 0.0f;
            m_BestHeight = height;
            continue;
        }
        if (!(m_BestDistanceSq > 0.0f))
            continue;
        float nearestSq = 0.0f, nearestHeight = 0.0f;
        for (int e = 0; e < 3; ++e)
        {
            const Vector3f& first = *corners[e];
            const Vector3f& second = *corners[(e + 1) % 3];
            float s = 0.0f;
            float d = NavMeshGeometry::SegmentDistanceSq2D(m_Position, first, second, &s);
            float h = first.y + (second.y - first.y) * s;
            if (!(d <= FLT_MAX))
            {
                d = FLT_MAX;
                h = 0.0f;
            }
            if (e == 0 || d < nearestSq)
            {
                nearestSq = d;
                nearestHeight = h;
            }
        }
        if (nearestSq < m_BestDistanceSq)
        {
            m_BestDistanceSq = nearestSq;
            m_BestHeight = nearestHeight;
        }
    }
}

// --- the point set ---

CarvePointSet::CarvePointSet(float tolerance, dynamic_array<Vector3f>* points)
    : m_Tolerance(tolerance), m_Points(points), m_Next(kMemTempAlloc)
{
    Reset(points);
}

void CarvePointSet::Reset(dynamic_array<Vector3f>* points)
{
    m_Points = points;
    m_Points->clear();
    m_Next.clear();
    for (int32_t& head : m_Buckets)
        head = -1;
}

int CarvePointSet::FindOrAdd(const Vector3f& point)
{
    const int found = NavMeshCarveFindWelded(m_Next.data(), m_Buckets, kBucketCount - 1, point, m_Tolerance);
    if (found != -1)
        return found;
    const int index = NavMeshCarveLinkWelded(m_Next, m_Buckets, kBucketCount - 1, point, m_Tolerance);
    m_Points->push_back(point);
    return index;
}
