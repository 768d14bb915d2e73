#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"

#include <cmath>

namespace NavMeshGeometry
{
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a;
    const Vector3f ac = c - a;
    const Vector3f ap = p - a;
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;

    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;

    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        const float v = d1 / (d1 - d3);
        return a + ab * v;
    }

    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;

    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        const float w = d2 / (d2 - d6);
        return a + ac * w;
    }

    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return b + (c - b) * w;
    }

    const float denominator = 1.0f / (va + vb + vc);
    const float v = vb * denominator;
    const float w = vc * denominator;
    return a + ab * v + ac * w;
}

float SegmentDistanceSq2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float* t)
{
    const float pqx = q.x - p.x;
    const float pqz = q.z - p.z;
    float dx = pt.x - p.x;
    float dz = pt.z - p.z;
    const float d = pqx * pqx + pqz * pqz;
    float s = pqx * dx + pqz * dz;
    if (d > 0.0f)
        s /= d;
    if (s < 0.0f)
        s = 0.0f;
    else if (s > 1.0f)
        s = 1.0f;
    dx = p.x + s * pqx - pt.x;
    dz = p.z + s * pqz - pt.z;
    *t = s;
    return dx * dx + dz * dz;
}

float SegmentDistanceSq(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float* t)
{
    const Vector3f pq = q - p;
    Vector3f d = pt - p;
    const float length = Dot(pq, pq);
    float s = Dot(pq, d);
    if (length > 0.0f)
        s /= length;
    if (s < 0.0f)
        s = 0.0f;
    else if (s > 1.0f)
        s = 1.0f;
    d = p + pq * s - pt;
    *t = s;
    return Dot(d, d);
}

bool ClosestHeightOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* height)
{
    const Vector3f v0 = c - a;
    const Vector3f v1 = b - a;
    const Vector3f v2 = p - a;
    const float dot00 = v0.x * v0.x + v0.z * v0.z;
    const float dot01 = v0.x * v1.x + v0.z * v1.z;
    const float dot02 = v0.x * v2.x + v0.z * v2.z;
    const float dot11 = v1.x * v1.x + v1.z * v1.z;
    const float dot12 = v1.x * v2.x + v1.z * v2.z;
    const float inverse = 1.0f / (dot00 * dot11 - dot01 * dot01);
    const float u = (dot11 * dot02 - dot01 * dot12) * inverse;
    const float v = (dot00 * dot12 - dot01 * dot02) * inverse;
    const float tolerance = 1e-4f;
    if (u >= -tolerance && v >= -tolerance && (u + v) <= 1.0f + tolerance)
    {
        *height = a.y + v0.y * u + v1.y * v;
        return true;
    }
    return false;
}

bool PointInConvexPolygon2D(const Vector3f& p, const Vector3f* verts, int count)
{
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& a = verts[j];
        const Vector3f& b = verts[i];
        if ((p.z - a.z) * (b.x - a.x) > (p.x - a.x) * (b.z - a.z))
            return false;
    }
    return true;
}

bool PointInPolygonWithEdgeDistances(const Vector3f& p, const Vector3f* verts, int count, float* edgeDistances,
                                     float* edgeParams, int* nearestEdge)
{
    bool inside = false;
    int nearest = -1;
    float nearestDistance = 0.0f;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        if ((p.z < vi.z) != (p.z < vj.z) && p.x < (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z) + vi.x)
            inside = !inside;
        edgeDistances[j] = SegmentDistanceSq2D(p, vj, vi, &edgeParams[j]);
        if (nearest < 0 || edgeDistances[j] < nearestDistance)
        {
            nearest = j;
            nearestDistance = edgeDistances[j];
        }
    }
    if (nearestEdge != nullptr)
        *nearestEdge = nearest;
    return inside;
}

bool IntersectSegmentPolygon2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count, float* tmin,
                               float* tmax, int* entryEdge, int* exitEdge)
{
    const float kParallel = 1e-8f;
    *tmin = 0.0f;
    *tmax = 1.0f;
    *entryEdge = -1;
    *exitEdge = -1;
    const float dx = p1.x - p0.x;
    const float dz = p1.z - p0.z;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float ex = verts[i].x - verts[j].x;
        const float ez = verts[i].z - verts[j].z;
        const float wx = p0.x - verts[j].x;
        const float wz = p0.z - verts[j].z;
        const float numerator = wx * ez - wz * ex;
        const float denominator = ex * dz - ez * dx;
        if (fabsf(denominator) < kParallel)
        {
            if (numerator < 0.0f)
                return false;
            continue;
        }
        const float t = numerator / denominator;
        if (denominator < 0.0f)
        {
            if (t > *tmin)
            {
                *tmin = t;
                *entryEdge = j;
                if (*tmin > *tmax)
                    return false;
            }
        }
        else
        {
            if (t < *tmax)
            {
                *tmax = t;
                *exitEdge = j;
                if (*tmax < *tmin)
                    return false;
            }
        }
    }
    return true;
}

namespace
{
void NavProjectPolygon2D(const float* axis, const Vector3f* verts, int count, float* rmin, float* rmax)
{
    *rmin = *rmax = axis[0] * verts[0].x + axis[1] * verts[0].z;
    for (int i = 1; i < count; ++i)
    {
        const float d = axis[0] * verts[i].x + axis[1] * verts[i].z;
        if (d < *rmin)
            *rmin = d;
        if (d > *rmax)
            *rmax = d;
    }
}

// True when some edge normal of `edges` separates the two polygons.
bool NavSeparatedByEdgesOf(const Vector3f* edges, int edgeCount, const Vector3f* a, int countA, const Vector3f* b, int countB)
{
    const float kMargin = 1e-4f;
    for (int i = 0, j = edgeCount - 1; i < edgeCount; j = i++)
    {
        float axis[2] = {edges[i].z - edges[j].z, -(edges[i].x - edges[j].x)};
        const float length = sqrtf(axis[0] * axis[0] + axis[1] * axis[1]);
        if (!(length > 0.0f))
            continue;
        axis[0] /= length;
        axis[1] /= length;
        float aMin, aMax, bMin, bMax;
        NavProjectPolygon2D(axis, a, countA, &aMin, &aMax);
        NavProjectPolygon2D(axis, b, countB, &bMin, &bMax);
        if (aMin + kMargin > bMax || aMax - kMargin < bMin)
            return true;
    }
    return false;
}
} // namespace

bool OverlapConvexPolygons2D(const Vector3f* a, int countA, const Vector3f* b, int countB)
{
    if (countA <= 0 || countB <= 0)
        return false;
    return !NavSeparatedByEdgesOf(a, countA, a, countA, b, countB) && !NavSeparatedByEdgesOf(b, countB, a, countA, b, countB);
}

int ClassifyPointOutsideBox(const Vector3f& point, const Vector3f& boxMin, const Vector3f& boxMax)
{
    // Indexed by the four comparisons as bits: x >= max, z >= max, x < min, z < min. Combinations no
    // ordered box can give answer inside.
    static const signed char kSides[16] = {-1, 0, 2, 1, 4, -1, 3, -1, 6, 7, -1, -1, 5, -1, -1, -1};
    int code = 0;
    if (point.x >= boxMax.x)
        code |= 1;
    if (point.z >= boxMax.z)
        code |= 2;
    if (point.x < boxMin.x)
        code |= 4;
    if (point.z < boxMin.z)
        code |= 8;
    return kSides[code];
}

void BoxCorners(Vector3f* corners, const Vector3f& center, const Vector3f& halfExtents, const Vector3f& axisX,
                const Vector3f& axisY, const Vector3f& axisZ)
{
    const Vector3f x = axisX * halfExtents.x;
    const Vector3f y = axisY * halfExtents.y;
    const Vector3f z = axisZ * halfExtents.z;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f sx = (i & 1) ? x : -x;
        const Vector3f sy = (i & 2) ? y : -y;
        const Vector3f sz = (i & 4) ? z : -z;
        corners[i] = center + sx + sy + sz;
    }
}
} // namespace NavMeshGeometry
