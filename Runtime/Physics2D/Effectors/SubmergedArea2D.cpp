#include "Runtime/Physics2D/Effectors/SubmergedArea2D.h"

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include <cmath>

namespace SubmergedArea2DDetail
{
// A vertex within this of the line, or above it, is dry.
constexpr float kSubmergedWetMargin = 1.1920929e-07f;
constexpr float kSubmergedSmallestNormal = 1.1754944e-38f;
constexpr float kSubmergedPi = 3.1415927f;
constexpr double kSubmergedHalfPi = 1.5707963705062866;
constexpr float kSubmergedSegmentCentroidFactor = -0.6666667f;
constexpr float kSubmergedThird = 0.33333334f;
} // namespace SubmergedArea2DDetail

using namespace SubmergedArea2DDetail;

SubmergedArea2D MeasureSubmergedCircle(const b2Vec2& centre, float radius, const b2Transform& transform, float surface)
{
    SubmergedArea2D result = {0.0f, b2Vec2(0.0f, 0.0f)};
    const b2Vec2 world = b2Mul(transform, centre);
    const float depth = surface - world.y;
    if ((kSubmergedSmallestNormal - radius) > depth)
        return result;
    if (depth > radius)
    {
        result.area = (radius * kSubmergedPi) * radius;
        result.centroid = world;
        return result;
    }
    const float q = depth / radius;
    const float r2 = radius * radius;
    const float chord = sqrtf(r2 - depth * depth);
    result.area = static_cast<float>(static_cast<double>(r2) * (asin(static_cast<double>(q)) + kSubmergedHalfPi) +
                                     static_cast<double>(depth * chord));
    if (result.area > 0.0f)
    {
        const float k = (((r2 - depth * depth) * chord) * kSubmergedSegmentCentroidFactor) / result.area;
        result.centroid = b2Vec2(world.x, world.y + k);
    }
    return result;
}

SubmergedArea2D MeasureSubmergedPolygon(const b2Vec2* vertices, int32_t count, const b2Transform& transform,
                                        float surface, float storedArea, const b2Vec2& storedCentroid)
{
    SubmergedArea2D result = {0.0f, b2Vec2(0.0f, 0.0f)};
    if (count <= 0 || count > b2_maxPolygonVertices)
        return result;
    const float s = transform.q.s;
    const float c = transform.q.c;
    const float offset = surface - transform.p.y;
    float heights[b2_maxPolygonVertices];
    int32_t in = -1;
    int32_t out = -1;
    int32_t crossings = 0;
    bool lastWet = false;
    for (int32_t i = 0; i < count; ++i)
    {
        heights[i] = vertices[i].x * s + vertices[i].y * c - offset;
        const bool wet = heights[i] < -kSubmergedWetMargin;
        if (i > 0 && wet != lastWet)
        {
            if (wet)
                in = i - 1;
            else
                out = i - 1;
            ++crossings;
        }
        lastWet = wet;
    }
    if (crossings == 0)
    {
        if (lastWet)
        {
            result.area = storedArea;
            result.centroid = b2Mul(transform, storedCentroid);
        }
        return result;
    }
    if (crossings == 1)
    {
        if (in == -1)
            in = count - 1;
        else
            out = count - 1;
    }
    const int32_t in2 = (in + 1) % count;
    const int32_t out2 = (out + 1) % count;
    const float lambdaIn = -heights[in] / (heights[in2] - heights[in]);
    const float lambdaOut = -heights[out] / (heights[out2] - heights[out]);
    const b2Vec2 entry(vertices[in].x * (1.0f - lambdaIn) + vertices[in2].x * lambdaIn,
                       vertices[in].y * (1.0f - lambdaIn) + vertices[in2].y * lambdaIn);
    const b2Vec2 exit(vertices[out].x * (1.0f - lambdaOut) + vertices[out2].x * lambdaOut,
                      vertices[out].y * (1.0f - lambdaOut) + vertices[out2].y * lambdaOut);
    if (in2 == out2)
        return result;

    float area = 0.0f;
    b2Vec2 sum(0.0f, 0.0f);
    b2Vec2 p2 = vertices[in2];
    int32_t i = in2;
    // At most one lap: the fan closes at the exit edge.
    for (int32_t step = 0; step < count; ++step)
    {
        i = (i + 1) % count;
        const b2Vec2 p3 = i == out2 ? exit : vertices[i];
        const float t = 0.5f * ((p2.x - entry.x) * (p3.y - entry.y) - (p2.y - entry.y) * (p3.x - entry.x));
        area += t;
        const float weight = t * kSubmergedThird;
        sum.x += weight * (entry.x + p2.x + p3.x);
        sum.y += weight * (entry.y + p2.y + p3.y);
        p2 = p3;
        if (i == out2)
            break;
    }
    result.area = area;
    if (area != 0.0f)
    {
        const float inverse = 1.0f / area;
        result.centroid = b2Mul(transform, b2Vec2(sum.x * inverse, sum.y * inverse));
    }
    return result;
}

bool MeasureSubmergedShape(const b2Fixture& fixture, const b2Transform& transform, float surface,
                           SubmergedArea2D& result)
{
    const b2Shape* shape = fixture.GetShape();
    const b2MassData& stored = fixture.m_massData;
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
        result = MeasureSubmergedCircle(circle->m_p, circle->m_radius, transform, surface);
        return true;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        result = MeasureSubmergedPolygon(polygon->m_vertices, polygon->m_count, transform, surface, stored.area,
                                         stored.center);
        return true;
    }
    case b2Shape::e_capsule:
    {
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
        const b2Vec2 a = capsule->m_vertex1;
        const b2Vec2 b = capsule->m_vertex2;
        b2Vec2 axis(b.x - a.x, b.y - a.y);
        const float length = sqrtf(axis.x * axis.x + axis.y * axis.y);
        if (length >= kSubmergedWetMargin)
            axis = b2Vec2(axis.x * (1.0f / length), axis.y * (1.0f / length));
        const float r = capsule->m_radius;
        const b2Vec2 u(axis.x * r, axis.y * r);
        const b2Vec2 v(-u.y, u.x);
        const b2Vec2 rectangle[4] = {
            b2Vec2(a.x - u.x + v.x, a.y - u.y + v.y),
            b2Vec2(a.x - u.x - v.x, a.y - u.y - v.y),
            b2Vec2(b.x + u.x - v.x, b.y + u.y - v.y),
            b2Vec2(b.x + u.x + v.x, b.y + u.y + v.y),
        };
        result = MeasureSubmergedPolygon(rectangle, 4, transform, surface, stored.area, stored.center);
        return true;
    }
    default:
        return false;
    }
}
