#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    float distanceSquared = b2DistanceSquared(pB, pA);
    float radius = circleA->m_radius + circleB->m_radius;
    if (distanceSquared > radius * radius)
        return;

    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.SetKey(0);
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB, bool useFaceNormal)
{
    manifold->pointCount = 0;

    // The circle's centre in the polygon's frame.
    b2Vec2 c = b2Mul(xfB, circleB->m_p);
    b2Vec2 cLocal = b2MulT(xfA, c);

    // The face of least penetration.
    int32_t normalIndex = 0;
    float separation = -b2_maxFloat;
    float radius = polygonA->m_radius + circleB->m_radius;
    int32_t vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        float s = b2Dot(normals[i], cLocal - vertices[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    int32_t vertIndex1 = normalIndex;
    int32_t vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    b2Vec2 v1 = vertices[vertIndex1];
    b2Vec2 v2 = vertices[vertIndex2];

    if (separation < b2_epsilon)
    {
        // The centre lies inside the polygon.
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
    }
    else
    {
        float u1 = b2Dot(cLocal - v1, v2 - v1);
        float u2 = b2Dot(cLocal - v2, v1 - v2);
        // A vertex region: the contact is at the vertex, its normal towards the centre.
        auto touchVertex = [&](const b2Vec2& vertex) {
            if (b2DistanceSquared(cLocal, vertex) > radius * radius)
                return false;
            if (useFaceNormal)
            {
                manifold->localNormal = normals[normalIndex];
            }
            else
            {
                manifold->localNormal = cLocal - vertex;
                manifold->localNormal.Normalize();
            }
            manifold->localPoint = vertex;
            return true;
        };
        if (u1 <= 0.0f)
        {
            if (!touchVertex(v1))
                return;
        }
        else if (u2 <= 0.0f)
        {
            if (!touchVertex(v2))
                return;
        }
        else
        {
            b2Vec2 faceCenter = 0.5f * (v1 + v2);
            float s = b2Dot(cLocal - faceCenter, normals[vertIndex1]);
            if (s > radius)
                return;
            manifold->localNormal = normals[vertIndex1];
            manifold->localPoint = faceCenter;
        }
    }

    manifold->pointCount = 1;
    manifold->type = b2Manifold::e_faceA;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.SetKey(0);
}
