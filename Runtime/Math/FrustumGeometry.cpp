#include "Runtime/Math/FrustumGeometry.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/GeometryUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <utility>

namespace
{
constexpr float kDeviceCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Near, far, left, right, bottom, top as rings of corner indices.
constexpr uint8_t kFrustumFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

constexpr int kProjectedPolygonLimit = 64;
constexpr int kProjectedVertexLimit = 128;
constexpr int kCasterVertexLimit = 256;
constexpr int kCasterPolygonLimit = 128;
constexpr int kCasterCreatedLimit = 256;
// The largest clip of one polygon: two points per edge, cut at what an 8-bit count holds.
constexpr int kClipOutputLimit = 255;

// (rows 0 to 2 of m applied to (p, 1)) / w, or 0 when |w| is not above 1e-7.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (!(Abs(w) > 1e-7f))
        return Vector3f::kZero;
    return m.MultiplyPoint3(p) * (1.0f / w);
}

double Determinant(const double rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = static_cast<float>(rows[r][c]);
    return m.GetDeterminant();
}

void SphereAboutMean(const Vector3f points[4], Vector3f& center, float& radius)
{
    center = (points[0] + points[1] + points[2] + points[3]) * 0.25f;
    float largest = 0.0f;
    for (int i = 0; i < 4; ++i)
        largest = Max(largest, SqrMagnitude(points[i] - center));
    radius = Sqrt(largest);
}

// The six inward planes of a box: -y .. +y, then x, then z.
void InwardBoxPlanes(const MinMaxAABB& box, Plane planes[6])
{
    planes[0] = Plane(0, 1, 0, -box.min.y);
    planes[1] = Plane(0, -1, 0, box.max.y);
    planes[2] = Plane(1, 0, 0, -box.min.x);
    planes[3] = Plane(-1, 0, 0, box.max.x);
    planes[4] = Plane(0, 0, 1, -box.min.z);
    planes[5] = Plane(0, 0, -1, box.max.z);
}

// A set of polygons one after another, in fixed storage.
struct PolygonSet
{
    Vector3f vertices[kCasterVertexLimit];
    uint8_t counts[kCasterPolygonLimit];
    int vertexCount;
    int polygonCount;

    void Clear()
    {
        vertexCount = 0;
        polygonCount = 0;
    }
    bool CanHold(int vertices) const
    {
        return polygonCount < kCasterPolygonLimit && vertexCount + vertices <= kCasterVertexLimit;
    }
    void Add(const Vector3f* points, int count)
    {
        for (int i = 0; i < count; ++i)
            vertices[vertexCount + i] = points[i];
        vertexCount += count;
        counts[polygonCount++] = static_cast<uint8_t>(count);
    }
};

// Clips every polygon of `from` by the plane into `to`, keeping the non-empty ones and gathering the
// points created on the plane. Polygons whose clip could overrun the storage are dropped. Returns the
// number of vertices produced.
int ClipPolygonSet(const PolygonSet& from, const Plane& plane, PolygonSet& to, Vector3f* created, uint8_t& createdCount)
{
    to.Clear();
    int produced = 0;
    int first = 0;
    Vector3f clipped[kClipOutputLimit];
    for (int p = 0; p < from.polygonCount; ++p)
    {
        const uint8_t count = from.counts[p];
        const Vector3f* polygon = from.vertices + first;
        first += count;
        if (createdCount + count > kCasterCreatedLimit - 1)
            continue;
        uint8_t clippedCount = 0;
        if (!ClipPolygonByPlane(count, polygon, plane, clippedCount, clipped, createdCount, created))
            continue;
        if (!to.CanHold(clippedCount))
            continue;
        to.Add(clipped, clippedCount);
        produced += clippedCount;
    }
    return produced;
}
}

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
        corners[i] = ProjectPoint(clipToWorld, Vector3f(kDeviceCorners[i][0], kDeviceCorners[i][1], kDeviceCorners[i][2]));
}

void GetFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8])
{
    Vector3f slice[8];
    for (int i = 0; i < 4; ++i)
    {
        slice[i] = corners[i] * (1.0f - nearFraction) + corners[i + 4] * nearFraction;
        slice[i + 4] = corners[i] * (1.0f - farFraction) + corners[i + 4] * farFraction;
    }
    for (int i = 0; i < 8; ++i)
        out[i] = slice[i];
}

void CircumscribedSphere(const Vector3f points[4], Vector3f& center, float& radius)
{
    double rowsA[4][4], rowsX[4][4], rowsY[4][4], rowsZ[4][4], rowsC[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = points[i];
        const double lengthSqr = SqrMagnitude(p);
        const double row[4] = {p.x, p.y, p.z, 1.0};
        for (int c = 0; c < 4; ++c)
            rowsA[i][c] = rowsX[i][c] = rowsY[i][c] = rowsZ[i][c] = row[c];
        rowsX[i][0] = lengthSqr;
        rowsY[i][1] = lengthSqr;
        rowsZ[i][2] = lengthSqr;
        rowsC[i][0] = lengthSqr;
        rowsC[i][1] = p.x;
        rowsC[i][2] = p.y;
        rowsC[i][3] = p.z;
    }
    const float a = static_cast<float>(Determinant(rowsA));
    if (a != 0.0f)
    {
        const float dx = static_cast<float>(Determinant(rowsX));
        const float dy = static_cast<float>(Determinant(rowsY));
        const float dz = static_cast<float>(Determinant(rowsZ));
        const float c = static_cast<float>(Determinant(rowsC));
        const Vector3f candidate = Vector3f(dx, dy, dz) * 0.5f / a;
        const float candidateRadius = Sqrt(SqrMagnitude(candidate) - c / a);
        if (IsFinite(candidate) && IsFinite(candidateRadius))
        {
            center = candidate;
            radius = candidateRadius;
            return;
        }
    }
    // Coplanar points (or ones too close to it for single precision) have no single sphere through them.
    SphereAboutMean(points, center, radius);
}

void FrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f& c0 = corners[0];
    const Vector3f& c3 = corners[3];
    const Vector3f& c5 = corners[5];
    const Vector3f& c7 = corners[7];
    Vector3f m = (c5 + c7) * 0.5f;
    float radiusSqr = SqrMagnitude(c5 - m);
    if (radiusSqr >= SqrMagnitude(c0 - m) && radiusSqr >= SqrMagnitude(c3 - m))
    {
        center = m;
        radius = Sqrt(radiusSqr);
        return;
    }
    m = (c0 + c3) * 0.5f;
    radiusSqr = SqrMagnitude(c0 - m);
    if (radiusSqr >= SqrMagnitude(c5 - m) && radiusSqr >= SqrMagnitude(c7 - m))
    {
        center = m;
        radius = Sqrt(radiusSqr);
        return;
    }
    const Vector3f points[4] = {c0, c3, c5, c7};
    CircumscribedSphere(points, center, radius);
}

void GetPyramidCorners(float depth, float divisor, const Matrix4x4f& m, Vector3f corners[5])
{
    const float s = depth / divisor;
    corners[0] = m.GetPosition();
    corners[1] = m.MultiplyPoint3(Vector3f(-s, -s, depth));
    corners[2] = m.MultiplyPoint3(Vector3f(s, -s, depth));
    corners[3] = m.MultiplyPoint3(Vector3f(s, s, depth));
    corners[4] = m.MultiplyPoint3(Vector3f(-s, s, depth));
}

void ProjectClippedPolygonsToRect(const Vector3f* vertices, const uint8_t* counts, uint8_t polygonCount,
                                  const Plane& plane, const Matrix4x4f& m, MinMaxAABB& box)
{
    const int polygons = polygonCount < kProjectedPolygonLimit ? polygonCount : kProjectedPolygonLimit;
    Vector3f clipped[kClipOutputLimit];
    Vector3f created[kClipOutputLimit];
    int projected = 0;
    int first = 0;
    for (int p = 0; p < polygons && projected < kProjectedVertexLimit; ++p)
    {
        const uint8_t count = counts[p];
        const Vector3f* polygon = vertices + first;
        first += count;
        // The created points close solids; a screen rectangle has no use for them.
        uint8_t createdCount = 0;
        uint8_t clippedCount = 0;
        if (!ClipPolygonByPlane(count, polygon, plane, clippedCount, clipped, createdCount, created))
            continue;
        for (int i = 0; i < clippedCount && projected < kProjectedVertexLimit; ++i, ++projected)
            box.Encapsulate(ProjectPoint(m, clipped[i]));
    }
    box.min.x = box.min.x < -1.0f ? -1.0f : box.min.x;
    box.min.y = box.min.y < -1.0f ? -1.0f : box.min.y;
    box.max.x = box.max.x > 1.0f ? 1.0f : box.max.x;
    box.max.y = box.max.y > 1.0f ? 1.0f : box.max.y;
}

void CollectClippedFrustumPoints(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                 dynamic_array<Vector3f>& points)
{
    PolygonSet buffers[2];
    PolygonSet* current = &buffers[0];
    PolygonSet* next = &buffers[1];
    current->Clear();
    for (const uint8_t* face : kFrustumFaces)
    {
        const Vector3f ring[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        current->Add(ring, 4);
    }

    Plane planes[6];
    InwardBoxPlanes(box, planes);
    Vector3f created[kCasterCreatedLimit];
    for (int k = 0; k < 6; ++k)
    {
        uint8_t createdCount = 0;
        ClipPolygonSet(*current, planes[k], *next, created, createdCount);
        std::swap(current, next);
        if (current->polygonCount == 0)
            return;
        // The points created on this plane close the solid for the planes still to come.
        if (k < 5 && createdCount > 0 && current->CanHold(createdCount))
            current->Add(created, createdCount);
    }

    points.reserve(points.size() + 2 * static_cast<size_t>(current->vertexCount));
    for (int i = 0; i < current->vertexCount; ++i)
    {
        const Vector3f& p = current->vertices[i];
        points.push_back(p);
        float lower = 0.0f;
        float upper = 1e30f;
        bool leaves = true;
        for (const Plane& plane : planes)
        {
            const float s = plane.GetDistanceToPoint(p);
            const float k = -Dot(plane.normal, direction);
            if (Abs(k) <= 1e-10f)
            {
                if (s < 0.0f)
                {
                    leaves = false;
                    break;
                }
            }
            else if (k > 1e-10f)
                lower = Max(lower, -s / k);
            else
                upper = Min(upper, -s / k);
            if (lower > upper)
            {
                leaves = false;
                break;
            }
        }
        if (leaves)
            points.push_back(p - direction * upper);
    }
}
