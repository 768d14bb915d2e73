#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"

void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle's centre in the edge's frame.
    b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    b2Vec2 A = edgeA->m_vertex1;
    b2Vec2 B = edgeA->m_vertex2;
    b2Vec2 e = B - A;

    // Barycentric coordinates of Q's projection on the segment.
    float u = b2Dot(e, B - Q);
    float v = b2Dot(e, Q - A);
    float radius = edgeA->m_radius + circleB->m_radius;

    b2ContactFeature cf;
    cf.indexB = 0;
    cf.typeB = b2ContactFeature::e_vertex;

    b2Manifold::Type type;
    b2Vec2 localNormal(0.0f, 0.0f);
    b2Vec2 localPoint;
    if (v <= 0.0f)
    {
        // Region A.
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        // A circle behind the previous edge's end belongs to that edge: no ghost contact on a seam.
        if (edgeA->m_hasVertex0 && b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_vertex;
        type = b2Manifold::e_circles;
        localPoint = A;
    }
    else if (u <= 0.0f)
    {
        // Region B.
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        if (edgeA->m_hasVertex3 && b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        cf.indexA = 1;
        cf.typeA = b2ContactFeature::e_vertex;
        type = b2Manifold::e_circles;
        localPoint = B;
    }
    else
    {
        // Region AB.
        float den = b2Dot(e, e);
        b2Vec2 weighted = u * A + v * B;
        b2Vec2 P(weighted.x / den, weighted.y / den);
        if (b2DistanceSquared(Q, P) > radius * radius)
            return;
        b2Vec2 n(-e.y, e.x);
        if (b2Dot(n, Q - A) < 0.0f)
            n.Set(-n.x, -n.y);
        n.Normalize();
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_face;
        type = b2Manifold::e_faceA;
        localNormal = n;
        localPoint = A;
    }

    manifold->type = type;
    manifold->localNormal = localNormal;
    manifold->localPoint = localPoint;
    manifold->pointCount = 1;
    manifold->points[0].id.SetKey(0);
    manifold->points[0].id.cf = cf;
    manifold->points[0].localPoint = circleB->m_p;
}

// The edge–polygon collider: the polygon is seen in the edge's frame, and the edge's neighbours
// limit which collision normals the edge may produce, so that a polygon sliding over a chain's
// seams gets only the normals of the edge it touches.
namespace
{
struct b2EPAxis
{
    enum Type
    {
        e_unknown = 0,
        e_edgeA = 1,
        e_edgeB = 2
    };

    Type type;
    int32_t index;
    float separation;
};

// The polygon in the edge's frame.
struct b2TempPolygon
{
    b2Vec2 vertices[b2_maxPolygonVertices];
    b2Vec2 normals[b2_maxPolygonVertices];
    int32_t count;
};

struct b2ReferenceFace
{
    int32_t i1, i2;
    b2Vec2 v1, v2;
    b2Vec2 normal;
    b2Vec2 sideNormal1;
    float sideOffset1;
    b2Vec2 sideNormal2;
    float sideOffset2;
};

// A polygon normal within this much beyond the admissible range still counts.
constexpr float kEdgePolygonNormalTolerance = 0.03490659f;
// The polygon's axis wins only when clearly better than the edge's.
constexpr float kEdgePolygonRelativeTolerance = 0.98f;
constexpr float kEdgePolygonAbsoluteTolerance = 0.001f;

class b2EPCollider
{
public:
    void Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                 const b2PolygonShape* polygonB, const b2Transform& xfB);

private:
    void ChooseFrontAndLimits(bool hasVertex0, bool hasVertex3, bool convex1, bool convex2, float offset0,
                              float offset1, float offset2);
    b2EPAxis ComputeEdgeSeparation() const;
    b2EPAxis ComputePolygonSeparation() const;

    b2TempPolygon m_polygonB;
    b2Transform m_xf;
    b2Vec2 m_centroidB;
    b2Vec2 m_v0, m_v1, m_v2, m_v3;
    b2Vec2 m_normal0, m_normal1, m_normal2;
    b2Vec2 m_normal;
    b2Vec2 m_lowerLimit, m_upperLimit;
    float m_radius;
    bool m_front;
};

void b2EPCollider::ChooseFrontAndLimits(bool hasVertex0, bool hasVertex3, bool convex1, bool convex2,
                                        float offset0, float offset1, float offset2)
{
    bool o0 = offset0 >= 0.0f;
    bool o1 = offset1 >= 0.0f;
    bool o2 = offset2 >= 0.0f;
    const b2Vec2 N0 = m_normal0;
    const b2Vec2 N1 = m_normal1;
    const b2Vec2 N2 = m_normal2;

    // Each case of the neighbour table: whether the polygon is in front, then the limits (lower,
    // upper) in front and behind.
    auto choose = [this](bool front, const b2Vec2& frontLower, const b2Vec2& frontUpper, const b2Vec2& backLower,
                         const b2Vec2& backUpper) {
        m_front = front;
        m_lowerLimit = front ? frontLower : backLower;
        m_upperLimit = front ? frontUpper : backUpper;
    };
    if (hasVertex0 && hasVertex3)
    {
        if (convex1 && convex2)
            choose(o0 || o1 || o2, N0, N2, -N1, -N1);
        else if (convex1)
            choose(o0 || (o1 && o2), N0, N1, -N2, -N1);
        else if (convex2)
            choose(o2 || (o0 && o1), N1, N2, -N1, -N0);
        else
            choose(o0 && o1 && o2, N1, N1, -N2, -N0);
    }
    else if (hasVertex0)
    {
        if (convex1)
            choose(o0 || o1, N0, -N1, N1, -N1);
        else
            choose(o0 && o1, N1, -N1, N1, -N0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            choose(o1 || o2, -N1, N2, -N1, N1);
        else
            choose(o1 && o2, -N1, N1, -N2, N1);
    }
    else
    {
        choose(o1, -N1, -N1, N1, N1);
    }
    m_normal = m_front ? N1 : -N1;
}

b2EPAxis b2EPCollider::ComputeEdgeSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_edgeA;
    axis.index = m_front ? 0 : 1;
    axis.separation = b2_maxFloat;
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        float s = b2Dot(m_normal, m_polygonB.vertices[i] - m_v1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

b2EPAxis b2EPCollider::ComputePolygonSeparation() const
{
    b2EPAxis axis;
    axis.type = b2EPAxis::e_unknown;
    axis.index = -1;
    axis.separation = -b2_maxFloat;

    b2Vec2 perp(-m_normal.y, m_normal.x);
    for (int32_t i = 0; i < m_polygonB.count; ++i)
    {
        b2Vec2 n = -m_polygonB.normals[i];
        float s1 = b2Dot(n, m_polygonB.vertices[i] - m_v1);
        float s2 = b2Dot(n, m_polygonB.vertices[i] - m_v2);
        float s = b2Min(s1, s2);
        if (s > m_radius)
        {
            // No contact follows.
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }

        // Normals outside the admissible range by more than the tolerance are never chosen.
        if (b2Dot(n, perp) >= 0.0f)
        {
            if (b2Dot(n - m_upperLimit, m_normal) < -kEdgePolygonNormalTolerance)
                continue;
        }
        else
        {
            if (b2Dot(n - m_lowerLimit, m_normal) < -kEdgePolygonNormalTolerance)
                continue;
        }

        if (s > axis.separation)
        {
            axis.type = b2EPAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}

void b2EPCollider::Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                           const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    m_xf = b2MulT(xfA, xfB);
    m_centroidB = b2Mul(m_xf, polygonB->m_centroid);

    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;
    bool hasVertex0 = edgeA->m_hasVertex0 != 0;
    bool hasVertex3 = edgeA->m_hasVertex3 != 0;

    b2Vec2 edge1 = m_v2 - m_v1;
    edge1.Normalize();
    m_normal1.Set(edge1.y, -edge1.x);
    float offset1 = b2Dot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f;
    float offset2 = 0.0f;
    bool convex1 = false;
    bool convex2 = false;
    m_normal0.SetZero();
    m_normal2.SetZero();

    if (hasVertex0)
    {
        b2Vec2 edge0 = m_v1 - m_v0;
        edge0.Normalize();
        m_normal0.Set(edge0.y, -edge0.x);
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(m_normal0, m_centroidB - m_v0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = m_v3 - m_v2;
        edge2.Normalize();
        m_normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(m_normal2, m_centroidB - m_v2);
    }

    ChooseFrontAndLimits(hasVertex0, hasVertex3, convex1, convex2, offset0, offset1, offset2);

    m_polygonB.count = polygonB->m_count;
    for (int32_t i = 0; i < polygonB->m_count; ++i)
    {
        m_polygonB.vertices[i] = b2Mul(m_xf, polygonB->m_vertices[i]);
        m_polygonB.normals[i] = b2Mul(m_xf.q, polygonB->m_normals[i]);
    }
    m_radius = edgeA->m_radius + polygonB->m_radius;

    b2EPAxis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > m_radius)
        return;

    b2EPAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != b2EPAxis::e_unknown && polygonAxis.separation > m_radius)
        return;

    b2EPAxis primaryAxis = edgeAxis;
    if (polygonAxis.type != b2EPAxis::e_unknown &&
        polygonAxis.separation > kEdgePolygonRelativeTolerance * edgeAxis.separation + kEdgePolygonAbsoluteTolerance)
        primaryAxis = polygonAxis;

    b2ClipVertex ie[2];
    b2ReferenceFace rf;
    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        // The polygon's face most anti-parallel to the collision normal; the first one wins.
        int32_t bestIndex = 0;
        float bestValue = b2Dot(m_normal, m_polygonB.normals[0]);
        for (int32_t i = 1; i < m_polygonB.count; ++i)
        {
            float value = b2Dot(m_normal, m_polygonB.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32_t i1 = bestIndex;
        int32_t i2 = i1 + 1 < m_polygonB.count ? i1 + 1 : 0;

        const int32_t incident[2] = {i1, i2};
        for (int32_t k = 0; k < 2; ++k)
        {
            ie[k].v = m_polygonB.vertices[incident[k]];
            ie[k].id.cf.indexA = 0;
            ie[k].id.cf.indexB = static_cast<uint8_t>(incident[k]);
            ie[k].id.cf.typeA = b2ContactFeature::e_face;
            ie[k].id.cf.typeB = b2ContactFeature::e_vertex;
        }

        if (m_front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        }
        else
        {
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    }
    else
    {
        const b2Vec2 edgePoints[2] = {m_v1, m_v2};
        for (int32_t k = 0; k < 2; ++k)
        {
            ie[k].v = edgePoints[k];
            ie[k].id.cf.indexA = 0;
            ie[k].id.cf.indexB = static_cast<uint8_t>(primaryAxis.index);
            ie[k].id.cf.typeA = b2ContactFeature::e_vertex;
            ie[k].id.cf.typeB = b2ContactFeature::e_face;
        }

        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < m_polygonB.count ? rf.i1 + 1 : 0;
        rf.v1 = m_polygonB.vertices[rf.i1];
        rf.v2 = m_polygonB.vertices[rf.i2];
        rf.normal = m_polygonB.normals[rf.i1];
    }

    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints1, ie, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;

    b2ManifoldPoint points[b2_maxManifoldPoints];
    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation > m_radius)
            continue;
        b2ManifoldPoint& cp = points[pointCount];
        if (primaryAxis.type == b2EPAxis::e_edgeA)
        {
            cp.localPoint = b2MulT(m_xf, clipPoints2[i].v);
            cp.id = clipPoints2[i].id;
        }
        else
        {
            cp.localPoint = clipPoints2[i].v;
            cp.id.cf = b2SwapFeatureSides(clipPoints2[i].id.cf);
        }
        ++pointCount;
    }
    if (pointCount == 0)
        return;

    if (primaryAxis.type == b2EPAxis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }
    for (int32_t i = 0; i < pointCount; ++i)
        manifold->points[i] = points[i];
    manifold->pointCount = pointCount;
}
} // namespace

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2EPCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}
