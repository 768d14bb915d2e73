#include "Runtime/Navigation/NavMesh/Carving/NavMeshCarveVolume.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/ObstacleShapeGeometry.h"

#include <cmath>

namespace
{
// Single-precision cosines and sines of k 45 degrees as the float functions give them.
const float kOctagonCos[8] = {1.0f, 0.70710677f, -4.371139e-8f, -0.70710677f, -1.0f, -0.70710665f, 1.1924881e-8f, 0.707107f};
const float kOctagonSin[8] = {0.0f, 0.70710677f, 1.0f, 0.70710677f, -8.742278e-8f, -0.7071069f, -1.0f, -0.70710653f};

// Circumradius of the octagon around a circle of radius 1.
const float kOctagonCircumradius = 1.0823922f;

// A turn sharper than 90.1 degrees gets two points instead of a mitre.
const float kSharpCornerCosine = -0.00174542f;

// Shapes tilted by 10 degrees or more also get world-horizontal caps.
const float kUprightCosine = 0.9848077f;

const float kMinEdgeLength = 1e-5f;

float DotXYZ(const Vector3f& a, const Vector3f& b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

Vector2f UnitOrZero(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(length > kMinEdgeLength))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(v.x / length, v.y / length);
}

float PointSegmentDistanceSq2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x, dz = b.y - a.y;
    const float lengthSq = dx * dx + dz * dz;
    float t = 0.0f;
    if (lengthSq > 0.0f)
    {
        t = ((p.x - a.x) * dx + (p.y - a.y) * dz) / lengthSq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    else
        return (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y);
    const float ex = a.x + t * dx - p.x, ez = a.y + t * dz - p.y;
    return ex * ex + ez * ez;
}

void GrowOutline(dynamic_array<Vector2f>& grown, const dynamic_array<Vector2f>& outline, float r)
{
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = outline[i];
        const Vector2f& prev = outline[(i + n - 1) % n];
        const Vector2f& next = outline[(i + 1) % n];
        const Vector2f dIn = UnitOrZero(Vector2f(p.x - prev.x, p.y - prev.y));
        const Vector2f dOut = UnitOrZero(Vector2f(next.x - p.x, next.y - p.y));
        const Vector2f nIn(-dIn.y, dIn.x);
        const Vector2f nOut(-dOut.y, dOut.x);
        const float c = dIn.x * dOut.x + dIn.y * dOut.y;
        if (c < kSharpCornerCosine)
        {
            const float f = 0.75f * std::fabs(c) + 0.25f;
            grown.push_back(Vector2f(p.x + r * (nIn.x + f * dIn.x), p.y + r * (nIn.y + f * dIn.y)));
            grown.push_back(Vector2f(p.x + r * (nOut.x + f * dIn.x), p.y + r * (nOut.y + f * dIn.y)));
            continue;
        }
        Vector2f m((nIn.x + nOut.x) * 0.5f, (nIn.y + nOut.y) * 0.5f);
        const float lengthSq = m.x * m.x + m.y * m.y;
        if (lengthSq > 0.0f)
            m = Vector2f(m.x / lengthSq, m.y / lengthSq);
        grown.push_back(Vector2f(p.x + r * m.x, p.y + r * m.y));
    }
}

void ConvexOutline(dynamic_array<Vector2f>& outline, dynamic_array<Vector2f>& points, float simplifyTolerance)
{
    // The hull sorts its points: a NaN (from overflowing arithmetic on extreme inputs) would break
    // the sort's ordering, so such points are left out.
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
            points[kept++] = points[i];
    }
    points.resize_uninitialized(kept);
    ComputeConvexHull2D(points, outline);
    SimplifyOutline2D(outline, simplifyTolerance);
}

bool IsCandidate(const NavMeshCarveSurface& surface, int32_t polygon, const Vector3f& boxMin, const Vector3f& boxMax)
{
    const NavMeshCarveSurfacePoly& record = surface.polygons[polygon];
    if (record.pointCount == 0)
        return false;
    Vector3f lo = surface.points[record.firstPoint];
    Vector3f hi = lo;
    for (int32_t k = 1; k < record.pointCount; ++k)
    {
        const Vector3f& p = surface.points[record.firstPoint + k];
        lo = Vector3f(p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z);
        hi = Vector3f(p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z);
    }
    return MinMaxAABBIntersects(lo, hi, boxMin, boxMax);
}
} // namespace

bool BuildCapsuleCarveVolume(dynamic_array<Vector4f>& volume, const NavMeshCarveShape& shape, const Vector3f& centre,
                             float walkableHeight, float walkableRadius)
{
    const Vector3f c = shape.position - centre;
    float radius, halfHeight;
    GetCapsuleRadiusAndHalfHeight(shape.extents, &radius, &halfHeight);
    const float outer = kOctagonCircumradius * radius;
    const float inner = 0.70710677f * kOctagonCircumradius * radius;
    Vector3f points[34];
    int count = 0;
    for (int k = 0; k < 8; ++k)
    {
        const Vector3f w = shape.axisX * kOctagonCos[k] + shape.axisZ * kOctagonSin[k];
        points[count++] = c + w * outer - shape.axisY * halfHeight;
        points[count++] = c + w * outer + shape.axisY * halfHeight;
        points[count++] = c + w * inner - shape.axisY * (halfHeight + inner);
        points[count++] = c + w * inner + shape.axisY * (halfHeight + inner);
    }
    points[count++] = c - shape.axisY * (halfHeight + outer);
    points[count++] = c + shape.axisY * (halfHeight + outer);
    return BuildCarveVolume(volume, shape, centre, walkableHeight, walkableRadius, points, count);
}

bool BuildBoxCarveVolume(dynamic_array<Vector4f>& volume, const NavMeshCarveShape& shape, const Vector3f& centre,
                         float walkableHeight, float walkableRadius)
{
    Vector3f corners[8];
    NavMeshGeometry::BoxCorners(corners, shape.position - centre, shape.extents, shape.axisX, shape.axisY, shape.axisZ);
    return BuildCarveVolume(volume, shape, centre, walkableHeight, walkableRadius, corners, 8);
}

bool BuildCarveVolume(dynamic_array<Vector4f>& volume, const NavMeshCarveShape& shape, const Vector3f& centre, float walkableHeight,
                      float walkableRadius, const Vector3f* points, int count)
{
    volume.clear();
    dynamic_array<Vector2f> flat(kMemTempAlloc);
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    dynamic_array<Vector2f> grown(kMemTempAlloc);
    flat.reserve(size_t(count));
    for (int k = 0; k < count; ++k)
        flat.push_back(Vector2f(points[k].x, points[k].z));
    ConvexOutline(outline, flat, 0.1f * walkableRadius);

    grown.reserve(2 * outline.size());
    GrowOutline(grown, outline, walkableRadius);
    if (grown.size() < 3)
        return false;
    AppendOutlinePlanes(volume, grown.data(), grown.size());

    const Vector3f& X = shape.axisX;
    const Vector3f& Y = shape.axisY;
    const Vector3f& Z = shape.axisZ;
    const float ex = shape.extents.x, ey = shape.extents.y, ez = shape.extents.z;
    Vector3f u = X * (X.y * (ey > ez ? ey : ez)) + Y * (Y.y * (ex > ez ? ex : ez)) + Z * (Z.y * (ex > ey ? ex : ey));
    const float length = std::sqrt(DotXYZ(u, u));
    u = length > kMinEdgeLength ? u * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    if (DotXYZ(u, u) <= 1e-10f)
        u = Vector3f(0.0f, 1.0f, 0.0f);

    float lo = DotXYZ(u, points[0]), hi = lo;
    for (int k = 1; k < count; ++k)
    {
        const float d = DotXYZ(u, points[k]);
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
    }
    lo = lo - walkableHeight;
    const Vector3f down = -u;
    volume.push_back(Vector4f(down.x, down.y, down.z, -DotXYZ(down, u * lo)));
    volume.push_back(Vector4f(u.x, u.y, u.z, -DotXYZ(u, u * hi)));
    if (!(std::fabs(u.y) > kUprightCosine))
    {
        volume.push_back(Vector4f(0.0f, -1.0f, 0.0f, shape.boundsMin.y - centre.y - walkableHeight));
        volume.push_back(Vector4f(0.0f, 1.0f, 0.0f, -(shape.boundsMax.y - centre.y)));
    }
    return true;
}

void SimplifyOutline2D(dynamic_array<Vector2f>& outline, float tolerance)
{
    const float toleranceSq = tolerance * tolerance;
    size_t i = 0;
    while (outline.size() > 2 && i < outline.size())
    {
        const size_t n = outline.size();
        const Vector2f& prev = outline[(i + n - 1) % n];
        const Vector2f& next = outline[(i + 1) % n];
        if (PointSegmentDistanceSq2D(outline[i], prev, next) < toleranceSq)
            outline.erase(outline.begin() + i);
        else
            ++i;
    }
}

void AppendOutlinePlanes(dynamic_array<Vector4f>& planes, const Vector2f* outline, size_t count)
{
    for (size_t k = 0; k < count; ++k)
    {
        const Vector2f& a = outline[k];
        const Vector2f& b = outline[(k + 1) % count];
        const float nx = -(b.y - a.y), nz = b.x - a.x;
        const float length = std::sqrt(nx * nx + nz * nz);
        Vector3f n(0.0f, 0.0f, 0.0f);
        if (length > kMinEdgeLength)
            n = Vector3f(nx / length, 0.0f, nz / length);
        planes.push_back(Vector4f(n.x, n.y, n.z, -(n.x * a.x + n.z * a.y)));
    }
}

int ClipPolygonByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon, const Vector4f& plane)
{
    const size_t n = polygon.size();
    float distances[64];
    dynamic_array<float> spill(kMemTempAlloc);
    float* d = distances;
    if (n > 64)
    {
        spill.resize_uninitialized(n);
        d = spill.data();
    }
    float smallest = INFINITY, largest = -INFINITY;
    for (size_t k = 0; k < n; ++k)
    {
        d[k] = NavMeshCarvePlaneDistance(plane, polygon[k]);
        smallest = d[k] < smallest ? d[k] : smallest;
        largest = d[k] > largest ? d[k] : largest;
    }
    if (largest <= 0.0f)
        return -1;
    if (smallest > 0.0f)
        return 1;
    out.clear();
    for (size_t k = 0, prev = n - 1; k < n; prev = k++)
    {
        const float dPrev = d[prev], dCur = d[k];
        if (dCur < 0.0f && 0.0f < dPrev)
        {
            const float s = -dCur / (dPrev - dCur);
            const float r = 1.0f - s;
            out.push_back(Vector3f(r * polygon[k].x + s * polygon[prev].x, r * polygon[k].y + s * polygon[prev].y,
                                   r * polygon[k].z + s * polygon[prev].z));
        }
        else if (dPrev < 0.0f && 0.0f < dCur)
        {
            const float s = -dPrev / (dCur - dPrev);
            const float r = 1.0f - s;
            out.push_back(Vector3f(r * polygon[prev].x + s * polygon[k].x, r * polygon[prev].y + s * polygon[k].y,
                                   r * polygon[prev].z + s * polygon[k].z));
        }
        if (dCur <= 0.0f)
            out.push_back(polygon[k]);
    }
    return 0;
}

void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Vector4f>& planes, dynamic_array<Vector3f>& scratch)
{
    for (const Vector4f& plane : planes)
    {
        const int side = ClipPolygonByPlane(scratch, polygon, plane);
        if (side == 1)
        {
            polygon.clear();
            return;
        }
        if (side == 0)
            polygon.swap(scratch);
    }
}

// --- footprints and hulls ---

void ClipSurfaceTriangle(dynamic_array<Vector3f>& work, dynamic_array<Vector3f>& scratch, const NavMeshCarveSurface& surface,
                         const NavMeshCarveSurfacePoly& poly, int32_t triangleIndex, const dynamic_array<Vector4f>& planes)
{
    const NavMeshDetailTriangle& tri = surface.triangles[triangleIndex];
    work.resize_uninitialized(3);
    for (int k = 0; k < 3; ++k)
        work[k] = surface.Corner(poly, tri.verts[k]);
    ClipPolygonByPlanes(work, planes, scratch);
}

CarveFootprintCollector::CarveFootprintCollector(const dynamic_array<Vector4f>& volume, dynamic_array<Vector3f>* points)
    : m_Volume(volume), m_Points(points), m_PointSet(0.01f, points), m_Work(kMemTempAlloc), m_Scratch(kMemTempAlloc), m_Hit(false)
{
    m_Work.reserve(32);
    m_Scratch.reserve(32);
}

void CarveFootprintCollector::ProcessTriangles(const NavMeshCarveSurface& surface, const NavMeshCarveSurfacePoly& poly,
                                               const int32_t* triangles, int count)
{
    for (int t = 0; t < count; ++t)
    {
        ClipSurfaceTriangle(m_Work, m_Scratch, surface, poly, triangles[t], m_Volume);
        for (const Vector3f& p : m_Work)
            m_PointSet.FindOrAdd(p);
        if (!m_Work.empty())
            m_Hit = true;
    }
}

bool CollectCarveHulls(dynamic_array<NavMeshCarveHull>& hulls, const dynamic_array<Vector4f>& volume, const Vector3f& boxMin,
                       const Vector3f& boxMax, const NavMeshCarveSurface& surface, const NavMeshCarveTileSections& source)
{
    hulls.clear();
    const int32_t polyCount = static_cast<int32_t>(surface.polygons.size());
    // 0 not a candidate, 1 a free candidate, 2 taken.
    dynamic_array<uint8_t> state(size_t(polyCount), kMemTempAlloc);
    for (int32_t j = 0; j < polyCount; ++j)
        state[j] = IsCandidate(surface, j, boxMin, boxMax) ? 1 : 0;

    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int32_t j = 0; j < polyCount; ++j)
    {
        if (state[j] != 1)
            continue;
        NavMeshCarveHull& hull = hulls.emplace_back();
        state[j] = 2;
        stack.push_back(j);
        while (!stack.empty())
        {
            const int32_t polygon = stack.back();
            stack.pop_back();
            hull.polygons.push_back(polygon);
            const NavMeshPoly& poly = source.polys[polygon];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const uint16_t code = poly.neis[k];
                if (code == 0 || (code & kNavMeshPortalEdgeBit) != 0)
                    continue;
                const int32_t neighbour = code - 1;
                if (neighbour < polyCount && state[neighbour] == 1)
                {
                    state[neighbour] = 2;
                    stack.push_back(neighbour);
                }
            }
        }
    }

    dynamic_array<Vector3f> points(kMemTempAlloc);
    dynamic_array<Vector2f> flat(kMemTempAlloc);
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    points.reserve(32);
    flat.reserve(32);
    CarveFootprintCollector collector(volume, &points);
    for (NavMeshCarveHull& hull : hulls)
    {
        collector.ResetPoints();
        size_t i = 0;
        while (i < hull.polygons.size())
        {
            collector.ClearHit();
            QueryCarveSurfaceTriangles(surface, surface.polygons[hull.polygons[i]], boxMin, boxMax, collector);
            if (collector.GetHit())
            {
                ++i;
                continue;
            }
            hull.polygons[i] = hull.polygons.back();
            hull.polygons.pop_back();
        }
        if (points.empty())
        {
            hull.polygons.clear();
            continue;
        }
        flat.clear();
        for (const Vector3f& p : points)
            flat.push_back(Vector2f(p.x, p.z));
        ConvexOutline(outline, flat, 0.01f);
        if (outline.size() < 3)
        {
            hull.polygons.clear();
            continue;
        }
        AppendOutlinePlanes(hull.planes, outline.data(), outline.size());
    }
    return !hulls.empty();
}
