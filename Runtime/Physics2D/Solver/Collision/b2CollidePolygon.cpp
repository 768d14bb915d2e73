#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"

namespace
{
// B becomes the reference polygon only when it separates by more than this beyond A, so that
// equal separations keep A and the reference does not flip between steps.
constexpr float kPolygonReferenceTolerance = 0.0005f;

// The reference face of a polygon pair after the separation tests.
struct PolygonReference
{
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1, xf2;
    int32_t edge1;
    bool flip;
    // The incident face of poly2 in world space.
    b2ClipVertex incidentEdge[2];
    // The reference face: its end indices, local and world end points, local and world frame.
    int32_t iv1, iv2;
    b2Vec2 localV11, localV12;
    b2Vec2 v11, v12;
    b2Vec2 localNormal, planePoint;
    b2Vec2 tangent, normal;
};

// The separation tests and the reference face; false when the polygons are apart.
bool FindPolygonReference(PolygonReference* ref, const b2PolygonShape* polyA, const b2Transform& xfA,
                          const b2PolygonShape* polyB, const b2Transform& xfB, float totalRadius)
{
    int32_t edgeA = 0;
    float separationA = b2FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    if (separationA > totalRadius)
        return false;

    int32_t edgeB = 0;
    float separationB = b2FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return false;

    if (separationB > separationA + kPolygonReferenceTolerance)
    {
        ref->poly1 = polyB;
        ref->poly2 = polyA;
        ref->xf1 = xfB;
        ref->xf2 = xfA;
        ref->edge1 = edgeB;
        ref->flip = true;
    }
    else
    {
        ref->poly1 = polyA;
        ref->poly2 = polyB;
        ref->xf1 = xfA;
        ref->xf2 = xfB;
        ref->edge1 = edgeA;
        ref->flip = false;
    }

    b2FindIncidentEdge(ref->incidentEdge, ref->poly1, ref->xf1, ref->edge1, ref->poly2, ref->xf2);

    int32_t count1 = ref->poly1->m_count;
    ref->iv1 = ref->edge1;
    ref->iv2 = ref->edge1 + 1 < count1 ? ref->edge1 + 1 : 0;
    ref->localV11 = ref->poly1->m_vertices[ref->iv1];
    ref->localV12 = ref->poly1->m_vertices[ref->iv2];

    b2Vec2 localTangent = ref->localV12 - ref->localV11;
    localTangent.Normalize();
    ref->localNormal.Set(localTangent.y, -localTangent.x);
    ref->planePoint = 0.5f * (ref->localV11 + ref->localV12);

    ref->tangent = b2Mul(ref->xf1.q, localTangent);
    ref->normal = b2Mul(ref->xf1.q, ref->localNormal);
    ref->v11 = b2Mul(ref->xf1, ref->localV11);
    ref->v12 = b2Mul(ref->xf1, ref->localV12);
    return true;
}

// Clips the incident face to the reference face's side planes (offset by `sideGrowth`) and keeps the
// clipped points within totalRadius of the face. Returns how many points it wrote (0 to 2).
int32_t ClipPolygonContactPoints(const PolygonReference& ref, float sideGrowth, float totalRadius,
                                 b2ManifoldPoint points[b2_maxManifoldPoints], bool* clippedToTwo)
{
    float frontOffset = b2Dot(ref.normal, ref.v11);
    float sideOffset1 = -b2Dot(ref.tangent, ref.v11) + sideGrowth;
    float sideOffset2 = b2Dot(ref.tangent, ref.v12) + sideGrowth;

    *clippedToTwo = false;
    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints1, ref.incidentEdge, -ref.tangent, sideOffset1, ref.iv1) < 2)
        return 0;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, ref.tangent, sideOffset2, ref.iv2) < 2)
        return 0;
    *clippedToTwo = true;

    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        float separation = b2Dot(ref.normal, clipPoints2[i].v) - frontOffset;
        if (separation > totalRadius)
            continue;
        b2ManifoldPoint& cp = points[pointCount];
        cp.localPoint = b2MulT(ref.xf2, clipPoints2[i].v);
        cp.id = clipPoints2[i].id;
        // The ids describe A's feature in indexA and typeA.
        if (ref.flip)
            cp.id.cf = b2SwapFeatureSides(cp.id.cf);
        ++pointCount;
    }
    return pointCount;
}

void WritePolygonFaceManifold(b2Manifold* manifold, const PolygonReference& ref,
                              const b2ManifoldPoint points[b2_maxManifoldPoints], int32_t pointCount)
{
    manifold->type = ref.flip ? b2Manifold::e_faceB : b2Manifold::e_faceA;
    manifold->localNormal = ref.localNormal;
    manifold->localPoint = ref.planePoint;
    for (int32_t i = 0; i < pointCount; ++i)
        manifold->points[i] = points[i];
    manifold->pointCount = pointCount;
}
} // namespace

float b2FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                          const b2PolygonShape* poly2, const b2Transform& xf2)
{
    int32_t count1 = poly1->m_count;
    int32_t count2 = poly2->m_count;
    const b2Vec2* n1s = poly1->m_normals;
    const b2Vec2* v1s = poly1->m_vertices;
    const b2Vec2* v2s = poly2->m_vertices;
    b2Transform xf = b2MulT(xf2, xf1);

    int32_t bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32_t i = 0; i < count1; ++i)
    {
        // Face i of poly1 in poly2's frame.
        b2Vec2 n = b2Mul(xf.q, n1s[i]);
        b2Vec2 v1 = b2Mul(xf, v1s[i]);

        float si = b2_maxFloat;
        for (int32_t j = 0; j < count2; ++j)
        {
            float sij = b2Dot(n, v2s[j] - v1);
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1,
                        const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const b2Vec2* normals1 = poly1->m_normals;
    int32_t count2 = poly2->m_count;
    const b2Vec2* vertices2 = poly2->m_vertices;
    const b2Vec2* normals2 = poly2->m_normals;

    // The reference normal in poly2's frame.
    b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, normals1[edge1]));

    // The most anti-parallel face; the last of equal ones wins.
    int32_t index = 0;
    float minDot = b2_maxFloat;
    for (int32_t i = 0; i < count2; ++i)
    {
        float dot = b2Dot(normal1, normals2[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }

    int32_t i1 = index;
    int32_t i2 = i1 + 1 < count2 ? i1 + 1 : 0;

    const int32_t incident[2] = {i1, i2};
    for (int32_t k = 0; k < 2; ++k)
    {
        c[k].v = b2Mul(xf2, vertices2[incident[k]]);
        c[k].id.cf.indexA = static_cast<uint8_t>(edge1);
        c[k].id.cf.indexB = static_cast<uint8_t>(incident[k]);
        c[k].id.cf.typeA = b2ContactFeature::e_face;
        c[k].id.cf.typeB = b2ContactFeature::e_vertex;
    }
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                       const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_radius + polyB->m_radius;

    PolygonReference ref;
    if (!FindPolygonReference(&ref, polyA, xfA, polyB, xfB, totalRadius))
        return;

    // The side planes are widened by the radii so that rounded corners keep their points.
    b2ManifoldPoint points[b2_maxManifoldPoints];
    bool clippedToTwo = false;
    int32_t pointCount = ClipPolygonContactPoints(ref, totalRadius, totalRadius, points, &clippedToTwo);
    if (pointCount > 0)
        WritePolygonFaceManifold(manifold, ref, points, pointCount);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                              const b2PolygonShape* polyB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_radius + polyB->m_radius;

    PolygonReference ref;
    if (!FindPolygonReference(&ref, polyA, xfA, polyB, xfB, totalRadius))
        return;

    // Large radii would push widened side planes far past the faces' ends: the planes stay where
    // the faces end.
    b2ManifoldPoint points[b2_maxManifoldPoints];
    bool clippedToTwo = false;
    int32_t pointCount = ClipPolygonContactPoints(ref, 0.0f, totalRadius, points, &clippedToTwo);
    if (clippedToTwo && pointCount > 0)
    {
        WritePolygonFaceManifold(manifold, ref, points, pointCount);
        return;
    }

    // No face contact: the nearest end points of the two faces touch as two circles.
    const b2Vec2& I0 = ref.incidentEdge[0].v;
    const b2Vec2& I1 = ref.incidentEdge[1].v;
    float d01 = b2DistanceSquared(I0, ref.v11);
    float d11 = b2DistanceSquared(I1, ref.v11);
    float d02 = b2DistanceSquared(I0, ref.v12);
    float d12 = b2DistanceSquared(I1, ref.v12);
    float d1 = b2Min(d01, d11);
    float d2 = b2Min(d02, d12);
    float rr = totalRadius * totalRadius;

    b2Vec2 referenceVertex;
    int32_t incidentIndex;
    if (d2 > d1)
    {
        if (d1 > rr)
            return;
        referenceVertex = ref.localV11;
        incidentIndex = d01 < d11 ? 0 : 1;
    }
    else
    {
        if (d2 > rr)
            return;
        referenceVertex = ref.localV12;
        incidentIndex = d02 < d12 ? 0 : 1;
    }
    // The incident vertex in its own polygon's frame, exactly as stored.
    b2Vec2 incidentVertex = ref.poly2->m_vertices[ref.incidentEdge[incidentIndex].id.cf.indexB];

    manifold->type = b2Manifold::e_circles;
    manifold->localNormal.SetZero();
    manifold->localPoint = ref.flip ? incidentVertex : referenceVertex;
    manifold->points[0].localPoint = ref.flip ? referenceVertex : incidentVertex;
    manifold->points[0].id.SetKey(0);
    manifold->pointCount = 1;
}
