#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <new>

namespace
{
// (0.5 · linear slop)²: points closer than this to an earlier point are welded away.
constexpr float kPolygonWeldToleranceSquared = 6.25e-6f;

// The first min(count, 8) points with those closer than the weld tolerance to an earlier kept
// point dropped. Returns how many remain.
int32_t WeldPolygonPoints(const b2Vec2* points, int32_t count, b2Vec2 kept[b2_maxPolygonVertices])
{
    int32_t n = b2Min(count, b2_maxPolygonVertices);
    int32_t keptCount = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        b2Vec2 v = points[i];
        bool unique = true;
        for (int32_t j = 0; j < keptCount; ++j)
        {
            // A point is kept only where its distance is known to be large enough: a non-finite
            // point is dropped unless it comes first.
            if (!(b2DistanceSquared(v, kept[j]) >= kPolygonWeldToleranceSquared))
            {
                unique = false;
                break;
            }
        }
        if (unique)
            kept[keptCount++] = v;
    }
    return keptCount;
}

// The gift-wrapping walk over n welded points: the hull's point indices in counter-clockwise order
// from the rightmost (lowest of equal rightmost) point. The walk is bounded by the point count, so
// points that never bring it back to its start (collinear or non-finite ones) end it after n steps.
// Returns the hull size; `closed` tells whether the walk came back to its start.
int32_t WrapPolygonHull(const b2Vec2* ps, int32_t n, int32_t hull[b2_maxPolygonVertices], bool* closed)
{
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    int32_t m = 0;
    int32_t ih = i0;
    *closed = false;
    for (;;)
    {
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // Of collinear points the farther one wins.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0)
        {
            *closed = true;
            break;
        }
        if (m == n)
            break;
    }
    return m;
}

b2Vec2 AveragePolygonPoint(const b2Vec2& sum, int32_t count)
{
    float n = static_cast<float>(count);
    return b2Vec2(sum.x / n, sum.y / n);
}
} // namespace

b2PolygonShape::b2PolygonShape()
{
    m_type = e_polygon;
    m_radius = b2GetSkinRadius();
    m_count = 0;
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    m_centroid = center;
    b2Transform xf;
    xf.p = center;
    xf.q.Set(angle);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

void b2PolygonShape::SetAsSegment(const b2Vec2& a, const b2Vec2& b)
{
    m_count = 2;
    m_vertices[0] = a;
    m_vertices[1] = b;
    m_centroid = 0.5f * (a + b);
    m_normals[0].Set(b.y - a.y, -(b.x - a.x));
    m_normals[0].Normalize();
    m_normals[1] = -m_normals[0];
}

void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    if (count < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = WeldPolygonPoints(points, count, ps);
    if (n < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    int32_t hull[b2_maxPolygonVertices];
    bool closed = false;
    int32_t m = WrapPolygonHull(ps, n, hull, &closed);

    m_count = m;
    for (int32_t i = 0; i < m; ++i)
        m_vertices[i] = ps[hull[i]];
    for (int32_t i = 0; i < m; ++i)
    {
        int32_t i2 = i + 1 < m ? i + 1 : 0;
        b2Vec2 edge = m_vertices[i2] - m_vertices[i];
        m_normals[i].Set(edge.y, -edge.x);
        m_normals[i].Normalize();
    }

    // The centroid as the area-weighted sum of the fan triangles about the vertices' average.
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m; ++i)
        s += m_vertices[i];
    s = AveragePolygonPoint(s, m);

    float area = 0.0f;
    b2Vec2 moment(0.0f, 0.0f);
    for (int32_t i = 0; i < m; ++i)
    {
        b2Vec2 p2 = m_vertices[i];
        b2Vec2 p3 = i + 1 < m ? m_vertices[i + 1] : m_vertices[0];
        float triangleArea = 0.5f * b2Cross(p2 - s, p3 - s);
        area += triangleArea;
        moment += (triangleArea / 3.0f) * (s + p2 + p3);
    }
    float absoluteArea = fabsf(area);
    // Points that span no area (which Validate refuses) keep their average as the centroid.
    m_centroid = absoluteArea > 0.0f ? b2Vec2(moment.x / absoluteArea, moment.y / absoluteArea) : s;
}

bool b2PolygonShape::Validate(const b2Vec2* points, int32_t count)
{
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;

    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = WeldPolygonPoints(points, count, ps);
    if (n < 3)
        return false;

    int32_t hull[b2_maxPolygonVertices];
    bool closed = false;
    int32_t m = WrapPolygonHull(ps, n, hull, &closed);
    if (!closed)
        return false;

    // The edges of the points as given, over as many points as the hull has.
    for (int32_t i = 0; i < m; ++i)
    {
        int32_t i2 = i + 1 < m ? i + 1 : 0;
        b2Vec2 edge = points[i2] - points[i];
        if (!(edge.LengthSquared() > b2_epsilonSquared))
            return false;
    }

    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i)
        s += points[i];
    s = AveragePolygonPoint(s, count);
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        b2Vec2 p2 = points[i];
        b2Vec2 p3 = i + 1 < count ? points[i + 1] : points[0];
        area += 0.5f * b2Cross(p2 - s, p3 - s);
    }
    return fabsf(area) > b2_epsilon;
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2PolygonShape));
    b2PolygonShape* clone = new (memory) b2PolygonShape;
    *clone = *this;
    return clone;
}

int32_t b2PolygonShape::GetChildCount() const
{
    return 1;
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf.q, p - xf.p);
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], local - m_vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                             int32_t childIndex) const
{
    (void)childIndex;
    float skin = b2GetSkinRadius();
    if (m_radius > skin)
    {
        // A rounded polygon is a ring of capsules around its edges; the nearest hit wins.
        float capsuleRadius = m_radius - skin;
        bool hit = false;
        float bestFraction = input.maxFraction;
        b2Vec2 bestNormal(0.0f, 0.0f);
        for (int32_t i = 0; i < m_count; ++i)
        {
            int32_t i2 = i + 1 < m_count ? i + 1 : 0;
            b2RayCastOutput edgeOutput;
            if (!b2RayCastCapsule(&edgeOutput, input, b2Mul(xf, m_vertices[i]), b2Mul(xf, m_vertices[i2]),
                                  capsuleRadius))
                continue;
            if (!hit || edgeOutput.fraction < bestFraction)
            {
                bestFraction = edgeOutput.fraction;
                bestNormal = edgeOutput.normal;
            }
            hit = true;
        }
        if (hit)
        {
            output->fraction = bestFraction;
            output->normal = bestNormal;
        }
        return hit;
    }

    // The ray in the polygon's frame, clipped against every edge's half-plane.
    b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    b2Vec2 d = p2 - p1;

    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }

        if (upper < lower)
            return false;
    }

    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    (void)childIndex;
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    if (includeRadius)
    {
        b2Vec2 r(m_radius, m_radius);
        lower = lower - r;
        upper = upper + r;
    }
    aabb->lowerBound = lower;
    aabb->upperBound = upper;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    // Triangles fanned about the vertices' average, which keeps the sums well conditioned.
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s = AveragePolygonPoint(s, m_count);

    const float inv12 = 0.083333336f;
    float area = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    float I = 0.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Vec2 e1 = m_vertices[i] - s;
        b2Vec2 e2 = i + 1 < m_count ? m_vertices[i + 1] - s : m_vertices[0] - s;
        float D = b2Cross(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        center += (triangleArea / 3.0f) * (e1 + e2);
        float sum = e1.x * e1.x + e1.x * e2.x + e2.x * e2.x + e1.y * e1.y + e1.y * e2.y + e2.y * e2.y;
        I += (D * inv12) * sum;
    }

    area = fabsf(area);
    massData->area = area;
    massData->mass = density * area;
    // A polygon without area has its mass (none) at the vertices' average.
    b2Vec2 localCenter = area > 0.0f ? b2Vec2(center.x / area, center.y / area) : b2Vec2(0.0f, 0.0f);
    massData->center = s + localCenter;
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(localCenter, localCenter));
}
